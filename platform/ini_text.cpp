/*
 * Turns INI text into classified lines and numbers without touching a file. ParseIniLine trims
 * through TrimIni, tells the line's kind from its first character or its '=', and strips quotes
 * from values alone. ParseIniInteger trims for itself, so it takes raw text too. No state is kept
 * between calls: the caller remembers the current section and says which line is the first.
 */
#include "platform/ini_text.h"

#include <cctype>
#include <climits>

namespace qelo::platform {
namespace {

std::string Unquote(const std::string& v) {
    // The size test keeps a lone quote, which is both front and back, from being taken for a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string TrimIni(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

IniLine ParseIniLine(std::string line, bool firstLine) {
    if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = TrimIni(line);
    IniLine out;
    if (t.empty() || t[0] == ';') return out;
    if (t[0] == '[') {
        const size_t close = t.find(']');
        out.kind = IniLine::Section;
        // close counts from the '[' at 0, so close - 1 is the length between the brackets: "[ab]"
        // has close 3 and gives 2 characters. Without a ']' the rest of the line is the name.
        out.name = TrimIni(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return out;
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return out;
    out.kind = IniLine::Key;
    out.name = TrimIni(t.substr(0, eq));
    out.value = Unquote(TrimIni(t.substr(eq + 1)));
    return out;
}

bool SameIniName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::optional<int> ParseIniInteger(const std::string& text) {
    const std::string t = TrimIni(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    int base = 10;
    if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < t.size() && t[i] == '$') {
        base = 16;
        i += 1;
    }
    if (i >= t.size()) return std::nullopt;
    long long value = 0;
    for (; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so value cannot overflow. Decimal lets 2147483648 through
        // because -2147483648 fits; the last range check refuses the positive one.
        if (value > (base == 16 ? 0xFFFFFFFFLL : static_cast<long long>(INT_MAX) + 1))
            return std::nullopt;
    }
    // 0xFFFFFFFF gives -1; behind a minus sign the range check below applies instead.
    if (base == 16 && !negative) return static_cast<int>(static_cast<unsigned>(value));
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace qelo::platform
