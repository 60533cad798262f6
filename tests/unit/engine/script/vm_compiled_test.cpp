// The machine's own commands in scripts written in the compiler's source form, compiled with the
// project's command definitions and error texts and loaded as a game's files are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "engine/base/run_state.h"
#include "program/frame_step.h"

namespace vmtest {
namespace {

TEST_F(CompiledVmTest, RangeChecksReportTheCommandTheArgumentTheValueAndTheBounds) {
    struct Case {
        const char* statement;
        std::vector<std::string> report;  // pieces of the dialog text; none: accepted
    };
    const Case cases[] = {
        {"checkargs c3=4294967297", {}},  // only the low 32 bits are tested
        {"checkargs c3=-1", {"[checkargs]コマンドの[c3]の値 -1 が範囲外です。", "(0 ", " 1)"}},
        {"checkargs c2=0", {"[checkargs]コマンドの[c2]の値 0 が小さすぎます。", "(1 以上)"}},
        {"checkargs c16=1025", {"[c16]の値 1025 が範囲外です。", "(128 ", " 1024)"}},
        {"checkargs c23=-1", {}},
        {"checkargs c23=16777215", {}},
        {"checkargs c23=16777216", {"[checkargs]コマンドの[c23]の値 16777216 は色として不正です。"}},
        {"checkargs c24=-1", {"[checkargs]コマンドの[c24]の値 -1 は色として不正です。"}},
        {"checkargs c25=640", {"[c25]の値 640 が範囲外です。", "(0 ", " 639)"}},
        {"checkargs c26=479", {}},
        {"checkargs c27=-1", {"[checkargs]コマンドの[c27]に負の値 -1 は指定できません。"}},
        {"checkargs c27=4", {"[checkargs]コマンドの[c27]の値 4 が大きすぎます。", "(3 以下)"}},
        // The first refused argument ends the decoding: c27 is never reached.
        {"checkargs c3=5 c27=4", {"[c3]の値 5 が範囲外です。"}},
    };
    // Any one report names only the argument it refused.
    const std::string refusedFirst = "checkargs c3=5 c27=4";
    for (const Case& c : cases) {
        ThreadContext* ctx = Start(std::string("    ") + c.statement + "\n    wait frames=5\n");
        Pass();
        if (c.report.empty()) {
            EXPECT_TRUE(host.errorDialogs.empty()) << c.statement << ": " << LastDialog();
            EXPECT_EQ(ctx->waitFrames, 5u) << c.statement;
            continue;
        }
        EXPECT_EQ(g_QuitRequested, 1) << c.statement;
        EXPECT_EQ(ctx->waitFrames, 0u) << c.statement;
        const std::string text = LastDialog();
        EXPECT_NE(text.find("main.vks"), std::string::npos) << text;
        EXPECT_NE(text.find("2 行目"), std::string::npos) << text;
        for (const std::string& piece : c.report) EXPECT_NE(text.find(piece), std::string::npos) << c.statement << ": " << text;
        if (c.statement == refusedFirst) {
            EXPECT_EQ(text.find("c27"), std::string::npos) << text;
        }
    }
}

TEST_F(CompiledVmTest, WaitYieldsForFramesOrMillisecondsAlsoAcrossTheClockWrap) {
    struct Case {
        const char* wait;
        uint32_t now;
        uint32_t pc, waitFrames, waitUntil;  // after the pass; pc 2: the wait went on to "wait frames=99"
    };
    const Case cases[] = {
        {"wait frames=3", 1000, 1, 3, 0},
        {"wait frames=3 ms=500", 1000, 1, 3, 0},  // frames first
        {"wait frames=0 ms=500", 1000, 1, 0, 1500},
        {"wait ms=500", 1000, 1, 0, 1500},
        {"wait frames=0 ms=0", 1000, 2, 99, 0},  // nothing to wait for: the thread goes on at once
        {"wait", 1000, 2, 99, 0},
        {"wait frames=4294967298", 1000, 1, 2, 0},  // the low 32 bits
        {"wait ms=32", 0xFFFFFFF0u, 1, 0, 0x10},
        {"wait ms=16", 0xFFFFFFF0u, 1, 0, 1},  // ends exactly at 0, which would mean "no wait"
    };
    for (const Case& c : cases) {
        host.now = c.now;
        ThreadContext* ctx = Start(std::string("    ") + c.wait + "\n    wait frames=99\n");
        const uint32_t start = ctx->pc;
        Pass();
        EXPECT_EQ(ctx->pc - start, c.pc) << c.wait;
        EXPECT_EQ(ctx->waitFrames, c.waitFrames) << c.wait;
        EXPECT_EQ(ctx->waitUntil, c.waitUntil) << c.wait;
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
}

TEST_F(CompiledVmTest, PauseOptionsStopAndRestartClocksByTheLowByteOfTheirArguments) {
    host.now = 1000;
    ThreadContext* ctx = Start(
        "    pauseoptions clock3=0\n"
        "    wait frames=1\n"
        // 1 restarts clock 3; 1 on running clock 2 and 2 on clock 4 change nothing; 256 stops clock 1.
        "    pauseoptions clock3=1 clock2=1 clock4=2 clock1=256\n"
        "    wait frames=99\n");
    for (uint32_t& base : g_ScriptClockBase) base = 100;
    Pass();
    EXPECT_EQ(g_ScriptClockRunning[2], 0);
    EXPECT_EQ(g_ScriptClockStopTime[2], 1000u);
    host.now = 2500;
    EXPECT_EQ(ScriptClock(2), 900u);  // frozen while stopped
    EXPECT_EQ(ScriptClock(1), 2400u);

    host.now = 4000;
    Pass();
    EXPECT_EQ(ctx->waitFrames, 99u);
    const uint8_t running[] = {0, 1, 1, 1};
    const uint32_t base[] = {100, 100, 3100, 100};
    const uint32_t stopTime[] = {4000, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_ScriptClockRunning[k], running[k]) << k;
        EXPECT_EQ(g_ScriptClockBase[k], base[k]) << k;
        EXPECT_EQ(g_ScriptClockStopTime[k], stopTime[k]) << k;
    }
    EXPECT_EQ(ScriptClock(2), 900u);  // the three stopped seconds are not counted
}

TEST_F(CompiledVmTest, RunningWhileInactiveIsSwitchedOnlyFromTheActiveWindow) {
    for (uint8_t active : {0, 1}) {
        Start("    pauseoptions screensaver=512 runinactive=0\n    wait frames=99\n");
        mainWindow.active = active;
        g_RunWhileInactive = 1;
        g_BlockScreenSaver = 1;
        Pass();
        EXPECT_EQ(g_BlockScreenSaver, 0);  // the low byte of 512
        EXPECT_EQ(g_RunWhileInactive, active ? 0 : 1);
    }
    g_BlockScreenSaver = 1;
    g_RunWhileInactive = 1;
}

TEST_F(CompiledVmTest, FrameRateCommandSetsTheRateAndTheSkipSwitch) {
    struct Case {
        const char* statement;
        uint32_t fps, skip;
    };
    const Case cases[] = {
        {"framerate fps=30", 30, 1},
        {"framerate fps=0", 60, 1},  // below 1: unchanged
        {"framerate fps=-5 skip=0", 60, 0},
        {"framerate skip=4294967298", 60, 2},
        {"framerate fps=4294967416", 120, 1},  // the low 32 bits
    };
    for (const Case& c : cases) {
        g_FramesPerSecond = 60;
        g_FrameSkipAllowed = 1;
        Start(std::string("    ") + c.statement + "\n    wait frames=99\n");
        Pass();
        EXPECT_EQ(g_FramesPerSecond, c.fps) << c.statement;
        EXPECT_EQ(g_FrameSkipAllowed, c.skip) << c.statement;
    }
    g_FramesPerSecond = 60;
    g_FrameSkipAllowed = 1;
}

TEST_F(CompiledVmTest, OptionBytesTakeTheLowByteOfTheirArguments) {
    for (uint8_t& b : g_OptionBytes) b = 1;
    Start("    options opt1=256 opt2=7 opt98=-1\n    wait frames=99\n");
    Pass();
    EXPECT_EQ(g_OptionBytes[0], 1);
    EXPECT_EQ(g_OptionBytes[1], 0);
    EXPECT_EQ(g_OptionBytes[2], 7);
    EXPECT_EQ(g_OptionBytes[3], 1);
    EXPECT_EQ(g_OptionBytes[98], 0xFF);
    EXPECT_EQ(g_OptionBytes[99], 1);  // bytes 99 and 100 have no argument
    EXPECT_EQ(g_OptionBytes[100], 1);
    for (uint8_t& b : g_OptionBytes) b = 1;
}

}  // namespace
}  // namespace vmtest
