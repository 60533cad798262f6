// Random but well-formed scripts, compiled with vkc and run in the machine for a bounded number of
// passes: threads, calls, blocks, loops, variables and every command of the command table.
//
// The input bytes are the generator's choices: each statement, expression and argument takes the
// next byte, and the program ends where the input does. A run stops after kPasses passes, or when
// the scripts together have executed kInstructionBudget instructions (an endless loop is a script
// the engine would run for ever too). After every pass the thread tree must be consistent.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>


#include "display/window/engine_window.h"
#include "display/window/window_input.h"
#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"
#include "engine/script/compiled_tables.h"
#include "engine/script/expression.h"
#include "engine/script/script_loader.h"
#include "engine/script/variables.h"
#include "engine/script/vm.h"
#include "program/command_handlers.h"
#include "program/engine_tables.h"
#include "program/startup.h"
#include "vkc/vkc.h"

namespace {

// Each pass is one frame: every thread runs once, the fake clock then advances by 16 and the
// thread tree is checked.
constexpr int kPasses = 40;
// Counted over both scripts by CountedHandler; the first call past this count requests quit
// instead of running its handler.
constexpr uint64_t kInstructionBudget = 20000;
// Labels L0 to L5; Label picks among them and Script writes any still missing, so every fixed
// go-to or call has a target.
constexpr int kLabels = 6;
// Limit on open if, block and loop constructs in one script; at the limit Blocks writes nop
// instead of opening another.
constexpr size_t kMaxBlockDepth = 6;
// At this depth Int, Real and Text pick only between their first two cases, a literal or a name,
// so the recursion ends.
constexpr int kMaxExprDepth = 4;

// Turns the input bytes into choices one at a time; each Pick uses up exactly one byte, whatever n
// is.
class Choices {
public:
    // Keeps the pointer, not a copy, so the input bytes must outlive the Choices.
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Script stops adding statements once this is true; calls already under way go on with zeros
    // and take their first case.
    bool Done() const { return at_ >= size_; }
    // The next choice among n (0 once the input is used up).
    uint32_t Pick(uint32_t n) { return at_ < size_ ? data_[at_++] % n : 0; }
    // Picks an entry with the next byte modulo the array length, e.g. byte 13 over the 12 entries
    // of kInts gives 13 % 12 = 1, the entry "1".
    template <size_t N>
    const char* One(const char* const (&list)[N]) {
        return list[Pick(N)];
    }

private:
    const uint8_t* data_;
    // at_ is the index of the next unused byte and only grows.
    size_t size_, at_ = 0;
};

// Names that Int reads and that case 0 of Statement assigns to with any operator of kAssignOps.
const char* const kIntNames[] = {"n", "i[0]", "i[3]", "sys_loopcount", "sys_callint[1]", "sys_retint[1]",
                                 "sys_threadint[1]", "sys_threadcount", "sys_const999", "sys_clock[1]"};
const char* const kRealNames[] = {"r", "f[1]", "sys_pi", "sys_callreal[2]", "sys_retreal[1]", "sys_threadreal[1]"};
const char* const kTextNames[] = {"s", "t[0]", "t[2]", "sys_callstr[3]", "sys_retstr[1]", "sys_threadstr[1]",
                                  "sys_threadname", "sys_threadbase"};
// Quoted by Text; it includes an empty text, a blank, multibyte characters and texts that also
// occur as thread or label names.
const char* const kTexts[] = {"", "a", "t0", "t1", "L1", "SYSTEM", "x/y", "g/", "..", "あいう", "12", "-3.5", " "};
// Boundary integers; the last two are the 64-bit extremes, the lowest written as a subtraction.
const char* const kInts[] = {"0", "1", "2", "3", "-1", "7", "64", "255", "65536", "2147483648", "0x7FFFFFFFFFFFFFFF",
                             "-9223372036854775807 - 1"};
// Values near the limits of double, so products and quotients can overflow or underflow.
const char* const kReals[] = {"0.5", "-2.25", "1e300", "-1e300", "3.0", "1e-300", "0.0"};
// Shared by Int and Real, so comparisons and logical operators join reals as well as integers.
const char* const kBinary[] = {"+", "-", "*", "/", "%", "&", "|", "^", "==", "!=", "<", ">", "<=", ">=", "&&", "||"};
// Quoted by ThreadName: the empty name, paths with slashes and SYSTEM, the thread the run starts
// with.
const char* const kThreadNames[] = {"t0", "t1", "t2", "SYSTEM", "", "g/t3", "t0/", "../t1"};
// Used for int and real targets and appended straight after priority in thread lines.
const char* const kAssignOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};

