// Reads the voice script line by line. The workbench lays lines out with TABs and runs of blanks,
// so every separator here is "any blanks or TABs"; directive and setting words are matched
// without regard to case, sound names exactly.
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "pakvox/script/expression.h"
#include "pakvox/script/text_cursor.h"
#include "pakvox/script/voice_script.h"

namespace pakvox {
namespace {

// Turns the text of a voice script into a VoiceScript and then checks it as a whole. Parse cuts
// the text into numbered lines, and ParseLine picks a branch by directive word and fills script_,
// using a LineReader to walk the line and the small value parsers for what follows the '='. Lines
// are handled strictly in order, so a constant must be defined above the expression that uses it.
// Rules that span lines, such as group numbering and sound references, wait for
// ValidateVoiceScript, which must run after parsing. The first fault ends the work with a
// ScriptError.
std::string Lower(std::string s) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Drops '\r' at the end only, which is what makes CR LF files parse like LF files. Text of nothing
// but blanks gives an empty string.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// A value that is no quoted text may be followed by a ";" comment.
std::string WithoutComment(const std::string& s) {
    // Without a ';' find returns npos and substr keeps the whole string. The cut ignores quotes,
    // so text that may hold a ';' inside quotes has to go through ParseQuoted instead.
    return Trim(s.substr(0, s.find(';')));
}

// A cursor over one line that knows the line's number for its messages.
class LineReader : public TextCursor {
  public:
    // TextCursor keeps a reference to the text, not a copy, so the string must outlive the reader.
    // Callers pass a named local, never a temporary.
    LineReader(const std::string& text, int line) : TextCursor(text), line_(line) {}

    // "NAME =" or "$KEY =": the name, with the '=' consumed.
    std::string NameBeforeEquals(bool dollar, const char* what) {
        SkipBlanks();
        bool hasDollar = Take('$');
        std::string name = Word();
        // The '$' must be present exactly when the caller asks for it, so a setting cannot stand
        // where a sound name belongs, nor the reverse.
        if (name.empty() || hasDollar != dollar)
            throw ScriptError(line_, std::string("expected ") + what);
        SkipBlanks();
        if (!Take('=')) throw ScriptError(line_, "expected '=' after " + name);
        // The '$' goes back in front because callers compare and report keys in the form
        // "$Offset".
        return (dollar ? "$" : "") + name;
    }

