// TEMPORARY stand-in for the compile road's image queries; removed when those land.
#include <fstream>

#include "gui/workbench/installation.h"
#include "gui/workbench/main_form.h"
#include "gui/workbench/tool_runner.h"

// Looks for the name in up to 512 bytes from offset 32, cut at the first zero byte; empty when
// nothing matches.
std::string TForm1::ReadDatDeviceName(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::string text(512, '\0');
    if (!in.seekg(32)) return "";
    in.read(text.data(), 512);
    // A short file fills only part of the buffer; the unread rest is dropped.
    text.resize(static_cast<size_t>(in.gcount()));
    text = text.substr(0, text.find('\0'));
    const auto at = text.find("Qelo");
    if (at == std::string::npos) return "";
    static const std::pair<const char*, const char*> tags[] = {
        {"Qelo3k10", "Qelo3K10"}, {"Qelo3k21", "Qelo3K21"}, {"Qelo3k42", "Qelo3K42"},
        {"Qelo10", "Qelo10"},     {"Qelo21", "Qelo21"},     {"Qelo42", "Qelo42"},
        {"Qelo85", "Qelo85"},     {"Qelo341", "Qelo341"}};
    // The match is case-sensitive and ignores what follows the tag: "Qelo3k21" gives "Qelo3K21".
    for (const auto& [tag, name] : tags)
        if (text.compare(at, std::string(tag).size(), tag) == 0) return name;
    return "";
}

// A failure comes back as message text in the same string that otherwise holds the sum.
std::string TForm1::GetDatCheckSum(const std::string& path, const std::string& size) {
    const std::string log = ProgramFolder() + "temp/temp.csm";
    // The search below takes the first "Check Sum:", so one left by an earlier run would be
    // returned instead.
    std::ofstream(log, std::ios::trunc).close();
    ToolCommand = QuotedShortPath(ProgramFolder(), "bin/qelchk") + QuotedShortPath(path, "") +
                  size + " " + QuotedShortPath(ProgramFolder(), "temp/temp.csm");
    StartTool();
    if (WaitForTool() != 0) return LangIni->ReadString("Message", "Msg025", "Check Sum Failed!");
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto at = text.find("Check Sum:");
    if (at == std::string::npos || text.size() < at + 16)
        return LangIni->ReadString("Message", "Msg026", "DAT file load error!");
    // With the label at 0, the sum is characters 12 to 15, hence the minimum of 16 above.
    return text.substr(at + 12, 4);
}