// Writes script source from the choices; defined_ is kept across both Script calls, so a label the
// main script defines is not written again in the sub script.
class Generator {
public:
    Generator(Choices& c, const vkc::Tables& tables) : c_(c), tables_(tables) {}

    std::string Int(int depth = 0) {
        // Nine cases below the depth limit, e.g. at depth 0 byte 23 gives 23 % 9 = 5, a prefix
        // operator before an operand one level deeper.
        switch (depth >= kMaxExprDepth ? c_.Pick(2) : c_.Pick(9)) {
            case 0: return c_.One(kInts);
            case 1: return c_.One(kIntNames);
            case 2: return "i[" + Index(depth + 1) + "]";
            case 3: return "num(" + Text(depth + 1) + ")";
            case 4: return "(" + Int(depth + 1) + ")";
            // One pick chooses minus; if it gives 0, a second pick chooses between ! and ~.
            case 5: return std::string(c_.Pick(2) ? "-" : c_.Pick(2) ? "!" : "~") + Int(depth + 1);
            // A comparison of two reals serves as an integer operand.
            case 6: return "(" + Real(depth + 1) + " < " + Real(depth + 1) + ")";
            // Cases 7 and 8, two of the nine: a binary operator between two integers.
            default: return Int(depth + 1) + " " + c_.One(kBinary) + " " + Int(depth + 1);
        }
    }
    std::string Real(int depth = 0) {
        // Six cases below the depth limit, only a literal or a name at it.
        switch (depth >= kMaxExprDepth ? c_.Pick(2) : c_.Pick(6)) {
            case 0: return c_.One(kReals);
            case 1: return c_.One(kRealNames);
            case 2: return "f[" + Index(depth + 1) + "]";
            case 3: return "(" + Real(depth + 1) + ")";
            // A real on the left and an integer on the right, so mixed operands are written too.
            case 4: return Real(depth + 1) + " " + c_.One(kBinary) + " " + Int(depth + 1);
            default: return Real(depth + 1) + " " + c_.One(kBinary) + " " + Real(depth + 1);
        }
    }
    std::string Text(int depth = 0) {
        switch (depth >= kMaxExprDepth ? c_.Pick(2) : c_.Pick(6)) {
            case 0: return std::string("\"") + c_.One(kTexts) + "\"";
            case 1: return c_.One(kTextNames);
            case 2: return "t[" + Index(depth + 1) + "]";
            // One more pick chooses whether an int or a real goes inside str.
            case 3: return "str(" + (c_.Pick(2) ? Int(depth + 1) : Real(depth + 1)) + ")";
            // Cases 4 and 5: two texts joined with +.
            default: return Text(depth + 1) + " + " + Text(depth + 1);
        }
    }
    // A value of any type: where a command takes a text, a number is allowed too.
    std::string Any() {
        // Int takes two of the four picks, so half the values are integers.
        switch (c_.Pick(4)) {
            case 0: return Real();
            case 1: return Text();
            default: return Int();
        }
    }
    // Mostly a subscript inside the arrays: the first error ends the run, as it ends the game.
    std::string Index(int depth = 0) { return c_.Pick(4) ? std::to_string(c_.Pick(3)) : Int(depth); }
    // Always one of L0 to L5, each of which Script makes sure is defined.
    std::string Label() { return "L" + std::to_string(c_.Pick(kLabels)); }
    // Three picks in four give a quoted name from kThreadNames; the fourth gives any value, so
    // name arguments also see numbers and computed texts.
    std::string ThreadName() { return c_.Pick(4) ? std::string("\"") + c_.One(kThreadNames) + "\"" : Any(); }
    // Mostly 0 to 3, which keeps waits, loops and run counts short.
    std::string Count() { return c_.Pick(4) ? std::to_string(c_.Pick(4)) : Int(); }

