// Script sources to the compiled project: statements, blocks, labels and variables.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <unordered_set>

#include "engine/base/sjis.h"
#include "engine/script/command_ids.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/vm.h"
#include "vkc/src/internal.h"
#include "vkc/vkc.h"

namespace vkc {

namespace {

using namespace detail;

// Variables declared by scripts are numbered from here upward, or from one past the highest system
// variable when that is higher. With system variables up to 40, the first script variable is 1000;
// with one at 1200, it is 1201.
constexpr uint16_t kFirstScriptVariable = 1000;
// Prefix kept with each variable: system variables, globals and variables made by dim carry this
// one, and only local declarations carry the '#' below.
constexpr uint8_t kPrefixGlobal = '`';
constexpr uint8_t kPrefixLocal = '#';
// GenericCommand checks this against the whole record list, including the key record of an
// end-text command.
constexpr size_t kMaxArgsPerInstruction = 99;

// Slots the compiler lays out itself (their records are positional or carry jump targets), and
// those that stand only as statements.
constexpr uint8_t kStatementOnlySlots[] = {kCmdElse,   kCmdDimreal, kCmdGoto,   kCmdIf,        kCmdDimint,
                                           kCmdAssign, kCmdLoop,    kCmdDimstr, kCmdTextvalue, kCmdText};

// A record's assignment operator byte is the index here, so "=" is 0 and "+=" is 1; Assignment
// allows only these two for a string variable.
const char* const kAssignOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};

// The index of an assignment operator token in kAssignOps, or -1 for any other token, identifiers
// included.
int AssignOpIndex(const Token& t) {
    if (t.kind != Token::kOp) return -1;
    for (int i = 0; i < 9; ++i)
        if (t.text == kAssignOps[i]) return i;
    return -1;
}

bool ParseTypeName(const std::string& s, Type* t) {
    if (s == "int") *t = Type::kInt;
    else if (s == "real") *t = Type::kReal;
    else if (s == "str") *t = Type::kStr;
    else return false;
    return true;
}

// Type byte of a variable definition: 1 integer, 2 real, 3 string. The constructor reads system
// variable types back with the same numbers.
uint8_t TypeByte(Type t) { return t == Type::kInt ? 1 : t == Type::kReal ? 2 : 3; }

// Thrown by Fail and caught only in Compiler::Compile, which adds the source name and the line
// held by the compiler.
struct CompileError {
    std::string message;
    size_t column = 0;  // from 1, counting characters; 0: the line only
};

// Every compile error passes through here; a column of 0 leaves the column out of the message.
[[noreturn]] void Fail(const std::string& message, size_t column = 0) { throw CompileError{message, column}; }

// The column (from 1, in characters) of byte `at` of a Shift-JIS line.
size_t ColumnOf(const std::string& line, size_t at) {
    // Each step is one character: two bytes for a lead byte with a byte after it, one otherwise.
    // In a line holding a double-byte character then "x", byte 2 is column 2. A lead byte at the
    // end of the line counts as one character.
    size_t column = 1;
    for (size_t i = 0; i < at && i < line.size(); ++column)
        i += IsSjisLeadByte(static_cast<uint8_t>(line[i])) && i + 1 < line.size() ? 2 : 1;
    return column;
}

// The commands that only decode their arguments: nothing reads the values.
constexpr uint8_t kArgumentOnlySlots[] = {kCmdCheckargs, kCmdArgsonly14, kCmdArgsonly52, kCmdArgsonly53,
                                          kCmdArgsonly54, kCmdArgsonly59, kCmdArgsonly71, kCmdArgsonly83};

// An open if, block or loop.
struct OpenBlock {
    // kIf accepts elif and else. kBlock is emitted as an if whose condition is 1 and refuses them.
    // kLoop is closed by a loop end instead of a block end.
    enum Kind { kIf, kBlock, kLoop } kind;
    size_t enter;                 // the if or loop instruction
    size_t lastBranch = SIZE_MAX; // the if or else-if whose next-branch target is still open
    bool sawElse = false;
    // Line of the opening statement, reported when the script ends with this block still open.
    uint32_t line;
};

// A *NAME given to goto or call, kept with its place so that CheckLabelUses, run after every
// script, can name the source and line of an unknown label.
struct LabelUse {
    std::string name;
    size_t source;
    uint32_t line;
};

// Compiles every script of a project into one CompiledProject. It also answers variable lookups
// for ParseExpression, which receives it as its SymbolLookup.
class ProjectCompiler : public SymbolLookup {
public:
    // System variables become known globals with a scope 1 definition and a zeroed initial value.
    // They also raise highestVariable, so script variables are numbered past them.
    explicit ProjectCompiler(const Tables& tables) : tables_(tables) {
        for (const SystemVariable& v : tables.systemVariables) {
            Type type = v.type == 1 ? Type::kInt : v.type == 2 ? Type::kReal : Type::kStr;
            Variable var{v.number, type, kPrefixGlobal, true};
            globals_[v.name] = var;
            byNumber_[v.number] = var;
            // System variables are global (scope 1), belong to no script (0), and keep the
            // dimensions from the tables.
            VariableDef def{1, 0, v.number, v.type, v.dims, {}};
            def.value = InitialValue(type);
            project_.variables.push_back(def);
            project_.highestVariable = std::max<uint32_t>(project_.highestVariable, v.number);
        }
    }

    // A local of the current script hides a global of the same name. locals_ is null while globals
    // are declared, so only globals are seen then.
    const Variable* FindVariable(const std::string& name) const override {
        if (locals_) {
            auto l = locals_->find(name);
            if (l != locals_->end()) return &l->second;
        }
        auto g = globals_.find(name);
        return g == globals_.end() ? nullptr : &g->second;
    }

    // A number with no variable behind it reads as an integer global marked unknown, so Assignment
    // skips its type checks.
    Variable ByNumber(uint16_t number) const override {
        auto v = byNumber_.find(number);
        if (v != byNumber_.end()) return v->second;
        return Variable{number, Type::kInt, kPrefixGlobal, false};
    }

