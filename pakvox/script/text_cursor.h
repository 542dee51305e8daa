// A reading position in one stretch of script text, shared by the line reader and the expression
// evaluator: blanks are blanks and TABs, names are letters, digits and '_'.
#pragma once

#include <cctype>
#include <string>

namespace pakvox {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
inline bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

class TextCursor {
  public:
    explicit TextCursor(const std::string& text) : text_(text) {}

    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    // The character at the cursor, which is then passed; '\0' at the end.
    char Next() { return AtEnd() ? '\0' : text_[pos_++]; }
    bool Take(char c) {
        if (AtEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // The run of name characters at the cursor; empty when there is none.
    std::string Word() {
        const size_t start = pos_;
        while (!AtEnd() && IsNameChar(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }
    std::string Rest() const { return AtEnd() ? std::string() : text_.substr(pos_); }

  private:
    const std::string& text_;
    size_t pos_ = 0;
};

}  // namespace pakvox