    // Writes at most 200 statements, closes every open construct, adds missing labels and ends in
    // an idle loop; first adds *SYSTEM_START, where the run starts the SYSTEM thread.
    std::string Script(bool first) {
        std::string out = first ? "*SYSTEM_START\n" : "";
        // Constructs never span the two scripts: each closes its own before its labels are
        // appended.
        blocks_.clear();
        size_t statements = 0;
        while (!c_.Done() && statements++ < 200) out += Statement();
        // Each entry of blocks_ is one open construct, so one end per entry closes them all.
        while (!blocks_.empty()) {
            blocks_.pop_back();
            out += "end\n";
        }
        // Every label that is still missing, then an idle end, so that every go-to compiles.
        for (int k = 0; k < kLabels; ++k)
            if (!defined_.count(k) && (!first || k % 2 == 0)) {
                defined_.insert(k);
                // Each filler label returns an integer and a text, so a call that lands there
                // returns values.
                out += "*L" + std::to_string(k) + "\nreturn sys_retint[1] + 1, \"r\"\n";
            }
        // Different names in the two scripts, just as each L label is written only once across
        // both.
        std::string idle = first ? "IDLE0" : "IDLE1";
        // Control that runs past the statements waits here one frame at a time.
        return out + "*" + idle + "\nwait frames=1\ngoto *" + idle + "\n";
    }

private:
    // One open construct; kind tells Blocks whether an elif or else may still follow.
    struct Block {
        char kind;  // 'i' if, 'e' if after its else, 'b' block, 'l' loop
    };

