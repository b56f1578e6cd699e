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

// The program's greeting, on the fourth row from column 2.
void expect_greeting(const roms_test::Run &run) {
    const std::string text = "HELLO WEX5200";
    for (size_t i = 0; i < text.size(); i++)
        EXPECT_EQ(roms_test::cell_mismatch(run, int(2 + i) * 16, first_row + 3 * 8, screen_code(text[i]), 2,
                                           1, conio_ink),
                  "")
            << "column " << 2 + i;
}

TEST_F(Cc65Hello, TextAppearsWhereTheProgramPutItInOurCharacterSet) {
    roms_test::Run run = roms_test::run_headless(cart(), 300);
    expect_greeting(run);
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
    expect_greeting(run);
    EXPECT_EQ(roms_test::cell_mismatch(run, 0, first_row + 5 * 8, screen_code('I'), 2, 1, conio_ink), "");
}

} // namespace

namespace {

// The console's cc65 library has no cgetc, which ascii.c needs: ours waits for a keypad key through
// the BIOS's keypad continuation, entered with the key number in A, and returns it as a character.
const char *const cgetc_source = R"(
        .export _cgetc
KeyContVec = $020A
        .bss
key:    .res 1
hooked: .res 1
        .code
_cgetc: lda hooked
        bne @wait_start
        sei
        lda #<got_key
        sta KeyContVec
        lda #>got_key
        sta KeyContVec + 1
        inc hooked
        cli
@wait_start:
        lda #$FF
        sta key
@wait:  lda key
        cmp #$0C
        bcs @wait               ; no key yet, or Start, Pause or Reset
        tax
        lda chars,x
        ldx #0
        rts
got_key:
        sta key
        pla
        tay
        pla
        tax
        pla
        rti
        .rodata
chars:  .byte "0123456789*#"
)";

// cc65's own samples as Debian ships them, built with the default atari5200 configuration: 16 KB
// images linked straight through $8000-$BFFF, started from their CODE segment above $8200.
class Cc65Samples : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<wex_test::TempDir>();
        std::ofstream(dir_->path() / "cgetc.s") << cgetc_source;
        std::string messages;
        const int status = wex_test::run_command(
            "cd '" + dir_->path().string() +
                "' && samples=$(dirname \"$(dpkg -L cc65 | grep '/samples/hello.c$')\")" +
                // Copied first: cl65 leaves its object files beside the sources.
                " && cp \"$samples/hello.c\" \"$samples/ascii.c\" . && " WEX_CL65
                " -t atari5200 -O -o hello.a52 hello.c 2>&1 && " WEX_CL65
                " -t atari5200 -O -o ascii.a52 ascii.c cgetc.s 2>&1",
            &messages);
        ASSERT_EQ(status, 0) << messages;
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::filesystem::path built(const char *name) { return dir_->path() / name; }
    // The text of a conio row from `column` on, in our character set, upper case as the library shows it.
    static std::string text_mismatch(const roms_test::Run &run, int row, int column,
                                     const std::string &text) {
        std::string out;
        for (size_t i = 0; i < text.size(); i++)
            out += roms_test::cell_mismatch(run, (column + int(i)) * 16, first_row + row * 8,
                                            screen_code(static_cast<char>(std::toupper(text[i]))), 2, 1,
                                            conio_ink);
        return out.substr(0, 600);
    }
    static inline std::unique_ptr<wex_test::TempDir> dir_;
};

TEST_F(Cc65Samples, AreSixteenKilobyteImagesThatNoHeaderRuleKnows) {
    for (const char *name : {"hello.a52", "ascii.a52"}) {
        const std::vector<uint8_t> image = wex_test::read_file(built(name));
        ASSERT_EQ(image.size(), 16384u) << name;
        EXPECT_GE(image[0x3FFF], 0x82)
            << name << ": the start address is past the header rules' $80xx and $81xx";
    }
}

TEST_F(Cc65Samples, HelloDrawsItsBorderAndGreeting) {
    const roms_test::Run run = roms_test::run_headless(built("hello.a52"), 300);
    EXPECT_EQ(text_mismatch(run, 12, 4, "Hello world!"), "");
    EXPECT_EQ(text_mismatch(run, 0, 1, "------------------"), "") << "the top of the border";
    EXPECT_EQ(text_mismatch(run, 23, 0, "+"), "") << "a corner";
}

TEST_F(Cc65Samples, AsciiShowsItsPromptAndTheCodesOfTheKeysTyped) {
    const roms_test::Run run =
        roms_test::run_headless(built("ascii.a52"), 400, {"--press 300:1", "--press 330:F6"});
    EXPECT_EQ(text_mismatch(run, 0, 0, "Type characters to s"), "");
    EXPECT_EQ(text_mismatch(run, 2, 0, "their hexadecimal co"), "");
    EXPECT_EQ(text_mismatch(run, 4, 0, "numbers - 'Q' quits:"), "");
    EXPECT_EQ(text_mismatch(run, 7, 0, "1=$31 #=$23"), "");
}

} // namespace
