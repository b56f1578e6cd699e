// A homebrew program built with cc65 for its atari5200 target runs on our BIOS: conio text on the
// default screen in our character set, and the stick through cc65's standard joystick driver.
#include "roms/headless.h"
#include "support/support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Prints a greeting, then shows the joystick state as the letter 'A' + state below it.
const char *const hello = R"(
#include <conio.h>
#include <joystick.h>

int main(void) {
    clrscr();
    gotoxy(2, 3);
    cputs("HELLO WEX5200");
    joy_install(joy_static_stddrv);
    for (;;) {
        gotoxy(0, 5);
        cputc('A' + (joy_read(JOY_1) & 0x1F));
    }
    return 0;
}
)";

// The conio screen: mode 6 lines from scan line 32, characters 16 x 8 pixels in COLPF0.
constexpr int first_row = 32;
constexpr uint8_t conio_ink = 0x0E;

int screen_code(char ascii) { return ascii - 0x20; }

class Cc65Hello : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<wex_test::TempDir>();
        std::ofstream(dir_->path() / "hello.c") << hello;
        // 32 KB, so the cartridge loader places it whatever its start address.
        std::string messages;
        int status = wex_test::run_command(
            "cd '" + dir_->path().string() +
                "' && " WEX_CL65 " -t atari5200 -O -Wl -D,__CARTSIZE__=0x8000 -o hello.a52 hello.c 2>&1",
            &messages);
        ASSERT_EQ(status, 0) << messages;
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::filesystem::path cart() { return dir_->path() / "hello.a52"; }
    static inline std::unique_ptr<wex_test::TempDir> dir_;
};

TEST_F(Cc65Hello, TextAppearsWhereTheProgramPutItInOurCharacterSet) {
    roms_test::Run run = roms_test::run_headless(cart(), 300);
    const std::string text = "HELLO WEX5200";
    for (size_t i = 0; i < text.size(); i++)
        EXPECT_EQ(roms_test::cell_mismatch(run, int(2 + i) * 16, first_row + 3 * 8, screen_code(text[i]), 2,
                                           1, conio_ink),
                  "")
            << "column " << 2 + i;
    EXPECT_EQ(roms_test::cell_mismatch(run, 0, first_row, 0, 2, 1, conio_ink), "")
        << "the rest of the screen is clear";
}

TEST_F(Cc65Hello, JoystickDriverFollowsTheArrowKeysAndFireButton) {
    struct Case {
        const char *hold;
        char shown; // 'A' + up 1, down 2, left 4, right 8, fire 16
    };
    const Case cases[] = {{"", 'A'},
                          {"--hold 250-300:UP", 'B'},
                          {"--hold 250-300:DOWN", 'C'},
                          {"--hold 250-300:LEFT", 'E'},
                          {"--hold 250-300:RIGHT", 'I'},
                          {"--hold 250-300:SPACE", 'Q'}};
    for (const Case &c : cases) {
        std::vector<std::string> input;
        if (*c.hold) input.push_back(c.hold);
        roms_test::Run run = roms_test::run_headless(cart(), 300, input);
        EXPECT_EQ(roms_test::cell_mismatch(run, 0, first_row + 5 * 8, screen_code(c.shown), 2, 1, conio_ink),
                  "")
            << "'" << c.hold << "' should show " << c.shown;
    }
}

// The console model, with its own processor and ANTIC's DMA, runs the same program to the same screen.
TEST_F(Cc65Hello, RunsTheSameOnTheConsoleModel) {
    roms_test::Run run =
        roms_test::run_headless(cart(), 300, {"--model", "console", "--hold", "250-300:RIGHT"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string text = "HELLO WEX5200";
    for (size_t i = 0; i < text.size(); i++)
        EXPECT_EQ(roms_test::cell_mismatch(run, int(2 + i) * 16, first_row + 3 * 8, screen_code(text[i]), 2,
                                           1, conio_ink),
                  "")
            << "column " << 2 + i;
    EXPECT_EQ(roms_test::cell_mismatch(run, 0, first_row + 5 * 8, screen_code('I'), 2, 1, conio_ink), "");
}

} // namespace