    // Global declarations first, so that every script sees every global.
    void DeclareGlobals(uint16_t script, const std::vector<std::string>& lines) {
        script_ = script;
        locals_ = nullptr;
        for (size_t i = 0; i < lines.size(); ++i) {
            line_ = static_cast<uint32_t>(i + 1);
            lineText_ = &lines[i];
            const std::string& l = lines[i];
            size_t start = l.find_first_not_of(" \t");
            if (start == std::string::npos || l.compare(start, 6, "global") != 0) continue;
            std::vector<Token> toks = Tokens(l, start);
            if (toks[0].IsIdent("global")) Declaration(toks, 1, 1);
        }
    }

    // Resets the state kept per script: the block stack, the end-text counter and the pending
    // label. code_ points at this script's instruction list, and it is set again for the next
    // script before any later push_back on project_.scripts could move that list.
    void CompileScript(uint16_t script, const std::string& name, const std::vector<std::string>& lines) {
        script_ = script;
        locals_ = &scriptLocals_[script];
        project_.scripts.push_back(ScriptCode{name, {}});
        code_ = &project_.scripts.back().code;
        blocks_.clear();
        textBlocks_ = 0;
        pendingLabel_ = false;
        for (size_t i = 0; i < lines.size(); ++i) {
            line_ = static_cast<uint32_t>(i + 1);
            lineText_ = &lines[i];
            Statement(lines[i]);
        }
        // The innermost unclosed block is reported, at its opening line.
        if (!blocks_.empty()) {
            line_ = blocks_.back().line;
            Fail("this block has no end");
        }
        // A label at the end of a script would point past its last instruction.
        if (pendingLabel_) Fail("a label must be followed by an instruction");
    }

    // labelNames_ holds the labels of all scripts, so a goto may name a label of a later script;
    // the check therefore waits until every script is compiled.
    void CheckLabelUses() {
        for (const LabelUse& u : labelUses_)
            if (!labelNames_.count(u.name)) {
                source_ = u.source;
                line_ = u.line;
                Fail("unknown label *" + u.name);
            }
    }

    CompiledProject& Project() { return project_; }
    // The source (by its number) and line of the statement being compiled.
    size_t Source() const { return source_; }
    uint32_t Line() const { return line_; }
    void SetWhere(size_t source, uint32_t line) {
        source_ = source;
        line_ = line;
    }

private:
    // Tokenizer errors are reported without a column.
    std::vector<Token> Tokens(const std::string& line, size_t start) {
        std::vector<Token> toks;
        std::string error;
        if (!Tokenize(line, start, &toks, &error)) Fail(error);
        return toks;
    }

    // An empty expression is caught here with its own message. The parser's failure position, a
    // byte offset, is turned into a character column.
    Expr Expression(const std::vector<Token>& toks, size_t* pos) {
        Expr e;
        std::string error;
        size_t at = kNoPlace;
        if (toks[*pos].kind == Token::kEnd) Fail("expected an expression");
        if (!ParseExpression(toks, pos, *this, &e, &error, &at)) Fail(error, Column(at));
        return e;
    }

    // Returns 0 when the position is unknown or no line is set, which leaves the column out of the
    // message.
    size_t Column(size_t at) const { return at == kNoPlace || !lineText_ ? 0 : ColumnOf(*lineText_, at); }

    static void ExpectEnd(const std::vector<Token>& toks, size_t pos) {
        if (toks[pos].kind != Token::kEnd) Fail("unexpected '" + toks[pos].text + "'");
    }

    // Eight zero bytes for integers and reals; for strings, the code of an empty string literal.
    static std::vector<uint8_t> InitialValue(Type t) {
        std::vector<uint8_t> v(8, 0);
        if (t == Type::kStr) {
            v.clear();
            std::string error;
            StringLiteralCode("", &v, &error);
        }
        return v;
    }

    // The returned reference points into code_ and lasts only until the next push_back, so callers
    // fill its arguments at once. Emitting also settles a pending label.
    Instruction& Emit(uint8_t slot) {
        code_->push_back(Instruction{slot, {}, line_});
        pendingLabel_ = false;
        return code_->back();
    }
    // Index the next instruction will take: the place of a label and the value of patched jump
    // targets.
    uint32_t Here() const { return static_cast<uint32_t>(code_->size()); }

    static ArgRecord CodeRecord(uint8_t id, const Expr& e, uint8_t assignOp = 0) {
        ArgRecord a;
        a.argId = id;
        a.exprType = e.ExprType();
        a.assignOp = assignOp;
        a.code = e.code;
        return a;
    }
    static ArgRecord TargetRecord(uint8_t id, uint32_t target = 0) {
        ArgRecord a;
        a.kind = ArgRecord::kTarget;
        a.argId = id;
        a.target = target;
        return a;
    }
    // An integer literal with its type left at Expr's default. It serves as the block condition 1,
    // the endless loop count -1, the value of a flag and the integer zero of dim.
    static Expr Constant(int64_t v) {
        Expr e;
        IntLiteralCode(v, &e.code);
        return e;
    }
    // The label is compiled as a string literal holding its name, and its use is recorded for
    // CheckLabelUses.
    Expr LabelName(const std::string& name) {
        Expr e;
        std::string error;
        if (!StringLiteralCode(name, &e.code, &error)) Fail(error);
        e.type = Type::kStr;
        labelUses_.push_back({name, source_, line_});
        return e;
    }

