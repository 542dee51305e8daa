/*
 * Turns a project into a voice script and a readable table in one pass. WriteScriptAndTable
 * creates the script, then the table, and hands both to a ScriptWriter. That writes the sound
 * definitions, the global settings and a section for each group, feeding both files as it goes,
 * and stops with a code at the first value it cannot use. A failed write does not stop it:
 * TextFile remembers the failure, and the result of Close brings it out at the end.
 */
#include "soundproject/compile/voice_script_writer.h"

#include <cerrno>
#include <cstdlib>

#include "soundproject/catalogue/device_catalogue.h"
#include "soundproject/catalogue/trigger_modes.h"
#include "soundproject/compile/text_file.h"

namespace {

const std::string kScriptRule = ";" + std::string(79, '-');
const std::string kThinRule(80, '-');
const std::string kThickRule(80, '=');

std::string Blanks(size_t n) {
    return std::string(n, ' ');
}
std::string LeftAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + Blanks(width - s.size());
}
std::string RightAligned(const std::string& s, size_t width) {
    return s.size() >= width ? s : Blanks(width - s.size()) + s;
}
std::string YesNo(bool yes) {
    return Quoted(yes ? "Yes" : "No");
}

// The milliseconds of a mute row's "Mute: N mS"; a text that is no number counts as 1.
long MuteMilliseconds(const std::string& fileName) {
    // The text before the number takes 6 characters and the text after it 3, so a length up to 9
    // leaves no number. "Mute: 250 mS" has 12 characters, and the 3 from position 6 are 250.
    if (fileName.size() <= 9) return 1;
    const std::string digits = fileName.substr(6, fileName.size() - 9);
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(digits.c_str(), &end, 10);
    // An empty text or a foreign character, as in 12a, shows in where end stops, and an overflow
    // shows in errno. Blanks need their own search because strtol skips leading ones. The INT32
    // bounds matter where long has 64 bits.
    const bool number = end != digits.c_str() && *end == '\0' && errno == 0 &&
                        digits.find_first_of(" \t") == std::string::npos && n >= INT32_MIN &&
                        n <= INT32_MAX;
    return number ? n : 1;
}

class ScriptWriter {
  public:
    ScriptWriter(const CompileProject& p, TextFile& script, TextFile& table)
        : p_(p), s_(script), t_(table) {}

    int Write() {
        s_.Line(".Define" + Blanks(8) + "FS" + Blanks(6) + "= 8000");
        s_.Line(kScriptRule);
        t_.Line("[Source]    [Type]        [Rate]    [File path or Mute time]");
        t_.Line(kThinRule);
        // Defined whether or not a group needs it, because the $Groups line of an empty group
        // names DefSil.
        s_.Line(".Silence" + Blanks(7) + "DefSil" + Blanks(2) + "= ((100 * FS)/1000)");
        for (const SoundEntry& row : p_.Sounds)
            if (const int r = WriteSound(row); r != ScriptOk) return r;
        t_.Line(kThickRule);
        s_.Line(kScriptRule);

        if (p_.Section.empty()) return ScriptNoDevice;
        if (p_.ModeCode.empty()) return ScriptNoTriggerMode;
        s_.Line(".Global" + Blanks(9) + "$Rck" + Blanks(8) + "= " +
                (IsSeries3K(p_.Section) ? "10000000" : "8000000"));
        if (p_.OffsetText.empty()) return ScriptNoOffset;
        s_.Line(".Global" + Blanks(8) + "$Offset = " + p_.OffsetText + "h");
        if (p_.ComFmtIndex == 1)
            s_.Line(".Global" + Blanks(8) + "$Encoder" + Blanks(4) + "= 5 " + Quoted("EQ01") +
                    " 26");
        t_.Line("Ramp-Type   : " + p_.VoutText);
        const bool pwm = p_.VoutText.find("VOUT") != std::string::npos;
        s_.Line(".Global" + Blanks(8) + "$RampEn = " + YesNo(!pwm));
        // Groups count from 1, and 0 means that none has items. Empty groups below the last filled
        // one are included in the number.
        const int sbtMax = LastGroupWithItems(p_.Groups);
        if (sbtMax == 0) return ScriptNoGroupItems;
        s_.Line(".Global" + Blanks(8) + "$SbtMax = " + std::to_string(sbtMax));
        s_.Line(kScriptRule);

        // An index without a digit can get this far, because WriteSound refuses it only when a row
        // has the type ComFmtText.
        const std::string digit = CompressionDigit(p_.ComFmtIndex);
        if (digit.empty()) return ScriptTemplateFormatError;
        t_.Line("Mode        : " + p_.ModeText + "(" +
                TemplateName(p_.Section, digit, p_.ModeCode) + ")");
        t_.Line(p_.ModeText == "Key Sequential" ? "Output      : Busy-High(PB1)"
                                                : "Output      : N.C.");
        t_.Line(kThickRule);

        for (size_t g = 0; g < p_.Groups.size(); ++g)
            if (const int r = WriteGroup(static_cast<int>(g + 1), p_.Groups[g]); r != ScriptOk)
                return r;
        return ScriptOk;
    }

