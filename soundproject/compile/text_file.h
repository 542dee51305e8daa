// A text file that the workbench writes: CR LF line ends, each line flushed as it is complete, so
// that a failed step leaves the lines written before it; every write, flush and the close are
// checked, so that a full disk never passes for a written file.
#pragma once

#include <cstdio>
#include <string>

class TextFile {
  public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Creates the file anew (emptied when present); false when it cannot be created.
    bool Create(const std::string& path);
    // Writes text and, for Line, CR LF, then flushes.
    void Write(const std::string& text);
    void Line(const std::string& text) { Write(text + "\r\n"); }
    // Closes the file; false when any write, flush or the close itself failed.
    bool Close();

  private:
    std::FILE* file_ = nullptr;
    bool ok_ = true;
};

// A text in double quotes, as the scripts take paths and values (no trailing blank).
inline std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}