    void Statement(const std::string& line) {
        size_t i = line.find_first_not_of(" \t");
        // A line of only spaces or tabs, or one starting with ';', compiles to nothing.
        if (i == std::string::npos || line[i] == ';') return;
        if (line[i] == '*') return LabelDefinition(line, i + 1);
        if (line[i] == '>') return TextLine(line, i + 1);
        std::vector<Token> toks = Tokens(line, i);
        const Token& first = toks[0];
        // Assignment is tried before the keywords, so any line whose second token is an assignment
        // operator or '[' is an assignment, whatever its first word. Keywords come before command
        // names, so a command named like a keyword is reached only through command.
        if (AssignOpIndex(toks[1]) >= 0 || toks[1].Is("[") || first.Is("@")) return Assignment(toks);
        if (first.kind != Token::kIdent) Fail("expected a command");
        const std::string& w = first.text;
        if (w == "global") return;  // declared before the scripts were compiled
        if (w == "local") return Declaration(toks, 1, 2);
        if (w == "dim") return RuntimeDeclaration(toks);
        if (w == "if") return If(toks);
        if (w == "elif") return Elif(toks);
        if (w == "else") return Else(toks);
        if (w == "end") return End(toks);
        if (w == "block") return Block(toks);
        if (w == "loop") return Loop(toks);
        if (w == "goto") return Goto(line, toks);
        if (w == "call") return Call(line, toks);
        if (w == "return") return Return(toks);
        if (w == "command") return ExplicitCommand(toks);
        int slot = tables_.commands.Find(w);
        if (slot < 0) Fail("unknown command " + NameForMessage(w));
        GenericCommand(static_cast<uint8_t>(slot), toks, 1);
    }

    // *NAME: the label of the next instruction.
    void LabelDefinition(const std::string& line, size_t start) {
        // The name runs to the first space, tab or ';', and whatever follows must tokenize to
        // nothing.
        size_t end = line.find_first_of(" \t;", start);
        std::string name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty() || name.size() > 255) Fail("a label name takes 1 to 255 bytes");
        // (c | 0x20) folds capitals onto small letters for the range test. Every byte from 0x80 up
        // is let through, so double-byte names pass.
        for (unsigned char c : name)
            if (!(c == '_' || c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')))
                Fail("a label name holds letters, digits, '_' and double-byte characters");
        if (end != std::string::npos) ExpectEnd(Tokens(line, end), 0);
        if (!labelNames_.insert(name).second) Fail("label *" + name + " defined twice");
        // Open if and block constructs count as blocks, and loops are counted apart: a label
        // inside an if inside a loop records 1 block and 1 loop.
        size_t blocks = 0, loops = 0;
        for (const OpenBlock& b : blocks_) ++(b.kind == OpenBlock::kLoop ? loops : blocks);
        // A thread entering the label starts with these stacks filled; the engine refuses the
        // label at boot when they would not fit.
        if (blocks >= kStackDepth || loops >= kStackDepth)
            Fail("label *" + name + " lies inside " + std::to_string(std::max(blocks, loops)) + " nested " +
                 (blocks >= kStackDepth ? "blocks" : "loops") + "; at most " + std::to_string(kStackDepth - 1) +
                 " are open at a label");
        // The label points at Here(), the instruction still to come; pendingLabel_ makes
        // CompileScript fail if none comes.
        project_.labels.push_back(
            LabelDef{name, script_, Here(), static_cast<uint8_t>(blocks), static_cast<uint8_t>(loops)});
        pendingLabel_ = true;
    }

    // > text {expression} text: literal pieces and values appended to the message text.
    void TextLine(const std::string& line, size_t start) {
        // One space after '>' separates the marker from the text and is dropped; any further
        // spaces are kept.
        if (start < line.size() && line[start] == ' ') ++start;
        std::string literal;
        // Turns the collected literal bytes into one text command. It runs before each value and
        // at the end, so pieces keep their order and no empty text is emitted.
        auto flush = [&] {
            if (literal.empty()) return;
            ArgRecord a;
            a.kind = ArgRecord::kLiteral;
            a.code.assign(literal.begin(), literal.end());
            Emit(kCmdText).args.push_back(a);
            literal.clear();
        };
        for (size_t i = start; i < line.size();) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            // A double-byte character is copied whole, so its second byte is never taken for a
            // brace.
            if (IsSjisLeadByte(c) && i + 1 < line.size()) {
                literal += line.substr(i, 2);
                i += 2;
            } else if ((c == '{' || c == '}') && i + 1 < line.size() && line[i + 1] == line[i]) {
                literal += line[i];
                i += 2;
            } else if (c == '{') {
                size_t close = ClosingBrace(line, i + 1);
                if (close == std::string::npos) Fail("'{' without its '}'");
                flush();
                // The line is cut at the closing brace but tokenized from the original offset, so
                // token positions and error columns stay those of the whole line.
                std::vector<Token> toks = Tokens(line.substr(0, close), i + 1);
                size_t pos = 0;
                Expr e = Expression(toks, &pos);
                ExpectEnd(toks, pos);
                ArgRecord a = CodeRecord(kArgTextvalueValue, e);
                // The text command writes numbers itself and texts only in integer arithmetic.
                if (e.type == Type::kStr) a.exprType = 3;
                Emit(kCmdTextvalue).args.push_back(a);
                i = close + 1;
            } else if (c == '}') {
                Fail("'}' without its '{'");
            } else {
                literal += line[i++];
            }
        }
        flush();
    }

    // The '}' that ends a value in a text line: double-byte characters and quoted texts are
    // stepped over whole, as their bytes may look like a brace.
    static size_t ClosingBrace(const std::string& line, size_t i) {
        char quote = 0;
        while (i < line.size()) {
            char c = line[i];
            if (IsSjisLeadByte(static_cast<uint8_t>(c)) && i + 1 < line.size()) {
                i += 2;
                continue;
            }
            if (quote) {
                if (c == '\\') ++i;
                else if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '}') {
                return i;
            }
            ++i;
        }
        return std::string::npos;
    }

    // The target goes through the expression parser and must come out as a single variable or
    // element, not a whole array.
    void Assignment(const std::vector<Token>& toks) {
        size_t pos = 0;
        Expr target = Expression(toks, &pos);
        if (!target.variableOnly || target.wholeArray) Fail("only a variable or an element can be assigned");
        int op = AssignOpIndex(toks[pos]);
        if (op < 0) Fail("expected an assignment operator");
        ++pos;
        Expr value = Expression(toks, &pos);
        ExpectEnd(toks, pos);
        // Only a variable the compiler knows by declaration is type-checked; one reached by number
        // alone is not.
        if (target.variable.known) {
            bool textTarget = target.variable.type == Type::kStr;
            if (textTarget != (value.type == Type::kStr))
                Fail(textTarget ? "a string variable takes a text (use str(...))"
                                : "a number variable takes a number (use num(...))");
            if (textTarget && op > 1) Fail("a string variable takes only = and +=");
        }
        Instruction& in = Emit(kCmdAssign);
        ArgRecord t = CodeRecord(kArgAssignTarget, target, static_cast<uint8_t>(op));
        // The target record's expression type is always 1, whatever the variable's type, as with
        // the variable record of dim.
        t.exprType = 1;
        in.args.push_back(t);
        in.args.push_back(CodeRecord(kArgAssignValue, value));
    }

