// Open and save dialogs: their settings, run through the desktop interface.
#pragma once

#include <string>
#include <vector>

namespace vcl {

class TOpenDialog {
  public:
    std::string Filter;
    std::string DefaultExt;
    std::string FileName;
    std::string InitialDir;
    std::string Title;
    bool AllowMultiSelect = false;
    // The chosen paths; FileName is the first.
    std::vector<std::string> Files;
    // False when the user cancels; FileName and Files then stay as they were.
    bool Execute();

  protected:
    bool save_ = false;
};

class TSaveDialog : public TOpenDialog {
  public:
    TSaveDialog() { save_ = true; }
};

}  // namespace vcl
