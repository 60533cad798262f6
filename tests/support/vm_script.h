// Scripts in their loaded form (both handler tables, argument records, data section, line
// table) and command definitions for all 100 slots, built in memory for tests and benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/compiled_tables.h"
#include "engine/script/script_loader.h"
#include "engine/script/vm.h"
#include "tests/support/expr_code.h"

namespace vmtest {

// One instruction: a handler (or a command slot, whose handler comes from CommandHandlerTable)
// and its argument records.
struct Arg {
    uint8_t id;
    uint8_t exprType = 1;
    uint8_t assignOp = 0;
    std::vector<uint8_t> code;
    int64_t target = -1;  // 0 and up: a record without code whose code length is this jump target
};
// An integer-expression argument in the test assembler's notation ("B5", "H1000", ...).
inline Arg IntArg(uint8_t id, std::string_view expression, uint8_t assignOp = 0) {
    return Arg{id, 1, assignOp, Asm(expression).bytes};
}
struct Instr {
    CommandHandler handler = nullptr;
    int slot = -1;
    std::vector<Arg> args;
};

// A record that carries the instruction index `target` in its code length, as the compiler writes
// the jump targets of blocks and loops.
inline Arg TargetArg(uint8_t id, uint32_t target) { return Arg{id, 0, 0, {}, target}; }
inline Instr Call(CommandHandler h) { return Instr{h, -1, {}}; }
inline Instr Op(int slot, std::vector<Arg> args = {}) { return Instr{nullptr, slot, std::move(args)}; }

// A script in the form the loader leaves it: both handler tables, counts, records, data, lines.
class Script {
public:
    explicit Script(const std::vector<Instr>& instrs) {
        for (size_t i = 0; i < instrs.size(); ++i) {
            const Instr& in = instrs[i];
            handlers_.push_back(in.handler ? in.handler : CommandHandlerTable[in.slot]);
            wrappers_.push_back(RunCommandWithPause);
            argCounts_.push_back(static_cast<uint8_t>(in.args.size()));
            lines_.push_back(static_cast<uint32_t>(10 * (i + 1)));
            for (const Arg& a : in.args) {
                ArgumentRecord r{};
                r.argId = a.id;
                r.exprType = a.exprType;
                r.assignOp = a.assignOp;
                r.codeLength = static_cast<uint32_t>(a.target >= 0 ? a.target : static_cast<int64_t>(a.code.size()));
                r.codeOffset = static_cast<uint32_t>(data_.size());
                data_.insert(data_.end(), a.code.begin(), a.code.end());
                records_.push_back(r);
            }
        }
        data_.push_back(0);  // never an empty section
        size_t next = 0;
        for (uint8_t n : argCounts_) {
            firstRecord_.push_back(next);
            next += n;
        }
        records_.push_back(ArgumentRecord{});
        for (size_t first : firstRecord_) recordPointers_.push_back(&records_[first]);
        tables_[0] = wrappers_.data();
        tables_[1] = handlers_.data();
    }

    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void Bind(ThreadContext* ctx, uint32_t pc = 0, uint16_t number = 0) const {
        ctx->handlerTables = tables_;
        ctx->argCounts = argCounts_.data();
        ctx->argRecords = recordPointers_.data();
        ctx->dataSection = data_.data();
        ctx->lineTable = lines_.data();
        ctx->commandCount = static_cast<uint32_t>(handlers_.size());
        ctx->scriptNumber = number;
        ctx->pc = pc;
    }
    const uint8_t* Data() const { return data_.data(); }
    const ArgumentRecord& Record(size_t instruction, size_t k) const { return records_[firstRecord_[instruction] + k]; }

private:
    std::vector<CommandHandler> handlers_, wrappers_;
    CommandHandler* tables_[2];
    std::vector<uint8_t> argCounts_;
    std::vector<ArgumentRecord> records_;
    std::vector<size_t> firstRecord_;
    std::vector<const ArgumentRecord*> recordPointers_;
    std::vector<uint8_t> data_;
    std::vector<uint32_t> lines_;
};

// Command definitions for all 100 slots, written into the engine's tables: "cmdN" with 100
// arguments "argK", every argument of a kind that is not evaluated and without a range check
// until a test says otherwise (through `kinds` and `checks`, the engine's own tables).
struct CommandDefinitions {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> argNames;
    uint8_t (&kinds)[kCommandSlots][kArgIds] = ArgumentKindTable;
    uint8_t (&checks)[kCommandSlots][kArgIds] = ArgumentCheckTable;

    CommandDefinitions() : names(kCommandSlots), argNames(kCommandSlots) {
        for (int s = 0; s < kCommandSlots; ++s) {
            names[s] = "cmd" + std::to_string(s);
            for (int a = 0; a < kArgIds; ++a) argNames[s].push_back("arg" + std::to_string(a));
        }
    }
    ~CommandDefinitions() { Uninstall(); }
    CommandDefinitions(const CommandDefinitions&) = delete;
    CommandDefinitions& operator=(const CommandDefinitions&) = delete;

    // Every argument of `slot` an integer.
    void Integers(int slot) { std::memset(kinds[slot], kArgInteger, kArgIds); }
    void Install() {
        g_CommandDefinitionCount = kCommandSlots;
        for (int s = 0; s < kCommandSlots; ++s) {
            CommandNameTable[s] = names[s].c_str();
            for (int a = 0; a < kArgIds; ++a) ArgumentNameTable[s][a] = argNames[s][a].c_str();
        }
        std::memset(kinds, kArgNone, sizeof kinds);
        std::memset(checks, 0, sizeof checks);
    }
    static void Uninstall() {
        g_CommandDefinitionCount = 0;
        for (int s = 0; s < kCommandSlots; ++s) {
            CommandNameTable[s] = "";
            for (int a = 0; a < kArgIds; ++a) ArgumentNameTable[s][a] = "";
        }
        std::memset(ArgumentKindTable, kArgNone, sizeof ArgumentKindTable);
        std::memset(ArgumentCheckTable, 0, sizeof ArgumentCheckTable);
    }
};
}  // namespace vmtest
