/*
 * Loads the compiler's text tables into a Tables object, from a data folder or from copies built
 * into the program, and provides the small line, word and number helpers that the other sources
 * share. Tables::Load runs five parsers in a fixed order: commands, system variables, input keys,
 * error texts, errno texts. It stops at the first one that fails. Each parser appends to the
 * Tables and reports faults as "file:line: ...". The order matters because LoadKeys adds its key
 * variables after those read from system_variables.txt.
 */
#include <filesystem>

#include <fstream>
#include <sstream>

#include "vkc/src/internal.h"
#include "vkc/vkc.h"

namespace vkc {

#ifdef VKC_EMBEDDED_TABLES
// The tables built into the program (an empty folder name stands for them).
std::string DefaultDataDir() { return ""; }
#else
std::string DefaultDataDir() { return VKC_DATA_DIR; }
#endif

namespace detail {

// Binary mode passes every byte through unchanged, carriage returns included; SplitLines drops
// them later.
bool ReadTextFile(const std::string& path, std::string* text, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = path + ": cannot be read";
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    *text = s.str();
    return true;
}

// Splits on '\n' and drops one trailing '\r', so CRLF and LF files read alike. A final line
// without a newline is kept, a trailing newline adds no empty line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream s(text);
    while (std::getline(s, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Any run of spaces or tabs separates words, and there is no quoting, so a word never holds
// whitespace.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream s(line);
    std::string w;
    while (s >> w) words.push_back(w);
    return words;
}

// Accepts decimal digits only, with no sign or spaces; leading zeros pass, so "099" under max 99
// gives 99. The 19-digit cap keeps n*10 from overflowing, because 19 nines are below 2^64.
bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* v) {
    if (s.empty() || s.size() > 19) return false;
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > max) return false;
    *v = n;
    return true;
}

}  // namespace detail

using detail::ParseUnsigned;
using detail::SplitLines;
using detail::SplitWords;

// A line that starts in column 0 opens a slot as "<slot> <name>". Indented lines "<id> <name>
// <kind> <check>" add arguments to the slot opened last. The comment test on the first word runs
// before the indent test, so indented comments are skipped too.
bool CommandTable::Parse(const std::string& text, std::string* error) {
    // The index in this list becomes the kind byte: int 0, str 1, raw 2, none 3.
    static const char* const kKinds[] = {"int", "str", "raw", "none"};
    // Stays -1 until the first slot line, so an argument line before any slot fails.
    int slot = -1;
    int lineNumber = 0;
    for (const std::string& line : SplitLines(text)) {
        ++lineNumber;
        std::vector<std::string> w = SplitWords(line);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const std::string& why) {
            *error = "commands.txt:" + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        uint64_t n;
        if (line[0] != ' ' && line[0] != '\t') {
            // A maximum of 99 keeps the slot inside the 0 to 99 range that the final check walks.
            if (w.size() != 2 || !ParseUnsigned(w[0], 99, &n)) return fail("expected <slot> <name>");
            slot = static_cast<int>(n);
            if (!slots[slot].name.empty()) return fail("slot defined twice");
            if (Find(w[1]) >= 0) return fail("command name used twice: " + w[1]);
            slots[slot].name = w[1];
            continue;
        }
        uint64_t check;
        if (slot < 0 || w.size() != 4 || !ParseUnsigned(w[0], 99, &n) || !ParseUnsigned(w[3], 255, &check))
            return fail("expected <id> <name> <kind> <check> under a command");
        int kind = -1;
        for (int k = 0; k < 4; ++k)
            if (w[2] == kKinds[k]) kind = k;
        if (kind < 0) return fail("unknown kind " + w[2]);
        CommandDef& c = slots[slot];
        // Ids need not be consecutive: resize adds entries up to n, and the writer gives any entry
        // not marked defined a placeholder name and kind 3.
        if (c.args.size() <= n) c.args.resize(n + 1);
        if (c.args[n].defined) return fail("argument id defined twice");
        // Argument names must be unique only within one command; two commands may share one.
        if (FindArg(slot, w[1]) >= 0) return fail("argument name used twice: " + w[1]);
        c.args[n] = ArgDef{w[1], static_cast<uint8_t>(kind), static_cast<uint8_t>(check), true};
    }
    // Every one of the 100 slots needs a command, so a table that skips a slot number fails even
    // when all its lines parse.
    for (int s = 0; s < 100; ++s)
        if (slots[s].name.empty()) {
            *error = "commands.txt: slot " + std::to_string(s) + " has no command";
            return false;
        }
    return true;
}

