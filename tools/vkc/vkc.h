// vkc: our script compiler. It turns a project (configuration and script sources in the form of
// docs/script-source.md) into the compiled files of a game's vkbin folder. The library part is
// used by the command-line tool and by the tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vkc {

// Compiled files by the name the engine loads them under ("vkbin\vkc.vkb", ...).
using FileSet = std::map<std::string, std::vector<uint8_t>>;

enum class Encoding { kUtf8, kShiftJis };

// Converts UTF-8 text to Shift-JIS (code page 932); false with a message naming the first
// character that has no Shift-JIS form (or the first byte that is no UTF-8) and its column.
bool Utf8ToSjis(const std::string& in, std::string* out, std::string* error);
// Shift-JIS text as UTF-8, for messages; a byte that is no Shift-JIS character shows as \xNN.
std::string SjisToUtf8(const std::string& in);

struct ArgDef {
    std::string name;
    uint8_t kind = 3;   // 0 integer, 1 string, 2 raw, 3 not evaluated
    uint8_t check = 0;  // range-check code
    bool defined = false;
};

struct CommandDef {
    std::string name;
    std::vector<ArgDef> args;  // by argument id
};

// The command definitions of all 100 slots, from engine/script/commands.txt.
struct CommandTable {
    CommandDef slots[100];
    bool Parse(const std::string& text, std::string* error);
    int Find(const std::string& name) const;  // slot, or -1
    int FindArg(int slot, const std::string& name) const;  // argument id, or -1
};

struct SystemVariable {
    uint16_t number;
    uint8_t type;  // 1 integer, 2 real, 3 string
    std::vector<uint32_t> dims;
    std::string name;
};

// Project settings written to vkbin\vkcfg.vkb and vkbin\vkt.vkb.
struct ProjectConfig {
    int32_t width = 640, height = 480;
    uint32_t showAtStart = 1;
    uint8_t imageOrder[8] = {1, 2, 3, 4, 0, 0, 0, 0};  // the engine's codes: PNG, BMP, JPEG, GIF
    uint8_t soundOrder[4] = {1, 2, 0, 0};              // Ogg Vorbis, WAV
    int32_t frameThread = 0;
    uint32_t debugMode = 0, soundEnabled = 1, resizable = 0, framed = 1;
    std::string title = "Velkor";  // Shift-JIS
    uint32_t dataWord = 0;         // the variable table's header word (system variable 89)
};

// The shared tables that every compilation needs, read from the data folder (tools/vkc in the
// source tree): system_variables.txt, input_keys.txt, error_texts.txt and errno_texts.txt, with
// the engine's engine/script/commands.txt.
struct Tables {
    CommandTable commands;
    std::vector<SystemVariable> systemVariables;
    uint8_t inputIdMap[256] = {};
    std::vector<std::string> keyNames;                       // by key-name index
    std::vector<std::pair<uint32_t, std::string>> errorTexts;  // Shift-JIS
    std::vector<std::string> errnoTexts;                     // 37, Shift-JIS
    bool Load(const std::string& dataDir, std::string* error);
};

// The folder the build took the tables from.
std::string DefaultDataDir();

class Compiler {
public:
    // Uses the tables of `dataDir` (loaded on the first Compile).
    explicit Compiler(std::string dataDir = DefaultDataDir());
    // Uses tables loaded before (by a caller that compiles many projects); they must outlive it.
    explicit Compiler(const Tables* tables) : tables_(tables) {}

    // Script number n is the n-th script added; `name` is its source file name as the engine
    // shows it in error headers.
    void AddScript(const std::string& name, const std::string& text, Encoding encoding = Encoding::kUtf8);
    // Reads "key = value" lines of a project file, with "script = path" lines naming the
    // scripts relative to `baseDir`.
    bool ReadProjectFile(const std::string& path);
    ProjectConfig& Config() { return config_; }

    // Compiles everything added into `out`; false when anything failed (see Errors()).
    bool Compile(FileSet* out);
    // "file:line: message" lines; a fault of a UTF-8 source's encoding also names its column.
    // Messages on a UTF-8 source quote it in UTF-8, on a Shift-JIS one in Shift-JIS.
    const std::string& Errors() const { return errors_; }

private:
    struct Source {
        std::string name, text;
        Encoding encoding;
    };
    std::string dataDir_;
    const Tables* tables_ = nullptr;
    ProjectConfig config_;
    std::vector<Source> sources_;
    std::string errors_;
};

// Expression code as readable text, one item per record separated by spaces: literals as B5, W300,
// I70000, L5000000000, F1.5 and M"text"; variables as H`1000, V#1001 ... ) and v`1000 (with their
// prefix byte); operators as their opcode. A record that does not fit shows as "?".
std::string DescribeExpression(const uint8_t* code, size_t length);

// Script body scrambling shared with the engine's loader.
void ScrambleSection(uint8_t* data, size_t size);

// Writes every file of the set below `folder` ("vkbin\x.vkb" becomes folder/vkbin/x.vkb).
bool WriteFileSet(const FileSet& files, const std::string& folder, std::string* error);

// Writes the set as a pack archive (zlib entries) that the engine finds beside its executable.
bool WritePackFile(const FileSet& files, const std::string& path, std::string* error);

}  // namespace vkc