    std::string Statement() {
        // Cases 3 and 4 go to Blocks and 20 to 23 to Command, e.g. byte 50 gives 50 % 24 = 2, a
        // text assignment.
        switch (c_.Pick(24)) {
            case 0: return std::string(c_.One(kIntNames)) + " " + c_.One(kAssignOps) + " " + Int() + "\n";
            case 1: return std::string(c_.Pick(2) ? "r" : "f[" + Index() + "]") + " " + c_.One(kAssignOps) + " " + Real() + "\n";
            // Texts take only = and +=, not the arithmetic operators.
            case 2: return std::string(c_.Pick(2) ? "s" : "t[" + Index() + "]") + (c_.Pick(2) ? " = " : " += ") + Text() + "\n";
            case 3:
            case 4: return Blocks();
            case 5: {
                int k = static_cast<int>(c_.Pick(kLabels));
                // Each label is defined at most once; a repeated pick writes nop instead.
                if (defined_.count(k)) return "nop\n";
                defined_.insert(k);
                // The label marks one more statement, which may itself be another label.
                return "*L" + std::to_string(k) + "\n" + Statement();
            }
            // Two picks in three jump to a fixed label; the third builds the name from "L" and an
            // integer, which may name no label.
            case 6: return c_.Pick(3) ? "goto *" + Label() + "\n" : "goto \"L\" + str(" + Int() + ")\n";
            case 7: {
                std::string args;
                // Zero to three arguments of any type, comma separated.
                for (uint32_t k = c_.Pick(4); k > 0; --k) args += (args.empty() ? "" : ", ") + Any();
                return "call *" + Label() + "(" + args + ")\n";
            }
            // Either a bare return or one with an int, a real and a text.
            case 8: return c_.Pick(2) ? "return\n" : "return " + Int() + ", " + Real() + ", " + Text() + "\n";
            case 9: {
                std::string line = "thread name=" + ThreadName();
                if (c_.Pick(4)) line += " label=\"" + Label() + "\"";
                // The operator follows priority with no blank, e.g. priority+= and then an
                // integer.
                if (c_.Pick(2)) line += std::string(" priority") + c_.One(kAssignOps) + Int();
                if (c_.Pick(2)) line += " p1=" + Int() + " f2=" + Int();
                // run1 and again each come with one pick in four.
                if (c_.Pick(4) == 0) line += " run1=" + Count();
                if (c_.Pick(4) == 0) line += " again";
                return line + "\n";
            }
            case 10: return c_.Pick(3) ? "endthread name=" + ThreadName() + "\n" : "endthread\n";
            case 11: {
                static const char* const kFlags[] = {"exists", "run1", "run2", "priority", "file", "script", "line",
                                                     "blockdepth", "calldepth", "loopdepth", "state"};
                // The result goes to n three times in four, else to the text s or the real r.
                std::string out = c_.Pick(4) ? "n" : c_.Pick(2) ? "s" : "r";
                return "querythread name=" + ThreadName() + " out=" + out + " " + c_.One(kFlags) + "\n";
            }
            case 12: return c_.Pick(2) ? "wait frames=" + Count() + "\n" : "wait ms=" + Count() + "\n";
            case 13: {
                static const char* const kTypes[] = {"int", "real", "str"};
                // The name holds the type and one of two variants, d00 to d21, the same names
                // kDeclarations declares as globals.
                int type = static_cast<int>(c_.Pick(3));
                std::string name = "d" + std::to_string(type) + std::to_string(c_.Pick(2));
                // Small sizes: a huge one asks the allocator for gigabytes.
                std::string dims = "[" + std::to_string(1 + c_.Pick(16)) + "]";
                // One line in three gets a second dimension of 1 to 4.
                if (c_.Pick(3) == 0) dims += "[" + std::to_string(1 + c_.Pick(4)) + "]";
                std::string value = type == 0 ? Int() : type == 1 ? Real() : Text();
                // The initial value, of the declared type, is added half the time.
                return std::string("dim ") + kTypes[type] + " " + name + dims + (c_.Pick(2) ? " = " + value : "") + "\n";
            }
            case 14: {
                static const char* const kFunctions[] = {"sin", "asin", "sinh", "cos", "acos", "cosh", "tan", "atan",
                                                         "atan2", "tanh", "sqrt", "abs", "exp", "log", "log10",
                                                         "pow", "random", "crc32"};
                // x, y and text are written whatever function is picked.
                return std::string("math out=") + (c_.Pick(2) ? "r" : "n") + " " + c_.One(kFunctions) + " x=" +
                       (c_.Pick(2) ? Real() : Int()) + " y=" + (c_.Pick(2) ? Real() : Int()) + " text=" + Text() + "\n";
            }
            case 15: return "projection ints=i[] reals=f[]\n";
            case 16: {
                static const char* const kUtil[] = {"erase",  "substr", "convert", "upper",  "mbupper", "lower",
                                                    "mblower", "tofull", "tohalf",  "resize", "insert",  "remove"};
                static const char* const kArrays[] = {"i[]", "f[]", "t[]", "s", "n", "d00[]", "d21[]"};
                // Any integer for the operation's value; a second array and a start and length
                // each come half the time.
                std::string line = std::string("varutil a=") + c_.One(kArrays) + " " + c_.One(kUtil) + "=" + Int();
                if (c_.Pick(2)) line += " b=" + std::string(c_.One(kArrays));
                if (c_.Pick(2)) line += " start=" + Int() + " length=" + Int();
                return line + "\n";
            }
            case 17: {
                static const char* const kInfo[] = {"type", "charbytes", "dims", "dim1", "dim2", "length",
                                                    "search key=1", "search keyreal=0.5", "search keystr=\"a\""};
                static const char* const kArrays[] = {"i[]", "f[]", "t[]", "s", "n", "r", "d10[]", "@60000"};
                return std::string("varinfo a=") + c_.One(kArrays) + " out=n " + c_.One(kInfo) +
                       (c_.Pick(2) ? " from=" + Int() : "") + "\n";
            }
            // go is added half the time.
            case 18: return "labelexists name=" + Text() + " out=n" + (c_.Pick(2) ? " go" : "") + "\n";
            case 19: return "endprogram\n";
            // Cases 20 to 23: a command chosen from the table.
            default: return Command();
        }
    }

