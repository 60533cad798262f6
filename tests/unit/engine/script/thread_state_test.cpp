/*
 * Tests how a thread's context is turned into text and restored from it. EncodeThreadState writes
 * the 8-byte ThreadStateMagic and then fixed-width fields made of the letters a to p, one letter
 * per 4 bits, followed by the script's file name. DecodeThreadState reads that text back into a
 * context and returns the number of characters it used. It looks the name up among
 * g_ScriptFileNames without regard to case. A damaged text is refused with a numbered error, sets
 * g_QuitRequested and leaves the context untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/script/compiled_tables.h"
#include "engine/script/thread_state.h"
#include "engine/script/vm.h"
#include "error_probe.h"

namespace {

std::string Magic() { return std::string(reinterpret_cast<const char*>(ThreadStateMagic), 8); }

class ThreadStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The three script names are shared through the globals set here, so scriptNumber 2
        // encodes as "Sub\\Battle.TXT". TearDown clears those globals and g_QuitRequested so that
        // the next test starts with no script list and no quit request.
        names_[0] = const_cast<char*>("main.txt");
        names_[1] = const_cast<char*>("a.txt");
        names_[2] = const_cast<char*>("Sub\\Battle.TXT");
        g_ScriptFileNames = names_;
        g_ScriptCount = 3;
        probe.Install({900000, 102130, 102180}, "[%s][%s]");
    }
    void TearDown() override {
        g_ScriptFileNames = nullptr;
        g_ScriptCount = 0;
        g_QuitRequested = 0;
    }
    static std::unique_ptr<ThreadContext> Fresh() { return std::make_unique<ThreadContext>(); }
    static std::string Encode(const ThreadContext& ctx) {
        // The buffer is kThreadStateMaxLength plus 100, so its size never limits the encoding. A
        // negative result becomes an empty string after the EXPECT has already failed.
        std::string out(kThreadStateMaxLength + 100, '\0');
        int32_t n = EncodeThreadState(out.data(), static_cast<uint32_t>(out.size()), &ctx);
        EXPECT_GE(n, 0);
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return out;
    }
    // A context with every stack in use and values that need every letter.
    static std::unique_ptr<ThreadContext> Busy() {
        // Every field set here differs from a fresh context, so a field the decoder skips or
        // misplaces shows up in RoundTripRestoresStacksPcScriptAndKey.
        auto ctx = Fresh();
        ctx->blockDepth = 3;
        for (int i = 0; i < 3; ++i) {
            ctx->blockSavedLoopDepth[i] = static_cast<uint8_t>(i);
            ctx->blockHead[i] = 0x01234567u + i;
            ctx->blockExit[i] = 0x89ABCDEFu - i;
        }
        ctx->blockExtra = 0xFE;
        ctx->callDepth = 2;
        for (int i = 0; i < 2; ++i) {
            ctx->callSavedBlockDepth[i] = static_cast<uint8_t>(63 - i);
            ctx->callSavedLoopDepth[i] = static_cast<uint8_t>(i + 1);
            ctx->returnPc[i] = 1000u + i;
            ctx->returnScript[i] = static_cast<uint16_t>(2 - i);
        }
        ctx->loopDepth = 2;
        ctx->loopSavedBlockDepth[0] = 1;
        ctx->loopSavedBlockDepth[1] = 2;
        ctx->loopBodyStart[0] = 7;
        ctx->loopEnd[0] = 20;
        ctx->loopCounter[0] = 5;
        ctx->loopLimit[0] = -1;
        ctx->loopBodyStart[1] = 9;
        ctx->loopEnd[1] = 18;
        ctx->loopCounter[1] = 0xFFFFFFF0ll;  // above 2^31 - 1: comes back negative
        ctx->loopLimit[1] = 0x1'0000'0003ll;  // only the low 32 bits are kept
        ctx->loopExtra = 0x5A;
        ctx->textBlockKey[0] = 0xDEADBEEFu;
        ctx->textBlockKey[1] = 77;
        ctx->pc = 123456;
        ctx->scriptNumber = 2;
        return ctx;
    }
    char* names_[3];
    ErrorProbe probe;
};

TEST_F(ThreadStateTest, EmptyStacksGiveTheShortText) {
    auto ctx = Fresh();
    ctx->pc = 5;
    ctx->scriptNumber = 1;
    std::string text = Encode(*ctx);
    // The 47 characters are the 8 magic bytes and ten letters for the five two-letter fields, all
    // 0 here. Then come eight letters for textBlockKey[0], pc 5 as "aaaaaaaf", the name's length 5
    // as "aaaaaaaf", and "a.txt".
    EXPECT_EQ(text, Magic() + "aaaaaaaaaa" + "aaaaaaaa" + "aaaaaaaf" + "aaaaaaaf" + "a.txt");
    EXPECT_EQ(text.size(), 47u);
}

TEST_F(ThreadStateTest, RoundTripRestoresStacksPcScriptAndKey) {
    auto from = Busy();
    std::string text = Encode(*from);
    // The 42 fixed characters come from 8 magic, 5 two-letter fields and three 8-letter fields.
    // Each open block adds 18 letters, each call 20 and each loop 34. Busy has 3 blocks, 2 calls
    // and 2 loops, plus the 14-character name.
    EXPECT_EQ(text.size(), 42u + 18 * 3 + 20 * 2 + 34 * 2 + std::strlen("Sub\\Battle.TXT"));
    auto to = Fresh();
    // These values lie outside the text, so they must survive decoding.
    to->textBlockKey[1] = 9;
    to->runFlag1 = to->runFlag2 = 1;
    to->callInt[1][1] = 42;
    EXPECT_EQ(DecodeThreadState(text.c_str(), to.get()), static_cast<int32_t>(text.size()));
    EXPECT_EQ(to->blockDepth, 3);
    EXPECT_EQ(to->callDepth, 2);
    EXPECT_EQ(to->loopDepth, 2);
    EXPECT_EQ(0, std::memcmp(to->blockHead, from->blockHead, sizeof to->blockHead));
    EXPECT_EQ(0, std::memcmp(to->blockExit, from->blockExit, sizeof to->blockExit));
    EXPECT_EQ(0, std::memcmp(to->blockSavedLoopDepth, from->blockSavedLoopDepth, sizeof to->blockSavedLoopDepth));
    EXPECT_EQ(0, std::memcmp(to->callSavedBlockDepth, from->callSavedBlockDepth, 2));
    EXPECT_EQ(0, std::memcmp(to->callSavedLoopDepth, from->callSavedLoopDepth, 2));
    EXPECT_EQ(0, std::memcmp(to->returnPc, from->returnPc, 2 * sizeof(uint32_t)));
    EXPECT_EQ(0, std::memcmp(to->returnScript, from->returnScript, 2 * sizeof(uint16_t)));
    EXPECT_EQ(to->loopCounter[0], 5);
    EXPECT_EQ(to->loopLimit[0], -1);
    EXPECT_EQ(to->loopCounter[1], -16);
    EXPECT_EQ(to->loopLimit[1], 3);
    EXPECT_EQ(to->loopEnd[1], 18u);
    EXPECT_EQ(to->loopSavedBlockDepth[1], 2);
    EXPECT_EQ(to->blockExtra, 0xFE);
    EXPECT_EQ(to->loopExtra, 0x5A);
    EXPECT_EQ(to->textBlockKey[0], 0xDEADBEEFu);
    EXPECT_EQ(to->pc, 123456u);
    EXPECT_EQ(to->scriptNumber, 2);
    // Not carried by the text.
    EXPECT_EQ(to->textBlockKey[1], 9u);
    EXPECT_EQ(to->callInt[1][1], 42);
    EXPECT_EQ(to->runFlag1, 1);
    EXPECT_EQ(g_QuitRequested, 0);
    // Encoding the restored thread gives the same text again.
    EXPECT_EQ(Encode(*to), text);
}

TEST_F(ThreadStateTest, ScriptNameMatchesIgnoringCase) {
    auto ctx = Fresh();
    ctx->scriptNumber = 2;
    std::string text = Encode(*ctx);
    // The last 14 characters are the name. The lower-case form has the same length, so the length
    // field before it still matches.
    text.replace(text.size() - 14, 14, "sub\\battle.txt");
    auto to = Fresh();
    EXPECT_GT(DecodeThreadState(text.c_str(), to.get()), 0);
    EXPECT_EQ(to->scriptNumber, 2);
}

TEST_F(ThreadStateTest, EncodingRefusesABufferTooSmall) {
    auto ctx = Busy();
    std::string text = Encode(*ctx);
    std::string small(text.size() - 1, '\0');
    // A buffer one byte shorter than the encoded length is refused whole, with -1. Null arguments
    // to either function also give -1, while a damaged text gives 0.
    EXPECT_EQ(EncodeThreadState(small.data(), static_cast<uint32_t>(small.size()), ctx.get()), -1);
    EXPECT_EQ(EncodeThreadState(nullptr, 100, ctx.get()), -1);
    EXPECT_EQ(EncodeThreadState(small.data(), 100, nullptr), -1);
    EXPECT_EQ(DecodeThreadState(text.c_str(), nullptr), -1);
    EXPECT_EQ(DecodeThreadState(nullptr, ctx.get()), -1);
}

// Hostile texts: each is refused with a numbered error, and the thread keeps its state.
TEST_F(ThreadStateTest, DamagedTextsAreRefusedAndChangeNothing) {
    std::string good = Encode(*Busy());
    auto with = [&](size_t at, const std::string& bytes) {
        std::string t = good;
        t.replace(at, bytes.size(), bytes);
        return t;
    };
    // Offsets into Busy's text: the block depth sits at 8 and the first block at 10. The call
    // depth follows 3 blocks of 18 letters and the 2-letter blockExtra, at 66. Each call starts
    // with its two depth fields, so firstCall + 12 is its return script. After the loop depth and
    // 2 loops of 34 come loopExtra, textBlockKey[0] and pc, and then the name length.
    const size_t blocks = 8, firstBlock = 10, calls = 10 + 18 * 3 + 2, firstCall = calls + 2;
    const size_t loops = firstCall + 20 * 2, nameLength = loops + 2 + 34 * 2 + 2 + 16;
    struct Case {
        const char* what;
        std::string text;
        uint32_t code;
    };
    const Case cases[] = {
        {"no magic", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 900000},
        {"short magic", Magic().substr(0, 5), 900000},
        {"block depth 64", with(blocks, "ea"), 102180},
        {"block depth 255", with(blocks, "pp"), 102180},
        {"saved loop depth 64", with(firstBlock, "ea"), 102180},
        {"call depth 64", with(calls, "ea"), 102180},
        {"call saved block depth 64", with(firstCall, "ea"), 102180},
        {"call saved loop depth 200", with(firstCall + 2, "mi"), 102180},
        {"return script beyond the list", with(firstCall + 12, "aaaaaaad"), 102180},
        {"loop depth 64", with(loops, "ea"), 102180},
        {"letter outside a to p", with(firstBlock + 4, "q"), 102180},
        {"digit instead of a letter", with(firstBlock + 4, "0"), 102180},
        {"name longer than the text", with(nameLength, "aaaaaapp"), 102180},
        {"unknown script", good.substr(0, good.size() - 3) + "XYZ", 102130},
    };
    for (const Case& c : cases) {
        probe.Clear();
        auto ctx = Busy();
        // pc and blockDepth are set away from Busy's values, so any partial write before the
        // refusal would show.
        ctx->pc = 99;
        ctx->blockDepth = 1;
        EXPECT_EQ(DecodeThreadState(c.text.c_str(), ctx.get()), 0) << c.what;
        EXPECT_EQ(probe.LastCode(), c.code) << c.what;
        EXPECT_EQ(g_QuitRequested, 1) << c.what;
        EXPECT_EQ(ctx->pc, 99u) << c.what;
        EXPECT_EQ(ctx->blockDepth, 1) << c.what;
        EXPECT_EQ(ctx->scriptNumber, 2) << c.what;
    }
    // Every text cut short of its fields is refused.
    for (size_t n = 8; n < good.size(); ++n) {
        probe.Clear();
        auto ctx = Busy();
        ctx->pc = 99;
        EXPECT_EQ(DecodeThreadState(good.substr(0, n).c_str(), ctx.get()), 0) << n;
        EXPECT_NE(probe.LastCode(), 0u) << n;
        EXPECT_EQ(ctx->pc, 99u) << n;
    }
}

TEST_F(ThreadStateTest, UnknownScriptNamesTheStartCommandAndTheFile) {
    auto ctx = Fresh();
    std::string text = Encode(*ctx);
    // The final 16 characters are the length field and "main.txt". They are replaced by a length
    // of 5 and a name that is not in the list.
    text = text.substr(0, text.size() - 16) + "aaaaaaaf" + "b.txt";  // in place of main.txt
    EXPECT_EQ(DecodeThreadState(text.c_str(), ctx.get()), 0);
    ASSERT_NE(probe.LastText(), nullptr);
    EXPECT_NE(probe.LastText()->find("[b.txt]"), std::string::npos);
}

}  // namespace
