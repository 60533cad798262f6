// What the settings program shows and writes: the words of vkcfg.dat that the engine reads,
// decoded the way the engine decodes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vkconfig {

constexpr size_t kSettingsWords = 32;
constexpr size_t kSettingsBytes = kSettingsWords * 4;
using SettingsBytes = std::array<uint8_t, kSettingsBytes>;

// Word numbers in the file.
enum SettingsWord : uint32_t {
    kWordMoviePlayer = 0,       // 0 MCI, 1 DirectShow
    kWordSse = 2,               // 1 allows the integer-SSE code
    kWordSse2 = 3,              // 1 allows the SSE2 code
    kWordWorkers = 4,           // 0 one render worker, anything else two
    kWordDirectDraw = 5,        // the display-mode functions' switch
    kWordModeByAspect = 6,      // 0 chooses full-screen modes by the monitor's aspect, 1 does not
    kWordFullScreenScaling = 7, // 0 fit whole, 1 fill and crop, 2 stretch, 3 unscaled
    kWordDrawingMode = 8,       // 0 GPU bicubic, 1 GPU sharpened bilinear, 2 CPU smooth, 3 CPU nearest
    kWordCaptionReport = 9,     // 1 reports a double click on the caption to scripts
    kWordScriptsSetting = 10,   // the value scripts read
};

enum DrawingMode : uint32_t { kDrawGpuBicubic = 0, kDrawGpuBilinear = 1, kDrawCpuSmooth = 2, kDrawCpuNearest = 3 };
enum FullScreenScaling : uint32_t { kScaleFit = 0, kScaleFill = 1, kScaleStretch = 2, kScaleNone = 3 };

struct Choices {
    uint32_t drawingMode;
    uint32_t fullScreenScaling;
    bool directShow;
    bool sse;
    bool sse2;
    bool twoWorkers;
    bool directDraw;
    bool modeByAspect;
    bool captionReport;
    bool scriptsSetting;
};

// The engine's built-in settings, as the file would say them.
Choices DefaultChoices();

// The first 128 bytes of the file (shorter: zero-filled), or the built-in settings when there
// is no file. A word the engine would ignore shows the engine's built-in value.
SettingsBytes BytesOfFile(const uint8_t* data, size_t size);
Choices ChoicesOfFile(const uint8_t* data, size_t size, bool exists);

// `bytes` with the words of the choices replaced; the words the engine does not read stay.
SettingsBytes StoreChoices(const Choices& choices, SettingsBytes bytes);

}  // namespace vkconfig
