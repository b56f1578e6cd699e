// The core in the real RetroArch, under an X server of the test's own: it loads the core and the
// demo, runs a number of frames, and its screenshot of the raw frame is the headless screenshot.
#include "roms/headless.h"
#include "support/support.h"
#include "support/xdisplay.h"

#include "machine/state.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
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

// Waits up to a minute for a condition, looking ten times a second.
bool eventually(const std::function<bool()> &condition) {
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// A RetroArch of its own on an X server of its own, playing the demo, taking commands (SAVE_STATE)
// on a UDP port; `more` are further command-line arguments (netplay's).
class Player {
  public:
    Player(int command_port, const std::string &more) : port_(command_port) {
        if (!display_.running()) return;
        // The info file in RetroArch's folder, without which it saves no state.
        write_config(dir_,
                     {"libretro_directory = \"" WEX_BINARY_DIR "\"",
                      "libretro_info_path = \"" WEX_BINARY_DIR "\"", "savestate_file_compression = \"false\"",
                      "network_cmd_enable = \"true\"", "network_cmd_port = \"" + std::to_string(port_) + "\"",
                      "netplay_public_announce = \"false\"", "netplay_nat_traversal = \"false\"",
                      "netplay_use_mitm_server = \"false\"",
                      "netplay_nickname = \"p" + std::to_string(port_) + "\""});
        const std::string d = dir_.path().string();
        std::string pid;
        // From its own folder, where "-L" finds no file of another name.
        display_.x("HOME='" + d + "' timeout 120 dbus-run-session -- env -C '" + d +
                       "' " WEX_PRELOAD " retroarch --config='" + d +
                       "/retroarch.cfg' -L '" WEX_LIBRETRO_CORE "' '" +
                       roms_test::built_rom("demo.a52").string() + "' " + more + " --verbose >'" + d +
                       "/log' 2>&1 & echo $!",
                   &pid);
        pid_ = std::atoi(pid.c_str());
    }
    // RetroArch ends at the timeout's SIGTERM, which it passes on.
    ~Player() {
        if (pid_ > 0) kill(pid_, SIGTERM);
        if (pid_ > 0 && !eventually([this] { return gone(); })) kill(pid_, SIGKILL);
    }
    bool started() const { return pid_ > 0; }
    // Ended: no such process, or one that has ended and waits to be reaped by a parent not ours.
    bool gone() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    }
    std::string log() const { return wex_test::read_text(dir_ / "log"); }
    void command(const char *text) const {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(s, text, std::strlen(text), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        close(s);
    }
    // Holds keys down in RetroArch's window, once it shows, giving it the keyboard's focus.
    bool hold(const std::string &keys) const {
        std::string window;
        if (!eventually([&] {
                return display_.x("xdotool search --onlyvisible --name RetroArch", &window) == 0 &&
                       !window.empty();
            }))
            return false;
        window = window.substr(0, window.find('\n'));
        return display_.x("xdotool windowfocus --sync " + window + " keydown " + keys) == 0;
    }
    // The controllers' input in a state saved now, after its frame.
    std::vector<uint8_t> saved_input() const {
        const auto file = dir_ / "savestate" / "demo.state";
        std::filesystem::remove(file);
        command("SAVE_STATE");
        std::vector<uint8_t> bytes;
        const std::string magic = "WEX5200S";
        size_t at = std::string::npos;
        eventually([&] {
            bytes = std::filesystem::exists(file) ? wex_test::read_file(file) : std::vector<uint8_t>{};
            at = std::string(bytes.begin(), bytes.end()).find(magic);
            return at != std::string::npos && bytes.size() >= at + state_size();
        });
        if (at == std::string::npos || bytes.size() < at + state_size()) return {};
        const auto end = bytes.begin() + static_cast<long>(at + state_size());
        return {end - 12, end}; // per controller: keypad (2 bytes), pots, trigger, top button
    }

  private:
    wex_test::XDisplay display_;
    wex_test::TempDir dir_;
    int port_;
    pid_t pid_ = 0;
};

uint16_t keypad(const std::vector<uint8_t> &input, int controller) {
    return static_cast<uint16_t>(input[6 * controller] | input[6 * controller + 1] << 8);
}

// The keyboard's keypads in RetroArch itself: 7 for the first controller, the numeric keypad's 5 for
// the second; X, bound to the RetroPad's A by RetroArch, is the first pad's upper buttons. In netplay
// RetroArch carries only the pads: the client's X reaches the host as the second player's A, while
// its keyboard's keys reach no game, there as on the host.
TEST(RetroArch, KeyboardKeypadsForBothControllersAndNetplayCarriesOnlyThePads) {
    const int base = 40000 + static_cast<int>(getpid() % 10000) * 2;
    {
        Player alone(base, "");
        ASSERT_TRUE(alone.started());
        ASSERT_TRUE(alone.hold("7 KP_5 x")) << alone.log();
        const std::vector<uint8_t> input = alone.saved_input();
        ASSERT_EQ(input.size(), 12u) << alone.log();
        EXPECT_EQ(keypad(input, 0), 1 << 7);
        EXPECT_EQ(keypad(input, 1), 1 << 5);
        EXPECT_EQ(input[5], 1) << "the upper buttons";
    }
    const std::string netplay = "--port=" + std::to_string(base + 1);
    Player host(base, "--host " + netplay);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(eventually([&] { return host.log().find("[Netplay]") != std::string::npos; })) << host.log();
    Player client(base + 2, "--connect=127.0.0.1 " + netplay);
    ASSERT_TRUE(eventually([&] { return host.log().find("has joined as player 2") != std::string::npos; }))
        << host.log() << client.log();
    ASSERT_TRUE(client.hold("7 KP_5 x"));
    std::vector<uint8_t> input;
    ASSERT_TRUE(eventually([&] {
        input = host.saved_input();
        return input.size() == 12 && input[11] == 1;
    })) << "the client's A never reached the host\n"
        << host.log();
    EXPECT_EQ(keypad(input, 0), 0);
    EXPECT_EQ(keypad(input, 1), 0);
}

} // namespace