    // [global|local|dim] TYPE NAME[dims] [= value]
    struct DeclarationParts {
        Type type;
        std::string name;
        size_t namePos;  // token index of the name
        size_t valuePos; // token index of the value, or 0 when none
    };

    // Walks past bracketed dimensions without reading them and stops at the first '=' outside
    // brackets; any other token outside brackets fails. valuePos stays 0 when there is no '='.
    DeclarationParts ParseDeclarationHead(const std::vector<Token>& toks, size_t pos) {
        DeclarationParts d{};
        if (toks[pos].kind != Token::kIdent || !ParseTypeName(toks[pos].text, &d.type))
            Fail("expected a type: int, real or str");
        ++pos;
        if (toks[pos].kind != Token::kIdent) Fail("expected a variable name");
        d.name = toks[pos].text;
        d.namePos = pos;
        int depth = 0;
        for (++pos; toks[pos].kind != Token::kEnd; ++pos) {
            if (toks[pos].Is("[")) ++depth;
            else if (toks[pos].Is("]")) --depth;
            else if (depth == 0 && toks[pos].Is("=")) {
                d.valuePos = pos + 1;
                break;
            } else if (depth == 0) Fail("unexpected '" + toks[pos].text + "'");
        }
        return d;
    }

    // With highestVariable at 1005, the new number is 1006. A number past 65535 does not fit the
    // 16-bit variable numbers and fails.
    uint16_t NewVariableNumber() {
        uint32_t n = std::max<uint32_t>(project_.highestVariable + 1, kFirstScriptVariable);
        if (n > 0xFFFF) Fail("more variables than the engine can number");
        project_.highestVariable = n;
        return static_cast<uint16_t>(n);
    }

    // Only an integer literal is taken, so a declared variable's dimensions are fixed when
    // compiled; dim takes expressions instead.
    static uint32_t ConstantDimension(const std::vector<Token>& toks, size_t* pos) {
        if (toks[*pos].kind != Token::kInt || toks[*pos].i == 0 || toks[*pos].i > 4000000)
            Fail("a dimension is a whole number from 1 to 4000000");
        return static_cast<uint32_t>(toks[(*pos)++].i);
    }

    // A variable of the variable-definition file: global (scope 1) or local to this script (2).
    void Declaration(const std::vector<Token>& toks, size_t pos, uint8_t scope) {
        DeclarationParts d = ParseDeclarationHead(toks, pos);
        std::map<std::string, Variable>& names = scope == 1 ? globals_ : *locals_;
        if (names.count(d.name) || (scope == 2 && globals_.count(d.name)))
            Fail("variable " + d.name + " declared twice");
        // Locals record their script's number, globals record 0.
        VariableDef def{scope, scope == 2 ? script_ : uint16_t{0}, NewVariableNumber(), TypeByte(d.type), {}, {}};
        size_t p = d.namePos + 1;
        // A bracket group may hold several dimensions, so "int a[2][3]" and "int a[2, 3]" both
        // give dimensions 2 and 3.
        while (toks[p].Is("[")) {
            ++p;
            while (true) {
                def.dims.push_back(ConstantDimension(toks, &p));
                if (!toks[p].Is(",")) break;
                ++p;
            }
            if (!toks[p].Is("]")) Fail("expected ']'");
            ++p;
        }
        if (def.dims.size() > 8) Fail("a variable has at most 8 dimensions");
        def.value = InitialValue(d.type);
        if (d.valuePos) {
            size_t vp = d.valuePos;
            // A string starts with the code of a text expression, at most 65535 bytes long.
            if (d.type == Type::kStr) {
                Expr e = Expression(toks, &vp);
                if (e.type != Type::kStr) Fail("a string variable starts with a text");
                if (e.code.size() > 0xFFFF) Fail("initial value too long");
                def.value = e.code;
            } else {
                // A number starts with one constant, optionally negated. An integer constant is
                // stored as 8 integer bytes for an int, and converted to a double for a real, so
                // "real r = -2" stores -2.0. A real constant given to an int fails.
                bool negative = toks[vp].Is("-");
                if (negative) ++vp;
                const Token& t = toks[vp++];
                uint8_t bytes[8];
                if (t.kind == Token::kInt && d.type == Type::kInt) {
                    int64_t v = static_cast<int64_t>(negative ? 0 - t.i : t.i);
                    std::memcpy(bytes, &v, 8);
                } else if (t.kind == Token::kInt || t.kind == Token::kReal) {
                    if (d.type == Type::kInt) Fail("an integer variable starts with a whole number");
                    double v = t.kind == Token::kReal ? t.d : static_cast<double>(static_cast<int64_t>(t.i));
                    if (negative) v = -v;
                    std::memcpy(bytes, &v, 8);
                } else {
                    Fail("a number variable starts with a constant number");
                }
                def.value.assign(bytes, bytes + 8);
            }
            // Anything after the single constant fails, so "int a = 1 + 2" is refused at '+'.
            ExpectEnd(toks, vp);
        }
        // The variable is registered only after all checks pass, under its scope's prefix.
        Variable var{def.number, d.type, scope == 1 ? kPrefixGlobal : kPrefixLocal, true};
        names[d.name] = var;
        byNumber_[def.number] = var;
        project_.variables.push_back(def);
    }

