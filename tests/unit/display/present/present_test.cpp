// Which copy the presenter makes for each window state, recorded by the headless GDI stand-in:
// its rectangles, bits, stretch mode and the scaled frame it hands over.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/pixels/cpu_features.h"
#include "display/pixels/pixel_test_support.h"
#include "display/present/frame_scalers.h"
#include "display/present/headless/gdi_copy_headless.h"
#include "display/present/present.h"
#include "display/window/engine_window.h"
#include "display/window/screen.h"
#include "display/window/window_input.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "layers/compose/composition.h"
#include "layers/layer_image.h"
#include "program/startup.h"
#include "program/user_settings.h"
#include "tests/support/trace_catcher.h"

namespace {

using ScaleFn = void (*)(uint32_t*, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t);

// Which copy a case expects: none, the picture's own bits copied as they are or stretched by GDI,
// or a frame scaled into g_ScaledFrameBuffer by the nearest, smooth or threaded smooth scaler.
enum class Made { kNothing, kDirect, kStretch, kNearest, kSmooth, kThreaded };

// Apply copies the fields in this order into the full-screen, maximised, scaling-mode,
// smooth-scaling and SSE globals.
struct Settings {
    uint8_t fullScreen, maximised, fullScreenScaling, smooth, sse;
};

// For Made::kNothing the dst rectangle is left zero and never read.
struct Case {
    const char* what;
    int32_t index;
    int32_t w, h;            // the picture
    int32_t area[4];         // its recomposed area
    int32_t cw, ch;          // drawing size
    Settings s;
    Made made;
    int32_t dst[4];          // x, y, width, height of the copy
};

class PresentTest : public testing::Test {
protected:
    // With an 800x600 display, a 640x480 full-screen copy is centred at (800-640)/2 = 80 and
    // (600-480)/2 = 60, the offsets the cases expect.
    void SetUp() override {
        RunnablePaths();
        g_QuitRequested.store(0);
        RecordedGdiCopies().clear();
        // Apply overwrites the CPU's SSE flag, so the real value is kept here and put back in
        // TearDown.
        savedSse_ = CpuFeatureFlags.sse;
        ResetUserSettings();
        g_DisplayWidth = 800;
        g_DisplayHeight = 600;
    }
    void TearDown() override {
        CpuFeatureFlags.sse = savedSse_;
        ResetUserSettings();
        ResetWindowInputState();
        ResetPresentState();
        g_QuitRequested.store(0);
    }
    void Apply(const Settings& s) {
        g_FullScreen = s.fullScreen;
        g_MaximisedFullScreen = s.maximised;
        g_FullScreenScaling = s.fullScreenScaling;
        g_SmoothScaling = s.smooth;
        CpuFeatureFlags.sse = s.sse;
        g_AllowExtPixelOpsSse = 1;
    }
    // A window record with a root group of w x h random pixels, dirty and visible.
    void MakeWindow(int32_t index, int32_t w, int32_t h) {
        // The pixels get a row and one pixel more than the picture. The seed comes from the size
        // (64x48 gives 2032), so each size always gets the same content.
        pixels_.assign(static_cast<size_t>(w) * (h + 1) + 1, 0);
        std::mt19937 random(static_cast<uint32_t>(w * 31 + h));
        for (auto& p : pixels_) p = random();
        image_ = LayerImage{};
        image_.width = w;
        image_.height = h;
        image_.pixels = pixels_.data();
        image_.visible = 1;
        image_.dirty = 1;
        node_ = NamedNode{};
        node_.payload = &image_;
        record_ = WindowRecord{};
        record_.index = index;
        record_.width = w;
        record_.height = h;
        record_.shown = 1;
        record_.rootLayer = &node_;
        record_.hwnd = &node_;  // any handle: the stand-in only records it
    }
    void SetArea(int64_t l, int64_t t, int64_t r, int64_t b) {
        const int64_t a[4] = {l, t, r, b};
        // The area is inclusive, so {0, 0, 63, 47} covers all 64x48 pixels. A left edge past the
        // right edge, as in the "empty area" case, leaves nothing to present.
        std::memcpy(image_.recomposeArea, a, sizeof a);
    }
    void SetDrawingSize(int32_t cw, int32_t ch) {
        g_ClientWidth = cw;
        g_ClientHeight = ch;
        // The frame buffer starts as 0xDEADBEEF everywhere, so any pixel the presenter leaves
        // unwritten fails the comparison with the reference scale.
        buffer_.assign(static_cast<size_t>(cw) * (ch + 1) + 1, 0xDEADBEEFu);
        g_ScaledFrameBuffer = buffer_.data();
    }