int CommandTable::Find(const std::string& name) const {
    for (int s = 0; s < 100; ++s)
        if (slots[s].name == name) return s;
    return -1;
}

// Entries that are not defined are skipped, so gaps left by resize never match a name.
int CommandTable::FindArg(int slot, const std::string& name) const {
    const std::vector<ArgDef>& args = slots[slot].args;
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i].defined && args[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// Calls `parse` with the words of every line that is neither blank nor a comment; a false result
// becomes "<file>:<line>: <expected>".
template <class F>
bool ForEachRecord(const std::string& text, const char* file, const char* expected, std::string* error, F parse) {
    // The line count includes blank and comment lines, so the number in a message matches the
    // file.
    int lineNumber = 0;
    for (const std::string& line : SplitLines(text)) {
        ++lineNumber;
        std::vector<std::string> w = SplitWords(line);
        if (w.empty() || w[0][0] == '#') continue;
        if (!parse(w)) {
            *error = std::string(file) + ":" + std::to_string(lineNumber) + ": expected " + expected;
            return false;
        }
    }
    return true;
}

// Types map to int 1, real 2 and str 3. Dims are "-" for a scalar, or sizes joined by 'x', each
// from 1 to 4000000: "10x20" gives {10, 20}, while "10xx20" fails on its empty piece.
bool LoadSystemVariables(const std::string& text, Tables* t, std::string* error) {
    return ForEachRecord(text, "system_variables.txt", "<number> <type> <dims> <name>", error,
                         [&](const std::vector<std::string>& w) {
                             SystemVariable v;
                             uint64_t n;
                             if (w.size() != 4 || !ParseUnsigned(w[0], 999, &n)) return false;
                             v.number = static_cast<uint16_t>(n);
                             v.type = w[1] == "int" ? 1 : w[1] == "real" ? 2 : w[1] == "str" ? 3 : 0;
                             if (v.type == 0) return false;
                             if (w[2] != "-") {
                                 std::istringstream dims(w[2]);
                                 std::string d;
                                 while (std::getline(dims, d, 'x')) {
                                     if (!ParseUnsigned(d, 4000000, &n) || n == 0) return false;
                                     v.dims.push_back(static_cast<uint32_t>(n));
                                 }
                             }
                             v.name = w[3];
                             t->systemVariables.push_back(v);
                             return true;
                         });
}

bool LoadKeys(const std::string& text, Tables* t, std::string* error) {
    bool ok = ForEachRecord(text, "input_keys.txt", "<index> <name> <id> in order", error,
                            [&](const std::vector<std::string>& w) {
                                uint64_t index, id;
                                // The index must equal the count of names read so far, so lines
                                // must run 0, 1, 2 and so on with none skipped or repeated.
                                if (w.size() != 3 || !ParseUnsigned(w[0], 255, &index) ||
                                    !ParseUnsigned(w[2], 255, &id) || index != t->keyNames.size())
                                    return false;
                                t->keyNames.push_back(w[1]);
                                t->inputIdMap[index] = static_cast<uint8_t>(id);
                                return true;
                            });
    if (!ok) return false;
    // Key system variables: the state counter, the press count and the id of each key name.
    static const struct {
        const char* prefix;
        uint16_t first;
        size_t count;
    } kKeyVariables[] = {{"key_", 112, 129}, {"keypress_", 246, 128}, {"keyid_", 380, 128}};
    for (const auto& k : kKeyVariables)
        for (size_t i = 0; i < k.count && i < t->keyNames.size(); ++i)
            t->systemVariables.push_back(
                SystemVariable{static_cast<uint16_t>(k.first + i), 1, {}, k.prefix + t->keyNames[i]});
    return true;
}

// "\n" stands for a line break in the text files; "\\" for a backslash.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
            out += s[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits at the first tab instead of into words, so a text may hold spaces. Only a '#' in column 0
// marks a comment. A conversion failure from Utf8ToSjis is replaced by the generic format message.
bool LoadErrorTexts(const std::string& text, Tables* t, std::string* error) {
    int lineNumber = 0;
    for (const std::string& line : SplitLines(text)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        uint64_t code;
        std::string sjis;
        if (tab == std::string::npos || !ParseUnsigned(line.substr(0, tab), 999999, &code) ||
            !Utf8ToSjis(Unescape(line.substr(tab + 1)), &sjis, error)) {
            *error = "error_texts.txt:" + std::to_string(lineNumber) + ": expected <code><tab><text>";
            return false;
        }
        // A linear scan over the texts already read, so the second occurrence of a code is the one
        // reported.
        for (const auto& e : t->errorTexts)
            if (e.first == code) {
                *error = "error_texts.txt:" + std::to_string(lineNumber) + ": code " + std::to_string(code) + " twice";
                return false;
            }
        t->errorTexts.emplace_back(static_cast<uint32_t>(code), sjis);
    }
    return true;
}

// Each non-blank line that does not start with '#' is one text, taken in file order without
// escapes. The count must come out at exactly 37, the number the command file holds.
bool LoadErrnoTexts(const std::string& text, Tables* t, std::string* error) {
    for (const std::string& line : SplitLines(text)) {
        if (line.empty() || line[0] == '#') continue;
        std::string sjis;
        if (!Utf8ToSjis(line, &sjis, error)) return false;
        t->errnoTexts.push_back(sjis);
    }
    if (t->errnoTexts.size() != 37) {
        *error = "errno_texts.txt: expected 37 texts";
        return false;
    }
    return true;
}

}  // namespace

bool Tables::Load(const std::string& dataDir, std::string* error) {
    struct Part {
        const char* file;
        bool (*load)(const std::string&, Tables*, std::string*);
    };
    // The order matters: LoadKeys appends after the system variables. The captureless lambda
    // adapts the member Parse to the plain function-pointer shape.
    static const Part kParts[] = {
        {"commands.txt", [](const std::string& s, Tables* t, std::string* e) { return t->commands.Parse(s, e); }},
        {"system_variables.txt", LoadSystemVariables},
        {"input_keys.txt", LoadKeys},
        {"error_texts.txt", LoadErrorTexts},
        {"errno_texts.txt", LoadErrnoTexts},
    };
    for (const Part& p : kParts) {
        // The command table belongs to the engine, which names its slots and ids from the same
        // file; a data folder may still bring its own.
        std::string path = dataDir + "/" + p.file;
        // True only for the commands entry, which is recognised by comparing its loader with
        // kParts[0]. It holds when no folder is given or the folder has no commands.txt.
        const bool engineTable = p.load == kParts[0].load && (dataDir.empty() || !std::filesystem::exists(path));
        std::string text;
#ifdef VKC_EMBEDDED_TABLES
        // With no folder, every table comes built in. With a folder, only a missing commands.txt
        // falls back to the built-in copy, and every other file must be present there.
        if (dataDir.empty() || engineTable) {
            if (!detail::EmbeddedTable(p.file, &text)) {
                *error = std::string(p.file) + ": not built into this compiler";
                return false;
            }
        } else if (!detail::ReadTextFile(path, &text, error)) {
            return false;
        }
#else
        // Outside embedded builds, the command table falls back to the path fixed at build time.
        if (engineTable) path = VKC_COMMAND_TABLE;
        if (!detail::ReadTextFile(path, &text, error)) return false;
#endif
        if (!p.load(text, this, error)) return false;
    }
    return true;
}

}  // namespace vkc
