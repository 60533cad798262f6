// The mathematics and projection commands in compiled scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "compiled_vm_fixture.h"
#include "engine/base/random.h"

namespace vmtest {
namespace {

class MathCommandsTest : public CompiledVmTest {
protected:
    void Run(const std::string& globals, const std::string& body) {
        StartProject({{"main.vks", globals + "*SYSTEM_START\n" + body + "endprogram\n"}});
        Passes(2);
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
};

TEST_F(MathCommandsTest, FunctionsStoreIntoTheOutputElement) {
    const double pi = 3.141592653589793;
    struct Case {
        const char* statement;
        double expected;
    };
    const Case cases[] = {
        {"math out=f sin x=1/2", std::sin(0.5)},  // sine and cosine always use real arithmetic
        {"math out=f cos x=1/2", std::cos(0.5)},
        {"math out=f tan x=1/2", 0.0},            // the others by the operand's type: 1/2 is 0
        {"math out=f tan x=1.0/2", std::tan(0.5)},
        {"math out=f asin x=1", pi / 2},
        {"math out=f acos x=1", 0.0},
        {"math out=f sinh x=1", std::sinh(1.0)},
        {"math out=f cosh x=1", std::cosh(1.0)},
        {"math out=f tanh x=1", std::tanh(1.0)},
        {"math out=f atan x=1", pi / 4},
        {"math out=f atan2 x=1 y=0", pi / 2},
        {"math out=f sqrt x=16", 4.0},
        {"math out=f exp x=1", std::exp(1.0)},
        {"math out=f log x=1", 0.0},
        {"math out=f log10 x=1000", 3.0},
        {"math out=f pow x=2 y=10", 1024.0},
        {"math out=f pow x=2 y=0.5", std::sqrt(2.0)},
        {"math out=f sin cos x=1", std::sin(1.0)},  // the first id in the order chooses
        {"math out=f x=1", -7.0},                  // no function: nothing stored
        {"math out=f abs x=-2.5", 2.5},
        {"math out=f abs x=-3", 3.0},
        {"math out=n pow x=2 y=0.5", 1.0},          // into an integer: truncated
        {"math out=n abs x=-2.5", 2.0},
        {"math out=n abs x=-4", 4.0},
    };
    for (const Case& c : cases) {
        Run("global real f\nglobal int n\n", std::string("f = -7\nn = -7\n") + c.statement + "\n");
        bool intoInt = std::string(c.statement).find("out=n") != std::string::npos;
        double got = intoInt ? static_cast<double>(IntVar(1001)) : RealVar(1000);
        EXPECT_NEAR(got, c.expected, 1e-12) << c.statement;
    }
    Run("global real f\n", "math out=f sqrt x=-1\n");
    EXPECT_TRUE(std::isnan(RealVar(1000)));
    // The most negative integer has no positive counterpart; it stays as it is.
    Run("global int n\n", "math out=n abs x=-9223372036854775807 - 1\n");
    EXPECT_EQ(IntVar(1000), INT64_MIN);
}

TEST_F(MathCommandsTest, RandomIntegersAndTheCrcOfAText) {
    SeedMersenneTwister(5489);
    Run("global int r[4]\n",
        "math out=r[0] random x=100 y=109\n"
        "math out=r[1] random x=5 y=5\n"
        "math out=r[2] random x=-9223372036854775807 - 1 y=9223372036854775807\n"
        "math out=r[3] crc32 text=\"abc\"\n");
    EXPECT_EQ(IntVar(1000, 0), 100 + 3499211612 % 10);
    EXPECT_EQ(IntVar(1000, 1), 5);
    EXPECT_EQ(IntVar(1000, 2), INT64_MIN + 3890346734);  // the third draw; the whole range
    EXPECT_EQ(IntVar(1000, 3), 891568578);
    for (int run = 0; run < 20; ++run) {
        Run("global int r\n", "math out=r random x=10 y=1\n");
        EXPECT_GE(IntVar(1000), 1);
        EXPECT_LE(IntVar(1000), 10);
    }
}

TEST_F(MathCommandsTest, ProjectionWritesTheElementsThatExist) {
    const std::string setup =
        "i[5] = 640\ni[6] = 480\n"
        "f[16] = 100\nf[17] = 100\n";
    Run("global int i[8]\nglobal real f[35]\n", setup + "projection ints=i[] reals=f[]\n");
    EXPECT_DOUBLE_EQ(RealVar(1001, 31), 320);
    EXPECT_DOUBLE_EQ(RealVar(1001, 32), 240);
    EXPECT_DOUBLE_EQ(RealVar(1001, 33), 100);
    EXPECT_DOUBLE_EQ(RealVar(1001, 34), 100);

    Run("global int i[8]\nglobal real f[33]\n", setup + "f[32] = -1\nprojection ints=i[] reals=f[]\n");
    EXPECT_DOUBLE_EQ(RealVar(1001, 31), 320);
    EXPECT_DOUBLE_EQ(RealVar(1001, 32), 240);

    Run("global int i[8]\nglobal real f[35]\n",
        "i[7] = 1\nf[13] = 100\nf[18] = 10\nf[16] = 50\nprojection ints=i[] reals=f[]\n");
    EXPECT_DOUBLE_EQ(RealVar(1001, 31), 95);
    EXPECT_DOUBLE_EQ(RealVar(1001, 33), 50);

    // Into an integer array the results are truncated; a missing argument does nothing.
    Run("global int i[8]\nglobal int g[35]\n",
        "i[7] = 1\ng[13] = 100\ng[18] = 5\ng[16] = 30\nprojection ints=i[] reals=g[]\nprojection ints=i[]\n");
    EXPECT_EQ(IntVar(1001, 31), 98);  // 100 - 5 * 30 / 100 = 98.5
    EXPECT_EQ(IntVar(1001, 33), 30);
}

// A real array as the integer inputs: reals beyond the 64-bit range saturate and not-a-number
// reads 0, as every real that becomes an integer does.
TEST_F(MathCommandsTest, ProjectionReadsRealsAsIntegersByTheEngineRule) {
    Run("global real i[8]\nglobal real f[35]\n",
        "math out=i[5] pow x=10 y=300\n"
        "math out=i[6] pow x=10 y=300\ni[6] = -i[6]\n"
        "f[16] = 100\nf[17] = 100\n"
        "projection ints=i[] reals=f[]\n");
    EXPECT_DOUBLE_EQ(RealVar(1001, 31), static_cast<double>(INT64_MAX / 2));
    EXPECT_DOUBLE_EQ(RealVar(1001, 32), static_cast<double>(INT64_MIN / 2));

    Run("global real i[8]\nglobal real f[35]\n",
        "math out=i[7] pow x=-1 y=0.5\n"  // not a number: reads 0, so the full projection runs
        "i[5] = 640\ni[6] = 480\nf[16] = 100\nf[17] = 100\n"
        "projection ints=i[] reals=f[]\n");
    EXPECT_DOUBLE_EQ(RealVar(1001, 31), 320);
    EXPECT_DOUBLE_EQ(RealVar(1001, 32), 240);
}

}  // namespace
}  // namespace vmtest
