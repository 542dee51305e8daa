// The sample installation as the build laid it out in the installation folder: what the
// workbench, the start-up check and the linker will read from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "imagetools/builder/image_builder.h"
#include "imagetools/format/image_format.h"
#include "installation/generator/catalogue.h"
#include "installation/generator/generators.h"
#include "platform/ini_file.h"
#include "platform/testsupport/run_program.h"
#include "soundproject/catalogue/device_catalogue.h"
#include "soundproject/catalogue/trigger_modes.h"
#include "soundproject/compile/dat_device_name.h"

namespace qelo::installation {
namespace {

namespace fs = std::filesystem;
using Ini = std::map<std::string, std::map<std::string, std::string>>;

// The environment variable wins over the QELO_DIST_DIR macro fixed at build time, so the same test
// program can be pointed at another installation folder without a rebuild.
fs::path Dist() {
    const char* env = std::getenv("QELO_DIST_DIR");
    return env ? env : QELO_DIST_DIR;
}

using support::ReadText;

// Enough of the profile semantics for these files: sections, first key wins, ';' comments.
Ini ReadIni(const fs::path& p) {
    // A section enters the map with its first key, so ini.size() counts the sections that hold
    // something; a heading with nothing below it leaves no trace.
    Ini ini;
    std::istringstream in(ReadText(p));
    std::string line, section;
    while (std::getline(in, line)) {
        // getline cuts at the line feed only. With CR LF line ends the carriage return would
        // otherwise stay at the end of values, and a blank line would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // For "[System]" the closing bracket is found at 7, so the count 7 - 1 = 6 yields the
            // name without either bracket.
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        // emplace leaves an existing key alone, which is what makes the first of two equal keys
        // win. The cut is at the first '=', so a value may contain others, and blanks around a
        // value are kept. A line without '=' is dropped.
        if (eq != std::string::npos) ini[section].emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return ini;
}

// A compile writes its files there; the workbench makes it only when it is missing.
TEST(Layout, TempFolderIsLaidOut) {
    EXPECT_TRUE(fs::is_directory(Dist() / "temp"));
}

TEST(SetupIni, SystemSettingsAndCatalogue) {
    Ini ini = ReadIni(Dist() / "setup.ini");
    EXPECT_EQ(ini["System"]["Language"], "English.ini");
    EXPECT_EQ(ini["System"]["DbgMode"], "0");
    EXPECT_EQ(ini["System"]["SysChk"], "1");
    EXPECT_EQ(ini["System"]["PrtSysFail"], "0");
    EXPECT_EQ(ini["System"]["FwVer"], "108");
    EXPECT_FALSE(ini["System"]["SwVer"].empty());
    EXPECT_TRUE(fs::exists(Dist() / "Language" / ini["System"]["Language"]));

    // ROM sizes of the writers' chip tables.
    const std::map<std::string, int> sizes = {{"Y1", 0x8000},  {"Y2", 0x10000}, {"Y3", 0x20000},
                                              {"Z1", 0x8000},  {"Z2", 0x10000}, {"Z3", 0x20000},
                                              {"Z4", 0x40000}, {"Z5", 0x80000}, {"Z6", 0x100000}};
    // Several devices may offer the same output stage; the set counts each item text once over the
    // whole catalogue.
    std::set<std::string> outputs;
    int modes = 0;
    for (const auto& [section, size] : sizes) {
        // ini[section] creates a section that is missing, but at() then throws on the empty map
        // and the test fails there. So an absent device cannot be made up for by this lookup when
        // the sections are counted at the end.
        const auto& s = ini[section];
        EXPECT_FALSE(s.at("Symbol").empty()) << section;
        EXPECT_EQ(std::stoi(s.at("Size")), size) << section;
        for (const std::string& item :
             OutputStageItems(std::stoi(s.at("Vout")), std::stoi(s.at("Cout"))))
            outputs.insert(item);
        // Pack is a bit mask with one bit for each trigger mode. ORed over the devices it must
        // come to 0x3F: bits 0 to 5 are each offered by at least one device, and no higher bit is
        // set.
        modes |= std::stoi(s.at("Pack"));
    }
    // Every output stage that the parameter bytes know, and every trigger mode.
    EXPECT_EQ(outputs.size(), 7u);
    EXPECT_EQ(modes, 0x3F);
    // Only the catalogue's nine sections exist besides System.
    EXPECT_EQ(ini.size(), sizes.size() + 1);
}

TEST(LanguageFiles, EveryKeyInBothLanguages) {
    // The numbers skipped below are gaps in the key sequence. 30 - 3 = 27 Msg keys and 23 - 1 = 22
    // Tip keys make 49 in all.
    std::vector<std::string> keys;
    char key[8];
    // The comma expression first prints into key and then yields key, which push_back turns into a
    // string of its own, so the buffer can be used again. "Msg030" takes seven bytes with its
    // terminator and fits the eight.
    for (int i = 1; i <= 30; ++i)
        if (i != 19 && i != 20 && i != 22)
            keys.push_back((std::snprintf(key, 8, "Msg%03d", i), key));
    for (int i = 1; i <= 23; ++i)
        if (i != 13) keys.push_back((std::snprintf(key, 8, "Tip%03d", i), key));
    Ini english = ReadIni(Dist() / "Language" / "English.ini");
    Ini chinese = ReadIni(Dist() / "Language" / "TChinese.ini");
    int translated = 0;
    for (const std::string& k : keys) {
        const char* section = k[0] == 'M' ? "Message" : "Status";
        ASSERT_TRUE(english[section].count(k)) << k;
        ASSERT_TRUE(chinese[section].count(k)) << k;
        // Adds 1 for each key whose two texts differ. With 49 keys, of which one is empty in both
        // files, the sum must be 48.
        translated += english[section][k] != chinese[section][k];
    }
    // Each expected key was found above, so equal counts prove that the English file has no
    // further key in these two sections.
    EXPECT_EQ(english["Message"].size() + english["Status"].size(), keys.size());
    EXPECT_EQ(translated, static_cast<int>(keys.size()) - 1);  // Tip018 is empty in both
    EXPECT_NE(english["Message"]["Msg029"].find("16\u03A9"), std::string::npos);
}

// The workbench's built-in English texts, which the English file must give back unchanged.
const std::pair<const char*, const char*> kEnglishDefaults[] = {
    {"Msg001", "Mute time must be a number  between 1 to 60,000!"},
    {"Msg002", "Same mute has been added! Remove this one?"},
    {"Msg003", "Same wave file has been added:"},
    {"Msg004", "is not a 8-bit mono wave file!"},
    {"Msg005", "No file has been assigned to any voice group!"},
    {"Msg006", "File"},
    {"Msg007", "already exist. Do you want to replace it?"},
    {"Msg008", "Compile failed!"},
    {"Msg009", "DAT file not loaded!!!"},
    {"Msg010", "Please click the \"Load File\" button to load DAT file!"},
    {"Msg011", "Unmatch Device!!!"},
    {"Msg012", "The loaded DAT file does not match with the selected Device."},
    {"Msg013", "Loaded DAT file:"},
    {"Msg014", "Selected Device:"},
    {"Msg015", "Please re-select Device."},
    {"Msg016", "Incorrect writer firmware detected.  Update firmware now?"},
    {"Msg017", "DO NOT disconnect USB cable during firmware update!"},
    {"Msg018", "Please click \"OK\" to start update."},
    {"Msg021", "This file is not an Qelo DAT file!"},
    {"Msg023", "This loaded DAT file is for: "},
    {"Msg024", "DAT file Check Sum: "},
    {"Msg025", "Check Sum Failed!"},
    {"Msg026", "DAT file load error!"},
    {"Msg027",
     "Using this volume level means large speaker current, please follow the precaustions below "
     "to avoid system hang-up: "},
    {"Msg028",
     "* The 0.1uF power decoupling capacitor must be connected directly to the VDD and VSS pins."},
    {"Msg029",
     "* Use 16\u03A9 speaker, or add a 10\u03A9 resistor in series to a 8\u03A9 speaker."},
    {"Msg030",
     "* The two 0.1uF power decoupling capacitors connected between VDD to VSS and VDDA to VSSA "
     "must be directly to the chip pins."},
    {"Tip001", "Select Device"},
    {"Tip002", "Select Voice Output Type"},
    {"Tip003", "Select Trigger Mode"},
    {"Tip004", "Open Application Note of the current setting (PDF)"},
    {"Tip005", "Select Device"},
    {"Tip006", "Select Compression Method"},
    {"Tip007", "Double click the File Name to add sound to Group. "},
    {"Tip008", "Fill in Mute section (1 to 60000ms) and click OK."},
    {"Tip009", "Add Sound File or Mute section"},
    {"Tip010", "Change Sound Compression Method or Mute time duration"},
    {"Tip011", "Playback the selected sound"},
    {"Tip012", "Remove Sound File or Mute"},
    {"Tip014", "Doble Click or Right Click to select Trigger Mode for Voice Group"},
    {"Tip015", "Save Settings"},
    {"Tip016", "Cancle"},
    {"Tip017",
     "Double click to Enable/Disable Busy output, right click to change order or remove sound"},
    {"Tip018", ""},
    {"Tip019", "Transform the above setting into DAT file for programming"},
    {"Tip020", "Load DAT file"},
    {"Tip021", "Blank check the device"},
    {"Tip022", "Program the loaded DAT file into device"},
    {"Tip023", "Compare the device contents with the loaded DAT file"},
};

// Read as the workbench reads them, blanks around values trimmed and one pair of quotes removed.
TEST(LanguageFiles, EnglishGivesTheBuiltInTextsByteForByte) {
    const platform::IniFile english((Dist() / "Language" / "English.ini").string());
    const platform::IniFile chinese((Dist() / "Language" / "TChinese.ini").string());
    // The fallback is a text that no language file would hold. An empty fallback would not do,
    // since Tip018 is present with an empty value and must be told apart from a key that is
    // absent.
    const std::string missing = "\x01missing";
    for (const auto& [key, text] : kEnglishDefaults) {
        const char* section = key[0] == 'M' ? "Message" : "Status";
        EXPECT_EQ(english.ReadString(section, key, missing), text) << key;
        const std::string translated = chinese.ReadString(section, key, missing);
        EXPECT_NE(translated, missing) << key;
        // Tip018 is empty in English and in the translation, so asking for a difference there
        // would fail; it only has to be present.
        if (*text) {
            EXPECT_NE(translated, text) << key;
        }
    }
}

// An offered mode of a device, and its files where the workbench looks for them.
struct Mode {
    // Both pointers lead to entries of the tables behind Catalogue() and TriggerModes(). The
    // struct owns neither, so a Mode may be used only while those tables live.
    const Device* device;
    const TriggerMode* mode;

    std::string Code() const { return std::string(1, mode->code); }
    std::string IniPath() const {
        return ModeIniPath(Dist().string() + "/", device->section, Code());
    }
    // compressionItem: 0 ADPCM, 1 u-Law, as in the workbench's list.
    std::string TemplatePath(int compressionItem) const {
        return ProgramTemplatePath(Dist().string() + "/", device->section,
                                   CompressionDigit(compressionItem), Code());
    }
    std::string NotePath() const {
        return AppNotePdfPath(Dist().string() + "/", device->section, Code());
    }
};

// Pairs each device with the modes whose bit is set in its pack mask; the shift binds tighter than
// the &. A pack of 5 (binary 101) gives the modes with bit 0 and bit 2. The tests below expect 36
// pairs over the whole catalogue.
std::vector<Mode> OfferedModes() {
    std::vector<Mode> out;
    for (const Device& d : Catalogue())
        for (const TriggerMode& m : TriggerModes())
            if (d.pack >> m.bit & 1) out.push_back({&d, &m});
    return out;
}

TEST(ModeFiles, IniOfEveryOfferedMode) {
    for (const Mode& m : OfferedModes()) {
        const platform::IniFile ini(m.IniPath());
        SCOPED_TRACE(m.IniPath());
        EXPECT_EQ(ini.ReadString("Global", "Offset", ""), m.mode->offset);
        EXPECT_EQ(ini.ReadString("Global", "Fixed", ""), "1");
        // The default 0 lies below the limit, so a missing MaxSec fails just as a zero one does.
        // The empty defaults of the other reads serve the same purpose.
        EXPECT_GE(ini.ReadInteger("Global", "MaxSec", 0), 1);
        for (const char* line : {"Line0", "Line1"})
            for (int c = 0; c <= 10; ++c) {
                // Walks the eleven cells that ModeIni writes for each row, with the same two-digit
                // numbering. "Cell10" with its terminator takes seven of the eight bytes.
                char cell[8];
                std::snprintf(cell, sizeof cell, "Cell%02d", c);
                EXPECT_FALSE(ini.ReadString(line, cell, "").empty()) << line << cell;
            }
        EXPECT_EQ(ini.ReadString("Line0", "Cell00", ""), "Pin");
    }
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens both program templates of each offered mode, checks header, system information and
// enciphered range against one another, and deciphers the code and enciphers it again. An ASSERT
// that fails ends the whole test, not just the current template, so the count at the end is then
// not reached.
TEST(ProgramTemplates, ValidImagesEndingAtTheVoiceData) {
    int checked = 0;
    for (const Mode& m : OfferedModes()) {
        for (int comp : {0, 1}) {
            const Device& d = *m.device;
            fs::path path = m.TemplatePath(comp);
            SCOPED_TRACE(path.string());
            std::vector<uint8_t> raw = support::ReadFileBytes(path.string());
            // The smart pointer closes the file at the end of each pass and also when an ASSERT
            // returns early. It does not call fclose for a null pointer, so a failed open is left
            // to the next line to report.
            FilePtr f(std::fopen(path.c_str(), "rb"), &std::fclose);
            ASSERT_TRUE(f);
            ImageHeader h{};
            ASSERT_TRUE(ReadImageHeader(f.get(), h));
            ASSERT_TRUE(EncRangeValid(h));
            // The mode's offset is hexadecimal text, hence base 16: "1000" would mean 4096. What
            // follows the header must be exactly that long, so that voice data appended to the
            // template starts at the offset.
            const int offset = std::stoi(m.mode->offset, nullptr, 16);
            EXPECT_EQ(static_cast<int>(raw.size()) - h.HeaderOffset, offset);
            // The header text lies between the first 32 bytes and HeaderOffset. rfind with
            // position 0 looks at the very start only, so the text has to begin with the chip tag.
            std::string text(raw.begin() + 32, raw.begin() + h.HeaderOffset);
            EXPECT_EQ(text.rfind(d.chipTag, 0), 0u) << text;

            // System Information block: Level II with 10.0 MHz for the 3K series.
            SysInfoResult info;
            ComputeCheckSum(f.get(), h, info, offset);
            EXPECT_EQ(info.InfoLength, d.series3k() ? 44 : 16);
            EXPECT_EQ(info.HasFreqAdj, d.series3k() ? 1 : 0);
            if (d.series3k()) {
                EXPECT_EQ(info.FreqHz, 10000000);
                // 44 - 11 = 33, so this is the byte at offset 33 of the 44-byte information block.
                EXPECT_EQ(raw[h.HeaderOffset + 44 - 11], 0xFF);  // ResCode
            }
            // The program code is enciphered behind the block and ends below the parameters.
            EXPECT_GE(h.EncStart, info.InfoLength);
            EXPECT_GT(h.EncEnd, h.EncStart);
            // The enciphered range has to stop before the last 32 bytes ahead of the voice data.
            // Those bytes stay in plain form, and the loop at the end of this pass expects each of
            // them to be 0xFF.
            EXPECT_LE(h.EncEnd, offset - 32);
            std::vector<uint8_t> plain(h.EncEnd - h.EncStart);
            std::fseek(f.get(), h.HeaderOffset + h.EncStart, SEEK_SET);
            ASSERT_EQ(ReadImageData(plain.data(), static_cast<int>(plain.size()), f.get(),
                                    h.HeaderOffset, h.EncStart, h.EncEnd),
                      static_cast<int>(plain.size()));
            std::vector<uint8_t> stored(raw.begin() + h.HeaderOffset + h.EncStart,
                                        raw.begin() + h.HeaderOffset + h.EncEnd);
            // Without this check a template stored in plain form could pass, if reading and
            // enciphering both left the bytes alone.
            EXPECT_NE(plain, stored);
            // EncryptRange is given positions counted from the end of the header, not from the
            // start of the code. The buffer therefore begins at 0, with zeros up to EncStart, and
            // the deciphered code is put at its real place. The result must equal the stored
            // bytes.
            std::vector<uint8_t> rom(h.EncEnd, 0);
            std::copy(plain.begin(), plain.end(), rom.begin() + h.EncStart);
            support::EncryptRange(rom, h.EncStart, h.EncEnd);
            EXPECT_TRUE(std::equal(stored.begin(), stored.end(), rom.begin() + h.EncStart));
            for (size_t i = raw.size() - 32; i < raw.size(); ++i) EXPECT_EQ(raw[i], 0xFF) << i;
            ++checked;
        }
    }
    // 36 offered modes with two compression methods each. The fixed number keeps the test from
    // passing when OfferedModes() returns too few entries or none.
    EXPECT_EQ(checked, 72);
}

// What the checker prints between its banners: the header text without its filler.
std::string PrintedHeaderText(const std::string& out) {
    const std::string begin = "<Header Begin>", end = "(========================<Header   End>";
    // Starts at the end of the line that holds the opening banner. When the banner is missing, the
    // inner find gives npos, the outer search from there finds nothing either, and the function
    // returns "?", which matches no expected text.
    size_t from = out.find('\n', out.find(begin));
    size_t to = out.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return "?";
    std::string text;
    for (size_t i = from + 1; i < to; ++i)
        if (out[i] != '\n') text += out[i];
    return text;
}

TEST(ProgramTemplates, CheckerAndWorkbenchReadTheWholeHeaderText) {
    support::TempDir dir;
    int odd = 0;
    for (const Mode& m : OfferedModes()) {
        for (int comp : {0, 1}) {
            const Device& d = *m.device;
            fs::path path = m.TemplatePath(comp);
            SCOPED_TRACE(path.string());
            // The checker opens its image for writing too, and the build's installation may be
            // another user's: it checks a copy of the test's own.
            const std::string copy = dir / "t.pgm";
            fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
            support::ProgramRun run = support::RunProgram(
                support::DistTool("qelchk"), {copy, "000000", dir / "c.csm"}, dir.path());
            // The whole text, evened out with a blank where its length is odd.
            std::string whole = d.chipTag + " " + m.mode->text + " program, " +
                                (comp == 0 ? "4-bit ADPCM" : "5-bit u-Law") + " decoder";
            // The comma joins the two steps under the one condition: a text of 41 characters gets
            // a blank to make 42 and is counted, while one of 42 stays as it is. The checker must
            // print that blank too.
            if (whole.size() % 2) whole += ' ', ++odd;
            EXPECT_EQ(PrintedHeaderText(run.out), whole);
            EXPECT_EQ(ReadDatDeviceName(path.string()), DeviceNameOfSection(d.section));
        }
    }
    EXPECT_GT(odd, 0);  // some texts needed the blank
}

TEST(AppNotes, SmallWellFormedPdfs) {
    for (const Mode& m : OfferedModes()) {
        const std::string path = m.NotePath();
        SCOPED_TRACE(path);
        std::string pdf = ReadText(path);
        // This ASSERT also guarantees at least nine characters, so size() - 6 below cannot wrap
        // around.
        ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
        EXPECT_LT(pdf.size(), 8000u);
        ASSERT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
        size_t startxref = pdf.rfind("startxref\n");
        // "startxref" and its line feed are ten characters, so the digits start at + 10; stoul
        // stops at the line end behind them. The number is the byte position of the
        // cross-reference table in the file.
        size_t xref = std::stoul(pdf.substr(startxref + 10));
        ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
        // Every object where the cross-reference table says.
        std::istringstream table(pdf.substr(xref + 5));
        int first = 0, count = 0;
        // The table opens with the number of its first object and the count of its entries, entry
        // 0 included. With a count of 6 the loop below checks objects 1 to 5.
        table >> first >> count;
        std::string offset, gen, use;
        table >> offset >> gen >> use;  // the free entry 0
        for (int i = 1; i < count; ++i) {
            table >> offset >> gen >> use;
            std::string head = std::to_string(i) + " 0 obj";
            // The offsets are padded with leading zeros, which stoul reads as decimal all the
            // same: "0000000015" is 15. At that position the text must read "1 0 obj" for object
            // 1, and so on.
            EXPECT_EQ(pdf.compare(std::stoul(offset), head.size(), head), 0) << i;
        }
        EXPECT_NE(pdf.find(m.mode->text), std::string::npos);
        EXPECT_NE(pdf.find(m.device->symbol), std::string::npos);
    }
}

// The page's text: its strings in order, escapes undone, wrapped lines joined by blanks.
std::string PdfText(const std::string& pdf) {
    std::string text;
    // Only the first text block is read. Without a "BT" line both positions are npos, the loop
    // does not run and the text is empty.
    const size_t begin = pdf.find("BT\n"), end = pdf.find("ET\n", begin);
    bool inString = false;
    for (size_t i = begin; i < end; ++i) {
        if (!inString) {
            if (pdf[i] == '(') inString = true;
        } else if (pdf[i] == '\\') {
            // Takes the character behind the backslash as it is, so an escaped parenthesis neither
            // ends the string nor keeps its backslash. Escapes that stand for another character
            // are not translated: \n would give the letter n.
            text += pdf[++i];
        } else if (pdf[i] == ')') {
            inString = false;
            // The blank keeps words of neighbouring lines apart: "(add a) Tj" and "(10 ohm) Tj"
            // become "add a 10 ohm ". This lets the test below search for phrases that are wrapped
            // on the page.
            text += ' ';
        } else {
            text += pdf[i];
        }
    }
    return text;
}

// A note asks for the wiring that the workbench's volume warning asks for, and names only the
// outputs the device has.
TEST(AppNotes, WiringAgreesWithTheDeviceAndTheVolumeWarning) {
    int checked = 0;
    for (const Mode& m : OfferedModes()) {
        const Device& d = *m.device;
        const std::string text = PdfText(ReadText(m.NotePath()));
        SCOPED_TRACE(m.NotePath() + ": " + text);
        auto has = [&](const std::string& s) { return text.find(s) != std::string::npos; };
        EXPECT_EQ(has("COUT"), d.cout != 0);
        EXPECT_EQ(has("VOUT"), d.vout != 0);
        // Both supply pairs on the chip with the analogue supply, as its warning names them.
        EXPECT_EQ(has("VDDA and VSSA"), d.section == "Z6");
        EXPECT_TRUE(has("VDD and VSS"));
        // The speaker advice is needed only where VOUT has levels above 1, and the note of Z6 must
        // not carry it. Comparing has() with this flag checks both directions, present when due
        // and absent otherwise.
        const bool loud = d.vout > 1 && d.section != "Z6";
        EXPECT_EQ(
            has("use a 16 ohm speaker, or add a 10 ohm resistor in series to an 8 ohm speaker"),
            loud);
        if (d.vout > 1) {
            EXPECT_TRUE(has("levels 2 to " + std::to_string(d.vout)));
        }
        // An 8 ohm speaker on VOUT directly only at level 1.
        for (size_t at = text.find("8 ohm speaker directly"); at != std::string::npos;
             at = text.find("8 ohm speaker directly", at + 1)) {
            // Cuts out the part of the sentence before the phrase, from the last full stop and
            // blank or from the start of the text. That part must say "level 1 ", where the blank
            // rules out "level 10", and must not mention "levels", which would stand for a range.
            const size_t start = text.rfind(". ", at);
            const std::string sentence =
                text.substr(start == std::string::npos ? 0 : start, at - start);
            EXPECT_NE(sentence.find("level 1 "), std::string::npos) << sentence;
            EXPECT_EQ(sentence.find("levels"), std::string::npos) << sentence;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 36);
}

TEST(PlayWave, ShortEightBitMonoChime) {
    std::vector<uint8_t> w = support::ReadFileBytes((Dist() / "bin" / "Play.wav").string());
    // The highest header offset read below is 43, so this check has to stop the test before a
    // shorter file is indexed.
    ASSERT_GT(w.size(), 44u);
    // Wave files store numbers low byte first: the bytes 0x40 0x1F give 0x1F40 = 8000. u32 joins
    // two such halves in the same order.
    auto u16 = [&](size_t at) { return w[at] | w[at + 1] << 8; };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    // The fixed offsets that the workbench's acceptance test reads.
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    // Format 1 is plain PCM; the two checks after it ask for one channel and 8 bits per sample.
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 1);
    EXPECT_EQ(u16(34), 8);
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    uint32_t rate = u32(24), size = u32(40);
    // RIFF chunks are padded to an even length, and the size field leaves the pad byte out. 801
    // data bytes make a file of 44 + 801 + 1 = 846 bytes.
    EXPECT_EQ(size + 44 + (size & 1), w.size());
    // With one byte per sample, size counts samples and can be compared with the rate. At 8000 Hz
    // the chime must have 801 to 7999 samples.
    EXPECT_GT(size, rate / 10);  // audible
    EXPECT_LT(size, rate);       // under a second
}

TEST(SysChkList, SumsOfEveryDataFileInShortLines) {
    std::string list = ReadText(Dist() / "bin" / "SysChk.lst");
    std::istringstream in(list);
    std::string line;
    std::set<std::string> listed;
    while (std::getline(in, line)) {
        EXPECT_LE(line.size(), 35u) << line;
        if (line[0] == ';') continue;
        // An empty line fails here as well, because line[0] of an empty string is the terminating
        // zero.
        ASSERT_EQ(line[0], '@') << line;
        size_t hash = line.find('#');
        // In "@Play.wav#..." the '#' is at 9, so 9 - 1 = 8 characters from position 1 give
        // "Play.wav". Its dot is at 4, and 8 - 4 = 4 counts the dot and three letters.
        std::string name = line.substr(1, hash - 1);
        EXPECT_EQ(name.size() - name.rfind('.'), 4u) << name;
        std::vector<uint8_t> bytes = support::ReadFileBytes((Dist() / "bin" / name).string());
        EXPECT_EQ(line.substr(hash + 1), FileByteSum(bytes)) << name;
        listed.insert(name);
    }
    EXPECT_NE(list.back(), '\n');
    // Every data file of bin/ with a three-letter extension, the list itself aside.
    for (const auto& e : fs::recursive_directory_iterator(Dist() / "bin")) {
        // Names are taken relative to bin/, so a file in a subfolder must be listed with its
        // folder. The loop above shows that each entry has a file, and this one that each such
        // file has an entry.
        std::string rel = fs::relative(e.path(), Dist() / "bin").string();
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && ext.size() == 4 && rel != "SysChk.lst") {
            EXPECT_TRUE(listed.count(rel)) << rel;
        }
    }
    EXPECT_TRUE(listed.count("Play.wav"));
}

TEST(SysChkList, SumsWrapAndNamesAreChecked) {
    EXPECT_EQ(FileByteSum({}), "00000000");
    EXPECT_EQ(FileByteSum({0xFF, 0x01, 0x10}), "00000110");
    // 0x1010102 bytes of 0xFF add up to 0x1000000FE. The 32-bit sum drops the leading 1 and leaves
    // 0xFE.
    std::vector<uint8_t> big(0x1010102, 0xFF);  // sum passes 2^32
    EXPECT_EQ(FileByteSum(big), "000000FE");
    EXPECT_THROW(SysChkList({{"qelgen", {}}}), std::invalid_argument);
    // The name has 29 characters. With '@', '#' and eight digits the line comes to 39, which is
    // over the limit of 35; a name of 25 is the longest that fits.
    EXPECT_THROW(SysChkList({{"a/very/long/folder/name/x.ini", {}}}), std::invalid_argument);
    EXPECT_EQ(SysChkList({{"a.wav", {1, 2}}}), "; Byte sums of the bin/ files\n@a.wav#00000003");
}

}  // namespace
}  // namespace qelo::installation