  private:
    int line_;
};

// The closing quote is found before any comment is looked for, so a ';' inside the quotes belongs
// to the text. For "a;b.wav" ; note the closing quote is at index 8, the tail starts with ';' and
// the result is a;b.wav. An empty pair of quotes gives an empty string, which the caller must
// judge.
std::string ParseQuoted(const std::string& value, int line, const char* what) {
    std::string v = Trim(value);
    if (v.empty() || v[0] != '"') throw ScriptError(line, std::string("expected ") + what);
    size_t close = v.find('"', 1);
    if (close == std::string::npos)
        throw ScriptError(line, std::string("missing closing quote of ") + what);
    std::string tail = Trim(v.substr(close + 1));
    if (!tail.empty() && tail[0] != ';')
        throw ScriptError(line, "unexpected text after " + std::string(what) + ": " + tail);
    return v.substr(1, close - 1);
}

bool ParseYesNo(const std::string& value, int line, const std::string& key) {
    std::string v = Trim(value);
    // Both "Yes" in quotes and a bare Yes are accepted. The word keeps its spelling for the
    // message, and only the lowered copy is compared.
    std::string word =
        (!v.empty() && v[0] == '"') ? ParseQuoted(v, line, "\"Yes\" or \"No\"") : WithoutComment(v);
    std::string lower = Lower(word);
    if (lower == "yes") return true;
    if (lower == "no") return false;
    throw ScriptError(line, key + " must be \"Yes\" or \"No\", not \"" + word + "\"");
}

// A decimal number, or hexadecimal digits followed by h ("600h").
int64_t ParseNumber(const std::string& value, int line, const std::string& key) {
    std::string v = WithoutComment(value);
    // The last character alone decides the base: "10" is ten, "10h" is sixteen.
    bool hex = !v.empty() && (v.back() == 'h' || v.back() == 'H');
    std::string digits = hex ? v.substr(0, v.size() - 1) : v;
    // At most ten digits, so even ten hexadecimal ones stay below 2^40 and n cannot overflow. No
    // sign is accepted, so the result is never negative.
    bool ok = !digits.empty() && digits.size() <= 10;
    int64_t n = 0;
    for (char c : digits) {
        if (!ok) break;
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) ok = false;
        // For "600h" n runs 6, 96, 1536. After a bad digit d is -1 and n is meaningless, but the
        // loop then stops and the check below throws.
        n = n * (hex ? 16 : 10) + d;
    }
    if (!ok) throw ScriptError(line, "bad number \"" + v + "\" for " + key);
    return n;
}

// "I0001 (22050) :1"
GroupItemRef ParseGroupItem(const std::string& value, int line) {
    std::string v = WithoutComment(value);
    // Never returns; the declared return type only lets each check be written as "return fail()".
    auto fail = [&]() -> GroupItemRef {
        throw ScriptError(line, "bad group item \"" + v +
                                    "\": expected a sound name, its rate in parentheses and :0 "
                                    "or :1");
    };
    LineReader r(v, line);
    GroupItemRef item;
    item.line = line;
    r.SkipBlanks();
    item.name = r.Word();
    r.SkipBlanks();
    if (item.name.empty() || !r.Take('(')) return fail();
    r.SkipBlanks();
    std::string rate = r.Word();
    r.SkipBlanks();
    // Nine digits at most keep std::stoll from throwing out_of_range. The real limits of a rate
    // are checked later, in ValidateVoiceScript.
    if (rate.empty() || rate.size() > 9 || !r.Take(')')) return fail();
    for (char c : rate)
        if (!std::isdigit(static_cast<unsigned char>(c))) return fail();
    item.rate = std::stoll(rate);
    r.SkipBlanks();
    if (!r.Take(':')) return fail();
    r.SkipBlanks();
    // Peek gives '\0' at the end of the text, so a missing flag fails the same test as a wrong
    // one.
    char flag = r.Peek();
    if (flag != '0' && flag != '1') return fail();
    r.Take(flag);
    r.SkipBlanks();
    // Rejects leftovers: in "I0001 (22050) :12" the 2 is still unread here.
    if (!r.AtEnd()) return fail();
    item.busy = flag == '1';
    return item;
}

// Holds the state of one parse. Parse moves the script out at the end, so an object serves for a
// single text.
class ScriptParser {
  public:
    VoiceScript Parse(const std::string& text) {
        size_t start = 0;
        int line = 0;
        // A line break at the very end adds no extra empty line. A last line without one ends at
        // text.size(), and start then passes the size and stops the loop.
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++line;
            ParseLine(text.substr(start, end - start), line);
            start = end + 1;
        }
        // The move is needed because script_ is a member, which a plain return would copy.
        return std::move(script_);
    }

  private:
    void ParseLine(const std::string& raw, int line) {
        std::string text = Trim(raw);
        if (text.empty() || text[0] == ';') return;
        // Error messages quote parts of the line and are read as C strings, which a NUL would cut
        // short.
        if (text.find('\0') != std::string::npos)
            throw ScriptError(line, "the line holds a NUL byte; is this a text file?");
        LineReader r(text, line);
        if (!r.Take('.')) throw ScriptError(line, "expected a directive such as .Define");
        std::string word = r.Word();
        std::string directive = Lower(word);
        if (directive == "define") {
            std::string name = r.NameBeforeEquals(false, "a constant name after .Define");
            // Defining a name again replaces its value, while expressions evaluated earlier keep
            // their results. The right side is evaluated before the map entry is made, so a first
            // definition cannot refer to itself.
            script_.constants[name] = Evaluate(r.Rest(), line);
        } else if (directive == "silence") {
            SoundDef def = NewSound(r, line, Coding::Silence);
            // With FS defined as 8000, "((250 * FS)/1000)" gives 2000 samples. Zero is allowed.
            // The limits are tested on the 64-bit result, before anything narrows it.
            def.silenceSamples = Evaluate(r.Rest(), line);
            if (def.silenceSamples < 0)
                throw ScriptError(line, "the silence " + def.name + " has a negative length");
            if (def.silenceSamples > kMaxSamples)
                throw ScriptError(line, "the silence " + def.name + " is longer than " +
                                            std::to_string(kMaxSamples) + " samples");
            AddSound(std::move(def));
        } else if (directive == "pcm" || directive == "adpcm" || directive == "eq01") {
            Coding coding = directive == "pcm"     ? Coding::Pcm
                            : directive == "adpcm" ? Coding::Adpcm
                                                   : Coding::Ulaw;
            // NewSound consumes the name and the '=', so Rest() on the next line is just the
            // value. The two calls cannot change places.
            SoundDef def = NewSound(r, line, coding);
            def.path = ParseQuoted(r.Rest(), line, "a quoted wave file path");
            if (def.path.empty()) throw ScriptError(line, "the wave file path is empty");
            AddSound(std::move(def));
        } else if (directive == "global") {
            ParseGlobal(r, line);
        } else if (directive == "section") {
            ParseSection(r, line);
        } else {
            throw ScriptError(line, "unknown directive ." + word);
        }
    }