  private:
    // A row whose type is neither mute, 8-bit PCM nor the chosen compression goes into neither
    // file and still counts as a success.
    int WriteSound(const SoundEntry& row) {
        if (row.Type == "Mute") {
            const std::string n = std::to_string(MuteMilliseconds(row.FileName));
            t_.Line(SoundColumns(row) + "Mute: " + n + " mS");
            s_.Line(".Silence\t\t" + Blanks(5) + row.SoundId + "\t\t= ((" + n + " * FS)/1000)");
        }
        if (row.Type == "8-bit PCM") {
            t_.Line(SoundColumns(row) + row.FilePath);
            s_.Line(".PCM\t\t\t" + Blanks(5) + row.SoundId + " \t\t= " + Quoted(row.FilePath));
        }
        if (row.Type == p_.ComFmtText) {
            // Written before the index is checked, so at ScriptSoundFormatError the table already
            // has the row and the script does not.
            t_.Line(SoundColumns(row) + row.FilePath);
            if (p_.ComFmtIndex == 0)
                s_.Line(".ADPCM\t\t" + Blanks(5) + row.SoundId + "\t\t= " + Quoted(row.FilePath));
            else if (p_.ComFmtIndex == 1)
                s_.Line(".EQ01\t\t" + Blanks(9) + row.SoundId + "\t\t= " + Quoted(row.FilePath));
            else
                return ScriptSoundFormatError;
        }
        return ScriptOk;
    }

    // The widths repeat the spacing of the header: [Source] and 4 blanks make 12, [Type] and 8
    // make 14, [Rate] and 4 make 10.
    static std::string SoundColumns(const SoundEntry& row) {
        return " " + LeftAligned(row.SoundId, 12) + LeftAligned(row.Type, 14) +
               LeftAligned(row.Rate, 10);
    }

    int WriteGroup(int g, const GroupRow& group) {
        t_.Line("[Group:" + RightAligned(std::to_string(g), 4) + "]   " +
                (group.Edge == "Edge" ? "[Edge]    " : "[Level]   ") +
                (group.Hold == "Holdable" ? "[Holdable]    " : "[Unholdable]  ") +
                (group.Retrigger == "Retrigger" ? "[Retrigger]" : "[Non-Retrigger]"));
        const std::string section = ".Section[" + std::to_string(g) + "]";
        s_.Line(section + " $Edge   =\t" + YesNo(group.Edge == "Edge"));
        s_.Line(section + " $Hold   =\t" + YesNo(group.Hold == "Holdable"));
        s_.Line(section + " $ReTrg  =\t" + YesNo(group.Retrigger == "Retrigger"));
        s_.Line("");
        t_.Line(kThinRule);
        const std::string& items = group.ItemList;
        // An item is a five-character sound identifier and a flag: I00011I00020 gives I0001 with
        // 1, then I0002 with 0. An incomplete tail is not read.
        for (size_t k = 0; k + 6 <= items.size(); k += 6) {
            const std::string id = items.substr(k, 5);
            const std::string flag = items.substr(k + 5, 1);
            // The lists are kept in step with the sound list; an item without its sound would
            // leave pakvox a name it cannot resolve.
            const SoundEntry* sound = FindSound(p_.Sounds, id);
            if (!sound) return ScriptUnknownSound;
            // A mute's rate cell holds -- and no number, so it gets 8000, the value that FS is
            // defined with.
            const std::string rate = sound->Rate == "--" ? "(8000)" : "(" + sound->Rate + ")";
            s_.Line(section + " $Groups = " + RightAligned(id, 8) + RightAligned(rate, 8) + " :" +
                    flag);
            t_.Line(" " + id + Blanks(5) + (flag == "0" ? "(Busy Disable)  " : "(Busy Enable)   ") +
                    (sound->Type == "Mute" ? sound->FileName : sound->FilePath));
        }
        if (items.empty()) {
            t_.Line(" (None)");
            s_.Line(section + " $Groups =" + Blanks(4) + "DefSil  (8000) :0");
        }
        t_.Line(kThickRule);
        s_.Line(kScriptRule);
        return ScriptOk;
    }

    const CompileProject& p_;
    TextFile& s_;
    TextFile& t_;
};

}  // namespace

int WriteScriptAndTable(const CompileProject& project, const std::string& scriptPath,
                        const std::string& tablePath) {
    TextFile script, table;
    if (!script.Create(scriptPath)) return ScriptOpenError;
    if (!table.Create(tablePath)) return TableOpenError;
    const int result = ScriptWriter(project, script, table).Write();
    // The script is closed before the table, and both are closed whatever the first gave.
    const bool scriptWritten = script.Close();
    const bool written = table.Close() && scriptWritten;
    // A stopped run returns its own code even if a write failed too; ScriptWriteError is left for
    // a run that went through.
    if (result != ScriptOk) return result;
    return written ? ScriptOk : ScriptWriteError;
}
