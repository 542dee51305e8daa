/*
 * Builds the expected texts and the sample project of the compile tests. CrLfLines joins lines
 * into a file's text after Plain has replaced the visible marks, and LinesOf splits such a text
 * again. WorkedProject is put together from the small row builders, and tests change single fields
 * of the copy they get.
 */
#include "soundproject/compile/tests/text_fixture.h"

std::string Plain(const std::string& visible) {
    std::string out;
    for (size_t i = 0; i < visible.size();) {
        // The marks are UTF-8 sequences, two bytes for the dot and three for the arrow, so the
        // index moves by the mark's length. Near the end compare shortens its range, so a cut-off
        // mark is copied byte by byte.
        if (visible.compare(i, 2, "\xC2\xB7") == 0) {
            out += ' ';
            i += 2;
        } else if (visible.compare(i, 3, "\xE2\x86\x92") == 0) {
            out += '\t';
            i += 3;
        } else {
            out += visible[i++];
        }
    }
    return out;
}

std::string CrLfLines(const std::vector<std::string>& visibleLines) {
    std::string out;
    for (const std::string& l : visibleLines) out += Plain(l) + "\r\n";
    return out;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    // A text that ends in CR LF yields no extra empty line, and a lone LF does not split:
    // "a\r\nb\nc" gives "a" and "b\nc".
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

SoundEntry Wave(const std::string& id, const std::string& type, const std::string& rate,
                const std::string& path) {
    // The name starts after the last slash or backslash, so "C:\w\a.wav" gives "a.wav". With
    // neither, npos + 1 wraps to 0 and the whole path is the name.
    return {path.substr(path.find_last_of("/\\") + 1), rate, "100", type, path, id};
}

SoundEntry Mute(const std::string& id, const std::string& fileName) {
    return {fileName, "--", "0", "Mute", "*Mute", id};
}

GroupRow Group(const std::string& items, const std::string& edge, const std::string& hold,
               const std::string& retrigger) {
    // The items come first as a parameter but last in GroupRow.
    return {edge, hold, retrigger, items};
}

CompileProject WorkedProject() {
    CompileProject p;
    p.Sounds = {Wave("I0001", "8-bit PCM", "22050", "C:\\w\\a.wav"),
                Mute("I0002", "Mute: 250 mS"),
                Wave("I0003", "4-bit ADPCM", "8000", "/w/b.wav"),
                {}};
    // Each item is a five-character SoundId and its flag: "I00011" is I0001 with flag 1.
    p.Groups = {Group("I00011I00020"), Group("", "Edge", "Holdable", "Retrigger"), Group("I00031")};
    p.ComFmtIndex = 0;
    p.ComFmtText = "4-bit ADPCM";
    p.VoutText = "COUT[DAC]";
    p.ModeText = "Key Single";
    p.Section = "Y1";
    // Set by hand to the code that belongs to ModeText; a test that changes one does not change
    // the other.
    p.ModeCode = "1";
    p.OffsetText = "600";
    p.RomSize = 0x8000;
    return p;
}