    // if, elif, else, block, loop and end, and the commands that leave or repeat them.
    std::string Blocks() {
        // Cases 4 and 5 fall to the default, so a third of the picks leave or repeat a construct.
        switch (c_.Pick(6)) {
            case 0:
                if (blocks_.size() >= kMaxBlockDepth) return "nop\n";
                blocks_.push_back({'i'});
                return "if " + Int() + "\n";
            case 1:
                // elif and else only inside an innermost if without an else; else sets the kind to
                // 'e', so nothing more of that kind follows.
                if (blocks_.empty() || blocks_.back().kind != 'i') return "nop\n";
                if (c_.Pick(2)) return "elif " + Int() + "\n";
                blocks_.back().kind = 'e';
                return "else\n";
            case 2:
                if (blocks_.size() >= kMaxBlockDepth) return "nop\n";
                blocks_.push_back({c_.Pick(2) ? 'b' : 'l'});
                return blocks_.back().kind == 'b' ? "block\n" : "loop " + Count() + "\n";
            case 3:
                // end only closes something open, so ends never outnumber openings.
                if (blocks_.empty()) return "nop\n";
                blocks_.pop_back();
                return "end\n";
            default: {
                // Written whatever is open, even outside any loop or block, with an optional
                // count.
                static const char* const kLeave[] = {"break", "continue", "exitblock", "redoblock"};
                std::string line = c_.One(kLeave);
                if (c_.Pick(2)) line += " n=" + Count();
                return line + "\n";
            }
        }
    }

    // Any command of the table by name, with arguments of its definition.
    std::string Command() {
        // Computed on the first call only; the tables it reads are loaded once by Machine.
        static const std::vector<int> slots = CommandSlots(tables_);
        // E.g. with 40 usable slots, byte 45 gives 45 % 40 = 5, the sixth usable slot.
        int slot = slots[c_.Pick(static_cast<uint32_t>(slots.size()))];
        const vkc::CommandDef& def = tables_.commands.slots[slot];
        // Past the statement keywords: "command return" is the return command with named records.
        std::string line = "command " + def.name;
        // Indices of the arguments this line may name.
        std::vector<int> ids;
        for (size_t id = 0; id < def.args.size(); ++id)
            // Records of kind none are laid out by statements (jump targets, the text block key).
            if (def.args[id].defined && def.args[id].kind != 3) ids.push_back(static_cast<int>(id));
        // Up to three named arguments; a name already on the line is skipped, so a pick of 3 that
        // draws one argument twice writes two.
        for (uint32_t k = ids.empty() ? 0 : c_.Pick(4); k > 0; --k) {
            const vkc::ArgDef& a = def.args[ids[c_.Pick(static_cast<uint32_t>(ids.size()))]];
            if (line.find(" " + a.name + "=") != std::string::npos) continue;
            // The value follows the argument's kind: 1 a text, 2 a real, any other an integer.
            line += " " + a.name + "=" + (a.kind == 1 ? Text() : a.kind == 2 ? Real() : Int());
        }
        return line + "\n";
    }

    // The slots a command line may name: those that a statement does not lay out itself.
    static std::vector<int> CommandSlots(const vkc::Tables& tables) {
        static const char* const kStatements[] = {"else", "dimreal", "goto", "if", "dimint", "assign",
                                                  "loop", "dimstr", "textvalue", "text"};
        // Commands whose part needs what this machine does not build (the layer and sound trees
        // with their roots, the save folder) or that would touch the files of the machine running
        // the fuzzer. Their readers have targets of their own.
        static const char* const kNeedsTheirPart[] = {"layer",    "layerop",  "deletelayer", "layerinfo",
                                                      "sound",    "deletesound", "soundstatus", "loadsave",
                                                      "writesave", "discardsave", "fileop",  "queryfile"};
        // Exact name comparison against one of the lists.
        auto listed = [](const auto& list, const std::string& name) {
            return std::any_of(std::begin(list), std::end(list), [&](const char* n) { return name == n; });
        };
        std::vector<int> slots;
        for (int s = 0; s < kCommandSlots; ++s) {
            const std::string& name = tables.commands.slots[s].name;
            // Slots with an empty name are skipped as well.
            if (name.empty() || listed(kStatements, name) || listed(kNeedsTheirPart, name)) continue;
            slots.push_back(s);
        }
        // Command picks with Pick(size), which needs at least one slot here.
        return slots;
    }

    Choices& c_;
    const vkc::Tables& tables_;
    // Open constructs of the script being written, innermost last.
    std::vector<Block> blocks_;
    // Label numbers already defined, kept across both Script calls.
    std::unordered_set<int> defined_;
};

