/*
 * Builds two INI texts and returns them as strings without touching a file. One holds fixed system
 * settings followed by a section for each catalogue device. The other describes one trigger mode:
 * its global values and two rows of equal length, pin titles and the pins themselves.
 */
#include <sstream>

#include "installation/generator/generators.h"

namespace qelo::installation {

std::string SetupIni() {
    std::ostringstream s;
    s << "; Settings and device catalogue of the Qelo Sound Compiler\n"
      << "[System]\n"
      << "Language=English.ini\n"
      << "DbgMode=0\n"
      << "SwVer=V1.8\n"
      << "SysChk=1\n"
      << "PrtSysFail=0\n"
      << "FwVer=108\n";
    for (const Device& d : Catalogue())
        s << "\n[" << d.section << "]\n"
          << "Symbol=" << d.symbol << "\n"
          << "Size=" << d.size << "\n"
          << "Vout=" << d.vout << "\n"
          << "Cout=" << d.cout << "\n"
          << "Pack=" << d.pack << "\n";
    return s.str();
}

std::string ModeIni(char digit, const TriggerMode& mode) {
    std::ostringstream s;
    s << "; " << mode.text << " mode of the chips numbered " << digit << "\n"
      << "[Global]\n"
      << "Offset=" << mode.offset << "\n"
      << "Fixed=1\n"
      << "MaxSec=" << MaxSecOf(digit, mode) << "\n";
    // Both rows have eleven cells, keyed Cell00 to Cell10. Just the indexes below 10 need the
    // extra zero.
    auto row = [&s](int line, const std::array<std::string, 11>& cells) {
        s << "\n[Line" << line << "]\n";
        for (size_t c = 0; c < cells.size(); ++c)
            s << "Cell" << (c < 10 ? "0" : "") << c << "=" << cells[c] << "\n";
    };
    row(0, PinTitles());
    row(1, PinsOf(digit, mode));
    return s.str();
}

}  // namespace qelo::installation
