// Declarations, assignments, the variable utility and variable information in compiled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "failing_allocator.h"
#include "display/window/input.h"

namespace vmtest {
namespace {

// Fixture that builds a one-file project from script text and runs it. The assertions read globals
// by number, starting at 1000 in declaration order: in the first test k is 1000, n 1001, grid
// 1002, r 1003, names 1004 and one 1005.
class VariableCommandsTest : public CompiledVmTest {
protected:
    // Runs `body` after the declarations `globals`; the script ends with the end program command.
    void Run(const std::string& globals, const std::string& body, int passes = 3) {
        // The globals come before the start label, so they exist before the body runs; RunClean
        // checks g_QuitRequested to see that the closing endprogram was reached.
        StartProject({{"main.vks", globals + "*SYSTEM_START\n" + body + "endprogram\n"}});
        TagCodes({101100, 101110, 101140, 101150, 101450, 108200, 108210, 108220, 120010, 120020, 120110, 120120});
        // Three passes by default, enough for the short bodies here; a test that must stop partway
        // through a script passes 1.
        Passes(passes);
    }
    // For scripts that must finish with no error dialog; a failure message shows the last dialog
    // that appeared.
    void RunClean(const std::string& globals, const std::string& body) {
        Run(globals, body);
        EXPECT_EQ(g_QuitRequested, 1) << "the script did not end";
        EXPECT_TRUE(host.errorDialogs.empty()) << LastDialog();
    }
    // Reads every element up to the count in the record, so comparing the vector also checks the
    // declared size.
    std::vector<int64_t> Ints(uint32_t number) {
        std::vector<int64_t> v;
        for (int64_t i = 0; i < FindVariable(number)->elementCount; ++i) v.push_back(IntVar(number, static_cast<int32_t>(i)));
        return v;
    }
    std::vector<std::string> Texts(uint32_t number) {
        std::vector<std::string> v;
        for (int64_t i = 0; i < FindVariable(number)->elementCount; ++i) v.push_back(TextVar(number, static_cast<int32_t>(i)));
        return v;
    }
};

TEST_F(VariableCommandsTest, DeclarationsTakeDimensionsAndInitialValuesWhenTheyRun) {
    RunClean("global int k\nglobal int n\n",
             "n = 4\n"
             "dim int grid[10][20] = 7\n"
             "grid[3][4] = 1\n"
             "k = grid[3][4]\n"
             "dim int grid[10][n * 5] = n + 3\n"  // again: every element reset
             "dim real r[n] = 1.5\n"
             "dim str names[2][2] = \"a\" + \"b\"\n"
             "dim int one = 9\n");
    // k read grid[3][4] after it was set to 1, before the second dim resized the second dimension
    // to n * 5 = 20.
    EXPECT_EQ(IntVar(1000), 1);
    const VariableRecord* grid = FindVariable(1002);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->type, 1);
    EXPECT_EQ(grid->dimCount, 2);
    EXPECT_EQ(grid->dims[0], 10u);
    EXPECT_EQ(grid->dims[1], 20u);
    EXPECT_EQ(grid->dims[2], 0u);
    EXPECT_EQ(grid->elementCount, 200);
    // All 200 elements read 7 (n + 3): redeclaring refilled them, so the earlier 1 at [3][4] is
    // gone.
    EXPECT_EQ(Ints(1002), std::vector<int64_t>(200, 7));
    EXPECT_EQ(FindVariable(1003)->elementCount, 4);
    EXPECT_DOUBLE_EQ(RealVar(1003, 3), 1.5);
    // The initial value "a" + "b" is evaluated and copied into each of the 2 × 2 elements.
    EXPECT_EQ(Texts(1004), std::vector<std::string>(4, "ab"));
    EXPECT_EQ(FindVariable(1005)->dimCount, 0);  // no subscripts: a scalar
    EXPECT_EQ(IntVar(1005), 9);
}

TEST_F(VariableCommandsTest, DeclarationsRefuseSizesOutsideTheLimits) {
    struct Case {
        const char* dims;
        uint32_t code;
    };
    // [2000][2000] = 4,000,000 elements is accepted, while [2000][2001] = 4,002,000 is refused;
    // 4294967297 is 2^32 + 1.
    const Case cases[] = {{"[0]", 101110}, {"[2000][2001]", 101100}, {"[-1]", 101100}, {"[2000][2000]", 0},
                          // never cut to the low 32 bits (1 each)
                          {"[4294967297]", 101100}, {"[-4294967295]", 101100}, {"[2][4294967297]", 101100}};
    for (const Case& c : cases) {
        Run("global int after\n", std::string("dim int big") + c.dims + " = 1\nafter = 1\n");
        EXPECT_EQ(LastCode(), c.code) << c.dims;
        // An error stops the script before "after = 1", so any nonzero code must leave after at 0.
        EXPECT_EQ(IntVar(1000), c.code ? 0 : 1) << c.dims;
    }
}

TEST_F(VariableCommandsTest, AssignmentOperatorsOnNumbersAndTexts) {
    RunClean("global int x[9]\nglobal real f[2]\nglobal str s\n",
             "x[0] = 5\n x[0] += 3\n"
             "x[1] = 8\n x[1] %= 0\n"
             "x[2] = 8\n x[2] /= 0\n"
             "x[3] = 4\n x[3] -= 10\n"
             "x[4] = -2\n x[4] *= -3\n"
             "x[5] = 6\n x[5] &= 3\n"
             "x[6] = 2\n x[6] |= 8\n"
             "x[7] = 10\n x[7] ^= 15\n"
             "x[8] = 7\n x[8] /= 2\n"
             "f[0] = 7.9\n f[0] %= 2.5\n"
             "f[1] = 1\n f[1] /= 4\n"
             "s = \"ab\"\n s += \"cd\"\n");
    // Dividing by 0 or taking the remainder by 0 leaves the element at 8. Integer division 7 / 2
    // gives 3, 10 ^ 15 = 5, 6 & 3 = 2 and 2 | 8 = 10.
    EXPECT_EQ(Ints(1000), (std::vector<int64_t>{8, 8, 8, -6, 6, 2, 10, 5, 3}));
    // The real remainder works on truncated integers: 7.9 %= 2.5 becomes 7 % 2 = 1.
    EXPECT_DOUBLE_EQ(RealVar(1001, 0), 1.0);
    EXPECT_DOUBLE_EQ(RealVar(1001, 1), 0.25);
    EXPECT_EQ(TextVar(1002), "abcd");
}

TEST_F(VariableCommandsTest, AppendingStopsAtTheWorkBuffer) {
    const std::string a(4000, 'a'), b(200, 'b');
    RunClean("global str s\nglobal str t\n",
             "s = \"" + a + "\"\n"
             "s += \"" + b + "\"\n"
             "t = \"x\"\n"
             "t += \"" + std::string(4094, 'y') + "\"\n"
             "t += \"あ\"\n");  // one byte is left: the double-byte character does not fit
    // 4000 + 95 = 4095 bytes: the append keeps only as many bytes of b as fit in 4095.
    EXPECT_EQ(TextVar(1000), a + std::string(95, 'b'));
    // t reaches 1 + 4094 = 4095 bytes. The two-byte character would need 4097, so it is dropped
    // whole rather than split, and the last byte stays 'y'.
    EXPECT_EQ(TextVar(1001).size(), 4095u);
    EXPECT_EQ(TextVar(1001).back(), 'y');
}

TEST_F(VariableCommandsTest, SystemVariablesTakeWritesThroughTheirHooks) {
    g_DroppedFileCount = 5;
    // sys_dropcount writes through to g_DroppedFileCount, while the write to sys_pi leaves the
    // stored value at π.
    RunClean("", "sys_dropcount = 3\nsys_pi = 3\n");
    EXPECT_EQ(g_DroppedFileCount, 3u);
    EXPECT_DOUBLE_EQ(GetSystemFloatVariable(10, 0), 3.141592653589793);
    // sys_osversion refuses the write with 101150, which stops the script before after = 1.
    Run("global int after\n", "sys_osversion = 1\nafter = 1\n");
    EXPECT_EQ(LastCode(), 101150u);
    EXPECT_EQ(IntVar(1000), 0);
}

// Case shape shared by the varutil text tests: the statement, the text s starts with, the expected
// result and the error code (0 for none).
struct TextCase {
    const char* statement;
    const char* source;
    const char* result;  // of t, or of s when the statement names no b; NULL: an error
    uint32_t code;
};

TEST_F(VariableCommandsTest, SubstringsAndDeletionCountShiftJisCharacters) {
    // Positions count characters, not bytes, from 1: in "aあbい", start=2 picks あ and start=4 picks
    // い, and start=0 also begins at a. A start past the fourth character, or a range past the end,
    // fails with a separate code for substr and for erase. An integer n as either operand gives
    // 108220.
    const TextCase cases[] = {
        {"varutil a=s b=t substr start=2 length=2", "aあbい", "あb", 0},
        {"varutil a=s b=t substr start=0 length=1", "aあbい", "a", 0},
        {"varutil a=s b=t substr start=4 length=1", "aあbい", "い", 0},
        {"varutil a=s b=t substr start=3 length=0", "aあbい", "", 0},
        {"varutil a=s substr start=2 length=3", "aあbい", "あbい", 0},  // no b: into a
        {"varutil a=s b=t substr start=5 length=1", "aあbい", nullptr, 120010},
        {"varutil a=s b=t substr start=2 length=4", "aあbい", nullptr, 120020},
        {"varutil a=s b=t erase start=2 length=2", "aあbい", "aい", 0},
        {"varutil a=s erase start=1 length=4", "aあbい", "", 0},
        {"varutil a=s b=t erase start=5 length=1", "aあbい", nullptr, 120110},
        {"varutil a=s b=t erase start=3 length=3", "aあbい", nullptr, 120120},
        {"varutil a=s b=n substr start=1 length=1", "ab", nullptr, 108220},
        {"varutil a=n b=t substr start=1 length=1", "ab", nullptr, 108220},
    };
    for (const TextCase& c : cases) {
        std::string statement = c.statement;
        // t starts as "-" so that a b target that was never written shows up.
        Run("global str s\nglobal str t\nglobal int n\nglobal int after\n",
            std::string("s = \"") + c.source + "\"\nt = \"-\"\n" + statement + "\nafter = 1\n");
        EXPECT_EQ(LastCode(), c.code) << statement << ": " << LastDialog();
        if (!c.result) {
            // On an error the script stops at the statement, so after (1003) stays 0.
            EXPECT_EQ(IntVar(1003), 0) << statement;
            continue;
        }
        // Without " b=" the result goes back into a (s, 1000); otherwise it goes into b (t, 1001).
        bool intoA = statement.find(" b=") == std::string::npos;
        EXPECT_EQ(TextVar(intoA ? 1000 : 1001), c.result) << statement;
    }
}

TEST_F(VariableCommandsTest, ConversionsBetweenTextsAndNumbers) {
    struct Case {
        const char* setup;
        const char* statement;
        int64_t n;
        double r;
        const char* t;
        uint32_t code;
    };
    // n and t are preset to -1 and "-" so that a refused conversion shows as no change. "0x10"
    // reads as hexadecimal 16, "1.5" into an integer stops at the dot and gives 1, and "12abc"
    // stops at the letters and gives 12. "-5" gives 108210. A real becomes text with six decimals.
    // Conversions between two numbers or between two texts give 108200.
    const Case cases[] = {
        {"s = \"0x10\"", "varutil a=s b=n convert", 16, 0, "-", 0},
        {"s = \"1.5\"", "varutil a=s b=n convert", 1, 0, "-", 0},
        {"s = \"1.5\"", "varutil a=s b=r convert", -1, 1.5, "-", 0},
        {"s = \"12abc\"", "varutil a=s b=n convert", 12, 0, "-", 0},
        {"s = \"-5\"", "varutil a=s b=n convert", -1, 0, "-", 108210},
        {"s = \"0x\"", "varutil a=s b=n convert", -1, 0, "-", 0},  // refused without a report
        {"n = 42", "varutil a=n b=t convert", 42, 0, "42", 0},
        {"r = 1.5", "varutil a=r b=t convert", -1, 1.5, "1.500000", 0},
        {"n = 3", "varutil a=n b=r convert", 3, 0, "-", 108200},
        {"s = \"x\"", "varutil a=s b=t convert", -1, 0, "-", 108200},
    };
    for (const Case& c : cases) {
        // Variables: s 1000, n 1001, r 1002, t 1003.
        Run("global str s\nglobal int n\nglobal real r\nglobal str t\n",
            std::string("n = -1\nt = \"-\"\n") + c.setup + "\n" + c.statement + "\n");
        EXPECT_EQ(LastCode(), c.code) << c.statement << ": " << LastDialog();
        EXPECT_EQ(IntVar(1001), c.n) << c.statement;
        EXPECT_DOUBLE_EQ(RealVar(1002), c.r) << c.statement;
        EXPECT_EQ(TextVar(1003), c.t) << c.statement;
    }
}

TEST_F(VariableCommandsTest, WidthAndCaseConversionsReadAAfreshEachTime) {
    // tofull and tohalf pair ASCII and half-width kana with their full-width forms. upper and
    // lower change only single-byte letters, while mbupper and mblower also change full-width
    // ones. "tofull upper" yields "AB" because each operation starts again from a, not from the
    // previous result.
    const TextCase cases[] = {
        {"varutil a=s b=t tofull", "Ab1 ｱｰ漢", "Ａｂ１　アー漢", 0},
        {"varutil a=s b=t tohalf", "Ａｂ１　アー漢", "Ab1 ｱｰ漢", 0},
        {"varutil a=s b=t upper", "abｚ", "ABｚ", 0},
        {"varutil a=s b=t mbupper", "abｚ", "ABＺ", 0},
        {"varutil a=s b=t lower", "ABＺ", "abＺ", 0},
        {"varutil a=s b=t mblower", "ABＺ", "abｚ", 0},
        {"varutil a=s b=t tofull upper", "ab", "AB", 0},  // each reads a: the last one counts
        {"varutil a=s tofull", "ab", nullptr, 108220},   // no b: variable 0 is not a text
    };
    for (const TextCase& c : cases) {
        Run("global str s\nglobal str t\nglobal int after\n",
            std::string("s = \"") + c.source + "\"\n" + c.statement + "\nafter = 1\n");
        EXPECT_EQ(LastCode(), c.code) << c.statement << ": " << LastDialog();
        if (c.result) {
            EXPECT_EQ(TextVar(1001), c.result) << c.statement;
        }
    }
    // Widening doubles the length; the result stops at the work buffer.
    RunClean("global str s\nglobal str t\n", "s = \"" + std::string(3000, 'a') + "\"\nvarutil a=s b=t tofull\n");
    // 3000 characters would widen to 6000 bytes. The result stops at 4094, an even count, because
    // 4095 would split the last two-byte character.
    EXPECT_EQ(TextVar(1001).size(), 4094u);
}

TEST_F(VariableCommandsTest, ArraysInsertDeleteAndResize) {
    struct Case {
        const char* statement;
        std::vector<int64_t> result;
    };
    // arr starts as {1, 2, 3}. insert shifts the later elements right and drops the last, with 0
    // at the index. remove shifts the later elements left, with 0 at the end. A negative index
    // acts as 0 for both. The resize forms set, add to, subtract from or multiply the size, and
    // new elements are 0.
    const Case cases[] = {
        {"varutil a=arr[] insert=1", {1, 0, 2}},
        {"varutil a=arr[] insert=0", {0, 1, 2}},
        {"varutil a=arr[] insert=2", {1, 2, 0}},
        {"varutil a=arr[] insert=7", {1, 2, 0}},   // beyond the end: the last element is cleared
        {"varutil a=arr[] insert=-1", {0, 1, 2}},  // below 0: at the front
        {"varutil a=arr[] remove=0", {2, 3, 0}},
        {"varutil a=arr[] remove=1", {1, 3, 0}},
        {"varutil a=arr[] remove=9", {1, 2, 3}},   // beyond the end: nothing
        {"varutil a=arr[] remove=-2", {2, 3, 0}},
        {"varutil a=arr[] resize+=2", {1, 2, 3, 0, 0}},
        {"varutil a=arr[] resize=2", {1, 2}},
        {"varutil a=arr[] resize-=2", {1}},
        {"varutil a=arr[] resize*=2", {1, 2, 3, 0, 0, 0}},
        {"varutil a=arr[] resize=3", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        RunClean("global int arr[3]\n", std::string("arr[0] = 1\narr[1] = 2\narr[2] = 3\n") + c.statement + "\n");
        EXPECT_EQ(Ints(1000), c.result) << c.statement;
        // The first dimension follows the new size, as the element count does.
        EXPECT_EQ(FindVariable(1000)->dims[0], c.result.size()) << c.statement;
    }
    RunClean("global str names[3]\n",
             "names[0] = \"a\"\nnames[1] = \"b\"\nnames[2] = \"c\"\nvarutil a=names[] insert=0\n");
    // Text arrays behave the same way, and the inserted element is empty.
    EXPECT_EQ(Texts(1000), (std::vector<std::string>{"", "a", "b"}));
    RunClean("global str names[3]\n",
             "names[0] = \"a\"\nnames[1] = \"b\"\nnames[2] = \"c\"\nvarutil a=names[] remove=1 resize+=1\n");
    // Two operations in one statement run in order: remove=1 gives {a, c, ""}, then resize+=1 adds
    // another empty element.
    EXPECT_EQ(Texts(1000), (std::vector<std::string>{"a", "c", "", ""}));
}

TEST_F(VariableCommandsTest, ArrayOperationsRefuseOtherShapesWithAMessage) {
    struct Case {
        const char* statement;
        const char* message;
    };
    const Case cases[] = {
        {"varutil a=grid[] resize+=1", "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。"},
        {"varutil a=grid[] insert=0", "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。"},
        {"varutil a=grid[] remove=0", "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。"},
        {"varutil a=arr[] resize=0", "変更後の配列サイズが不正です。"},
        {"varutil a=arr[] resize-=5", "変更後の配列サイズが不正です。"},
    };
    for (const Case& c : cases) {
        Run("global int grid[2][2]\nglobal int arr[3]\nglobal int after\n",
            std::string(c.statement) + "\nafter = 1\nwait frames=99\n", 1);
        // These shape errors show a message box with an empty caption, not an error dialog.
        ASSERT_EQ(host.boxes.size(), 1u) << c.statement;
        EXPECT_EQ(host.boxes[0].text, c.message) << c.statement;
        EXPECT_EQ(host.boxes[0].caption, "") << c.statement;
        EXPECT_EQ(g_QuitRequested, 0) << c.statement;  // no error: the thread's turn ends
        EXPECT_EQ(IntVar(1002), 0) << c.statement;
        Passes(1);
        EXPECT_EQ(IntVar(1002), 1) << c.statement;  // and it goes on in the next pass
        // resize=0 and resize-=5 (3 - 5 = -2) are refused, so arr keeps its 3 elements.
        EXPECT_EQ(FindVariable(1001)->elementCount, 3) << c.statement;
    }
}

TEST_F(VariableCommandsTest, VariableInformation) {
    struct Case {
        const char* statement;
        int64_t out;
        uint32_t code;
    };
    // Variables: i 1000, f 1001, s 1002, g 1003, e 1004, rs 1005, names 1006, out 1007. out starts
    // at -7, so an error or an empty request leaves it there. type gives 1, 2 or 3 for int, real
    // or text, and 0 for an undeclared number. For s = "あbc", length counts 3 characters and
    // charbytes gives 2 for あ. search returns the first index from `from` that holds the key, or
    // -1. With i = {1, 5, 5}, from=2 finds 2, from=3 is past the end, and a negative from starts
    // at 0.
    const Case cases[] = {
        {"varinfo a=i[] out=out type", 1, 0},
        {"varinfo a=f out=out type", 2, 0},
        {"varinfo a=s out=out type", 3, 0},
        {"varinfo a=@53 out=out type", 0, 0},  // a number nothing declares
        {"varinfo a=g[] out=out dims", 2, 0},
        {"varinfo a=g[] out=out dim1", 2, 0},
        {"varinfo a=g[] out=out dim2", 5, 0},
        {"varinfo a=g[] out=out dim3", 0, 0},
        {"varinfo a=g[] out=out type dims", 1, 0},  // the first id present chooses
        {"varinfo a=s out=out charbytes", 2, 0},
        {"varinfo a=s out=out length", 3, 0},
        {"varinfo a=e out=out length", 0, 0},
        {"varinfo a=e out=out charbytes", -7, 101450},
        {"varinfo a=i[] out=out length", -7, 108220},
        {"varinfo a=i[] out=out search key=5", 1, 0},
        {"varinfo a=i[] out=out search key=5 from=2", 2, 0},
        {"varinfo a=i[] out=out search key=5 from=3", -1, 0},
        {"varinfo a=i[] out=out search key=5 from=-4", 1, 0},
        {"varinfo a=i[] out=out search key=4", -1, 0},
        {"varinfo a=rs[] out=out search keyreal=2", 1, 0},
        {"varinfo a=names[] out=out search keystr=\"b\"", 1, 0},
        {"varinfo a=s out=out", -7, 0},  // nothing chosen: nothing stored
    };
    for (const Case& c : cases) {
        Run("global int i[3]\nglobal real f\nglobal str s\nglobal int g[2][5]\nglobal str e\nglobal real rs[2]\n"
            "global str names[2]\nglobal int out\n",
            std::string("i[0] = 1\ni[1] = 5\ni[2] = 5\nrs[1] = 2\nnames[1] = \"b\"\ns = \"あbc\"\nout = -7\n") +
                c.statement + "\n");
        EXPECT_EQ(LastCode(), c.code) << c.statement << ": " << LastDialog();
        EXPECT_EQ(IntVar(1007), c.out) << c.statement;
    }
    // The byte length of the first character, into a real variable as a double.
    RunClean("global str s\nglobal real r\n", "s = \"a\"\nvarinfo a=s out=r charbytes\n");
    // A real out receives charbytes of "a" as 1.0.
    EXPECT_DOUBLE_EQ(RealVar(1001), 1.0);
}

// Variable storage that cannot be had gives the out-of-memory error and leaves nothing half
// made: a declaration that fails keeps none of its elements, and the run ends cleanly.
TEST_F(VariableCommandsTest, StorageThatCannotBeAllocatedIsReportedAndReleased) {
    struct Case {
        const char* type;  // of "big"
        const char* statement;
        size_t largest;  // requests above this fail
        long successes;  // and every one after this many (-1: no count)
    };
    const Case cases[] = {
        {"int", "dim int big[4000000]", 1u << 20, -1},
        {"real", "dim real big[4000, 1000]", 1u << 20, -1},
        {"str", "dim str big[4000000] = text", 1u << 20, -1},  // the table of elements
        {"str", "dim str big[4000] = text", SIZE_MAX, 100},    // the 99th element's text
        {"int", "varutil a=small[] resize=4000000", 1u << 20, -1},
        {"str", "big = text", 1024, -1},  // an element that would grow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // The first pass makes a 4096-byte text; the statement runs in the second.
        StartProject({{"main.vks", std::string("global str text = \"x\"\nglobal int small[2]\nglobal ") + c.type +
                                       " big\n*SYSTEM_START\nloop 12\n text += text\nend\nwait frames=1\n" +
                                       c.statement + "\nendprogram\n"}});
        Passes(1);
        ASSERT_TRUE(host.errorDialogs.empty()) << LastDialog();
        const std::string text = TextVar(1000);
        {
            // The allocator fails requests only while it is in scope, so only the second pass,
            // where the statement runs, sees the failures.
            FailingAllocator allocator(c.largest, c.successes);
            Passes(1);
        }
        // Running out of memory still ends the run, and the dialog carries the 100010 message.
        EXPECT_EQ(g_QuitRequested, 1);
        EXPECT_NE(LastDialog().find(GetErrorMessage(100010)), std::string::npos) << LastDialog();
        const VariableRecord* big = FindVariable(1002);
        // A failed dim leaves all four storage pointers null and no element readable; the other
        // statements fail on storage that already exists.
        if (std::string(c.statement).rfind("dim", 0) == 0) {
            EXPECT_EQ(big->intValues, nullptr);
            EXPECT_EQ(big->floatValues, nullptr);
            EXPECT_EQ(big->stringValues, nullptr);
            EXPECT_EQ(big->stringCapacities, nullptr);
            for (int32_t i : {0, 50, 3999}) EXPECT_EQ(TextVar(1002, i), "<none>");
        } else if (big->type == 3) {
            EXPECT_EQ(TextVar(1002), "");  // a text that could not grow keeps its text
        }
        // text and small, which existed before the failure, keep their contents.
        EXPECT_EQ(TextVar(1000), text);
        EXPECT_EQ(IntVar(1001, 1), 0);
    }
}

}  // namespace
}  // namespace vmtest
