// The core in the real RetroArch, under an X server of the test's own: it loads the core and the
// demo, runs a number of frames, and its screenshot of the raw frame is the headless screenshot.
#include "roms/headless.h"
#include "support/support.h"
#include "support/xdisplay.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// RetroArch with no sound device, no on-screen text and the screenshot taken of the core's frame,
// with every folder it writes in `dir`.
void write_config(const wex_test::TempDir &dir) {
    std::ofstream config(dir / "retroarch.cfg");
    for (const char *line :
         {"video_driver = \"gl\"", "audio_driver = \"null\"", "gamemode_enable = \"false\"",
          "video_font_enable = \"false\"", "video_gpu_screenshot = \"false\"", "menu_driver = \"rgui\"",
          "config_save_on_exit = \"false\"", "pause_nonactive = \"false\""})
        config << line << "\n";
    for (const char *folder : {"system", "savestate", "screenshot"}) {
        std::filesystem::create_directory(dir / folder);
        config << folder << "_directory = \"" << (dir / folder).string() << "\"\n";
    }
}

TEST(RetroArch, ScreenshotOfFrameNIsTheHeadlessScreenshot) {
    constexpr long frames = 400;
    const roms_test::Run headless = roms_test::run_headless(roms_test::built_rom("demo.a52"), frames);

    wex_test::XDisplay display;
    ASSERT_TRUE(display.running());
    wex_test::TempDir dir;
    write_config(dir);
    const std::string d = dir.path().string();
    std::string output;
    // A sanitized core needs the sanitizers' runtimes loaded before RetroArch's own libraries.
    const int status = display.x(
        "HOME='" + d + "' timeout 120 dbus-run-session -- env " WEX_PRELOAD " retroarch --config='" + d +
            "/retroarch.cfg' -L '" WEX_LIBRETRO_CORE "' '" + roms_test::built_rom("demo.a52").string() +
            "' --max-frames=" + std::to_string(frames) + " --max-frames-ss --max-frames-ss-path='" + d +
            "/shot.png' 2>&1",
        &output);
    ASSERT_EQ(status, 0) << output;
    ASSERT_EQ(
        wex_test::run_command("convert '" + d + "/shot.png' -depth 8 'rgb:" + d + "/shot.rgb' 2>&1", &output),
        0)
        << output;
    const std::vector<uint8_t> shot = wex_test::read_file(dir / "shot.rgb");
    ASSERT_EQ(shot.size(), 320u * 240u * 3u) << "the screenshot is not the core's 320 x 240 frame";
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t at = 3u * (static_cast<size_t>(y) * 320 + static_cast<size_t>(x));
            const uint32_t rgb = uint32_t(shot[at]) << 16 | shot[at + 1] << 8 | shot[at + 2];
            if (rgb != headless.rgb(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << rgb << ", headless "
                              << headless.rgb(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
