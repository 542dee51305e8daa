/*
 * Evaluates integer arithmetic with names by recursive descent, computing the value while reading
 * and building no tree. Control goes from sums down to products, signed factors and operands, and
 * a parenthesis leads back up to a sum; this nesting is what gives * and / precedence over + and
 * -. The levels share one cursor, and each leaves it just behind the text it used. Any fault is
 * thrown as std::invalid_argument, which abandons the parser.
 */
#include "pakvox/script/expression.h"
#include "pakvox/script/text_cursor.h"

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
        : in_(text), names_(names) {}

    int64_t Parse() {
        in_.SkipBlanks();
        if (in_.AtEnd()) throw std::invalid_argument("empty expression");
        int64_t value = Sum();
        in_.SkipBlanks();
        // Text left over after a complete sum is refused, so "2 3" fails instead of giving 2.
        if (!in_.AtEnd())
            throw std::invalid_argument(std::string("unexpected '") + in_.Peek() + "'");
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
        // The overflow test must come first: 2^40 * 2^40 does not fit in 64 bits, so the range
        // check alone would see a meaningless value.
        if (__builtin_mul_overflow(a, b, &v)) throw std::invalid_argument("value out of range");
        return Checked(v);
    }

    // Looping instead of recursing groups from the left: 10 - 4 - 3 is (10 - 4) - 3 = 3.
    int64_t Sum() {
        int64_t value = Product();
        for (;;) {
            in_.SkipBlanks();
            if (in_.Take('+'))
                value = Checked(value + Product());
            else if (in_.Take('-'))
                value = Checked(value - Product());
            else
                return value;
        }
    }

    // Also groups from the left, and division truncates toward zero at once: 7 / 2 * 2 gives 6,
    // not 7.
    int64_t Product() {
        int64_t value = Factor();
        for (;;) {
            in_.SkipBlanks();
            if (in_.Take('*')) {
                value = Times(value, Factor());
            } else if (in_.Take('/')) {
                int64_t divisor = Factor();
                if (divisor == 0) throw std::invalid_argument("division by zero");
                // Needs no range check, since dividing by a nonzero integer cannot increase the
                // magnitude.
                value /= divisor;
            } else {
                return value;
            }
        }
    }

    // The sign belongs to the operand, before any * or /, so 2 * -3 is accepted and --5 is 5. The
    // end checks here guarantee that Operand has a character to look at.
    int64_t Factor() {
        in_.SkipBlanks();
        if (in_.AtEnd()) throw std::invalid_argument("expression ends too soon");
        // A run of unary minus signs is counted, not recursed into.
        bool negative = false;
        while (in_.Take('-')) {
            negative = !negative;
            in_.SkipBlanks();
            if (in_.AtEnd()) throw std::invalid_argument("expression ends too soon");
        }
        int64_t value = Operand();
        return negative ? -value : value;
    }

    int64_t Operand() {
        if (in_.Take('(')) {
            // Counts the parentheses open at the moment, not the total: (1)+(2) never goes above
            // 1. A throw leaves the count raised, which does not matter as the parser is not used
            // again.
            if (++depth_ > kMaxNesting)
                throw std::invalid_argument("expression nested too deeply (more than " +
                                            std::to_string(kMaxNesting) + " parentheses)");
            int64_t value = Sum();
            in_.SkipBlanks();
            if (!in_.Take(')')) throw std::invalid_argument("missing ')'");
            --depth_;
            return value;
        }
        const char c = in_.Peek();
        if (std::isdigit(static_cast<unsigned char>(c))) {
            int64_t value = 0;
            // Checking after each digit keeps the value within 2^40 before the next multiplication
            // by 10, so a digit string of any length is refused before it can overflow.
            while (std::isdigit(static_cast<unsigned char>(in_.Peek())))
                value = Checked(value * 10 + (in_.Next() - '0'));
            return value;
        }
        // Digits were taken above, so a name starts with a letter or '_'.
        if (IsNameChar(c)) {
            const std::string name = in_.Word();
            auto it = names_.find(name);
            if (it == names_.end()) throw std::invalid_argument("unknown name " + name);
            // The value is used as stored, so the map has to hold values within kLimit for the
            // sums above to fit.
            return it->second;
        }
        throw std::invalid_argument(std::string("unexpected '") + c + "'");
    }

    TextCursor in_;
    // Held by reference, so the map must outlive the parser; EvaluateExpression uses the parser
    // only within its own call.
    const std::map<std::string, int64_t>& names_;
    int depth_ = 0;
};

}  // namespace

int64_t EvaluateExpression(const std::string& text, const std::map<std::string, int64_t>& names) {
    return ExpressionParser(text, names).Parse();
}

}  // namespace pakvox
