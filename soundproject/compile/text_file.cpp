/*
 * Remembers the first failed write or flush, skips later writes and reports it at Close; Create
 * closes a file still open and starts with a new state.
 */
#include "soundproject/compile/text_file.h"

TextFile::~TextFile() {
    Close();
}

bool TextFile::Create(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    ok_ = file_ != nullptr;
    return ok_;
}

void TextFile::Write(const std::string& text) {
    if (!file_ || !ok_) return;
    ok_ = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
}

bool TextFile::Close() {
    if (!file_) return ok_;
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}
