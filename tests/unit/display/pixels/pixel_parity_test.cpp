// Every path (each set in each code) against the reference model: random rows of every length up
// to 67 bytes at every destination alignment, every mode over all byte pairs, and the worked
// values.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "display/pixels/blend_forms.h"
#include "pixel_reference.h"
#include "pixel_test_support.h"

namespace {

// Rows of every length from 0 to 67 bytes are tried. With the eight destination offsets, each head
// length, some whole 8-byte groups and each tail of 0 to 7 bytes all occur together.
constexpr size_t kMaxRow = 67;
// Bytes after the longest row in the destination and mask buffers. They start random and are
// compared like the row, so a write past n by the routine under test shows as a mismatch.
constexpr size_t kGuard = 16;

// Arguments of one routine call. m is the rule mask for the rule blend and the second input row
// for the cross-fade; n is the row length in bytes.
struct Row {
    uint8_t* d;
    const uint8_t* s;
    const uint8_t* m;
    size_t n;
    int srcWidth;  // pixels, for the 2x2 halving (the source has two rows of it)
};

// Scalar arguments drawn once per trial and given to both calls. a is the mix weight of the
// constant blend and the cross-fade, opacity2 is the destination opacity of AlphaOverBothOpacity,
// and value feeds the two fills.
struct Params {
    int a, opacity, opacity2, phase, vague;
    uint32_t value;
};

// Runs one routine twice with the same arguments: once through a PixelOps table and once through
// the reference model for the set. This lets every slot be checked by the same loop.
struct SlotCase {
    const char* name;
    void (*viaOps)(const PixelOps&, const Row&, const Params&);
    void (*viaRef)(PixelSet, const Row&, const Params&);
};

// The halving writes one 4-byte pixel per output, so n bytes give n / 4 outputs. For n = 67 that
// is 16 pixels (64 bytes), and the last 3 bytes and the guards still show stray writes.
int HalveCount(const Row& r) { return static_cast<int>(r.n / 4); }

// One entry per routine of PixelOps. The model functions that are given the set are the ones whose
// rounding differs between sets.
const SlotCase kSlots[] = {
    {"ZeroBytes", [](const PixelOps& o, const Row& r, const Params&) { o.zeroBytes(r.d, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::ZeroBytes(r.d, r.n); }},
    {"FillBytes", [](const PixelOps& o, const Row& r, const Params& p) { o.fillBytes(r.d, r.n, p.value); },
     [](PixelSet, const Row& r, const Params& p) { ref::FillBytes(r.d, r.n, p.value); }},
    {"FillDwords", [](const PixelOps& o, const Row& r, const Params& p) { o.fillDwords(r.d, r.n, p.value); },
     [](PixelSet, const Row& r, const Params& p) { ref::FillDwords(r.d, r.n, p.value); }},
    {"CopyBytes", [](const PixelOps& o, const Row& r, const Params&) { o.copyBytes(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::CopyBytes(r.d, r.s, r.n); }},
    {"BlendRowConst", [](const PixelOps& o, const Row& r, const Params& p) { o.blendRowConst(r.d, r.s, p.a, r.n); },
     [](PixelSet set, const Row& r, const Params& p) { ref::BlendRowConst(set, r.d, r.s, p.a, r.n); }},
    {"BlendPixelsAlpha", [](const PixelOps& o, const Row& r, const Params&) { o.blendPixelsAlpha(r.d, r.s, r.n); },
     [](PixelSet set, const Row& r, const Params&) { ref::BlendPixelsAlpha(set, r.d, r.s, r.n); }},
    {"BlendPixelsAlphaOpacity",
     [](const PixelOps& o, const Row& r, const Params& p) { o.blendPixelsAlphaOpacity(r.d, r.s, p.opacity, r.n); },
     [](PixelSet set, const Row& r, const Params& p) { ref::BlendPixelsAlphaOpacity(set, r.d, r.s, p.opacity, r.n); }},
    {"RuleBlendRow",
     [](const PixelOps& o, const Row& r, const Params& p) { o.ruleBlendRow(r.d, r.s, r.m, p.phase, p.vague, r.n); },
     [](PixelSet set, const Row& r, const Params& p) { ref::RuleBlendRow(set, r.d, r.s, r.m, p.phase, p.vague, r.n); }},
    {"CrossFadeRows", [](const PixelOps& o, const Row& r, const Params& p) { o.crossFadeRows(r.d, r.s, r.m, p.a, r.n); },
     [](PixelSet set, const Row& r, const Params& p) { ref::CrossFadeRows(set, r.d, r.s, r.m, p.a, r.n); }},
    {"AddSaturateRow", [](const PixelOps& o, const Row& r, const Params&) { o.addSaturateRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::AddSaturateRow(r.d, r.s, r.n); }},
    {"AddSaturateRowOpacity",
     [](const PixelOps& o, const Row& r, const Params& p) { o.addSaturateRowOpacity(r.d, r.s, p.opacity, r.n); },
     [](PixelSet, const Row& r, const Params& p) { ref::AddSaturateRowOpacity(r.d, r.s, p.opacity, r.n); }},
    {"SubtractSaturateRow", [](const PixelOps& o, const Row& r, const Params&) { o.subtractSaturateRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::SubtractSaturateRow(r.d, r.s, r.n); }},
    {"MultiplyRow", [](const PixelOps& o, const Row& r, const Params&) { o.multiplyRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::MultiplyRow(r.d, r.s, r.n); }},
    {"ScreenRow", [](const PixelOps& o, const Row& r, const Params&) { o.screenRow(r.d, r.s, r.n); },
     [](PixelSet set, const Row& r, const Params&) { ref::ScreenRow(set, r.d, r.s, r.n); }},
    {"ScreenRowOpacity",
     [](const PixelOps& o, const Row& r, const Params& p) { o.screenRowOpacity(r.d, r.s, p.opacity, r.n); },
     [](PixelSet, const Row& r, const Params& p) { ref::ScreenRowOpacity(r.d, r.s, p.opacity, r.n); }},
    {"LightenRow", [](const PixelOps& o, const Row& r, const Params&) { o.lightenRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::LightenRow(r.d, r.s, r.n); }},
    {"DarkenRow", [](const PixelOps& o, const Row& r, const Params&) { o.darkenRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::DarkenRow(r.d, r.s, r.n); }},
    {"LinearBurnRow", [](const PixelOps& o, const Row& r, const Params&) { o.linearBurnRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::LinearBurnRow(r.d, r.s, r.n); }},
    {"LinearLightRow", [](const PixelOps& o, const Row& r, const Params&) { o.linearLightRow(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::LinearLightRow(r.d, r.s, r.n); }},
    {"HalveRows2x2",
     [](const PixelOps& o, const Row& r, const Params&) { o.halveRows2x2(r.d, r.s, r.srcWidth, HalveCount(r)); },
     [](PixelSet set, const Row& r, const Params&) { ref::HalveRows2x2(set, r.d, r.s, r.srcWidth, HalveCount(r)); }},
    {"AlphaOver", [](const PixelOps& o, const Row& r, const Params&) { o.alphaOver(r.d, r.s, r.n); },
     [](PixelSet, const Row& r, const Params&) { ref::AlphaOver(r.d, r.s, r.n); }},
    {"AlphaOverSrcOpacity",
     [](const PixelOps& o, const Row& r, const Params& p) { o.alphaOverSrcOpacity(r.d, r.s, p.opacity, r.n); },
     [](PixelSet, const Row& r, const Params& p) { ref::AlphaOverSrcOpacity(r.d, r.s, p.opacity, r.n); }},
    {"AlphaOverDstOpacity",
     [](const PixelOps& o, const Row& r, const Params& p) { o.alphaOverDstOpacity(r.d, r.s, p.opacity, r.n); },
     [](PixelSet, const Row& r, const Params& p) { ref::AlphaOverDstOpacity(r.d, r.s, p.opacity, r.n); }},
    {"AlphaOverBothOpacity",
     [](const PixelOps& o, const Row& r, const Params& p) { o.alphaOverBothOpacity(r.d, r.s, p.opacity2, p.opacity, r.n); },
     [](PixelSet, const Row& r, const Params& p) { ref::AlphaOverBothOpacity(r.d, r.s, p.opacity2, p.opacity, r.n); }},
};
// PixelOps is counted as pointer-sized slots, so a routine added to the table without a case here
// stops the build.
static_assert(sizeof kSlots / sizeof kSlots[0] == sizeof(PixelOps) / sizeof(void*), "one case per slot");

// Buffers for one trial: the destination at a chosen distance from an 8-aligned address, with
// guard bytes around it that no routine may touch; the source and mask holding two rows for
// the halving.
struct Trial {
    // Eight bytes of slack let the row start at any of the eight offsets from the 64-aligned base.
    alignas(64) uint8_t dst[8 + kMaxRow + kGuard];
    // Room for the two source rows the halving reads at its widest stride, after up to 7 bytes of
    // source offset.
    alignas(64) uint8_t src[8 + 4 * 4 * (kMaxRow + 8)];
    // Read as the rule mask or as the cross-fade's second row, at the same offset as the source.
    alignas(64) uint8_t mask[8 + kMaxRow + kGuard];
};

// Every byte is random, slack and guards included. The model's copy then starts identical, so
// bytes that must stay untouched compare equal only if neither side writes them.
void FillTrial(Trial& t, RowRandom& random) {
    for (auto& b : t.dst) b = random.Byte();
    for (auto& b : t.src) b = random.Byte();
    for (auto& b : t.mask) b = random.Byte();
}

// Instantiated once per runnable path; each test checks that path against the reference model.
class PixelPathParity : public testing::TestWithParam<TestPath> {};

TEST_P(PixelPathParity, RowRoutinesMatchTheReference) {
    const TestPath path = GetParam();
    // The routines are called straight from this path's table. The lookup result is dereferenced
    // without a check, so every runnable path needs a table.
    const PixelOps& ops = *FindPixelOps(path.set, path.code);
    // A fixed seed keeps the trial sequence, and so any failure, repeatable.
    RowRandom random(1234);
    Trial mine, theirs;
    for (size_t slot = 0; slot < std::size(kSlots); ++slot) {
        for (size_t n = 0; n <= kMaxRow; ++n) {
            for (int align = 0; align < 8; ++align) {
                FillTrial(mine, random);
                // The rule weight table is global state read by both sides, so it is refilled
                // before the copy and the two calls.
                FillRuleWeights(random);
                // vague is 256 in some trials, which sends the model's RuleBlendRow to its table
                // path; otherwise it may go above 256.
                const Params p{random.Weight(0, 256), random.Weight(0, 256), random.Weight(0, 256),
                               random.Weight(0, 256), random.Between(0, 3) == 0 ? 256 : random.Weight(0, 300),
                               static_cast<uint32_t>(random.Between(0, 0x7FFFFFFF))};
                // Drawn apart from the destination offset, so source and mask take every
                // misalignment relative to the destination over the run.
                const int srcAlign = random.Between(0, 7);
                // At least twice the output count, so each source row covers the pixels halved.
                // The extra 0 to 3 varies the stride: n = 20 gives 5 outputs and a width of 10 to
                // 13.
                const int srcWidth = static_cast<int>(n / 4) * 2 + random.Between(0, 3);
                // The model's buffers start as an exact copy of the routine's, random guards
                // included.
                std::memcpy(&theirs, &mine, sizeof mine);
                // Both trials use the same offsets, so the two calls differ only in the code that
                // runs.
                auto rowOf = [&](Trial& t) {
                    return Row{t.dst + align, t.src + srcAlign, t.mask + srcAlign, n, srcWidth};
                };
                kSlots[slot].viaOps(ops, rowOf(mine), p);
                kSlots[slot].viaRef(path.set, rowOf(theirs), p);
                // Every destination byte is compared, slack and guards too. The reported byte is
                // relative to the row start and is negative for bytes before it.
                for (size_t i = 0; i < sizeof mine.dst; ++i)
                    ASSERT_EQ(mine.dst[i], theirs.dst[i])
                        << kSlots[slot].name << " n=" << n << " dst alignment " << align << " byte " << int(i) - align
                        << " a=" << p.a << " opacity=" << p.opacity << "/" << p.opacity2 << " phase=" << p.phase
                        << " vague=" << p.vague;
                // The source must come back unchanged; the mask is not checked.
                ASSERT_EQ(0, std::memcmp(mine.src, theirs.src, sizeof mine.src)) << kSlots[slot].name << " wrote its source";
            }
        }
    }
}

// Checks the blend kernels handed out by the lookups, for each source kind, mode and opacity
// variant.
TEST_P(PixelPathParity, BlendKernelsMatchTheReference) {
    const TestPath path = GetParam();
    // Installs this path for the test's scope, so the kernel lookups below resolve to its code.
    ScopedPixelPath installed(path);
    RowRandom random(99);
    Trial mine, theirs;
    for (BlendSourceKind kind : {kSourceOpaque, kSourceAlpha, kSourceMask, kSourceMaskAlpha}) {
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            // Variant 1 is full opacity, 256; variant 0 draws an opacity from 0 to 255.
            for (int variant = 0; variant < 2; ++variant) {
                // Skips the combinations the model has no kernel for, such as the full variant of
                // the mask-alpha kind.
                if (!ref::HasKernel(kind, mode, variant)) continue;
                for (size_t n = 0; n <= kMaxRow; ++n) {
                    for (int align = 0; align < 8; ++align) {
                        FillTrial(mine, random);
                        FillRuleWeights(random);
                        const int opacity = variant == 1 ? 256 : random.Weight(0, 255);
                        const int phase = random.Weight(0, 256);
                        const int vague = random.Between(0, 1) ? 256 : random.Weight(0, 256);
                        std::memcpy(&theirs, &mine, sizeof mine);
                        const int srcAlign = random.Between(0, 7);
                        // The row lookup takes the opacity by pointer, and the kernel is called
                        // with whatever value the lookup leaves there. The model gets the
                        // untouched opacity, so any rewrite by the lookup must still give equal
                        // bytes.
                        if (kind == kSourceOpaque || kind == kSourceAlpha) {
                            int32_t o = opacity;
                            FindBlendRowKernel(kind, mode, &o)(mine.dst + align, mine.src + srcAlign, o, n);
                        } else {
                            // Mask kernels take the opacity at lookup, and the transition phase
                            // and vague on each call.
                            FindBlendMaskKernel(kind, mode, opacity)(mine.dst + align, mine.src + srcAlign,
                                                                     mine.mask + srcAlign, phase, vague, n);
                        }
                        ref::Kernel(path.set, kind, mode, variant, theirs.dst + align, theirs.src + srcAlign,
                                    theirs.mask + srcAlign, opacity, phase, vague, n);
                        for (size_t i = 0; i < sizeof mine.dst; ++i)
                            ASSERT_EQ(mine.dst[i], theirs.dst[i])
                                << "kind " << kind << " BlendRow" << BlendModeName(mode) << " variant " << variant
                                << " n=" << n << " dst alignment " << align << " byte " << int(i) - align
                                << " opacity=" << opacity << " phase=" << phase << " vague=" << vague;
                    }
                }
            }
        }
    }
}

// A character picture's rows: runs of clear, opaque and soft source pixels, whose ends fall at
// every offset within a vector and which sometimes fill whole vectors. The source-alpha kernels
// take shorter formulas on vectors of clear or opaque pixels; each must still give the model's
// bytes, clear pixels' colours included (they are random here, as a picture may leave them).
TEST_P(PixelPathParity, SourceAlphaKernelsOnSpriteRows) {
    // Forty pixels leave room for runs longer than a vector and for several runs per row.
    constexpr size_t kPixels = 40;
    const TestPath path = GetParam();
    ScopedPixelPath installed(path);
    RowRandom random(2024);
    struct SpriteTrial {
        alignas(64) uint8_t dst[8 + 4 * kPixels + kGuard];
        alignas(64) uint8_t src[8 + 4 * kPixels];
        alignas(64) uint8_t mask[8 + 4 * kPixels];
    } mine, theirs;
    // Fills whole pixels with runs of one alpha class: clear, opaque or soft. Some runs are 8 to
    // 24 pixels long and the rest 0 to 9; a zero-length run just draws again.
    auto fillRow = [&](uint8_t* s) {
        for (size_t p = 0; p < kPixels;) {
            const size_t run = random.Between(0, 3) == 0 ? random.Between(8, 24) : random.Between(0, 9);
            const int kind = random.Between(0, 2);
            for (size_t q = p; q < p + run && q < kPixels; ++q) {
                // Colours are random whatever the alpha, so a kernel that shortcuts clear pixels
                // must still leave exactly the model's bytes.
                for (int c = 0; c < 3; ++c) s[4 * q + c] = random.Byte();
                // Soft alpha stays within 1 to 254, so it never falls into the clear or opaque
                // class.
                s[4 * q + 3] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(random.Weight(1, 254));
            }
            p += run;
        }
    };
    // Only the kinds that read a source alpha.
    for (BlendSourceKind kind : {kSourceAlpha, kSourceMaskAlpha}) {
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            for (int variant = 0; variant < 2; ++variant) {
                if (!ref::HasKernel(kind, mode, variant)) continue;
                for (int trial = 0; trial < 24; ++trial) {
                    for (int align = 0; align < 8; ++align) {
                        for (auto& b : mine.dst) b = random.Byte();
                        for (auto& b : mine.mask) b = random.Byte();
                        const int srcAlign = random.Between(0, 7);
                        fillRow(mine.src + srcAlign);
                        FillRuleWeights(random);
                        // Whole pixels, sometimes followed by 1 to 3 bytes of a partial pixel,
                        // which the model's source-alpha forms leave untouched.
                        const size_t n = 4 * random.Between(0, kPixels - 1) + (random.Between(0, 3) == 0 ? random.Between(1, 3) : 0);
                        const int opacity = variant == 1 ? 256 : random.Weight(0, 255);
                        std::memcpy(&theirs, &mine, sizeof mine);
                        if (kind == kSourceAlpha) {
                            int32_t o = opacity;
                            FindBlendRowKernel(kind, mode, &o)(mine.dst + align, mine.src + srcAlign, o, n);
                        } else {
                            // Phase 0 and vague 256 on both sides.
                            FindBlendMaskKernel(kind, mode, opacity)(mine.dst + align, mine.src + srcAlign,
                                                                     mine.mask + srcAlign, 0, 256, n);
                        }
                        ref::Kernel(path.set, kind, mode, variant, theirs.dst + align, theirs.src + srcAlign,
                                    theirs.mask + srcAlign, opacity, 0, 256, n);
                        for (size_t i = 0; i < sizeof mine.dst; ++i)
                            ASSERT_EQ(mine.dst[i], theirs.dst[i])
                                << "kind " << kind << " BlendRow" << BlendModeName(mode) << " variant " << variant
                                << " n=" << n << " dst alignment " << align << " byte " << int(i) - align
                                << " opacity=" << opacity;
                    }
                }
            }
        }
    }
}

// The vector codes compute T with arithmetic instead of the tables; all 65536 pairs of every
// mode, through the full-opacity form of each code (and through the tables, for the C code).
TEST_P(PixelPathParity, EveryModeOverAllBytePairs) {
    // Picks the form table of the path's vector code, or the C table for any other code.
    const TestPath path = GetParam();
    const BlendFormKernels* forms = path.code == PixelCode::kAvx2   ? BlendFormsAvx2()
                                    : path.code == PixelCode::kSse2 ? BlendFormsSse2()
                                                                    : &BlendFormsC();
    // Byte i holds s = i >> 8 and d = i & 255, so one row of 65536 bytes covers every pair once.
    // For example, i = 0x4D80 is s = 77, d = 128.
    std::vector<uint8_t> s(65536), d(65536);
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        // Refilled for each mode, because the call overwrites d.
        for (int i = 0; i < 65536; ++i) {
            s[i] = static_cast<uint8_t>(i >> 8);
            d[i] = static_cast<uint8_t>(i);
        }
        // Opacity 256 takes the full-opacity result, which must equal T exactly.
        forms->opaqueFull[mode](d.data(), s.data(), 256, d.size());
        // Compared with the model's T directly, not with the model's row routines.
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(d[i], ref::ModeResult(mode, i >> 8, i & 255))
                << BlendModeName(mode) << " s=" << (i >> 8) << " d=" << (i & 255);
    }
}

// Row helpers for the worked values: an 8-aligned row of whole pixels, each pixel B, G, R, A.
struct Pixels {
    // At most 16 pixels, zero-filled, so bytes past the given pixels read as 0.
    alignas(8) uint8_t b[64] = {};
    // Each value is copied in host byte order, so on a little-endian host 0xAARRGGBB lands as B,
    // G, R, A.
    Pixels(std::initializer_list<uint32_t> pixels) {
        size_t i = 0;
        for (uint32_t p : pixels) std::memcpy(b + 4 * i++, &p, 4);
    }
    int at(int pixel, int byte) const { return b[4 * pixel + byte]; }
};

struct TValue {
    int mode, s, d, expected;
};

TEST_P(PixelPathParity, WorkedValues) {
    const TestPath path = GetParam();
    ScopedPixelPath installed(path);
    const bool ext = path.set == PixelSet::kExt;
    // The installed table, so these calls run the path under test.
    const PixelOps& o = PixelOpTable;
    {  // constant mix at 128: the groups round apart, single bytes round down
        // Nine bytes in an 8-aligned row: bytes 0 to 7 form a group and byte 8 is single. At 128
        // with 1 and 2, the kExt group gives (1 + 2 + 1) >> 1 = 2, the kPlain group (1 >> 1) + (2
        // >> 1) = 1, and the single 1 + floor(128 / 256) = 1.
        Pixels d{0x01010101, 0x01010101, 0x01010101}, s{0x02020202, 0x02020202, 0x02020202};
        o.blendRowConst(d.b, s.b, 128, 9);
        EXPECT_EQ(d.at(0, 0), ext ? 2 : 1);
        EXPECT_EQ(d.at(2, 0), 1);
        Pixels e{0x12345678, 0x9ABCDEF0}, t{0xFFEEDDCC, 0x01020304};
        // Weight 0 leaves the row as it was; weight 256 then copies the source exactly.
        o.blendRowConst(e.b, t.b, 0, 8);
        EXPECT_EQ(e.at(0, 0), 0x78);
        o.blendRowConst(e.b, t.b, 256, 8);
        EXPECT_EQ(0, std::memcmp(e.b, t.b, 8));
    }
    {  // source alpha: white over black in a group of two and a single pixel
        // Pixels 0 and 1 form a group and pixel 2 is single. The kExt group gives (255 * 255) >> 8
        // = 254, the kPlain group floor(255 * 127 / 128) = 253, and the single (255 * 256) >> 8 =
        // 255.
        Pixels d{0x00000000, 0x00000000, 0x00000000}, s{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        o.blendPixelsAlpha(d.b, s.b, 12);
        EXPECT_EQ(d.at(0, 0), ext ? 254 : 253);
        EXPECT_EQ(d.at(0, 3), ext ? 254 : 253);  // grouped pixels blend their alpha
        EXPECT_EQ(d.at(2, 0), 255);
        EXPECT_EQ(d.at(2, 3), 0);  // the single pixel keeps it
        // In the plain group, 1 + floor(255 * floor(-1 / 2) / 128) = 1 - 2 = -1.
        Pixels d1{0x01010101, 0x01010101}, black{0xFF000000, 0xFF000000};
        o.blendPixelsAlpha(d1.b, black.b, 8);
        EXPECT_EQ(d1.at(0, 0), 0);  // the plain group reaches -1 here; stores saturate
    }
    {  // add with opacity: groups add the scaled source, single bytes scale the sum
        // The group gives 200 + (100 * 128 >> 8) = 250; the single gives 200 + floor((255 - 200) *
        // 128 / 256) = 227.
        Pixels d{0xC8C8C8C8, 0xC8C8C8C8, 0xC8C8C8C8}, s{0x64646464, 0x64646464, 0x64646464};
        o.addSaturateRowOpacity(d.b, s.b, 128, 9);
        EXPECT_EQ(d.at(0, 0), 250);
        EXPECT_EQ(d.at(2, 0), 227);
    }
    {  // subtract is source minus destination; multiply
        // Blue: 20 - 50 saturates to 0; green: 50 - 20 = 30. Multiply on the second pixel gives
        // (255 * 256) >> 8 = 255 and (128 * 129) >> 8 = 64.
        Pixels d{0x14141432, 0x000080FF}, s{0x32323214, 0x000080FF};
        o.subtractSaturateRow(d.b, s.b, 4);
        EXPECT_EQ(d.at(0, 0), 0);
        EXPECT_EQ(d.at(0, 1), 30);
        o.multiplyRow(d.b + 4, s.b + 4, 4);
        EXPECT_EQ(d.at(1, 0), 255);
        EXPECT_EQ(d.at(1, 1), 64);
    }
    {  // source over a destination with alpha
        // Pixel 0 has both alphas 0: the new alpha and the weight are 0, so the colours are kept.
        // Pixel 1 has both at 255: the new alpha is 255 and the weight 256 * 255 / 255 = 256, so
        // the source colours are taken.
        Pixels d{0x00102030, 0xFF102030}, s{0x00405060, 0xFF405060};
        o.alphaOver(d.b, s.b, 8);
        EXPECT_EQ(d.at(0, 0), 0x30);
        EXPECT_EQ(d.at(0, 3), 0);
        EXPECT_EQ(d.at(1, 0), 0x60);
        EXPECT_EQ(d.at(1, 2), 0x40);
    }
    {  // rule transition: weight 0 leaves the row, 256 takes the source colour
        // All weights are 0 except index 200, the first mask byte of pixel 1; the alpha byte is
        // left alone. The table stays changed for the blocks below.
        for (auto& w : RuleWeightTable) w = 0;
        RuleWeightTable[200] = 256;
        Pixels d{0x11223344, 0x11223344}, s{0xAABBCCDD, 0xAABBCCDD}, m{0x00000000, 0x000000C8};
        o.ruleBlendRow(d.b, s.b, m.b, 256, 256, 8);
        EXPECT_EQ(d.at(0, 0), 0x44);
        EXPECT_EQ(d.at(1, 0), 0xDD);
        EXPECT_EQ(d.at(1, 3), 0x11);
    }
    {  // 2x2 halving
        Pixels s{0xFFFFFFFF, 0xFFFFFFFF, 0x01000000, 0x00000000, 0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000};
        Pixels d{0, 0};
        // Source width 4, two outputs. Output 1's alpha comes from 1 and 0 in row 0 and 0 and 0 in
        // row 1: kExt pairwise rounding gives 1, and kPlain's (1 + 0 + 0 + 0) >> 2 gives 0.
        o.halveRows2x2(d.b, s.b, 4, 2);
        EXPECT_EQ(d.at(0, 0), 255);
        EXPECT_EQ(d.at(1, 3), ext ? 1 : 0);
    }
    {  // dword fill leaves the bytes after the last whole dword
        Pixels d{0, 0, 0};
        // Ten bytes hold two whole dwords, so bytes 8 and 9 stay 0.
        o.fillDwords(d.b, 10, 0xA1B2C3D4);
        EXPECT_EQ(d.at(1, 3), 0xA1);
        EXPECT_EQ(d.at(2, 0), 0);
        EXPECT_EQ(d.at(2, 1), 0);
    }
    // Kernels of the table, through the lookup the render jobs use.
    auto kernel = [](BlendSourceKind kind, int mode, int opacity) {
        int32_t o2 = opacity;
        return FindBlendRowKernel(kind, mode, &o2);
    };
    {  // half opacity with T - d = -3: Difference steps toward zero
        // Difference: T = 0, and 3 + trunc(-3 * 128 / 256) = 3 - 1 = 2. Multiply: T = 252, and 255
        // + floor(-1.5) = 253, because the other modes floor.
        Pixels d{0xFF030303}, s{0xFF030303};
        kernel(kSourceOpaque, kBlendDifference, 128)(d.b, s.b, 128, 4);
        EXPECT_EQ(d.at(0, 0), 2);
        Pixels d2{0xFFFFFFFF}, s2{0xFFFCFCFC};
        kernel(kSourceOpaque, kBlendMultiply, 128)(d2.b, s2.b, 128, 4);
        EXPECT_EQ(d2.at(0, 0), 253);
    }
    {  // source alpha 255 gives T, alpha 0 drops a byte above T by one
        // Multiply gives T = floor(100 * 200 / 255) = 78. Alpha 255 gives weight 256, so 78; alpha
        // 0 gives weight 1, so 200 + floor(-122 / 256) = 199.
        Pixels d{0x10C8C8C8, 0x10C8C8C8}, s{0xFF646464, 0x00646464};
        kernel(kSourceAlpha, kBlendMultiply, 256)(d.b, s.b, 256, 8);
        EXPECT_EQ(d.at(0, 0), 78);
        EXPECT_EQ(d.at(1, 0), 199);
        EXPECT_EQ(d.at(0, 3), 0x10);  // alpha forms keep the destination alpha
    }
    {  // masks: weight 1 leaves the pixel, 256 gives T; Normal's mask-alpha stays a shade off
        // Weight 1 everywhere except index 9: pixel 0's mask selects 256, and pixel 1's selects 1
        // and is skipped.
        for (auto& w : RuleWeightTable) w = 1;
        RuleWeightTable[9] = 256;
        Pixels d{0x80000000, 0x80000000}, s{0xFFFFFFFF, 0xFFFFFFFF}, m{0x00000009, 0x00000000};
        FindBlendMaskKernel(kSourceMask, kBlendScreen, 256)(d.b, s.b, m.b, 0, 0, 8);
        EXPECT_EQ(d.at(0, 0), 255);
        EXPECT_EQ(d.at(1, 0), 0);
        // The mask-alpha weight is the table weight times the alpha, with shift 16. Normal uses
        // the alpha itself: 255 * 65280 >> 16 = 254. Lighten uses alpha + 1: 255 * 65536 >> 16 =
        // 255.
        Pixels d2{0x00000000}, m2{0x00000009};
        FindBlendMaskKernel(kSourceMaskAlpha, kBlendNormal, 100)(d2.b, s.b, m2.b, 0, 0, 4);
        EXPECT_EQ(d2.at(0, 0), 254);
        Pixels d3{0x00000000};
        FindBlendMaskKernel(kSourceMaskAlpha, kBlendLighten, 100)(d3.b, s.b, m2.b, 0, 0, 4);
        EXPECT_EQ(d3.at(0, 0), 255);
    }
    {  // the opaque forms change the destination alpha too
        // T = 16 + 32 - 2 * floor(512 / 255) = 44, and it is written to the alpha byte as well.
        Pixels d{0x10101010}, s{0x20202020};
        kernel(kSourceOpaque, kBlendExclusion, 256)(d.b, s.b, 256, 4);
        EXPECT_EQ(d.at(0, 3), 0x30 - 2 * (0x10 * 0x20 / 255));
    }
    // Edge values. Divide by zero gives 255 for a positive source, else 0. Overlay(0, 255) = 2 *
    // 255 - 257 = 253. ColorBurn at s = 0 flips from 255 to 0 between d = 255 and 254.
    // SoftLight(0, 128) = 128 - 64 = 64. Subtract is source minus destination.
    static const TValue kT[] = {
        {kBlendDivide, 1, 0, 255},    {kBlendDivide, 0, 0, 0},         {kBlendOverlay, 0, 255, 253},
        {kBlendOverlay, 255, 129, 255}, {kBlendOverlay, 77, 128, 77},  {kBlendColorBurn, 0, 255, 255},
        {kBlendColorBurn, 0, 254, 0}, {kBlendSoftLight, 0, 128, 64},   {kBlendSoftLight, 0, 255, 191},
        {kBlendSubtract, 20, 50, 0},
    };
    for (const TValue& t : kT) {
        // Multiplying by 0x01010101 repeats the byte in all four lanes.
        Pixels d{0x01010101u * static_cast<uint32_t>(t.d)}, s{0x01010101u * static_cast<uint32_t>(t.s)};
        kernel(kSourceOpaque, t.mode, 256)(d.b, s.b, 256, 4);
        EXPECT_EQ(d.at(0, 0), t.expected) << BlendModeName(t.mode) << " s=" << t.s << " d=" << t.d;
    }
}

// One instantiation per runnable path, named by PathName.
INSTANTIATE_TEST_SUITE_P(Paths, PixelPathParity, testing::ValuesIn(RunnablePaths()),
                         [](const testing::TestParamInfo<TestPath>& info) { return PathName(info.param); });

}  // namespace
