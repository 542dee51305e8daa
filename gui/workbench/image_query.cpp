// What the workbench learns of a finished image: its chip model name and its confirmed check sum.
#include <fcntl.h>

#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"
#include "platform/regular_file.h"
#include "soundproject/compile/dat_device_name.h"

std::string TForm1::ReadDatDeviceName(const std::string& path) const {
    return ::ReadDatDeviceName(path);
}

CheckSumAnswer TForm1::GetDatCheckSum(const std::string& path, const std::string& sizeText) {
    const auto message = [this](const char* key, const char* english) {
        return CheckSumAnswer{false, Message(key, english)};
    };
    const CheckSumAnswer loadError = message("Msg026", "DAT file load error!");
    // The checker appends to its log: an old log that cannot be emptied would pass for this run.
    const std::string log = TempFolder() + "temp.csm";
    using qelo::platform::RegularFile;
    if (!RegularFile::Open(log, O_WRONLY | O_CREAT | O_TRUNC).ok()) return loadError;

    const std::string folder = ProgramFolder();
    ToolCommand = QuotedShortPath(folder, "bin/qelchk") + QuotedShortPath(path, "") + sizeText +
                  " " + QuotedShortPath(folder, "temp/temp.csm");
    if (RunTool() != 0) return message("Msg025", "Check Sum Failed!");

    std::string text;
    if (!RegularFile::Open(log, O_RDONLY).ReadAll(text)) return loadError;
    const std::optional<std::string> sum = CheckSumOfLog(text);
    if (!sum) return loadError;
    return {true, *sum};
}
