// Pieces of the compiler shared between its source files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vkc/vkc.h"

namespace vkc::detail {

bool ReadTextFile(const std::string& path, std::string* text, std::string* error);
// A table built into the Windows compiler, by its file name (VKC_EMBEDDED_TABLES builds only).
bool EmbeddedTable(const std::string& name, std::string* text);
std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string> SplitWords(const std::string& line);
bool ParseUnsigned(const std::string& s, uint64_t max, uint64_t* v);

// The folder separators of a file path on this system: '\\' also on Windows.
#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

// A UTF-8 source file's text (`file` names it in messages) as Shift-JIS. A byte-order mark is
// skipped; a byte that is no UTF-8, or a character without a Shift-JIS form, fails with
// "file:line:column: ..." naming it, and a file that reads as Shift-JIS is called so.
bool SourceToSjis(const std::string& file, const std::string& text, std::string* out, std::string* error);
std::string WithoutByteOrderMark(const std::string& text);
// A name from a source (Shift-JIS) for a message, with a word on a full-width space inside it,
// which looks like a separator but is read as part of the name.
std::string NameForMessage(const std::string& name);

enum class Type : uint8_t { kInt, kReal, kStr };

struct Token {
    enum Kind : uint8_t { kEnd, kIdent, kInt, kReal, kString, kOp };
    Kind kind = kEnd;
    std::string text;  // identifier, operator, or the string's bytes (Shift-JIS, escapes applied)
    uint64_t i = 0;    // integer literal (bit pattern; 2^63 only allowed after a minus)
    double d = 0;
    bool hex = false;  // a hexadecimal literal: any 64-bit pattern
    size_t pos = 0;    // byte offset in the line
    bool Is(const char* op) const { return kind == kOp && text == op; }
    bool IsIdent(const char* name) const { return kind == kIdent && text == name; }
};

// Splits one line (Shift-JIS) into tokens; ';' outside a string starts a comment.
bool Tokenize(const std::string& line, size_t start, std::vector<Token>* out, std::string* error);

struct Variable {
    uint16_t number;
    Type type;
    uint8_t prefix;     // '`' for global and system variables, '#' for locals
    bool known = true;  // false for a number that no declaration names
};

class SymbolLookup {
public:
    virtual ~SymbolLookup() = default;
    virtual const Variable* FindVariable(const std::string& name) const = 0;
    // A variable written by number: its known form, or an integer variable.
    virtual Variable ByNumber(uint16_t number) const = 0;
};

// One compiled expression.
struct Expr {
    std::vector<uint8_t> code;
    Type type = Type::kInt;
    bool containsReal = false;  // a real value outside subscripts: evaluate with real arithmetic
    int annotation = 0;         // 1 for int(...), 2 for real(...) around the whole expression
    bool variableOnly = false;  // a reference to one variable, element or array and nothing else
    bool wholeArray = false;
    Variable variable{};  // the variable of a variableOnly expression

    // The expression-type byte of an argument record: 1 integer, 2 real, 3 string with integer
    // arithmetic, 4 string with real arithmetic.
    uint8_t ExprType() const;
};

// No place in the line: a message names the line only.
constexpr size_t kNoPlace = SIZE_MAX;

// Parses one expression from toks[*pos], stopping at the first token that cannot continue it. A
// fault of its types also gives the byte of the line it lies at in *errorAt (else kNoPlace).
bool ParseExpression(const std::vector<Token>& toks, size_t* pos, const SymbolLookup& symbols, Expr* out,
                     std::string* error, size_t* errorAt = nullptr);

// Expression code of a literal text (the `M` record).
bool StringLiteralCode(const std::string& text, std::vector<uint8_t>* code, std::string* error);
// Expression code of an integer literal (the smallest of `B`, `W`, `I`, `L`).
void IntLiteralCode(int64_t v, std::vector<uint8_t>* code);

// The compiled form of a project, as the writer lays it out in files.
struct ArgRecord {
    enum Kind : uint8_t {
        kCode,     // expression code in the data section
        kLiteral,  // literal bytes in the data section (the text command)
        kTarget,   // an instruction index in the code length
        kKey,      // two words that identify a text block
    };
    Kind kind = kCode;
    uint8_t argId = 0, exprType = 0, assignOp = 0;
    std::vector<uint8_t> code;
    uint32_t target = 0;
    uint32_t keyWords[2] = {};
};

struct Instruction {
    uint8_t slot;
    std::vector<ArgRecord> args;
    uint32_t line;
};

struct ScriptCode {
    std::string name;  // source file name, Shift-JIS
    std::vector<Instruction> code;
};

struct LabelDef {
    std::string name;  // Shift-JIS
    uint16_t script;
    uint32_t target;
    uint8_t blockDepth, loopDepth;
};

// One record of vkbin\vkv.vkb.
struct VariableDef {
    uint8_t scope;  // 1 global, 2 local
    uint16_t script;
    uint16_t number;
    uint8_t type;
    std::vector<uint32_t> dims;
    std::vector<uint8_t> value;  // 8 bytes for numbers, the string code for texts
};

struct CompiledProject {
    std::vector<ScriptCode> scripts;
    std::vector<LabelDef> labels;
    std::vector<VariableDef> variables;
    uint32_t highestVariable = 0;
};

}  // namespace vkc::detail

namespace vkc {
struct Tables;
struct ProjectConfig;
namespace detail {
// Lays the project out as the engine's files.
bool WriteProject(const CompiledProject& project, const Tables& tables, const ProjectConfig& config, FileSet* out,
                  std::string* error);
}  // namespace detail
}  // namespace vkc
