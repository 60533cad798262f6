// The movie and Flash commands on compiled scripts against the fake player: volumes, rectangles,
// the players' life cycles, the Flash selectors, and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiled_vm_fixture.h"
#include "display/present/present.h"
#include "display/window/screen.h"
#include "engine/base/error_codes.h"
#include "engine/base/user_settings_values.h"
#include "game_folder.h"
#include "media/movie/flash.h"
#include "media/movie/headless/movie_device_headless.h"
#include "media/movie/movie.h"

namespace {

using Calls = std::vector<std::string>;

class MovieTest : public vmtest::CompiledVmTest {
protected:
    void SetUp() override {
        vmtest::CompiledVmTest::SetUp();
        folder_ = std::make_unique<GameFolder>();
        folder_->Write("movie.avi", "RIFF");
        folder_->Write("swf/intro.swf", "FWS");
        ResetMovieState();
        ResetUserSettings();
        ResetPresentState();
        device() = HeadlessMovieDevice{};
        mainWindow.hwnd = &mainHandle_;
        g_ClientWidth = g_DisplayWidth = 640;
        g_ClientHeight = g_DisplayHeight = 480;
        std::snprintf(g_InstanceName, sizeof g_InstanceName, "c:game:velkor.exe");
        std::snprintf(g_ProjectFolder, sizeof g_ProjectFolder, "c:\\game\\");
    }
    void TearDown() override {
        ResetMovieState();
        ResetUserSettings();
        ResetPresentState();
        g_ClientWidth = g_DisplayWidth = g_ClientHeight = g_DisplayHeight = 0;
        g_InstanceName[0] = g_ProjectFolder[0] = 0;
        vmtest::CompiledVmTest::TearDown();
        folder_.reset();
    }
    static HeadlessMovieDevice& device() { return DefaultHeadlessMovieDevice(); }