    std::vector<uint32_t> pixels_, buffer_;
    LayerImage image_{};
    NamedNode node_{};
    WindowRecord record_{};

private:
    PresentationLock presenting_;  // as the frame step presents
    uint8_t savedSse_ = 0;
};

TEST_F(PresentTest, TheCopyFollowsTheWindowState) {
    const Settings windowed{0, 0, 1, 1, 0};
    const Settings windowedNearest{0, 0, 1, 0, 0};
    // The direct 1:1 copy appears only when the area covers the whole picture and the picture
    // matches the drawing size. A partial area or a larger picture goes through the smooth scaler.
    // Full-screen or maximised values other than 1 count as windowed.
    const Case cases[] = {
        {"windowed 1:1", 0, 64, 48, {0, 0, 63, 47}, 64, 48, windowed, Made::kDirect, {0, 0, 64, 48}},
        {"part recomposed", 0, 64, 48, {8, 8, 15, 15}, 64, 48, windowed, Made::kSmooth, {0, 0, 64, 48}},
        {"area of the drawing size in a larger picture", 0, 128, 96, {0, 0, 63, 47}, 64, 48, windowed, Made::kSmooth,
         {0, 0, 64, 48}},
        {"doubled nearest", 0, 32, 24, {0, 0, 31, 23}, 64, 48, windowedNearest, Made::kNearest, {0, 0, 64, 48}},
        {"doubled threaded", 0, 32, 24, {0, 0, 31, 23}, 64, 48, {0, 0, 1, 1, 1}, Made::kThreaded, {0, 0, 64, 48}},
        {"sub-window", 1, 40, 30, {0, 0, 39, 29}, 64, 48, windowed, Made::kDirect, {0, 0, 40, 30}},
        {"full screen, GDI stretches", 0, 32, 24, {0, 0, 31, 23}, 640, 480, {1, 0, 0, 1, 0}, Made::kStretch,
         {80, 60, 640, 480}},
        {"full screen smooth", 0, 32, 24, {0, 0, 31, 23}, 640, 480, {1, 0, 2, 1, 0}, Made::kSmooth, {80, 60, 640, 480}},
        {"full screen nearest", 0, 32, 24, {0, 0, 31, 23}, 640, 480, {1, 0, 2, 0, 0}, Made::kNearest,
         {80, 60, 640, 480}},
        {"maximised full screen is always smooth", 0, 32, 24, {0, 0, 31, 23}, 640, 480, {0, 1, 0, 0, 0},
         Made::kSmooth, {80, 60, 640, 480}},
        {"full screen counts only as 1", 0, 64, 48, {0, 0, 63, 47}, 64, 48, {2, 2, 0, 1, 0}, Made::kDirect,
         {0, 0, 64, 48}},
        {"empty area", 0, 64, 48, {999999999, 999999999, -999999999, -999999999}, 64, 48, windowed, Made::kNothing,
         {}},
        {"no drawing size", 0, 64, 48, {0, 0, 63, 47}, 0, 48, windowed, Made::kNothing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedGdiCopies().clear();
        Apply(c.s);
        MakeWindow(c.index, c.w, c.h);
        SetArea(c.area[0], c.area[1], c.area[2], c.area[3]);
        SetDrawingSize(c.cw, c.ch);
        // Zero is the result whether or not anything was copied; only quitting or a null record
        // gives 1.
        EXPECT_EQ(PresentWindowIfDirty(&record_), 0);
        auto& copies = RecordedGdiCopies();
        if (c.made == Made::kNothing) {
            EXPECT_TRUE(copies.empty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        const GdiCopy& g = copies[0].copy;
        EXPECT_EQ(copies[0].window, record_.hwnd);
        EXPECT_EQ(g.dstX, c.dst[0]);
        EXPECT_EQ(g.dstY, c.dst[1]);
        EXPECT_EQ(g.dstWidth, c.dst[2]);
        EXPECT_EQ(g.dstHeight, c.dst[3]);
        // Only the centred full-screen copies move the present offsets; every other case leaves
        // them at zero.
        EXPECT_EQ(g_PresentOffsetX, c.dst[0] == 80 ? 80 : 0);
        EXPECT_EQ(g_PresentOffsetY, c.dst[1] == 60 ? 60 : 0);
        EXPECT_EQ(record_.shownOnce, 1);
        // The unscaled and GDI-stretched copies hand over the picture's own bits. The negative
        // header height marks them top-down. Only the stretch sets the colour-on-colour stretch
        // mode.
        if (c.made == Made::kDirect || c.made == Made::kStretch) {
            EXPECT_EQ(g.bits, pixels_.data());
            EXPECT_EQ(g.srcWidth, c.w);
            EXPECT_EQ(g.srcHeight, c.h);
            EXPECT_EQ(copies[0].infoWidth, c.w);
            EXPECT_EQ(copies[0].infoHeight, -c.h);
            EXPECT_EQ(g.colorOnColor, c.made == Made::kStretch);
            continue;
        }
        EXPECT_EQ(g.bits, buffer_.data());
        EXPECT_EQ(g.srcWidth, c.cw);
        EXPECT_EQ(g.srcHeight, c.ch);
        EXPECT_EQ(copies[0].infoWidth, c.cw);
        EXPECT_EQ(copies[0].infoHeight, -c.ch);
        EXPECT_TRUE(g.colorOnColor);
        std::vector<uint32_t> want(static_cast<size_t>(c.cw) * c.ch);
        if (c.made == Made::kNearest) {
            // The reference nearest scale takes the inclusive source corners 0..w-1 and 0..h-1, as
            // the presenter must for the buffers to match.
            ScaleImageNearest(want.data(), pixels_.data(), 0, 0, c.w - 1, c.h - 1, c.w, c.h, c.cw, c.ch);
        } else {
            ScaleFn scale = c.made == Made::kThreaded ? ScaleImageSmoothThreaded : ScaleImageSmooth;
            // The smooth scalers take coordinates times 100. Doubling 32x24 passes 3100 and 2300
            // as source corners and 6400 and 4800 as the destination size.
            scale(want.data(), pixels_.data(), 0, 0, (c.w - 1) * 100, (c.h - 1) * 100, c.w, c.h, c.cw * 100,
                  c.ch * 100);
        }
        // Only the first cw x ch pixels are compared; the slack after them is not checked.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer_.begin()));
    }
}

TEST_F(PresentTest, HiddenWindowIsBlackedOutOnce) {
    // Each pair is a width and the black fill's width, (width / 4 + 1) * 4. That gives 637 to 640,
    // 640 to 644 and 1 to 4.
    const std::pair<int32_t, int32_t> widths[] = {{637, 640}, {640, 644}, {1, 4}};
    for (auto [width, fill] : widths) {
        RecordedGdiCopies().clear();
        MakeWindow(1, width, 30);
        SetDrawingSize(64, 48);
        SetArea(0, 0, width - 1, 29);
        // A window shown before and now hidden gets one copy: a single 1x1 pixel stretched over
        // the fill width and 30 rows. Presenting then clears shownOnce, so the second call copies
        // nothing.
        record_.shownOnce = 1;
        record_.shown = 0;
        EXPECT_EQ(PresentWindowIfDirty(&record_), 0);
        EXPECT_EQ(PresentWindowIfDirty(&record_), 0);  // nothing more until shown again
        ASSERT_EQ(RecordedGdiCopies().size(), 1u);
        const RecordedGdiCopy& r = RecordedGdiCopies()[0];
        EXPECT_EQ(r.copy.dstWidth, fill);
        EXPECT_EQ(r.copy.dstHeight, 30);
        EXPECT_EQ(r.copy.srcWidth, 1);
        EXPECT_EQ(r.copy.srcHeight, 1);
        EXPECT_EQ(r.infoWidth, 1);
        EXPECT_EQ(r.infoHeight, 1);
        // The pixel is zero, which is black.
        EXPECT_EQ(r.firstPixel, 0u);
        EXPECT_EQ(record_.shownOnce, 0);
    }
    // Hidden by its picture, not the record: the same.
    RecordedGdiCopies().clear();
    MakeWindow(0, 64, 48);
    record_.shownOnce = 1;
    // An invisible root picture counts as hidden just as a record not shown does.
    image_.visible = 0;
    PresentWindowIfDirty(&record_);
    EXPECT_EQ(RecordedGdiCopies().size(), 1u);
}

TEST_F(PresentTest, UnchangedOrQuittingPresentsNothing) {
    MakeWindow(0, 64, 48);
    SetDrawingSize(64, 48);
    SetArea(0, 0, 63, 47);
    // A picture that is not dirty is not presented and does not mark the window shown once.
    image_.dirty = 0;
    EXPECT_EQ(PresentWindowIfDirty(&record_), 0);
    EXPECT_EQ(record_.shownOnce, 0);
    image_.dirty = 1;
    g_QuitRequested.store(1);
    // A quit request returns 1 before anything is copied, even with a dirty picture.
    EXPECT_EQ(PresentWindowIfDirty(&record_), 1);
    EXPECT_TRUE(RecordedGdiCopies().empty());
    EXPECT_EQ(PresentWindowIfDirty(nullptr), 1);
}

// The first frame the frame step presents to the main window is the last step the trace gives of
// its way to the screen. A repaint does not count: the activation of the window being shown
// repaints it before the window's procedure has seen it shown.
TEST_F(PresentTest, TheFirstFramePresentedToTheMainWindowIsTracedOnce) {
    // The fake clock starts at 250, so the traced time is 250. Later frames move the clock by 17,
    // and the trace keeps a single line stamped 250: only the first frame is traced.
    FakeClockHost host;
    Host* const savedHost = g_Host;
    g_Host = &host;
    host.now = 250;
    TraceCatcher trace;
    ResetMainWindowSteps();
    Apply({0, 0, 1, 1, 0});
    SetDrawingSize(64, 48);
    // Neither a sub-window's picture counts, nor a main window's frame with nothing to present,
    // nor a repaint.
    MakeWindow(1, 64, 48);
    SetArea(0, 0, 63, 47);
    PresentWindowIfDirty(&record_);
    MakeWindow(0, 64, 48);
    SetArea(999999999, 999999999, -999999999, -999999999);
    PresentWindowIfDirty(&record_);
    SetArea(0, 0, 63, 47);
    // Calling PresentWindow directly is the repaint path. It reports success but must add no trace
    // line.
    EXPECT_TRUE(PresentWindow(&record_, &image_));
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
    for (int frame = 0; frame < 3; ++frame) {
        image_.dirty = 1;
        PresentWindowIfDirty(&record_);
        host.now += 17;
    }
    EXPECT_EQ(trace.Lines(),
              std::vector<std::string>{"main window: first frame presented at 250 ms, handle " + TracedHandle(record_.hwnd)});
    // The host is put back by hand because the fixture's TearDown does not restore g_Host.
    g_Host = savedHost;
}

}  // namespace