    // dim TYPE NAME[dims] [= value]: a declaration command run by the script.
    void RuntimeDeclaration(const std::vector<Token>& toks) {
        // A new name becomes a global with a fresh number, even inside a script, while an existing
        // local or global is reused if its type matches. The variable is then parsed as an
        // expression from its name, so its dimensions here may be any expressions.
        DeclarationParts d = ParseDeclarationHead(toks, 1);
        const Variable* known = FindVariable(d.name);
        if (known && known->type != d.type) Fail("variable " + d.name + " has another type");
        if (!known) {
            Variable var{NewVariableNumber(), d.type, kPrefixGlobal, true};
            globals_[d.name] = var;
            byNumber_[var.number] = var;
        }
        size_t p = d.namePos;
        Expr variable = Expression(toks, &p);
        if (!variable.variableOnly || variable.wholeArray) Fail("expected the variable and its dimensions");
        Expr value;
        if (d.valuePos) {
            size_t vp = d.valuePos;
            value = Expression(toks, &vp);
            ExpectEnd(toks, vp);
        } else {
            // With no value given, the zero of the type is used: an empty string, integer 0 or a
            // real zero.
            value.code = InitialValue(d.type);
            if (d.type != Type::kStr) value = d.type == Type::kInt ? Constant(0) : RealZero();
            value.type = d.type;
        }
        if ((d.type == Type::kStr) != (value.type == Type::kStr)) Fail("initial value of the wrong type");
        uint8_t slot = d.type == Type::kInt ? kCmdDimint : d.type == Type::kReal ? kCmdDimreal : kCmdDimstr;
        Instruction& in = Emit(slot);
        // The three declarations share their ids.
        static_assert(kArgDimintVar == kArgDimrealVar && kArgDimintVar == kArgDimstrVar);
        static_assert(kArgDimintValue == kArgDimrealValue && kArgDimintValue == kArgDimstrValue);
        ArgRecord v = CodeRecord(kArgDimintVar, variable);
        v.exprType = 1;
        in.args.push_back(v);
        in.args.push_back(CodeRecord(kArgDimintValue, value));
    }

    // A real zero written out directly as code; the array's unlisted bytes are zero.
    static Expr RealZero() {
        Expr e;
        uint8_t f[11] = {'F', 8, 0};
        e.code.assign(f, f + 11);
        e.type = Type::kReal;
        e.containsReal = true;
        return e;
    }

    Expr Condition(const std::vector<Token>& toks, size_t pos) {
        Expr e = Expression(toks, &pos);
        ExpectEnd(toks, pos);
        if (e.type == Type::kStr) Fail("a condition is a number");
        return e;
    }

    void If(const std::vector<Token>& toks) {
        Expr cond = Condition(toks, 1);
        // The if's own index is both enter and lastBranch: elif or else fills its next target
        // (args[1]), and End fills its exit target (args[2]).
        blocks_.push_back(OpenBlock{OpenBlock::kIf, Here(), Here(), false, line_});
        Instruction& in = Emit(kCmdIf);
        in.args = {CodeRecord(kArgIfCond, cond), TargetRecord(kArgIfNext), TargetRecord(kArgIfExit)};
    }

    OpenBlock& OpenIf(const char* what) {
        if (blocks_.empty() || blocks_.back().kind != OpenBlock::kIf) Fail(std::string(what) + " outside an if");
        if (blocks_.back().sawElse) Fail(std::string(what) + " after else");
        return blocks_.back();
    }

    // The branch before ends with a jump to the exit; the open test falls through to here.
    void NextBranch(OpenBlock& b) {
        // Example: an if at 10 has a body at 11 and 12. elif emits the branch end at 13 and sets
        // the if's next target to 14, where the elif's own test is then emitted.
        Emit(kCmdEndbranch);
        (*code_)[b.lastBranch].args[1].target = Here();
    }

    void Elif(const std::vector<Token>& toks) {
        // The condition is parsed before the open if is checked, so a bad condition is the error
        // reported first.
        Expr cond = Condition(toks, 1);
        OpenBlock& b = OpenIf("elif");
        NextBranch(b);
        b.lastBranch = Here();
        Instruction& in = Emit(kCmdElse);
        in.args = {CodeRecord(kArgElseCond, cond), TargetRecord(kArgElseNext)};
    }

    void Else(const std::vector<Token>& toks) {
        ExpectEnd(toks, 1);
        OpenBlock& b = OpenIf("else");
        NextBranch(b);
        // After else, no further elif or else is taken; the else instruction itself carries no
        // arguments.
        b.sawElse = true;
        Emit(kCmdElse);
    }

    void Block(const std::vector<Token>& toks) {
        ExpectEnd(toks, 1);
        // A plain block is an if whose condition is the constant 1, and its kind refuses elif and
        // else.
        blocks_.push_back(OpenBlock{OpenBlock::kBlock, Here(), SIZE_MAX, false, line_});
        Instruction& in = Emit(kCmdIf);
        in.args = {CodeRecord(kArgIfCond, Constant(1)), TargetRecord(kArgIfNext), TargetRecord(kArgIfExit)};
    }

    void Loop(const std::vector<Token>& toks) {
        // No count gives -1; a given count must be a number, as a condition must.
        Expr count = toks[1].kind == Token::kEnd ? Constant(-1) : Condition(toks, 1);
        blocks_.push_back(OpenBlock{OpenBlock::kLoop, Here(), SIZE_MAX, false, line_});
        Instruction& in = Emit(kCmdLoop);
        in.args = {CodeRecord(kArgLoopCount, count), TargetRecord(kArgLoopEnd)};
    }

    void End(const std::vector<Token>& toks) {
        ExpectEnd(toks, 1);
        if (blocks_.empty()) Fail("end without an open block");
        // Example: a loop at 20 whose body ends at 24 gets end target 25, the index of the loop
        // end emitted here. An if or block gets its exit target set to its block end in the same
        // way.
        OpenBlock b = blocks_.back();
        blocks_.pop_back();
        if (b.kind == OpenBlock::kLoop) {
            (*code_)[b.enter].args[1].target = Here();
            Emit(kCmdLoopend);
        } else {
            (*code_)[b.enter].args[2].target = Here();
            Emit(kCmdEndblock);
        }
    }