    // Evaluates with the constants known so far and turns the evaluator's std::invalid_argument
    // into a ScriptError, which adds the line number.
    int64_t Evaluate(const std::string& text, int line) {
        std::string expr = WithoutComment(text);
        try {
            return EvaluateExpression(expr, script_.constants);
        } catch (const std::invalid_argument& e) {
            // A very long expression is cut short, so that the message stays one readable line.
            const std::string shown = expr.size() > 60 ? expr.substr(0, 60) + "..." : expr;
            throw ScriptError(line, "bad expression \"" + shown + "\": " + e.what());
        }
    }

    SoundDef NewSound(LineReader& r, int line, Coding coding) {
        SoundDef def;
        def.name = r.NameBeforeEquals(false, "a sound name");
        def.coding = coding;
        def.line = line;
        return def;
    }

    // Keeps soundIndex and sounds in step: the index stored is the size before the push, which is
    // where push_back then puts the sound. A duplicate name leaves the map unchanged, so the entry
    // found points to the first definition.
    void AddSound(SoundDef def) {
        auto [it, fresh] = script_.soundIndex.emplace(def.name, script_.sounds.size());
        if (!fresh)
            throw ScriptError(def.line, def.name + " is defined twice (first at line " +
                                            std::to_string(script_.sounds[it->second].line) + ")");
        script_.sounds.push_back(std::move(def));
    }

    // Keys are remembered in lower case, so "$Offset" and "$OFFSET" count as the same setting.
    void Once(const std::string& key, int line) {
        auto [it, fresh] = globalsSeen_.emplace(Lower(key), line);
        if (!fresh)
            throw ScriptError(
                line, key + " is set twice (first at line " + std::to_string(it->second) + ")");
    }

    void ParseGlobal(LineReader& r, int line) {
        std::string key = r.NameBeforeEquals(true, "a setting such as $Offset after .Global");
        std::string value = r.Rest();
        std::string k = Lower(key);
        Once(key, line);
        if (k == "$rck") {
            int64_t rck = ParseNumber(value, line, key);
            // Zero is refused because VoiceScript uses 0 for "not given". The upper limit makes
            // the cast to 32 bits lossless.
            if (rck <= 0 || rck > 0xFFFFFFFF) throw ScriptError(line, "$Rck is out of range");
            script_.rck = static_cast<uint32_t>(rck);
        } else if (k == "$offset") {
            int64_t offset = ParseNumber(value, line, key);
            // The highest address accepted is FFFFFh, 1048575. ParseNumber yields no negative
            // values, so one bound is enough.
            if (offset > 0xFFFFF)
                throw ScriptError(line, "$Offset " + WithoutComment(value) +
                                            " lies beyond the 1 MiB ROM address space");
            script_.offset = static_cast<uint32_t>(offset);
        } else if (k == "$encoder") {
            ParseEncoder(value, line);
        } else if (k == "$rampen") {
            script_.rampEn = ParseYesNo(value, line, key);
        } else if (k == "$sbtmax") {
            int64_t n = ParseNumber(value, line, key);
            if (n < 1 || n > kMaxGroupNumber)
                throw ScriptError(line, "$SbtMax " + std::to_string(n) + " is out of range (1 to " +
                                            std::to_string(kMaxGroupNumber) + ")");
            script_.sbtMax = static_cast<int>(n);
            // The line is kept because $SbtMax can only be held against the last group once all
            // lines are read.
            script_.sbtMaxLine = line;
        } else {
            throw ScriptError(line, "unknown setting " + key + " for .Global");
        }
    }

    // 5 "EQ01" 26
    void ParseEncoder(const std::string& value, int line) {
        std::string v = WithoutComment(value);
        // When the first quote is missing q2 becomes npos as well, so the test below covers both
        // cases. In 5 "EQ01" 26 the quotes are at 2 and 7, which leaves "5 ", EQ01 and " 26".
        size_t q1 = v.find('"'), q2 = q1 == std::string::npos ? q1 : v.find('"', q1 + 1);
        if (q2 == std::string::npos)
            throw ScriptError(line, "$Encoder must read like 5 \"EQ01\" 26, not " + v);
        const int64_t bits = ParseNumber(v.substr(0, q1), line, "$Encoder");
        const std::string name = v.substr(q1 + 1, q2 - q1 - 1);
        // Checked as read, before it is narrowed: 4294967297 must not pass as 1.
        const int64_t mu = ParseNumber(v.substr(q2 + 1), line, "$Encoder");
        if (bits != 5 || Lower(name) != "eq01")
            throw ScriptError(line, "$Encoder " + v + " is not supported; pakvox codes 5 \"EQ01\"");
        if (mu < 1 || mu > 255)
            throw ScriptError(line, "$Encoder companding parameter " + std::to_string(mu) +
                                        " is out of range (1 to 255)");
        script_.encoder.mu = static_cast<int>(mu);
    }

