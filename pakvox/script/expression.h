// Integer expressions of the script, such as "((250 * FS)/1000)".
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace pakvox {

// Evaluates text with + - * / ( ), unary minus, decimal numbers and named constants, in 64-bit
// integers (division truncates toward zero). Throws std::invalid_argument with a short reason.
int64_t EvaluateExpression(const std::string& text, const std::map<std::string, int64_t>& names);

}  // namespace pakvox