// Globals for every name the generator uses: i and f have 24 entries, t three, and d00 to d21
// match the names of the dim statements; only the main script gets them.
const char kDeclarations[] =
    "global int n\n"
    "global int i[24]\n"
    "global real r = 0.5\n"
    "global real f[24]\n"
    "global str s = \"t1\"\n"
    "global str t[3]\n"
    "global int d00[2]\nglobal int d01\nglobal real d10[2]\nglobal real d11\nglobal str d20[2]\nglobal str d21\n";

// Counts error dialogs instead of showing them and answers every message box OK, so no run waits
// for a user.
class ClockHost : public FakeClockHost {
public:
    void ErrorDialog(const char*) override { ++dialogs; }
    int ShowMessageBox(const char*, const char*, uint32_t, int) override { return kBoxAnswerOk; }
    // Set to 0 at the start of each run.
    int dialogs = 0;
};

// One instance for the whole process, a static in the entry point; the tables load once and
// LoadFiles refills handlers for each input.
struct Machine {
    ClockHost host;
    WindowRecord mainWindow{};
    vkc::Tables tables;
    // Each loaded script's own handlers, behind the counting entry that replaced them.
    std::vector<std::vector<CommandHandler>> handlers;
    // Instructions executed in the current run; reset at its start and compared with
    // kInstructionBudget by CountedHandler.
    uint64_t executed = 0;

    Machine() {
        std::string error;
        // Without the tables nothing can compile, so the process stops instead of running inputs.
        if (!tables.Load(vkc::DefaultDataDir(), &error)) {
            std::fputs(error.c_str(), stderr);
            std::abort();
        }
    }
};

// Lets CountedHandler, a plain function pointer without context, reach the machine.
Machine* g_Machine;

// Stands in every handler entry: counts the step, then calls the saved handler of the current
// script and instruction; past the budget it sets the quit request and returns -1 in place of a
// handler's result.
int32_t CountedHandler() {
    Machine& m = *g_Machine;
    if (++m.executed > kInstructionBudget) {
        g_QuitRequested = 1;
        return -1;
    }
    return m.handlers[g_CurrentContext->scriptNumber][g_CurrentInstruction]();
}

// The boot's readers on the compiled files, every body loaded, and every handler of every body
// routed through the counting entry.
bool LoadFiles(const vkc::FileSet& files) {
    // Copies a compiled file into its own malloc block, one byte for an empty file, and hands it
    // to the reader; files.at throws if vkc wrote no such file.
    auto read = [&](const std::string& name, auto reader) {
        const std::vector<uint8_t>& v = files.at(name);
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(v.size() ? v.size() : 1));
        std::memcpy(copy, v.data(), v.size());
        return reader(copy, static_cast<uint32_t>(v.size()));
    };
    // The boot's order: InitVariables runs after the variable tables are read and before the label
    // table is.
    if (read("vkbin\\vkcfg.vkb", ReadProjectConfig) != 0 || read("vkbin\\vke.vkb", ReadErrorMessages) != 0 ||
        read("vkbin\\vkc.vkb", ReadCommandTable) != 0 || read("vkbin\\vkt.vkb", ReadVariableTable) != 0 ||
        read("vkbin\\vkt_list.vkb", ReadScriptFileNames) != 0 || read("vkbin\\vkv.vkb", ReadVariableFile) != 0 ||
        InitVariables(-1) != 0 || read("vkbin\\vkl.vkb", ReadLabelTable) != 0)
        return false;
    std::vector<std::vector<CommandHandler>>& handlers = g_Machine->handlers;
    // One entry per loaded script, filled in the loop below.
    handlers.assign(g_ScriptCount, {});
    for (uint16_t n = 0; n < g_ScriptCount; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "vkbin\\vkt%05u.vkb", n);
        // ReadScriptBody reports success with 1, unlike the other readers' 0.
        if (read(name, [n](uint8_t* image, uint32_t size) { return ReadScriptBody(n, image, size); }) != 1)
            return false;
        ScriptRecord* s = g_ScriptTable[n];
        // Saved entry k is what CountedHandler calls for instruction k of script n, so the copy
        // must come before the fill.
        CommandHandler* table = s->handlerTables[1];
        handlers[n].assign(table, table + s->commandCount);
        std::fill(table, table + s->commandCount, CountedHandler);
    }
    return true;
}

