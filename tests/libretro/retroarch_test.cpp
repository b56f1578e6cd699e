// The core in the real RetroArch, under an X server of the test's own: it loads the core and the
// demo, runs a number of frames, and its screenshot of the raw frame is the headless screenshot.
#include "roms/headless.h"
#include "support/support.h"
#include "support/xdisplay.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// RetroArch with no sound device, no on-screen text and the screenshot taken of the core's frame,
// with every folder it writes in `dir`.
void write_config(const wex_test::TempDir &dir, const std::vector<std::string> &more) {
    std::ofstream config(dir / "retroarch.cfg");
    for (const std::string &line : more) config << line << "\n";
    for (const char *line :
         {"video_driver = \"gl\"", "audio_driver = \"null\"", "gamemode_enable = \"false\"",
          "video_font_enable = \"false\"", "video_gpu_screenshot = \"false\"", "menu_driver = \"rgui\"",
          "config_save_on_exit = \"false\"", "pause_nonactive = \"false\"", "savestate_auto_save = \"true\""})
        config << line << "\n";
    for (const char *folder : {"system", "savestate", "screenshot"}) {
        std::filesystem::create_directory(dir / folder);
        config << folder << "_directory = \"" << (dir / folder).string() << "\"\n";
    }
}

// RetroArch reads the info file, and with it saves states (here the one it saves at exit) and lets
// rewind and run-ahead use them, only for a core whose info file is in its core info folder: beside
// the core alone it saves none. Two frames ahead, the frame it shows is the second one after.
struct Case {
    const char *name;
    std::vector<std::string> config;
    long shown; // the emulated frame RetroArch shows after 400
    const char *log;
    bool saves;
};
const Case cases[] = {
    {"as it comes", {}, 400, "wex5200: BIOS: our own free BIOS", false},
    {"with rewind and run-ahead",
     {"libretro_directory = \"" WEX_BINARY_DIR "\"", "libretro_info_path = \"" WEX_BINARY_DIR "\"",
      "rewind_enable = \"true\"", "run_ahead_enabled = \"true\"", "run_ahead_frames = \"2\"",
      "run_ahead_secondary_instance = \"false\""},
     402,
     "Initializing rewind buffer",
     true},
};

TEST(RetroArch, ScreenshotOfFrameNIsTheHeadlessScreenshot) {
    constexpr long frames = 400;
    wex_test::XDisplay display;
    ASSERT_TRUE(display.running());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const roms_test::Run headless = roms_test::run_headless(roms_test::built_rom("demo.a52"), c.shown);
        wex_test::TempDir dir;
        write_config(dir, c.config);
        const std::string d = dir.path().string();
        std::string output, converted;
        // A sanitized core needs the sanitizers' runtimes loaded before RetroArch's own libraries.
        const int status = display.x(
            "HOME='" + d + "' timeout 120 dbus-run-session -- env " WEX_PRELOAD " retroarch --config='" + d +
                "/retroarch.cfg' -L '" WEX_LIBRETRO_CORE "' '" + roms_test::built_rom("demo.a52").string() +
                "' --max-frames=" + std::to_string(frames) +
                " --verbose --max-frames-ss --max-frames-ss-path='" + d + "/shot.png' 2>&1",
            &output);
        ASSERT_EQ(status, 0) << output;
        ASSERT_EQ(wex_test::run_command("/usr/bin/convert '" + d + "/shot.png' -depth 8 'rgb:" + d +
                                            "/shot.rgb' 2>&1",
                                        &converted),
                  0)
            << converted;
        const std::vector<uint8_t> shot = wex_test::read_file(dir / "shot.rgb");
        ASSERT_EQ(shot.size(), 320u * 240u * 3u) << "the screenshot is not the core's 320 x 240 frame";
        int wrong = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const size_t at = 3u * (static_cast<size_t>(y) * 320 + static_cast<size_t>(x));
                const uint32_t rgb = uint32_t(shot[at]) << 16 | shot[at + 1] << 8 | shot[at + 2];
                if (rgb != headless.rgb(x, y) && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << rgb
                                  << ", headless " << headless.rgb(x, y);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(output.find(c.log), std::string::npos) << output;
        EXPECT_EQ(output.find("unavailable"), std::string::npos) << output;
        EXPECT_EQ(std::filesystem::exists(dir / "savestate" / "demo.state.auto"), c.saves) << output;
    }
}

} // namespace
