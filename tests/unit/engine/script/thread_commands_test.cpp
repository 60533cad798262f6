// Starting, ending and querying script threads, and their state text, in compiled scripts.
#include <gtest/gtest.h>

#include <string>

#include "compiled_vm_fixture.h"
#include "engine/script/thread_state.h"
#include "program/frame_step.h"

namespace vmtest {
namespace {

class ThreadCommandsTest : public CompiledVmTest {
protected:
    void Run(const std::string& script, int passes) {
        StartProject({{"main.vks", script}});
        TagCodes({100230, 101140, 101293, 101400, 101420, 108180, 108190, 900000, 102130, 102180});
        Passes(passes);
    }
    void ExpectNoErrors() {
        EXPECT_EQ(g_QuitRequested, 0);
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
    static int64_t Priority(const char* path) {
        NamedNode* node = Thread(path);
        return node ? node->sortKey : -1;
    }
};

TEST_F(ThreadCommandsTest, ThreadsRunByPriorityFromTheNextPass) {
    Run("global str order\n*SYSTEM_START\n"
        "thread name=\"a\" label=\"T\" priority=1\n"
        "thread name=\"b\" label=\"T\" priority=3\n"
        "thread name=\"c\" label=\"T\" priority=2\n"
        "thread name=\"d\" label=\"T\"\n"  // priority 1, after a
        "wait frames=99\n"
        "*T\n"
        "order += sys_threadname\n"
        "wait frames=1\n",
        1);
    EXPECT_EQ(TextVar(1000), "");  // started during the pass, below the thread that started them
    Passes(1);
    EXPECT_EQ(TextVar(1000), "bcda");
    ExpectNoErrors();
}

TEST_F(ThreadCommandsTest, PriorityOperators) {
    Run("*SYSTEM_START\n"
        "thread name=\"up\" label=\"T\" priority+=5\n"
        "thread name=\"down\" label=\"T\" priority-=5\n"
        "thread name=\"three\" label=\"T\" priority=3\n"
        "thread name=\"three\" priority*=0\n"
        "thread name=\"div\" label=\"T\" priority=9\n"
        "thread name=\"div\" priority/=0\n"
        "thread name=\"div2\" label=\"T\" priority=9\n"
        "thread name=\"div2\" priority/=2\n"
        "thread name=\"big\" label=\"T\" priority=4294967298\n"
        "wait frames=99\n"
        "*T\nwait frames=99\n",
        1);
    ExpectNoErrors();
    EXPECT_EQ(Priority("up"), 6);
    EXPECT_EQ(Priority("down"), 1);
    EXPECT_EQ(Priority("three"), 1);
    EXPECT_EQ(Priority("div"), 9);
    EXPECT_EQ(Priority("div2"), 4);
    EXPECT_EQ(Priority("big"), 2);  // 32 bits
    // Re-sorted among its siblings: the changed thread sits behind the others of its key.
    EXPECT_EQ(Thread("three")->prevSibling, Thread("down"));
    EXPECT_EQ(Thread("three")->nextSibling, Thread("big"));
}

TEST_F(ThreadCommandsTest, AThreadStartedWithTheRunAgainSwitchRunsInTheSameFrame) {
    StartProject({{"main.vks",
                   "global int ran\n*SYSTEM_START\n"
                   "thread name=\"w\" label=\"W\" again\n"
                   "wait frames=99\n"
                   "*W\nran = 1\nwait frames=99\n"}});
    g_RunThreadsAgain = 0;
    g_FrameCounter = 0;
    EXPECT_EQ(StepFrame(), 0);
    EXPECT_EQ(IntVar(1000), 1);
    EXPECT_EQ(g_FrameCounter, 2u);  // two passes in the one frame
    ExpectNoErrors();
}

TEST_F(ThreadCommandsTest, AThreadLandingBelowTheRunningOneRunsInTheSamePass) {
    Run("global str order\n*SYSTEM_START\n"
        "thread name=\"x\" label=\"T\" priority=50\n"
        "wait frames=1\n"
        "thread name=\"y\" label=\"T\" priority=10\n"
        "wait frames=99\n"
        "*T\norder += sys_threadname\nwait frames=99\n",
        2);
    // In the second pass y lands at an index not yet visited; x, moved up, waits for the next.
    EXPECT_EQ(TextVar(1000), "y");
    Passes(1);
    EXPECT_EQ(TextVar(1000), "yx");
}

// Threads a to d with keys 1 to 4; c, in its turn, changes the list. The pass goes on at the
// index below c's as the list stands then, so a thread that lands below c shifts what comes next.
TEST_F(ThreadCommandsTest, ChangesDuringATurnShiftWhatThePassVisitsNext) {
    struct Case {
        const char* change;
        const char* order;  // the pass in which c makes its change
    };
    const Case cases[] = {
        {"thread name=\"x\" label=\"T\" priority=0", "dcax"},  // lands lowest: b is passed over
        {"thread name=\"x\" label=\"T\" priority=9", "dcba"},  // above: waits for the next pass
        {"thread name=\"c\" priority=0", "dca"},               // c moves below a: b is passed over
        {"thread name=\"c\" priority=9", "dcba"},
        {"thread name=\"a\" priority=9", "dcb"},               // a moves above c: passed over
        {"endthread name=\"b\"", "dca"},
        {"endthread name=\"d\"", "dcba"},
        {"endthread name=\"b\"\nendthread", "dca"},            // d slides to c's index, has run
        {"endthread name=\"a\"\nendthread name=\"b\"\nthread name=\"x\" label=\"T\" priority=0", "dcx"},
    };
    for (const Case& c : cases) {
        Run(std::string("global str order\n*SYSTEM_START\n"
                        "thread name=\"a\" label=\"T\" priority=1\n"
                        "thread name=\"b\" label=\"T\" priority=2\n"
                        "thread name=\"c\" label=\"C\" priority=3\n"
                        "thread name=\"d\" label=\"T\" priority=4\n"
                        "wait frames=99\n"
                        "*T\norder += sys_threadname\nwait frames=99\n"
                        "*C\norder += sys_threadname\n") +
                c.change + "\nwait frames=99\n",
            2);
        EXPECT_EQ(TextVar(1000), c.order) << c.change;
        ExpectNoErrors();
    }
}

TEST_F(ThreadCommandsTest, ParametersRunFlagsAndRetargeting) {
    Run("global int got[3]\nglobal real f\nglobal int flags[2]\n*SYSTEM_START\n"
        "thread name=\"g/\" label=\"T\"\n"  // a name that names a group
        "wait frames=99\n*T\nwait frames=99\n",
        1);
    EXPECT_EQ(LastCode(), 101293u);

    Run("global int got[3]\nglobal real f\nglobal int flags[2]\n*SYSTEM_START\n"
        "thread name=\"w\" label=\"W\" p1=3 p10=4 f1=7 run1=0\n"
        "wait frames=2\n"
        "querythread name=\"w\" out=flags[0] run1\n"
        "querythread name=\"w\" out=flags[1] run2\n"
        "thread name=\"w\" run1=257\n"  // the low byte
        "wait frames=99\n"
        "*W\n"
        "got[0] = sys_threadint[1]\ngot[1] = sys_threadint[10]\nf = sys_threadreal[1]\n"
        "if 1\n"
        " wait frames=1\n"
        " thread label=\"W2\" p2=8\n"  // no name: this thread, retargeted with its stacks kept
        "end\n"
        "*W2\n"
        "got[2] = sys_threadint[1] * 100 + sys_threadint[2]\n"
        "querythread out=flags[0] blockdepth\n"
        "wait frames=99\n",
        2);
    ExpectNoErrors();
    EXPECT_EQ(IntVar(1000, 0), 0);  // not run while run1 was 0
    Passes(1);
    EXPECT_EQ(IntVar(1002, 0), 0);  // the flags as the first query found them
    EXPECT_EQ(IntVar(1002, 1), 1);
    EXPECT_EQ(IntVar(1000, 0), 3);  // switched on, it ran in the same pass
    EXPECT_EQ(IntVar(1000, 1), 4);
    EXPECT_DOUBLE_EQ(RealVar(1001), 7.0);
    Passes(1);
    EXPECT_EQ(IntVar(1000, 2), 8);  // parameters cleared, then the given one set
    EXPECT_EQ(IntVar(1002, 0), 1);  // the block stayed open across the retarget
    ExpectNoErrors();
}

TEST_F(ThreadCommandsTest, StartErrors) {
    struct Case {
        const char* statement;
        uint32_t code;
    };
    const Case cases[] = {
        {"thread name=\"nobody\"", 101400},
        {"thread name=\"grp/\" label=\"T\"", 101293},
        {"thread name=\"w\" label=\"NOWHERE\"", 108180},
        {"thread name=\"nogroup/w\" label=\"T\"", 100230},
        {"thread name=\"v\" label=\"T\" state=\"garbage\"", 900000},
    };
    for (const Case& c : cases) {
        Run(std::string("*SYSTEM_START\n") + c.statement + "\nwait frames=99\n*T\nwait frames=99\n", 1);
        EXPECT_EQ(g_QuitRequested, 1) << c.statement;
        EXPECT_EQ(LastCode(), c.code) << c.statement << ": " << LastDialog();
    }
}

TEST_F(ThreadCommandsTest, EndingThreads) {
    Run("global int after[3]\n*SYSTEM_START\n"
        "thread name=\"a\" label=\"A\"\n"
        "thread name=\"b\" label=\"B\"\n"
        "wait frames=2\n"
        "endthread name=\"a\"\n"
        "after[0] = 1\n"  // ending another thread by name goes on
        "wait frames=99\n"
        "*A\nwait frames=99\n"
        "*B\nwait frames=1\nendthread\nafter[1] = 1\n",  // ending itself stops at once
        3);
    ExpectNoErrors();
    EXPECT_EQ(Thread("a"), nullptr);
    EXPECT_EQ(Thread("b"), nullptr);
    EXPECT_EQ(IntVar(1000, 0), 1);
    EXPECT_EQ(IntVar(1000, 1), 0);

    struct Case {
        const char* statement;
        uint32_t code;
    };
    const Case cases[] = {
        {"endthread", 101420}, {"endthread name=\"SYSTEM\"", 101420},
        {"endthread name=\"nobody\"", 101400}, {"endthread name=\"nogroup/x\"", 100230},
    };
    for (const Case& c : cases) {
        Run(std::string("*SYSTEM_START\n") + c.statement + "\nwait frames=99\n", 1);
        EXPECT_EQ(g_QuitRequested, 1) << c.statement;
        EXPECT_EQ(LastCode(), c.code) << c.statement << ": " << LastDialog();
    }
}

// A thread that has ended and then ends again, or is given a priority, or returns at call depth
// 0, must leave the tree as it was: the other threads go on running every pass.
TEST_F(ThreadCommandsTest, AThreadEndedTwiceLeavesTheTreeAlone) {
    const char* const seconds[] = {"endthread", "thread name=\"\" priority=1", "return"};
    for (const char* second : seconds) {
        Run(std::string("global int ticks\n*SYSTEM_START\n"
                        "thread name=\"t\" label=\"T\"\n"
                        "thread name=\"other\" label=\"O\"\n"
                        "wait frames=99\n"
                        "*T\nendthread name=\"t\"\n") +
                second + "\nwait frames=99\n*O\nloop\n ticks += 1\n wait frames=1\nend\n",
            6);
        ExpectNoErrors();
        EXPECT_EQ(Thread("t"), nullptr) << second;
        ASSERT_NE(Thread("other"), nullptr) << second;
        EXPECT_EQ(Root()->childCount, 2u) << second;  // "SYSTEM" and "other"
        EXPECT_EQ(IntVar(1000), 5) << second;         // "other" ran in each pass after the first
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define VK_TEST_COUNTS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_TEST_COUNTS_HEAP 1
#endif
#endif
#ifdef VK_TEST_COUNTS_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer runtime's heap count
#endif

// Each pass starts a thread that ends in its first turn: what stays allocated must not grow
// with the number of threads that have lived.
TEST_F(ThreadCommandsTest, EndedThreadsAreFreed) {
#ifdef VK_TEST_COUNTS_HEAP
    Run("*SYSTEM_START\n"
        "loop\n"
        " thread name=\"brief\" label=\"B\" p1=1\n"
        " wait frames=1\n"
        "end\n"
        "*B\ncall *SUB, \"a text\"\nendthread\n"
        "*SUB\nendthread name=\"brief\"\nreturn \"back\"\n",
        10);
    ExpectNoErrors();
    const size_t before = __sanitizer_get_current_allocated_bytes();
    Passes(2000);
    const size_t after = __sanitizer_get_current_allocated_bytes();
    ExpectNoErrors();
    EXPECT_LT(after, before + 64 * 1024) << "held " << (after - before) / 2000 << " bytes per thread lifetime";
#else
    GTEST_SKIP() << "needs the address sanitizer's heap count";
#endif
}

// A number given for a thread's name reads as "", never as the name an earlier command gave.
TEST_F(ThreadCommandsTest, ANumberForANameNamesNoThread) {
    Run("global int seen[2]\n*SYSTEM_START\n"
        "thread name=\"victim\" label=\"T\"\n"
        "querythread name=\"victim\" out=seen[0] exists\n"
        "querythread name=5 out=seen[1] exists\n"
        "wait frames=99\n"
        "*T\nwait frames=99\n",
        2);
    ExpectNoErrors();
    EXPECT_EQ(IntVar(1000, 0), 1);
    EXPECT_EQ(IntVar(1000, 1), 0);

    Run("*SYSTEM_START\n"
        "thread name=\"victim\" label=\"T\"\n"
        "endthread name=1\n"
        "wait frames=99\n"
        "*T\nwait frames=99\n",
        2);
    EXPECT_EQ(LastCode(), 101400u) << LastDialog();
    EXPECT_NE(Thread("victim"), nullptr);
}

TEST_F(ThreadCommandsTest, QueriesOfAThread) {
    StartProject({{"main.vks",
                   "global int n[9]\nglobal str s[2]\nglobal real r\nglobal int missing\n*SYSTEM_START\n"
                   "thread name=\"w\" label=\"W\" priority=7 run2=3\n"
                   "wait frames=2\n"
                   "querythread name=\"w\" out=n[0] exists\n"
                   "querythread name=\"w\" out=n[1] run2\n"
                   "querythread name=\"w\" out=n[2] priority\n"
                   "querythread name=\"w\" out=n[3] line\n"
                   "querythread name=\"w\" out=n[4] blockdepth\n"
                   "querythread name=\"w\" out=n[5] calldepth\n"
                   "querythread name=\"w\" out=n[6] loopdepth\n"
                   "querythread name=\"w\" out=n[7] script\n"
                   "querythread out=n[8] line\n"  // this thread: the line of this instruction
                   "querythread name=\"w\" out=s[0] file\n"
                   "querythread name=\"w\" out=n[0] file\n"  // a number: nothing stored
                   "querythread name=\"nobody\" out=missing exists\n"
                   "querythread name=\"nobody\" out=s[1] file\n"
                   "querythread name=\"nobody\" out=r priority\n"
                   "wait frames=99\n"},
                  {"sub.vks",
                   "*W\n"
                   "if 1\n"
                   " loop 2\n"
                   "  call *C\n"
                   " end\n"
                   "end\n"
                   "*C\n"
                   "wait frames=99\n"}});
    TagCodes({101140});
    g_VariableTable[1003]->intValues[0] = 5;
    SetStringElement(1001, 1, "old");
    SetFloatElement(1002, 0, 2.5);
    Passes(3);
    ExpectNoErrors();
    const int64_t expected[] = {1, 3, 7, 8, 1, 1, 1, 1, 16};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(IntVar(1000, i), expected[i]) << i;
    EXPECT_EQ(TextVar(1001, 0), "sub.vks");
    EXPECT_EQ(IntVar(1003), 0);
    EXPECT_EQ(TextVar(1001, 1), "");
    EXPECT_DOUBLE_EQ(RealVar(1002), 0.0);

    Run("global str s\n*SYSTEM_START\nquerythread out=s exists\n", 1);
    EXPECT_EQ(LastCode(), 101140u);
}

TEST_F(ThreadCommandsTest, StateTextCarriesAThreadIntoAnother) {
    // The worker lives in the second script: the restored thread changes script as well.
    StartProject({{"main.vks",
                   "global str st\nglobal int hits\nglobal int depths[3]\n*SYSTEM_START\n"
                   "thread name=\"w\" label=\"W\"\n"
                   "wait frames=2\n"
                   "querythread name=\"w\" out=st state\n"
                   "endthread name=\"w\"\n"
                   "thread name=\"v\" label=\"IDLE\" state=st\n"
                   "querythread name=\"v\" out=depths[0] blockdepth\n"
                   "querythread name=\"v\" out=depths[1] calldepth\n"
                   "querythread name=\"v\" out=depths[2] loopdepth\n"
                   "wait frames=99\n"
                   "*IDLE\nwait frames=99\n"},
                  {"work.vks",
                   "*W\n"
                   "call *SUB\n"
                   "wait frames=99\n"
                   "*SUB\n"
                   "if 1\n"
                   " loop 3\n"
                   "  hits += 1\n"
                   "  wait frames=1\n"
                   " end\n"
                   "end\n"
                   "return\n"}});
    Passes(2);
    EXPECT_EQ(IntVar(1001), 1);
    NamedNode* w = Thread("w");
    ASSERT_NE(w, nullptr);
    const uint32_t pc = Ctx(w)->pc;
    Passes(1);  // the copy runs on in this pass: it lands below the thread that started it
    EXPECT_EQ(Thread("w"), nullptr);
    NamedNode* v = Thread("v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Ctx(v)->scriptNumber, 1);
    EXPECT_EQ(IntVar(1002, 0), 1);
    EXPECT_EQ(IntVar(1002, 1), 1);
    EXPECT_EQ(IntVar(1002, 2), 1);
    EXPECT_EQ(IntVar(1001), 2);
    EXPECT_EQ(Ctx(v)->pc, pc);
    Passes(3);
    EXPECT_EQ(IntVar(1001), 3);  // three passes of the loop in all, then back from the call
    EXPECT_EQ(Ctx(v)->callDepth, 0);
    EXPECT_EQ(TextVar(1000).compare(0, 8, std::string(reinterpret_cast<const char*>(ThreadStateMagic), 8)), 0);
    ExpectNoErrors();
}

TEST_F(ThreadCommandsTest, ScriptsThatCannotBeLoadedStopTheJumpThere) {
    struct Case {
        const char* statement;
        bool threadLinked;
    };
    const Case cases[] = {
        {"goto *OTHER", false},
        {"call *OTHER", false},
        {"thread name=\"w\" label=\"OTHER\"", false},
    };
    for (const Case& c : cases) {
        ThreadContext* ctx = StartProject({
            {"main.vks", std::string("global int after\n*SYSTEM_START\n") + c.statement + "\nafter = 1\nwait frames=99\n"},
            {"other.vks", "*OTHER\nafter = 2\nwait frames=99\n"},
        }, true);
        TagCodes({108190});
        Passes(1);
        EXPECT_EQ(LastCode(), 108190u) << c.statement << ": " << LastDialog();
        EXPECT_NE(LastDialog().find("other.vks"), std::string::npos) << c.statement;
        EXPECT_EQ(g_QuitRequested, 1) << c.statement;
        EXPECT_EQ(IntVar(1000), 0) << c.statement;
        EXPECT_EQ(ctx->scriptNumber, 0) << c.statement;
        EXPECT_EQ(ctx->callDepth, 0) << c.statement;
        EXPECT_EQ(Thread("w") != nullptr, c.threadLinked) << c.statement;
    }
}

}  // namespace
}  // namespace vmtest
