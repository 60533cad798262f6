// Blocks, loops, jumps, calls and returns in compiled scripts.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "compiled_vm_fixture.h"
#include "engine/script/control_flow.h"

namespace vmtest {
namespace {

class ControlFlowTest : public CompiledVmTest {
protected:
    // Runs a script to its end program command; fails when it does not get there.
    void RunToEnd(const std::string& script, int passes = 5) {
        StartProject({{"main.vks", script}});
        Passes(passes);
        // endprogram sets g_QuitRequested, so 1 means the script reached its end. No error dialogs
        // means nothing went wrong on the way.
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
    // `count` levels of `open` around `inner`, each closed by `end`.
    static std::string Nest(int count, const std::string& open, const std::string& inner) {
        std::string s;
        for (int i = 0; i < count; ++i) s += open + "\n";
        s += inner + "\n";
        for (int i = 0; i < count; ++i) s += "end\n";
        return s;
    }
};

TEST_F(ControlFlowTest, BranchesTakeTheFirstTrueConditionOrTheElse) {
    struct Case {
        int x;
        int64_t full, noElse;  // r after if/elif/elif/else and after if/elif alone
    };
    // x picks the branch: 1, 2 and 3 match the conditions in order, and 4 falls through to else.
    // Without an else, x of 3 or 4 leaves s at -1.
    const Case cases[] = {{1, 10, 10}, {2, 20, 20}, {3, 30, -1}, {4, 40, -1}};
    for (const Case& c : cases) {
        RunToEnd("global int x\nglobal int r\nglobal int s\n*SYSTEM_START\n"
                 "x = " + std::to_string(c.x) + "\n"
                 "if x == 1\n r = 10\nelif x == 2\n r = 20\nelif x == 3\n r = 30\nelse\n r = 40\nend\n"
                 "s = -1\n"
                 "if x == 1\n s = 10\nelif x == 2\n s = 20\nend\n"
                 "endprogram\n");
        // Globals are numbered from 1000 in declaration order, so x is 1000, r is 1001 and s is
        // 1002.
        EXPECT_EQ(IntVar(1001), c.full) << c.x;
        EXPECT_EQ(IntVar(1002), c.noElse) << c.x;
    }
}

TEST_F(ControlFlowTest, CountedLoopsRunTheirBodyByCount) {
    struct Case {
        const char* count;
        int64_t passes, counterSum;
    };
    const Case cases[] = {
        {"3", 3, 6},      // the counter reads 1, 2, 3
        {"0", 0, 0},      // the body is skipped
        {"-5", 1, 1},     // any other negative count runs once
        {"", 7, 28},      // endless until the break below
        {"-1", 7, 28},
    };
    for (const Case& c : cases) {
        // sys_loopcount is the open loop's pass counter. With count 3 it reads 1, 2, 3 for a sum
        // of 6. In an endless loop, the break at n == 7 gives a sum of 1+2+…+7 = 28. After the
        // loop closes, it reads 0.
        RunToEnd(std::string("global int n\nglobal int sum\nglobal int after\n*SYSTEM_START\n") +
                 "loop " + c.count + "\n"
                 " n += 1\n sum += sys_loopcount\n"
                 " if n == 7\n  break\n end\n"
                 "end\n"
                 "after = sys_loopcount\n"
                 "endprogram\n");
        EXPECT_EQ(IntVar(1000), c.passes) << c.count;
        EXPECT_EQ(IntVar(1001), c.counterSum) << c.count;
        EXPECT_EQ(IntVar(1002), 0) << c.count;  // no loop is open after it
    }
}

TEST_F(ControlFlowTest, BreakAndContinueLeaveTheirLoopsAndTheBlocksInside) {
    // Each outer pass runs the inner loop for passes 1 to 4. Pass 2 continues and pass 4 breaks,
    // so total gains 2. The two endless loops are left together, so inner gains 1 and skipped is
    // never set.
    RunToEnd(
        "global int total\nglobal int inner\nglobal int depths[6]\nglobal int skipped\n"
        "*SYSTEM_START\n"
        "loop 3\n"
        " loop 4\n"
        "  if sys_loopcount == 2\n"
        "   querythread out=depths[0] blockdepth\n"
        "   querythread out=depths[1] loopdepth\n"
        "   continue\n"
        "  elif sys_loopcount == 4\n"
        "   break\n"
        "  end\n"
        "  total += 1\n"
        " end\n"
        " querythread out=depths[2] blockdepth\n"
        " querythread out=depths[3] loopdepth\n"
        " loop\n"
        "  loop\n"
        "   inner += 1\n"
        "   break n=2\n"  // leaves both endless loops
        "  end\n"
        "  skipped = 1\n"
        " end\n"
        " continue n=0\n"  // n below 1 does nothing
        "end\n"
        "querythread out=depths[4] blockdepth\n"
        "querythread out=depths[5] loopdepth\n"
        "endprogram\n");
    EXPECT_EQ(IntVar(1000), 6);  // passes 1 and 3 of the inner loop, three times
    EXPECT_EQ(IntVar(1001), 3);
    // Inside the if, one block and two loops are open. After the inner loop, no block and one loop
    // are open. After the outer loop, nothing is open.
    const int64_t depths[] = {1, 2, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(IntVar(1002, i), depths[i]) << i;
    EXPECT_EQ(IntVar(1003), 0);
}

TEST_F(ControlFlowTest, LeavingAndRepeatingBlocksByLevel) {
    RunToEnd(
        "global int n\nglobal int skipped\nglobal int depths[2]\n"
        "*SYSTEM_START\n"
        "block\n"
        " n += 1\n"
        " if n < 3\n"
        "  redoblock n=2\n"  // the outer block runs again, its condition evaluated afresh
        " end\n"
        " block\n"
        "  loop 5\n"
        "   exitblock n=2\n"  // leaves the inner block, the outer one and the loop opened inside
        "  end\n"
        "  skipped += 1\n"
        " end\n"
        " skipped += 10\n"
        "end\n"
        "querythread out=depths[0] blockdepth\n"
        "querythread out=depths[1] loopdepth\n"
        "block\n"
        " exitblock n=0\n"  // does nothing
        " n += 100\n"
        "end\n"
        "endprogram\n");
    // The outer block runs three times: redoblock restarts it at n 1 and 2. n then gains 100 from
    // the last block, which exitblock n=0 did not leave. exitblock n=2 skips both skipped
    // increments.
    EXPECT_EQ(IntVar(1000), 103);
    EXPECT_EQ(IntVar(1001), 0);
    EXPECT_EQ(IntVar(1002, 0), 0);
    EXPECT_EQ(IntVar(1002, 1), 0);
}

TEST_F(ControlFlowTest, NestingStopsAtTheSixtyFourthLevel) {
    struct Case {
        const char* open;
        int levels;
        uint32_t code;  // 0: the innermost statement runs
    };
    // 63 nested levels let the innermost statement run. A 64th level of if, block or loop stops
    // the script with 101600, so reached stays 0.
    const Case cases[] = {
        {"if 1", 63, 0}, {"if 1", 64, 101600}, {"block", 64, 101600},
        {"loop 1", 63, 0}, {"loop 1", 64, 101600},
    };
    for (const Case& c : cases) {
        StartProject({{"main.vks", "global int reached\n*SYSTEM_START\n" + Nest(c.levels, c.open, "reached = 1") + "endprogram\n"}});
        TagCodes({101600});
        Passes(2);
        EXPECT_EQ(g_QuitRequested, 1) << c.open << " " << c.levels;
        EXPECT_EQ(LastCode(), c.code) << c.open << " " << c.levels << ": " << LastDialog();
        EXPECT_EQ(IntVar(1000), c.code ? 0 : 1) << c.open << " " << c.levels;
    }
    // Calls: the 63rd nested call is the last that runs.
    StartProject({{"main.vks", "global int depth\n*SYSTEM_START\ncall *R\n*R\ndepth += 1\ncall *R\n"}});
    TagCodes({101600});
    Passes(2);
    EXPECT_EQ(LastCode(), 101600u);
    // depth counts the calls that ran. The call that would make a 64th level fails, leaving SYSTEM
    // at call depth 63.
    EXPECT_EQ(IntVar(1000), 63);
    EXPECT_EQ(g_ThreadRoot->firstChild != nullptr, true);
    EXPECT_EQ(Ctx(Thread("SYSTEM"))->callDepth, 63);
}

TEST_F(ControlFlowTest, CommandsOutsideTheirBlockOrLoopAreErrors) {
    struct Case {
        const char* statement;
        uint32_t code;
        const char* names;  // the command names of the message, as the error text shows them
    };
    // The names column is the text the dialog shows. redoblock's message names checkargs, and
    // command 34's names endblock. Command 44 reports 108120; its empty names always match, since
    // find("") returns 0.
    const Case cases[] = {
        {"break", 101300, "[break]コマンドは[loop]"},
        {"continue n=2", 101300, "[continue]コマンドは[loop]"},
        {"exitblock", 101300, "[exitblock]コマンドは[if]"},
        {"redoblock", 101300, "[checkargs]コマンドは[if]"},
        {"command 34", 101300, "[endblock]コマンドは[if]"},
        {"command 31", 101300, "[else]コマンドは[if]"},
        {"command 44", 108120, ""},
        {"return", 101300, "[return]コマンドは[call]"},  // at call depth 0 in "SYSTEM"
    };
    for (const Case& c : cases) {
        // The first run checks the dialog text, and the second, with the code tagged, checks the
        // reported code.
        Start(std::string(c.statement) + "\nendprogram\n");
        Passes(1);
        EXPECT_EQ(g_QuitRequested, 1) << c.statement;
        ASSERT_FALSE(host.errorDialogs.empty()) << c.statement;
        EXPECT_NE(LastDialog().find(c.names), std::string::npos) << c.statement << ": " << LastDialog();
        TagCodes({c.code});
        Start(std::string(c.statement) + "\nendprogram\n");
        TagCodes({c.code});
        Passes(1);
        EXPECT_EQ(LastCode(), c.code) << c.statement;
    }
}

TEST_F(ControlFlowTest, GotoAcrossScriptsByConstantAndComputedNames) {
    // trail becomes 1, then 12 in other.vks, then 123 back in main.vks. Two goto targets are built
    // at run time, from "BA" + "CK" and from name + "ISH".
    StartProject({
        {"main.vks",
         "global int trail\nglobal str name\n*SYSTEM_START\n"
         "trail = 1\n"
         "goto *OTHER\n"
         "*BACK\n"
         "trail = trail * 10 + 3\n"
         "name = \"FIN\"\n"
         "goto name + \"ISH\"\n"
         "*FINISH\n"
         "endprogram\n"},
        {"other.vks", "*OTHER\ntrail = trail * 10 + 2\ngoto \"BA\" + \"CK\"\n"},
    });
    Passes(2);
    EXPECT_EQ(g_QuitRequested, 1);
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    EXPECT_EQ(IntVar(1000), 123);
    // After the jumps back, SYSTEM is in script 0, the first one loaded.
    EXPECT_EQ(Ctx(Thread("SYSTEM"))->scriptNumber, 0);

    // A name with no matching label reports 108180.
    Start("goto \"NOWHERE\"\n");
    TagCodes({108180});
    Passes(1);
    EXPECT_EQ(LastCode(), 108180u);
}

TEST_F(ControlFlowTest, GotoInsideACallCountsDepthsFromTheCaller) {
    // goto *INNER enters the callee's if in the middle, never running its opening line.
    RunToEnd(
        "global int depths[3]\n*SYSTEM_START\n"
        "if 1\n"
        " loop 1\n"
        "  call *SUB\n"
        " end\n"
        "end\n"
        "*AFTER\n"
        "querythread out=depths[2] blockdepth\n"
        "endprogram\n"
        "*SUB\n"
        "goto *INNER\n"
        "if 1\n"
        "*INNER\n"
        " querythread out=depths[0] blockdepth\n"
        " querythread out=depths[1] loopdepth\n"
        " goto *ESCAPE\n"
        "end\n"
        "*ESCAPE\n"
        "return\n");
    // The caller had one block and one loop open; the label inside the callee's block adds one.
    EXPECT_EQ(IntVar(1000, 0), 2);
    EXPECT_EQ(IntVar(1000, 1), 1);
    EXPECT_EQ(IntVar(1000, 2), 0);  // back in the caller, its loop and block closed as usual
}

TEST_F(ControlFlowTest, CallsPassParametersAndReturnValuesThroughSeveralLevels) {
    RunToEnd(
        "global int r1\nglobal real r2\nglobal str r3\nglobal int depth\n"
        "*SYSTEM_START\n"
        "call *A(5, 2.5, \"x\")\n"
        "r1 = sys_retint[1]\nr2 = sys_retreal[2]\nr3 = sys_retstr[3]\n"
        "querythread out=depth calldepth\n"
        "endprogram\n"
        "*A\n"
        "call *B(sys_callint[1] * 2, sys_callreal[2] * 2, sys_callstr[3] + \"y\")\n"
        "return sys_retint[1] + 1, sys_retreal[2] + 0.5, sys_retstr[3] + \"!\"\n"
        "*B\n"
        "return sys_callint[1] + 100, sys_callreal[2], sys_callstr[3] + \"z\"\n");
    // A doubles 5 to 10, B adds 100 for 110, and A adds 1 for 111. 2.5 doubles to 5.0, and A adds
    // 0.5 for 5.5. "x" gains y, z and ! in turn.
    EXPECT_EQ(IntVar(1000), 111);
    EXPECT_DOUBLE_EQ(RealVar(1001), 5.5);
    EXPECT_EQ(TextVar(1002), "xyz!");
    // calldepth reads 0 once both returns are done.
    EXPECT_EQ(IntVar(1003), 0);
}

TEST_F(ControlFlowTest, ASlotKeepsItsOtherTypesAndUnpassedSlotsAreCleared) {
    // P(1.5, 9) sets slot 1's real and slot 2's int. P("t") sets slot 1's text, keeps its real and
    // clears slot 2. Q(7) sets slot 1's int and keeps the real 1.5 and the text "t".
    RunToEnd(
        "global int i[3]\nglobal real f\nglobal str s\n"
        "*SYSTEM_START\n"
        "call *P(1.5, 9)\n"
        "call *P(\"t\")\n"
        "call *Q(7)\n"
        "endprogram\n"
        "*P\nreturn\n"
        "*Q\n"
        "i[0] = sys_callint[1]\ni[1] = sys_callint[2]\nf = sys_callreal[1]\ns = sys_callstr[1]\n"
        "call *EMPTY\n"
        "i[2] = sys_retint[1]\n"
        "return\n"
        "*EMPTY\nreturn 4\n");
    EXPECT_EQ(IntVar(1000, 0), 7);
    EXPECT_EQ(IntVar(1000, 1), 0);  // slot 2 had 9; this call cleared it
    EXPECT_DOUBLE_EQ(RealVar(1001), 1.5);
    EXPECT_EQ(TextVar(1002), "t");
    // EMPTY's return 4 reaches Q through sys_retint[1].
    EXPECT_EQ(IntVar(1000, 2), 4);
}

// Each call and return fills the slots it passes and clears the rest in all three kinds, whether
// it passes integers only or reals and texts too, and however the slots were filled before.
TEST_F(ControlFlowTest, EveryCallAndReturnLeavesItsLevelsSlotsAsPassed) {
    using Value = std::variant<int64_t, double, std::string>;
    using Values = std::vector<Value>;
    // The entries have 10, 1, 3, 0, 3, 2, 10 and 1 values, mixing kinds so each slot's int, real
    // and text get set, kept and cleared in turn.
    const Values sequence[] = {
        {int64_t{1}, 2.5, std::string("a"), int64_t{4}, int64_t{5}, int64_t{6}, int64_t{7}, int64_t{8}, int64_t{9},
         int64_t{10}},
        {int64_t{11}},
        {0.5, std::string("b"), int64_t{3}},
        {},
        {std::string("longer text"), int64_t{0}, 0.0},
        {int64_t{7}, int64_t{8}},
        {int64_t{-1}, int64_t{-2}, int64_t{-3}, int64_t{-4}, int64_t{-5}, int64_t{-6}, int64_t{-7}, int64_t{-8},
         int64_t{-9}, int64_t{-10}},
        {1.25},
    };
    // Renders the values as a script argument list: integers plain, reals through std::to_string,
    // texts in quotes.
    auto text = [](const Values& values) {
        std::string list;
        for (const Value& v : values) {
            if (!list.empty()) list += ", ";
            if (auto* i = std::get_if<int64_t>(&v)) list += std::to_string(*i);
            else if (auto* d = std::get_if<double>(&v)) list += std::to_string(*d);
            else list += "\"" + std::get<std::string>(v) + "\"";
        }
        return list;
    };
    // Call k passes sequence[k] to label Ck, which returns the sequence's next entry.
    std::string script = "*SYSTEM_START\n";
    const size_t n = std::size(sequence);
    for (size_t k = 0; k < n; ++k) {
        const std::string args = text(sequence[k]);
        // Each call and each label body waits one frame, so each Passes(1) below stops just after
        // a single call or return.
        script += "call *C" + std::to_string(k) + (args.empty() ? "" : "(" + args + ")") + "\nwait frames=1\n";
    }
    script += "endprogram\n";
    for (size_t k = 0; k < n; ++k)
        script += "*C" + std::to_string(k) + "\nwait frames=1\nreturn " + text(sequence[(k + 1) % n]) + "\n";
    ThreadContext* ctx = StartProject({{"main.vks", script}});

    struct Slot {
        int64_t i = 0;
        double d = 0.0;
        std::string s;
    };
    // Models the rule under test: slot s takes value s-1 in that value's kind only and keeps its
    // other two kinds. Slots past the values are reset in all three kinds. Slot 0 is never
    // touched.
    auto apply = [](Slot (&slots)[kParamSlots], const Values& values) {
        for (size_t s = 1; s < kParamSlots; ++s) {
            if (s > values.size()) {
                slots[s] = Slot{};
                continue;
            }
            const Value& v = values[s - 1];
            if (auto* i = std::get_if<int64_t>(&v)) slots[s].i = *i;
            else if (auto* d = std::get_if<double>(&v)) slots[s].d = *d;
            else slots[s].s = std::get<std::string>(v);
        }
    };
    auto check = [](const Slot (&want)[kParamSlots], const int64_t* ints, const double* reals, char* const* texts,
                    const std::string& where) {
        for (size_t s = 1; s < kParamSlots; ++s) {
            EXPECT_EQ(ints[s], want[s].i) << where << " slot " << s;
            EXPECT_EQ(reals[s], want[s].d) << where << " slot " << s;
            // A null text pointer is compared as empty.
            EXPECT_EQ(texts[s] ? texts[s] : "", want[s].s) << where << " slot " << s;
        }
    };
    // Both models carry over from step to step, because a passed slot keeps the kinds that earlier
    // steps set.
    Slot calls[kParamSlots], returns[kParamSlots];
    for (size_t k = 0; k < n; ++k) {
        Passes(1);  // the call: the callee waits
        apply(calls, sequence[k]);
        // Inside the callee, the call's slots sit at level 1. After the return, the caller reads
        // the return slots at level 0.
        ASSERT_EQ(ctx->callDepth, 1);
        check(calls, ctx->callInt[1], ctx->callFloat[1], ctx->callString[1], "call " + std::to_string(k));
        Passes(1);  // the return: the caller waits
        apply(returns, sequence[(k + 1) % n]);
        ASSERT_EQ(ctx->callDepth, 0);
        check(returns, ctx->returnInt[0], ctx->returnFloat[0], ctx->returnString[0], "return " + std::to_string(k));
    }
    EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
}

TEST_F(ControlFlowTest, ComputedCallNamesAndMissingLabels) {
    RunToEnd(
        "global int r\nglobal str which\nglobal int exists[2]\n"
        "*SYSTEM_START\n"
        "which = \"TW\"\n"
        "call which + \"O\", 21\n"
        "r = sys_retint[1]\n"
        "labelexists name=\"TWO\" out=exists[0] go\n"
        "labelexists name=\"THREE\" out=exists[1] go\n"
        "endprogram\n"
        "*TWO\nreturn sys_callint[1] * 2\n");
    EXPECT_EQ(IntVar(1000), 42);
    EXPECT_EQ(IntVar(1002, 0), 1);
    // labelexists stores 1 for TWO and 0 for THREE, which has no label.
    EXPECT_EQ(IntVar(1002, 1), 0);

    Start("call \"MISSING\"\n");
    TagCodes({108180});
    Passes(1);
    EXPECT_EQ(LastCode(), 108180u);
    // The dialog names the label it could not find.
    EXPECT_NE(LastDialog().find("MISSING"), std::string::npos);
}

TEST_F(ControlFlowTest, ReturnAtDepthZeroEndsAThreadOtherThanSystem) {
    StartProject({{"main.vks",
                   "global int after\n*SYSTEM_START\n"
                   "thread name=\"worker\" label=\"WORK\"\n"
                   "wait frames=99\n"
                   "*WORK\n"
                   "wait frames=1\n"
                   "return\n"
                   "after = 1\n"}});
    // Two passes let SYSTEM start worker. Two more let worker wait its frame and return at call
    // depth 0, which removes the thread before after = 1 runs. The program does not quit.
    Passes(2);
    ASSERT_NE(Thread("worker"), nullptr);
    Passes(2);
    EXPECT_EQ(Thread("worker"), nullptr);
    EXPECT_EQ(IntVar(1000), 0);
    EXPECT_EQ(g_QuitRequested, 0);
}

TEST_F(ControlFlowTest, EndProgramSetsQuitAndTheRestartFlag) {
    struct Case {
        const char* statement;
        uint8_t restart;
    };
    // Both restart=1 and restart=257 leave the flag at 1.
    const Case cases[] = {{"endprogram", 0}, {"endprogram restart=1", 1}, {"endprogram restart=257", 1}};
    for (const Case& c : cases) {
        // Cleared first, so each case shows only its own statement's effect.
        g_RestartRequested = 0;
        Start(std::string(c.statement) + "\n");
        Passes(1);
        EXPECT_EQ(g_QuitRequested, 1) << c.statement;
        EXPECT_EQ(g_RestartRequested, c.restart) << c.statement;
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
}

TEST_F(ControlFlowTest, StringBuffersGrowAndAreReused) {
    char* slot = nullptr;
    // A null text into a null slot allocates nothing and returns 0.
    EXPECT_EQ(AssignStringBuffer(&slot, nullptr), 0);
    EXPECT_EQ(slot, nullptr);  // no text: nothing allocated
    EXPECT_EQ(AssignStringBuffer(&slot, "abc"), 0);
    EXPECT_STREQ(slot, "abc");
    char* first = slot;
    EXPECT_EQ(AssignStringBuffer(&slot, "x"), 0);
    EXPECT_EQ(slot, first);  // shorter texts reuse the buffer
    // A null text into an existing buffer leaves it holding an empty string instead of a null
    // pointer.
    EXPECT_EQ(AssignStringBuffer(&slot, nullptr), 0);
    EXPECT_STREQ(slot, "");
    EXPECT_EQ(AssignStringBuffer(&slot, "a longer text than before"), 0);
    EXPECT_STREQ(slot, "a longer text than before");
    // The test releases the slot's buffer itself with std::free.
    std::free(slot);
}

}  // namespace
}  // namespace vmtest
