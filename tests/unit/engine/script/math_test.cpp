#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/data/data_file.h"
#include "engine/script/math_commands.h"
#include "engine/base/random.h"

namespace {

TEST(RandomTest, Mt19937FollowsTheReferenceSequence) {
    SeedMersenneTwister(5489);
    EXPECT_EQ(RandomNext(), 3499211612u);
    EXPECT_EQ(RandomNext(), 581869302u);
    EXPECT_EQ(RandomNext(), 3890346734u);
    // The 10000th output of the reference generator seeded with 5489.
    SeedMersenneTwister(5489);
    uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = RandomNext();
    EXPECT_EQ(v, 4123659995u);
}

TEST(RandomTest, UnseededGeneratorUsesTheDefaultSeedRatherThanZeros) {
    g_Mt19937State.index = kMtWords + 1;
    std::memset(g_Mt19937State.words, 0, sizeof g_Mt19937State.words);
    EXPECT_EQ(RandomNext(), 3499211612u);
}

TEST(RandomTest, RangesStayInsideTheirBounds) {
    SeedMersenneTwister(1234);
    struct Case {
        int64_t a, b, low, high;
    };
    const Case cases[] = {
        {5, 5, 5, 5},
        {10, 1, 1, 10},  // reversed bounds are swapped
        {-3, 3, -3, 3},
        {INT64_MIN, INT64_MIN + 1, INT64_MIN, INT64_MIN + 1},
        {INT64_MAX - 2, INT64_MAX, INT64_MAX - 2, INT64_MAX},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 200; ++i) {
            int64_t r = RandomInRange(c.a, c.b);
            EXPECT_GE(r, c.low) << c.a << ".." << c.b;
            EXPECT_LE(r, c.high) << c.a << ".." << c.b;
        }
    }
}

TEST(RandomTest, WidestRangesNeitherOverflowNorDivideByZero) {
    // The whole 64-bit range: the width wraps to 0, and a draw is the low bound plus the word.
    SeedMersenneTwister(5489);
    EXPECT_EQ(RandomInRange(INT64_MIN, INT64_MAX), INT64_MIN + 3499211612);
    // A width above 2^63 is still counted in unsigned arithmetic: a plus the word.
    SeedMersenneTwister(5489);
    EXPECT_EQ(RandomInRange(-10, INT64_MAX), -10 + 3499211612);
    // Ranges wider than 2^32 give their first 2^32 values.
    SeedMersenneTwister(5489);
    EXPECT_EQ(RandomInRange(0, int64_t{1} << 40), 3499211612);
}

TEST(RandomTest, DrawIsLowBoundPlusWordModuloWidth) {
    SeedMersenneTwister(5489);
    EXPECT_EQ(RandomInRange(100, 109), 100 + 3499211612 % 10);
    EXPECT_EQ(RandomInRange(-7, -1), -7 + 581869302 % 7);
}

// The Windows C runtime's rand: its well-known first draws after srand(1), and after another seed.
TEST(RandomTest, RuntimeRandFollowsTheWindowsRuntimeSequence) {
    SeedRuntimeRand(1);
    for (int32_t expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(RuntimeRand(), expected);
    SeedRuntimeRand(12345);
    for (int32_t expected : {7584, 19164, 25795}) EXPECT_EQ(RuntimeRand(), expected);
}

TEST(CrcTest, TextAbc) { EXPECT_EQ(Crc32("abc", 3), 891568578u); }

TEST(MathFunctionTest, FunctionsOfTheCommand) {
    const double pi = 3.141592653589793;
    struct Case {
        uint32_t id;
        double x, y, expected;
    };
    const Case cases[] = {
        {kArgMathSin, pi / 2, 0, 1.0},
        {kArgMathCos, 0, 0, 1.0},
        {kArgMathTan, pi / 4, 0, 1.0},
        {kArgMathAsin, 1, 0, pi / 2},
        {kArgMathAcos, 1, 0, 0.0},
        {kArgMathSinh, 0, 0, 0.0},
        {kArgMathCosh, 0, 0, 1.0},
        {kArgMathTanh, 0, 0, 0.0},
        {kArgMathAtan, 1, 0, pi / 4},
        {kArgMathAtan2, 1, 0, pi / 2},  // the point whose y is 1 and whose x is 0
        {kArgMathAtan2, 0, -1, pi},
        {kArgMathSqrt, 16, 0, 4.0},
        {kArgMathExp, 1, 0, std::exp(1.0)},
        {kArgMathLog, std::exp(2.0), 0, 2.0},
        {kArgMathLog10, 1000, 0, 3.0},
        {kArgMathPow, 2, 10, 1024.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(MathFunctionValue(c.id, c.x, c.y), c.expected, 1e-12) << c.id;
}

TEST(MathFunctionTest, OutsideTheDomainGivesWhatTheLibraryGives) {
    EXPECT_TRUE(std::isnan(MathFunctionValue(kArgMathSqrt, -1, 0)));
    EXPECT_TRUE(std::isnan(MathFunctionValue(kArgMathAsin, 2, 0)));
    EXPECT_EQ(MathFunctionValue(kArgMathLog, 0, 0), -std::numeric_limits<double>::infinity());
}

struct ProjectionInputs {
    int64_t I[kProjectionIntInputs] = {};
    double F[kProjectionFloatInputs] = {};
    double out[4] = {};
    void Run() { ComputeProjection(I, F, out); }
};

TEST(ProjectionTest, FlatProjectionUsesScaleAndAnchor) {
    ProjectionInputs p;
    p.I[7] = 1;
    p.F[13] = 100;
    p.F[18] = 10;
    p.F[16] = 50;
    p.Run();
    EXPECT_DOUBLE_EQ(p.out[0], 95);
    EXPECT_DOUBLE_EQ(p.out[2], 50);
}

TEST(ProjectionTest, CameraAtObjectDepthCentresOnTheScreen) {
    ProjectionInputs p;
    p.I[5] = 640;
    p.I[6] = 480;
    p.F[16] = p.F[17] = 100;
    p.Run();
    EXPECT_DOUBLE_EQ(p.out[0], 320);
    EXPECT_DOUBLE_EQ(p.out[1], 240);
    EXPECT_DOUBLE_EQ(p.out[2], 100);
    EXPECT_DOUBLE_EQ(p.out[3], 100);
}

TEST(ProjectionTest, DepthDoublesScaleEveryHundredUnits) {
    ProjectionInputs p;
    p.I[1] = 1;  // the object is not the camera: its own position and depth count
    p.I[5] = 641;  // the half size is an integer division: 320
    p.I[6] = 480;
    p.F[16] = p.F[17] = 100;
    p.F[15] = -100;  // one hundred units nearer than the camera depth F[5] = 0
    p.F[13] = 10;
    p.F[20] = p.F[21] = 100;
    p.Run();
    EXPECT_DOUBLE_EQ(p.out[0], 320 + 10 * 200.0 / 100);
    EXPECT_DOUBLE_EQ(p.out[1], 240);
    EXPECT_DOUBLE_EQ(p.out[2], 200);
    // With I[4] set, the second depth and offsets take over.
    p.I[4] = 1;
    p.F[24] = 100;
    p.F[22] = 30;
    p.Run();
    EXPECT_DOUBLE_EQ(p.out[0], 320 + 40 * 50.0 / 100);
    EXPECT_DOUBLE_EQ(p.out[2], 50);
}

}  // namespace