    // The label of a go-to or call: *NAME (checked against the project's labels) or an expression
    // that gives the name when the command runs.
    Expr LabelTarget(const std::string& line, const std::vector<Token>& toks, size_t* pos) {
        // After '*', the name is read from the raw line up to a space, tab, ';', '(' or ','. Its
        // characters need not form one token, so the tokens that fall inside it are then skipped
        // by their positions.
        if (toks[*pos].Is("*")) {
            size_t start = toks[*pos].pos + 1;
            size_t end = line.find_first_of(" \t;(,", start);
            std::string name = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (name.empty()) Fail("expected a label name after '*'");
            // Skip the tokens the name covered.
            size_t stop = end == std::string::npos ? line.size() : end;
            ++*pos;
            while (toks[*pos].kind != Token::kEnd && toks[*pos].pos < stop) ++*pos;
            return LabelName(name);
        }
        Expr e = Expression(toks, pos);
        if (e.type != Type::kStr) Fail("a label is given by its name");
        return e;
    }

    // Parameters after a call's label or of a return: a comma-separated list, optionally in one
    // pair of parentheses.
    std::vector<Expr> ParameterList(const std::vector<Token>& toks, size_t pos) {
        std::vector<Expr> list;
        if (toks[pos].Is(",")) ++pos;
        if (toks[pos].kind == Token::kEnd) return list;
        // The token list always ends with the end token, and an empty remainder has already
        // returned above, so this is the last real token.
        size_t last = toks.size() - 2;  // the token before the end
        // The parentheses count as a wrapper only when the first '(' closes at the last token:
        // "(1, 2)" gives two parameters, while "(1)+(2)" gives one expression.
        bool wrapped = toks[pos].Is("(") && toks[last].Is(")") && MatchingParen(toks, pos) == last;
        if (wrapped) ++pos;
        while (toks[pos].kind != Token::kEnd && !(wrapped && pos == last)) {
            list.push_back(Expression(toks, &pos));
            if (toks[pos].Is(",")) ++pos;
            else if (!(wrapped && pos == last)) ExpectEnd(toks, pos);
        }
        if (list.size() > 10) Fail("at most 10 parameters");
        return list;
    }

    // Returns SIZE_MAX when the parenthesis is never closed, which fails the wrapper test.
    static size_t MatchingParen(const std::vector<Token>& toks, size_t open) {
        int depth = 0;
        for (size_t i = open; toks[i].kind != Token::kEnd; ++i) {
            if (toks[i].Is("(")) ++depth;
            else if (toks[i].Is(")") && --depth == 0) return i;
        }
        return SIZE_MAX;
    }

    void Goto(const std::string& line, const std::vector<Token>& toks) {
        size_t pos = 1;
        Expr label = LabelTarget(line, toks, &pos);
        ExpectEnd(toks, pos);
        Emit(kCmdGoto).args.push_back(CodeRecord(kArgGotoLabel, label));
    }

    // Slot s (from 1) of a call or return by the parameter's type: integers, reals (raw code),
    // texts, from the ids of each type's first slot.
    static ArgRecord ParameterRecord(const Expr& e, int slot, int firstInt, int firstReal, int firstText) {
        // The slot counts position in the whole list, not per type: for (1, "a"), the integer
        // takes firstInt and the text takes firstText + 1.
        uint8_t type = e.ExprType();
        int id = (type == 1 ? firstInt : type == 2 ? firstReal : firstText) + slot - 1;
        return CodeRecord(static_cast<uint8_t>(id), e);
    }

    void Call(const std::string& line, const std::vector<Token>& toks) {
        size_t pos = 1;
        Expr label = LabelTarget(line, toks, &pos);
        std::vector<Expr> params = ParameterList(toks, pos);
        Instruction& in = Emit(kCmdCall);
        in.args.push_back(CodeRecord(kArgCallLabel, label));
        for (size_t s = 0; s < params.size(); ++s)
            in.args.push_back(ParameterRecord(params[s], static_cast<int>(s + 1), kArgCallP1, kArgCallR1, kArgCallS1));
    }

    void Return(const std::vector<Token>& toks) {
        std::vector<Expr> values = ParameterList(toks, 1);
        Instruction& in = Emit(kCmdReturn);
        for (size_t s = 0; s < values.size(); ++s)
            in.args.push_back(
                ParameterRecord(values[s], static_cast<int>(s + 1), kArgReturnI1, kArgReturnR1, kArgReturnS1));
    }

    // command NAME|SLOT arguments: a command by name or number, past the statement keywords.
    void ExplicitCommand(const std::vector<Token>& toks) {
        // A slot number is taken only below 100, and a name is looked up in the command table.
        // Statement-only slots are still refused by GenericCommand.
        int slot = -1;
        if (toks[1].kind == Token::kIdent) slot = tables_.commands.Find(toks[1].text);
        else if (toks[1].kind == Token::kInt && toks[1].i < 100) slot = static_cast<int>(toks[1].i);
        if (slot < 0) Fail("expected a command name or slot after 'command'");
        GenericCommand(static_cast<uint8_t>(slot), toks, 2);
    }

    // A text where a command takes a number: the engine reads it as 0. A lone variable may be where
    // the command stores its answer, and the commands that only decode their arguments read nothing.
    bool NumberGivenText(uint8_t slot, int id, const Expr& value) const {
        // True only for a text expression that is not a lone variable, given to an argument the
        // table marks as integer, on a command outside kArgumentOnlySlots.
        const CommandDef& def = tables_.commands.slots[slot];
        if (value.type != Type::kStr || value.variableOnly || static_cast<size_t>(id) >= def.args.size() ||
            def.args[id].kind != kArgInteger)
            return false;
        return std::find(std::begin(kArgumentOnlySlots), std::end(kArgumentOnlySlots), slot) ==
               std::end(kArgumentOnlySlots);
    }