    // Runs `statements` in one pass; the device's requests they made, in order. `n` is an integer
    // variable (number 1000) and `r` a real one for the status commands.
    Calls Run(const std::string& statements) {
        StartProject({{"main.vks", "global int n = -7\nglobal real r = -7\nglobal str s\n*SYSTEM_START\n" + statements +
                                       "    wait frames=9\n"}});
        TagCodes({kErrFileMissing, kErrNoMovieFile, kErrMovieNotPlayed, kErrPathTooLong, kErrWrongType,
                  kErrNameOutsideGameFolder});
        host.calls.clear();
        host.boxes.clear();
        Passes(1);
        return host.calls;
    }
    // What the status statement `query` (writing `n`) reads now.
    int64_t Status(const std::string& query) {
        Run("    " + query + "\n");
        return IntVar(1000);
    }
    static bool Has(const Calls& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::unique_ptr<GameFolder> folder_;
    int mainHandle_ = 0;
};

TEST_F(MovieTest, VolumesReachEachPlayerInItsOwnScale) {
    struct Case {
        uint8_t directShow;
        int volume;
        const char* request;
    };
    const Case cases[] = {
        {1, 256, "DirectShowVolume 0"},    {1, 128, "DirectShowVolume -1204"},  {1, 1, "DirectShowVolume -9632"},
        {1, 0, "DirectShowVolume -10000"}, {1, 300, "DirectShowVolume 0"},      {1, -5, "DirectShowVolume -10000"},
        {0, 128, "Mci setaudio vkmcimovie volume to 500"}, {0, 256, "Mci setaudio vkmcimovie volume to 1000"},
        {0, 1, "Mci setaudio vkmcimovie volume to 3"},
    };
    for (const Case& c : cases) {
        g_MovieUseDirectShow = c.directShow;
        EXPECT_EQ(Run("    playmovie volume=" + std::to_string(c.volume) + "\n"), Calls{c.request}) << c.volume;
        EXPECT_EQ(g_MovieVolume, c.volume);
    }
    // A play takes the kept volume with it.
    g_MovieUseDirectShow = 1;
    EXPECT_EQ(Run("    playmovie file=\"movie.avi\" play=1 volume=128\n"),
              (Calls{"DirectShowVolume -1204", "ReleaseMovieGraph", "PlayDirectShow movie.avi 0,0,640,480 -1204"}));
}

TEST_F(MovieTest, RectanglesFollowTheArgumentsTheDrawingAndThePresentArea) {
    // A file alone covers the drawing; its name is lower-cased with '\' separators.
    folder_->Write("movies/clip.avi", "RIFF");
    EXPECT_TRUE(Has(Run("    playmovie file=\"Movies/Clip.AVI\" play=1\n"),
                    "PlayDirectShow movies\\clip.avi 0,0,640,480 0"));
    EXPECT_STREQ(g_MovieFileName, "movies\\clip.avi");
    // Names keep to the game folder as every data name does.
    EXPECT_TRUE(Has(Run("    playmovie file=\"../movies/../movie.avi\" play=1\n"), "PlayDirectShow movie.avi 0,0,640,480 0"));
    // Given fields stay; "+=" moves from the last position; a new file resets what is not given.
    Run("    playmovie file=\"movie.avi\" x=10 y=20 width=100 height=50\n");
    Run("    playmovie x+=30 y-=5\n");
    EXPECT_EQ(g_MovieRect, (MovieRect{40, 15, 100, 50}));
    Run("    playmovie file=\"movie.avi\" width=200\n");
    EXPECT_EQ(g_MovieRect, (MovieRect{0, 0, 200, 480}));
    EXPECT_EQ(Status("moviestatus out=n width"), 200);
    EXPECT_EQ(Status("moviestatus out=n height x"), 0) << "the first selector of the fixed order wins";

    // DirectShow: the size scaled by the client over the drawing, moved by the present offsets.
    g_ClientWidth = 1280;
    g_ClientHeight = 960;
    g_PresentOffsetX = 8;
    g_PresentOffsetY = 4;
    EXPECT_TRUE(Has(Run("    playmovie x=10 y=20 width=320 height=240 play=1\n"),
                    "PlayDirectShow movie.avi 18,24,640,480 0"));

    // MCI: the present area, or with g_FullScreenScaling 2 the drawing's aspect in the display.
    g_MovieUseDirectShow = 0;
    struct Case {
        uint8_t scaling;
        int32_t displayWidth, displayHeight;
        const char* open;
    };
    const Case cases[] = {
        {0, 1920, 1080, "MciOpenAndPlay movie.avi 18,24,640,480"},
        {2, 1920, 1080, "MciOpenAndPlay movie.avi 250,20,720,540"},   // pillar-boxed: 1440 x 1080 at 240, 0
        {2, 1024, 1280, "MciOpenAndPlay movie.avi 10,276,512,384"},   // letter-boxed: 1024 x 768 at 0, 256
    };
    for (const Case& c : cases) {
        g_FullScreenScaling = c.scaling;
        g_DisplayWidth = c.displayWidth;
        g_DisplayHeight = c.displayHeight;
        EXPECT_EQ(Run("    playmovie play=1\n"),
                  (Calls{"Mci stop vkmcimovie", "Mci close vkmcimovie", c.open, "Mci setaudio vkmcimovie volume to 1000"}))
            << c.open;
    }
}

TEST_F(MovieTest, ResizingMovesThePlayingMovieAndTheFlashWindow) {
    Run("    playmovie file=\"movie.avi\" x=10 y=20 width=320 height=240 play=1\n"
        "    flashopen file=\"swf/intro.swf\" open=1 x=5 y=6 width=100 height=50\n");
    // Full screen: a 1280 x 960 picture centred in a 1440 x 1080 display.
    g_DisplayWidth = 1440;
    g_DisplayHeight = 1080;
    g_ClientWidth = 1280;
    g_ClientHeight = 960;
    host.calls.clear();
    LayoutFlashWindow(2.0, 2.0);
    LayoutMovieWindow(2.0, 2.0);
    EXPECT_EQ(host.calls, (Calls{"MoveFlashWindow 90,72,200,100", "VideoWindow 100,100,640,480"}));

    // MCI keeps its own window: the open device gets the new picture.
    g_MovieUseDirectShow = 0;
    Run("    playmovie play=1\n");
    host.calls.clear();
    LayoutMovieWindow(2.0, 2.0);
    EXPECT_EQ(host.calls, (Calls{"MciDestination 10,20,640,480"}));

    // Nothing follows once the movie and the Flash window are gone.
    Run("    stopmovie\n    flashclose\n");
    host.calls.clear();
    LayoutFlashWindow(2.0, 2.0);
    LayoutMovieWindow(2.0, 2.0);
    EXPECT_EQ(host.calls, Calls{});
}

TEST_F(MovieTest, DirectShowMovieTakesTheScreenUntilItEndsAndStopResetsTheVolume) {
    Run("    playmovie file=\"movie.avi\" play=1 volume=128\n");
    EXPECT_EQ(g_MoviePlaying.load(), 1);
    EXPECT_TRUE(MovieCoversScreen());
    EXPECT_EQ(Status("moviestatus out=n playing"), 1);

    // The graph's message without an end leaves it playing; its end releases the graph.
    host.calls.clear();
    OnMovieGraphMessage();
    EXPECT_EQ(g_MoviePlaying.load(), 1);
    device().movieEnded = true;
    OnMovieGraphMessage();
    EXPECT_EQ(host.calls, Calls{"ReleaseMovieGraph"});
    EXPECT_FALSE(device().graph);
    EXPECT_FALSE(MovieCoversScreen());
    EXPECT_EQ(Status("moviestatus out=n playing"), 0);
    EXPECT_EQ(Status("moviestatus out=n volume"), 128);

    // Play 0 stops the graph; the stop command releases it and forgets file and volume.
    Run("    playmovie play=1\n");
    EXPECT_EQ(Run("    playmovie play=0\n"), Calls{"StopDirectShow"});
    EXPECT_EQ(g_MoviePlaying.load(), 0);
    EXPECT_EQ(Run("    stopmovie\n"), Calls{"ReleaseMovieGraph"});
    EXPECT_EQ(Status("moviestatus out=n volume"), kMovieFullVolume);
    EXPECT_STREQ(g_MovieFileName, "");
    // Status into a real variable, and a play value other than 0 and 1 does nothing.
    Run("    moviestatus out=r volume\n");
    EXPECT_EQ(RealVar(1001), 256.0);
    EXPECT_EQ(Run("    playmovie play=2\n"), Calls{});
}

TEST_F(MovieTest, MciMovieKeepsTheScreenUntilTheStopCommandEvenAfterItsEnd) {
    g_MovieUseDirectShow = 0;
    Run("    playmovie file=\"movie.avi\" play=1\n");
    EXPECT_EQ(g_MciMovieOpen.load(), 1);
    EXPECT_TRUE(MovieCoversScreen());
    OnMciNotify(false);  // aborted or superseded: not the end
    EXPECT_EQ(g_MoviePlaying.load(), 1);
    OnMciNotify(true);
    EXPECT_EQ(g_MoviePlaying.load(), 0);
    EXPECT_TRUE(MovieCoversScreen()) << "the device stays open";
    EXPECT_EQ(Run("    stopmovie\n"), (Calls{"Mci stop vkmcimovie", "Mci close vkmcimovie"}));
    EXPECT_FALSE(MovieCoversScreen());

    // A device that does not open is not reported: the movie reads playing until the stop command
    // while the frames go on.
    device().mciOpens = false;
    Run("    playmovie file=\"movie.avi\" play=1\n");
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(g_MciMovieOpen.load(), 0);
    EXPECT_FALSE(MovieCoversScreen());
    OnMciNotify(true);
    EXPECT_EQ(Status("moviestatus out=n playing"), 1);
    Run("    stopmovie\n");
    EXPECT_EQ(Status("moviestatus out=n playing"), 0);
}

TEST_F(MovieTest, AMovieThatCannotPlayIsReportedWithItsNameAndResult) {
    device().directShowFailure = 0x80040218;  // no combination of filters renders the file
    StartProject({{"main.vks", "*SYSTEM_START\n    playmovie file=\"movie.avi\" play=1\n    wait frames=9\n"}});
    Passes(1);
    EXPECT_NE(LastDialog().find("ムービー[movie.avi]を再生できませんでした。\n\n(0x80040218)"), std::string::npos)
        << LastDialog();
    EXPECT_EQ(g_QuitRequested.load(), 0) << "not fatal";
    EXPECT_EQ(g_MoviePlaying.load(), 0);
    EXPECT_FALSE(MovieCoversScreen());

    // A play of the same file that fails releases the movie playing before.
    device().directShowFailure = 0;
    Run("    playmovie play=1\n");
    EXPECT_TRUE(MovieCoversScreen());
    device().directShowFailure = 0x80004005;
    EXPECT_EQ(Run("    playmovie play=1\n"), (Calls{"ReleaseMovieGraph", "PlayDirectShow movie.avi 0,0,640,480 0"}));
    EXPECT_EQ(g_MoviePlaying.load(), 0);
    EXPECT_FALSE(MovieCoversScreen());

    // Nothing to play after the stop command forgot the file.
    Run("    stopmovie\n    playmovie play=1\n");
    EXPECT_EQ(LastCode(), kErrNoMovieFile);
    EXPECT_EQ(g_QuitRequested.load(), 0);
}

TEST_F(MovieTest, MissingRefusedAndOverlongNamesEndTheRun) {
    struct Case {
        std::string statement;
        std::string shown;  // in the error dialog
    };
    std::string longName;
    for (int i = 0; i < 6; ++i) longName += std::string(48, 'd') + "/";
    longName += "m.avi";
    folder_->Write(longName, "RIFF");
    std::string shownName = longName;
    std::replace(shownName.begin(), shownName.end(), '/', '\\');
    const Case cases[] = {
        {"playmovie file=\"none.avi\" play=1", ReportText(kErrFileMissing, {"none.avi"})},
        {"flashopen file=\"none.swf\" open=1", ReportText(kErrFileMissing, {"none.swf"})},
        {"playmovie file=\"" + longName + "\"", "<<100250>> " + shownName},
        {"flashopen file=\"" + longName + "\"", "<<100250>> " + shownName},
        {"playmovie file=\"c:/movie.avi\" play=1", "<<100252>> c:/movie.avi"},
        {"flashopen file=\"/swf/intro.swf\" open=1", "<<100252>> /swf/intro.swf"},
        {"playmovie file=\"Con.avi\" play=1", ReportText(kErrFileMissing, {"con.avi"})},
    };
    for (const Case& c : cases) {
        const Calls calls = Run("    " + c.statement + "\n");
        EXPECT_NE(LastDialog().find(c.shown), std::string::npos) << LastDialog();
        EXPECT_EQ(g_QuitRequested.load(), 1) << c.statement;
        EXPECT_EQ(calls, Calls{}) << c.statement;
        EXPECT_STREQ(g_MovieFileName, "");
        EXPECT_STREQ(g_FlashFileName, "");
    }
}

TEST_F(MovieTest, FlashOpenMakesTheWindowAndControlOverTheDrawing) {
    device().flashTotalFrames = 120;
    device().flashPlaying = true;
    device().flashCurrentFrame = 17;
    EXPECT_EQ(Run("    flashopen file=\"SWF/Intro.swf\" open=1 value=99\n"),
              (Calls{"CreateFlashWindow c:game:velkor.exe vk_fls 0,0,640,480",
                     "CreateFlashControl c:\\game\\swf\\intro.swf"}));
    EXPECT_EQ(g_FlashWindow, &device().flashWindow);
    EXPECT_EQ(g_FlashActive, 1);
    struct Case {
        const char* selector;
        int64_t value;
    };
    const Case open[] = {{"playing", 1}, {"x", 0}, {"y", 0}, {"width", 640}, {"height", 480},
                         {"frame", 17},  {"value", 99}, {"frames", 120}};
    for (const Case& c : open) EXPECT_EQ(Status(std::string("flashstatus out=n ") + c.selector), c.value) << c.selector;

    // A second open replaces the window and its control.
    EXPECT_EQ(Run("    flashopen open=1 x=10\n"),
              (Calls{"ReleaseFlashControl", "DestroyWindow", "CreateFlashWindow c:game:velkor.exe vk_fls 10,0,640,480",
                     "CreateFlashControl c:\\game\\swf\\intro.swf"}));
    EXPECT_EQ(g_FlashControlRefs, 1);

    // After the close only the rectangle reads what it was.
    EXPECT_EQ(Run("    flashclose\n"), (Calls{"ReleaseFlashControl", "DestroyWindow"}));
    EXPECT_EQ(g_FlashWindow, nullptr);
    EXPECT_EQ(g_FlashControlRefs, 0);
    const Case closed[] = {{"playing", 0}, {"rootvar", 0}, {"x", 10}, {"y", 0}, {"width", 640}, {"height", 480},
                           {"frame", 0},   {"value", 0},   {"frames", 0}};
    for (const Case& c : closed) EXPECT_EQ(Status(std::string("flashstatus out=n ") + c.selector), c.value) << c.selector;
    EXPECT_TRUE(host.boxes.empty());
    Run("    flashstatus out=r frame\n");
    EXPECT_EQ(RealVar(1001), 0.0);
    Run("    flashstatus out=s frame\n");
    EXPECT_EQ(LastCode(), kErrWrongType);
}

TEST_F(MovieTest, FlashOpenWithoutOpenOnlyRecordsAndALaterOpenPlaysTheRecordedFile) {
    EXPECT_EQ(Run("    flashopen file=\"swf/intro.swf\" open=0 x=4 y=5 width=60 height=70\n"), Calls{});
    EXPECT_STREQ(g_FlashFileName, "swf\\intro.swf");
    EXPECT_EQ(g_FlashActive, 0);
    EXPECT_EQ(Run("    flashopen open=1\n"), (Calls{"CreateFlashWindow c:game:velkor.exe vk_fls 4,5,60,70",
                                                     "CreateFlashControl c:\\game\\swf\\intro.swf"}));
}

TEST_F(MovieTest, FlashRootVariableIsReadAsAWholeNumber) {
    Run("    flashopen file=\"swf/intro.swf\" open=1\n");
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {{"42", 42}, {"-7", -7}, {" 12 ", 12}, {"3.5", 0}, {"abc", 0}, {"", 0},
                          {"99999999999999999999", 0}};
    for (const Case& c : cases) {
        device().flashVariables["velkora"] = c.text;
        EXPECT_EQ(Status("flashstatus out=n rootvar"), c.value) << c.text;
        EXPECT_TRUE(host.boxes.empty()) << c.text;
    }
    // A movie without the variable: a box names it and 0 is stored.
    device().flashVariables.clear();
    EXPECT_EQ(Status("flashstatus out=n rootvar"), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "変数 velkora が見つかりませんでした。\r\nルートの変数になっているか、また整数が格納されているか、\r\n"
              "確認してください。");
}

TEST_F(MovieTest, FlashFailuresLeaveAnEmptyWindowOrNone) {
    // No control (as on a system without Flash): the window stays, empty, and reads 0.
    device().flashControl = kFlashNoControl;
    Run("    flashopen file=\"swf/intro.swf\" open=1\n");
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(g_FlashActive, 1);
    EXPECT_NE(g_FlashWindow, nullptr);
    EXPECT_EQ(g_FlashControlRefs, 0);
    for (const char* selector : {"playing", "frame", "frames", "rootvar"})
        EXPECT_EQ(Status(std::string("flashstatus out=n ") + selector), 0) << selector;
    EXPECT_TRUE(host.boxes.empty());

    // No atl.dll: a box says so.
    device().flashControl = kFlashNoAtl;
    Run("    flashopen open=1\n");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ATL.DLLが見つかりませんでした。");
    EXPECT_EQ(g_FlashActive, 1);

    // No window: a box, and no control is asked for.
    Run("    flashclose\n");
    device().flashWindowFails = true;
    const Calls calls = Run("    flashopen file=\"swf/intro.swf\" open=1\n");
    EXPECT_FALSE(Has(calls, "CreateFlashControl c:\\game\\swf\\intro.swf"));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "ウィンドウを生成できませんでした。");
    EXPECT_EQ(g_FlashActive, 0);
    EXPECT_EQ(LastCode(), 0u);
}

TEST_F(MovieTest, AResetForgetsTheMovieAndTheFlashWindow) {
    Run("    playmovie file=\"movie.avi\" play=1 volume=5 x=3\n    flashopen file=\"swf/intro.swf\" open=1 value=4\n");
    ResetMovieState();
    EXPECT_STREQ(g_MovieFileName, "");
    EXPECT_EQ(g_MovieRect, (MovieRect{}));
    EXPECT_EQ(g_MovieVolume, kMovieFullVolume);
    EXPECT_EQ(g_MoviePlaying.load(), 0);
    EXPECT_EQ(g_MciMovieOpen.load(), 0);
    EXPECT_STREQ(g_FlashFileName, "");
    EXPECT_EQ(g_FlashRect, (MovieRect{}));
    EXPECT_EQ(g_FlashWindow, nullptr);
    EXPECT_EQ(g_FlashActive, 0);
    EXPECT_EQ(g_FlashUserValue, 0);
    EXPECT_EQ(g_FlashTotalFrames, 0);
    EXPECT_EQ(g_FlashControlRefs, 0);
}

}  // namespace