    void ParseSection(LineReader& r, int line) {
        if (!r.Take('[')) throw ScriptError(line, "expected [group number] after .Section");
        std::string digits = r.Word();
        // Blanks are not skipped here, so "[ 1 ]" is an error. Nine digits at most keep std::stoll
        // in range.
        if (!r.Take(']') || digits.empty() || digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            throw ScriptError(line, "bad group number in .Section[" + digits + "]");
        long long number = std::stoll(digits);
        if (number < 1 || number > kMaxGroupNumber)
            throw ScriptError(line, "group number " + digits + " is out of range (1 to " +
                                        std::to_string(kMaxGroupNumber) + ")");
        // Creates the group on first mention. The reference stays good through this call because
        // no other group is inserted before it is used.
        GroupDef& group = Group(static_cast<int>(number), line);
        std::string key = r.NameBeforeEquals(true, "a setting such as $Groups after .Section[n]");
        std::string value = r.Rest();
        std::string k = Lower(key);
        // For the three switches a later line overrides an earlier one, whereas each $Groups line
        // appends one item, so the order of lines is the order of items.
        if (k == "$edge")
            group.edge = ParseYesNo(value, line, key);
        else if (k == "$hold")
            group.hold = ParseYesNo(value, line, key);
        else if (k == "$retrg")
            group.retrigger = ParseYesNo(value, line, key);
        else if (k == "$groups")
            group.items.push_back(ParseGroupItem(value, line));
        else
            throw ScriptError(line, "unknown setting " + key + " for .Section");
    }

    // Finds the group or inserts it at its sorted place: with groups 1 and 3 present, 2 goes in
    // before 3. An insertion can move the other groups, so references from earlier calls must not
    // be kept.
    GroupDef& Group(int number, int line) {
        auto it = std::lower_bound(script_.groups.begin(), script_.groups.end(), number,
                                   [](const GroupDef& g, int n) { return g.number < n; });
        if (it != script_.groups.end() && it->number == number) return *it;
        GroupDef g;
        g.number = number;
        g.line = line;
        return *script_.groups.insert(it, g);
    }

    VoiceScript script_;
    std::map<std::string, int> globalsSeen_;
};

}  // namespace

// Each call uses a fresh parser, so nothing carries over between scripts.
VoiceScript ParseVoiceScript(const std::string& text) {
    return ScriptParser().Parse(text);
}

void ValidateVoiceScript(VoiceScript& script) {
    // Tests whether $Offset was given, not its value; an offset of 0 passes.
    if (!script.offset) throw ScriptError(0, "the script sets no .Global $Offset");
    if (script.groups.empty()) throw ScriptError(0, "the script defines no .Section group");
    for (size_t i = 0; i < script.groups.size(); ++i) {
        GroupDef& g = script.groups[i];
        // The groups are sorted and unique, so any gap shows as a number that differs from its
        // position. With groups 1 and 3, i = 1 expects 2 and the message says group 3 follows
        // group 1.
        if (g.number != static_cast<int>(i) + 1) {
            const std::string found =
                i == 0
                    ? "the first group is group " + std::to_string(g.number)
                    : "group " + std::to_string(g.number) + " follows group " + std::to_string(i);
            throw ScriptError(g.line, "group " + std::to_string(i + 1) + " is missing: " + found +
                                          "; groups must be numbered 1, 2, 3, ... without gaps");
        }
        for (GroupItemRef& item : g.items) {
            auto sound = script.soundIndex.find(item.name);
            if (sound == script.soundIndex.end())
                throw ScriptError(item.line, "sound " + item.name + " is used but never defined");
            // Stored as a position, so sounds must not be reordered after validation.
            item.sound = sound->second;
            if (item.rate < 1 || item.rate > 65535)
                throw ScriptError(item.line, "rate " + std::to_string(item.rate) + " of " +
                                                 item.name + " is out of range (1 to 65535 Hz)");
        }
    }
    // After the loop the numbers are known to run 1..N, so the size is also the last group number.
    int last = static_cast<int>(script.groups.size());
    if (script.sbtMax && *script.sbtMax > last)
        throw ScriptError(script.sbtMaxLine, "$SbtMax " + std::to_string(*script.sbtMax) +
                                                 " names a group beyond the last one (" +
                                                 std::to_string(last) + ")");
}

}  // namespace pakvox