    // NAME arg=value arg+=value arg:TYPE=value #ID=value flag ...
    void GenericCommand(uint8_t slot, const std::vector<Token>& toks, size_t pos) {
        // The instruction is built apart and appended only at the end, so a failure leaves no
        // partial instruction in the code. pendingLabel_ is cleared by hand because Emit is not
        // used.
        for (uint8_t s : kStatementOnlySlots)
            if (s == slot) Fail("command " + tables_.commands.slots[slot].name + " is written with its statement");
        const CommandDef& def = tables_.commands.slots[slot];
        Instruction in{slot, {}, line_};
        // An end-text command takes no arguments and gets a key. Its first word holds the script
        // number in the high 16 bits, and its second counts end-text commands in this script from
        // 1. The second one in script 3 gives 0x30000 and 2.
        if (slot == kCmdEndtext) {
            ExpectEnd(toks, pos);
            ArgRecord key;
            key.kind = ArgRecord::kKey;
            key.keyWords[0] = static_cast<uint32_t>(script_) << 16;
            key.keyWords[1] = ++textBlocks_;
            in.args.push_back(key);
        }
        std::set<int> seen;
        while (toks[pos].kind != Token::kEnd) {
            if (toks[pos].Is(",")) {
                ++pos;
                continue;
            }
            int id = -1;
            // An argument is named by '#' and its number below 100, or by its name in the command
            // table.
            if (toks[pos].Is("#") && toks[pos + 1].kind == Token::kInt && toks[pos + 1].i < 100) {
                id = static_cast<int>(toks[pos + 1].i);
                pos += 2;
            } else if (toks[pos].kind == Token::kIdent) {
                id = tables_.commands.FindArg(slot, toks[pos].text);
                if (id < 0) Fail("command " + def.name + " has no argument " + NameForMessage(toks[pos].text));
                ++pos;
            } else {
                Fail("expected an argument of " + def.name);
            }
            if (!seen.insert(id).second) Fail("argument given twice");
            int exprType = -1;
            // ':' forces the record's expression type: a number below 256 is used as it stands,
            // rstr becomes 4, and int, real and str become 1, 2 and 3.
            if (toks[pos].Is(":")) {
                const Token& t = toks[pos + 1];
                Type ty;
                if (t.kind == Token::kInt && t.i < 256) exprType = static_cast<int>(t.i);
                else if (t.IsIdent("rstr")) exprType = 4;
                else if (t.kind == Token::kIdent && ParseTypeName(t.text, &ty)) exprType = TypeByte(ty);
                else Fail("expected an expression type after ':'");
                pos += 2;
            }
            int op = AssignOpIndex(toks[pos]);
            Expr value;
            if (op >= 0) {
                ++pos;
                // Position of the value's first token, so the type error points at the value.
                const size_t at = toks[pos].pos;
                value = Expression(toks, &pos);
                // A forced expression type is the author's own choice.
                if (exprType < 0 && NumberGivenText(slot, id, value))
                    Fail("argument " + def.args[id].name + " of " + def.name + " takes a number, not a text",
                         Column(at));
            } else {
                // An argument given without an operator is a flag: value 1 with operator =.
                op = 0;
                value = Constant(1);  // a flag: present with the value 1
            }
            ArgRecord a = CodeRecord(static_cast<uint8_t>(id), value, static_cast<uint8_t>(op));
            if (exprType >= 0) a.exprType = static_cast<uint8_t>(exprType);
            in.args.push_back(a);
        }
        // The count includes the end-text key record.
        if (in.args.size() > kMaxArgsPerInstruction) Fail("too many arguments");
        code_->push_back(in);
        pendingLabel_ = false;
    }

    // The tables are borrowed and must outlive the compiler.
    const Tables& tables_;
    CompiledProject project_;
    std::map<std::string, Variable> globals_;
    // Locals of each script, by script number; locals_ points into this map for the script being
    // compiled.
    std::map<uint16_t, std::map<std::string, Variable>> scriptLocals_;
    std::map<std::string, Variable>* locals_ = nullptr;
    // Every declared variable by number, globals and the locals of all scripts, for ByNumber.
    std::map<uint16_t, Variable> byNumber_;
    std::vector<LabelUse> labelUses_;
    std::unordered_set<std::string> labelNames_;
    std::vector<OpenBlock> blocks_;
    std::vector<Instruction>* code_ = nullptr;
    uint16_t script_ = 0;
    size_t source_ = 0;
    uint32_t line_ = 0;
    const std::string* lineText_ = nullptr;  // the line being compiled, Shift-JIS
    // End-text commands seen so far in this script; they number the keys.
    uint32_t textBlocks_ = 0;
    // Set by a label and cleared by the next instruction.
    bool pendingLabel_ = false;
};

}  // namespace

Compiler::Compiler(std::string dataDir) : dataDir_(std::move(dataDir)) {}

void Compiler::AddScript(const std::string& name, const std::string& text, Encoding encoding) {
    sources_.push_back(Source{name, text, encoding});
}

