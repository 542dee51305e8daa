#include "pakvox/script/expression.h"

#include <cctype>
#include <limits>
#include <stdexcept>
#include <string>

namespace pakvox {
namespace {

// Far beyond any silence or constant a script needs, and safe from overflow in one product.
constexpr int64_t kLimit = int64_t{1} << 40;
// Parentheses recurse; a script never needs many, and a bound keeps the stack safe.
constexpr int kMaxNesting = 100;

class ExpressionParser {
  public:
    ExpressionParser(const std::string& text, const std::map<std::string, int64_t>& names)
        : text_(text), names_(names) {}

    int64_t Parse() {
        SkipBlanks();
        if (pos_ == text_.size()) throw std::invalid_argument("empty expression");
        int64_t value = Sum();
        SkipBlanks();
        if (pos_ != text_.size())
            throw std::invalid_argument(std::string("unexpected '") + text_[pos_] + "'");
        return value;
    }

  private:
    static int64_t Checked(int64_t v) {
        if (v > kLimit || v < -kLimit) throw std::invalid_argument("value out of range");
        return v;
    }
    // Operands stay within kLimit, so sums fit; a product may not.
    static int64_t Times(int64_t a, int64_t b) {
        int64_t v = 0;
        if (__builtin_mul_overflow(a, b, &v)) throw std::invalid_argument("value out of range");
        return Checked(v);
    }

    int64_t Sum() {
        int64_t value = Product();
        for (;;) {
            SkipBlanks();
            if (Take('+'))
                value = Checked(value + Product());
            else if (Take('-'))
                value = Checked(value - Product());
            else
                return value;
        }
    }

    int64_t Product() {
        int64_t value = Factor();
        for (;;) {
            SkipBlanks();
            if (Take('*')) {
                value = Times(value, Factor());
            } else if (Take('/')) {
                int64_t divisor = Factor();
                if (divisor == 0) throw std::invalid_argument("division by zero");
                value /= divisor;
            } else {
                return value;
            }
        }
    }

    int64_t Factor() {
        SkipBlanks();
        if (pos_ == text_.size()) throw std::invalid_argument("expression ends too soon");
        // A run of unary minus signs is counted, not recursed into.
        bool negative = false;
        while (Take('-')) {
            negative = !negative;
            SkipBlanks();
            if (pos_ == text_.size()) throw std::invalid_argument("expression ends too soon");
        }
        int64_t value = Operand();
        return negative ? -value : value;
    }

    int64_t Operand() {
        if (Take('(')) {
            if (++depth_ > kMaxNesting)
                throw std::invalid_argument("expression nested too deeply (more than " +
                                            std::to_string(kMaxNesting) + " parentheses)");
            int64_t value = Sum();
            SkipBlanks();
            if (!Take(')')) throw std::invalid_argument("missing ')'");
            --depth_;
            return value;
        }
        char c = text_[pos_];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            int64_t value = 0;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                value = Checked(value * 10 + (text_[pos_++] - '0'));
            return value;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                ++pos_;
            std::string name = text_.substr(start, pos_ - start);
            auto it = names_.find(name);
            if (it == names_.end()) throw std::invalid_argument("unknown name " + name);
            return it->second;
        }
        throw std::invalid_argument(std::string("unexpected '") + c + "'");
    }

    bool Take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    const std::string& text_;
    const std::map<std::string, int64_t>& names_;
    size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

int64_t EvaluateExpression(const std::string& text, const std::map<std::string, int64_t>& names) {
    return ExpressionParser(text, names).Parse();
}

}  // namespace pakvox