// Walks the tree depth first and traps on any broken link: each child must point back to this
// parent and its previous sibling, the count must equal childCount and lastChild must be the final
// child.
void CheckTree(const NamedNode* node) {
    uint32_t count = 0;
    const NamedNode* prev = nullptr;
    for (const NamedNode* c = node->firstChild; c; c = c->nextSibling) {
        // Counting inside the loop ends a sibling cycle as soon as it passes childCount.
        if (c->parent != node || c->prevSibling != prev || ++count > node->childCount) __builtin_trap();
        prev = c;
        CheckTree(c);
    }
    if (count != node->childCount || node->lastChild != prev) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for all later ones.
    static Machine machine;
    g_Machine = &machine;
    Choices choices(data, size);
    Generator generator(choices, machine.tables);
    // Both scripts come from one stream of choices; the sub script gets whatever bytes the main
    // one left, possibly none.
    std::string main = kDeclarations + generator.Script(true);
    std::string sub = generator.Script(false);

    vkc::Compiler compiler(&machine.tables);
    compiler.AddScript("main.vks", main);
    compiler.AddScript("sub.vks", sub);
    vkc::FileSet files;
    if (!compiler.Compile(&files)) {
        // The generator writes only well-formed source; what vkc refuses is a finding.
        std::fprintf(stderr, "%s\n--- main.vks\n%s\n--- sub.vks\n%s", compiler.Errors().c_str(), main.c_str(),
                     sub.c_str());
        __builtin_trap();
    }

    // The state a game has when its first frame runs scripts.
    g_Host = &machine.host;
    // Each run starts at the same clock, so the same input times its waits the same way.
    machine.host.now = 100000;
    machine.host.dialogs = 0;
    machine.executed = 0;
    // State left by the previous input is cleared before the tables are installed and the files
    // read.
    ResetRunState();
    ResetErrorState();
    ResetVmState();
    ResetWindowInputState();
    // Window slot 0 points to this machine's window; its fields are set after the files load.
    g_WindowRecords[0] = &machine.mainWindow;
    InitDataDecodeTables();
    InstallExpressionOperators(true);
    FillExpressionEvaluatorTable();
    InstallArrayAssignTable();
    // Marks the bytes ., : and / in g_PathSpecialChars.
    for (char c : {'.', ':', '/'}) g_PathSpecialChars[static_cast<uint8_t>(c)] = 1;
    if (!LoadFiles(files)) {
        std::fprintf(stderr, "compiled but did not load\n--- main.vks\n%s\n--- sub.vks\n%s", main.c_str(), sub.c_str());
        __builtin_trap();
    }
    // Cleared and then set to a shown, active 640 by 480 window before any script runs.
    machine.mainWindow = WindowRecord{};
    machine.mainWindow.width = 640;
    machine.mainWindow.height = 480;
    machine.mainWindow.active = 1;
    machine.mainWindow.shown = 1;

    // The nameless root gets a context too; SYSTEM is its only child at the start, inserted sorted
    // with the value 100.
    NamedNode* root = CreateNamedNode("", 0, true);
    CreateThreadContext(root);
    g_ThreadRoot = root;
    NamedNode* system = CreateNamedNode("SYSTEM", 6, false);
    InsertChildSorted(root, system, 100);
    ThreadContext* ctx = CreateThreadContext(system);
    ctx->isSystem = 1;
    // The main script always defines *SYSTEM_START, so FindLabel finds it; 12 is the length of
    // that name.
    const LabelRecord& start = g_LabelTable[FindLabel("SYSTEM_START", 12)];
    BindThreadToScript(ctx, start.scriptNumber);
    ctx->pc = start.target;

    // Ends early once quit is requested by a script or by the budget, or a restart is requested.
    for (int pass = 0; pass < kPasses && !g_QuitRequested && !g_RestartRequested; ++pass) {
        ++g_FrameCounter;
        RunScriptThreads(g_ThreadRoot);
        machine.host.now += 16;
        // Checked after each pass, since scripts may have created or ended threads during it.
        CheckTree(root);
    }

    // The tree and compiled tables are freed every run, because the Machine and the globals live
    // on for the next input.
    FreeThreadTree(root);
    g_ThreadRoot = nullptr;
    ResetVmState();
    ReleaseCompiledTables();
    ResetWindowInputState();
    ResetRunState();
    return 0;
}