// Reads key = value settings line by line and stops at the first fault, adding it to errors_. The
// UTF-8 check's converted text is discarded, and the lines are parsed from the file as read,
// without its byte order mark.
bool Compiler::ReadProjectFile(const std::string& path) {
    std::string text, error, checked;
    if (!detail::ReadTextFile(path, &text, &error)) {
        errors_ += error + "\n";
        return false;
    }
    // Settings are UTF-8 as the scripts are: the same check names a fault by line and column.
    if (!detail::SourceToSjis(path, text, &checked, &error)) {
        errors_ += error + "\n";
        return false;
    }
    text = detail::WithoutByteOrderMark(text);
    std::string base = path.substr(0, path.find_last_of(detail::kPathSeparators) + 1);
    int lineNumber = 0;
    for (const std::string& raw : detail::SplitLines(text)) {
        ++lineNumber;
        // ';' anywhere starts a comment, so no value can hold one.
        std::string line = raw.substr(0, raw.find(';'));
        size_t eq = line.find('=');
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        if (trim(line).empty()) continue;
        std::string where = path + ":" + std::to_string(lineNumber) + ": ";
        if (eq == std::string::npos) {
            errors_ += where + "expected key = value\n";
            return false;
        }
        std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        std::vector<std::string> words = detail::SplitWords(value);
        auto number = [&](uint64_t max, uint64_t* v) {
            if (words.size() == 1 && detail::ParseUnsigned(words[0], max, v)) return true;
            errors_ += where + key + " takes a number up to " + std::to_string(max) + "\n";
            return false;
        };
        uint64_t v = 0;
        // Script paths are relative to the project file's folder, and scripts are numbered in the
        // order they are listed. The name keeps the path as written, with '/' turned to '\'.
        if (key == "script") {
            std::string source;
            if (!detail::ReadTextFile(base + value, &source, &error)) {
                errors_ += where + error + "\n";
                return false;
            }
            std::string name = value;
            for (char& c : name)
                if (c == '/') c = '\\';
            AddScript(name, source);
        } else if (key == "title") {
            // The title is stored in Shift-JIS.
            if (!Utf8ToSjis(value, &config_.title, &error)) {
                errors_ += where + error + "\n";
                return false;
            }
        } else if (key == "image_order" || key == "sound_order") {
            // Takes up to 8 image or 4 sound file type numbers, each from 0 to 255. The unlisted
            // places are zeroed, so a later line replaces an earlier one whole.
            uint8_t* order = key == "image_order" ? config_.imageOrder : config_.soundOrder;
            size_t size = key == "image_order" ? 8 : 4;
            if (words.size() > size) {
                errors_ += where + key + " takes at most " + std::to_string(size) + " file types\n";
                return false;
            }
            std::memset(order, 0, size);
            for (size_t i = 0; i < words.size(); ++i) {
                if (!detail::ParseUnsigned(words[i], 255, &v)) {
                    errors_ += where + key + " takes file type numbers\n";
                    return false;
                }
                order[i] = static_cast<uint8_t>(v);
            }
        } else {
            struct Field {
                const char* key;
                uint64_t max;
                void (*set)(ProjectConfig&, uint64_t);
            };
            // Each numeric setting takes a single number up to its max, and a setting given twice
            // keeps its last value.
            static const Field kFields[] = {
                {"width", 0x7FFFFFFF, [](ProjectConfig& c, uint64_t x) { c.width = static_cast<int32_t>(x); }},
                {"height", 0x7FFFFFFF, [](ProjectConfig& c, uint64_t x) { c.height = static_cast<int32_t>(x); }},
                {"show", 0xFFFFFFFF, [](ProjectConfig& c, uint64_t x) { c.showAtStart = static_cast<uint32_t>(x); }},
                {"frame_thread", 0x7FFFFFFF, [](ProjectConfig& c, uint64_t x) { c.frameThread = static_cast<int32_t>(x); }},
                {"debug", 0xFFFFFFFF, [](ProjectConfig& c, uint64_t x) { c.debugMode = static_cast<uint32_t>(x); }},
                {"sound", 0xFFFFFFFF, [](ProjectConfig& c, uint64_t x) { c.soundEnabled = static_cast<uint32_t>(x); }},
                {"resizable", 0xFFFFFFFF, [](ProjectConfig& c, uint64_t x) { c.resizable = static_cast<uint32_t>(x); }},
                {"framed", 0xFFFFFFFF, [](ProjectConfig& c, uint64_t x) { c.framed = static_cast<uint32_t>(x); }},
                {"data_word", 0xFFFFFFFF, [](ProjectConfig& c, uint64_t x) { c.dataWord = static_cast<uint32_t>(x); }},
            };
            const Field* field = nullptr;
            for (const Field& f : kFields)
                if (key == f.key) field = &f;
            if (!field) {
                errors_ += where + "unknown setting " + key + "\n";
                return false;
            }
            if (!number(field->max, &v)) return false;
            field->set(config_, v);
        }
    }
    return true;
}

bool Compiler::Compile(FileSet* out) {
    Tables own;
    std::string error;
    // Uses the tables already set on the compiler if there are any, else loads them from the data
    // folder.
    if (!tables_ && !own.Load(dataDir_, &error)) {
        errors_ += error + "\n";
        return false;
    }
    const Tables& tables = tables_ ? *tables_ : own;
    // Script numbers are 16-bit.
    if (sources_.size() > 0xFFFF) {
        errors_ += "more scripts than the engine can number\n";
        return false;
    }
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> names;
    for (const Source& s : sources_) {
        std::string text = s.text, name = s.name;
        // Each UTF-8 source and its name are converted to Shift-JIS before the passes, and the
        // first failure stops the compile.
        if (s.encoding == Encoding::kUtf8) {
            if (!detail::SourceToSjis(s.name, s.text, &text, &error)) {
                errors_ += error + "\n";
                return false;
            }
            // The name is converted too, since it is stored with the compiled script.
            if (!Utf8ToSjis(s.name, &name, &error)) {
                errors_ += s.name + ": the file name: " + error + "\n";
                return false;
            }
        }
        lines.push_back(detail::SplitLines(text));
        names.push_back(name);
    }
    ProjectCompiler compiler(tables);
    try {
        for (size_t n = 0; n < sources_.size(); ++n) {
            compiler.SetWhere(n, 0);
            compiler.DeclareGlobals(static_cast<uint16_t>(n), lines[n]);
        }
        for (size_t n = 0; n < sources_.size(); ++n) {
            compiler.SetWhere(n, 0);
            compiler.CompileScript(static_cast<uint16_t>(n), names[n], lines[n]);
        }
        // Label uses are checked once every label of every script is known.
        compiler.CheckLabelUses();
    } catch (const CompileError& e) {
        // Messages quote the source's own text, which is Shift-JIS by now: an author who wrote
        // UTF-8 reads them in UTF-8.
        const Source& s = sources_[compiler.Source()];
        // Messages read source:line:column: text, with the column left out when it is 0.
        errors_ += s.name + ":" + std::to_string(compiler.Line()) +
                   (e.column ? ":" + std::to_string(e.column) : std::string()) + ": " +
                   (s.encoding == Encoding::kUtf8 ? SjisToUtf8(e.message) : e.message) + "\n";
        return false;
    }
    // The output is written only after all scripts compiled without error.
    if (!detail::WriteProject(compiler.Project(), tables, config_, out, &error)) {
        errors_ += error + "\n";
        return false;
    }
    return true;
}

}  // namespace vkc
