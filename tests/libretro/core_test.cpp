// The built core through our own frontend: the same pictures, sound and machine as the headless
// runner, save states that round-trip and refuse bad buffers, the BIOS, the content and the pads.
#include "libretro/frontend.h"
#include "roms/headless.h"
#include "support/support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

using libretro_test::Frontend;
using libretro_test::Hold;

std::vector<uint8_t> demo() { return wex_test::built_rom("demo.a52"); }

// Starts at once and keeps a history of what it reads, one page each, indexed by the frame
// counter's low byte: POT0-3, TRIG0-1 and KBCODE at $1000-$16FF, the keypad handler's key numbers
// at $1700 and the BREAK interrupts at $1800. It scans the two keypads on alternate frames.
std::vector<uint8_t> input_recorder() {
    // Interrupts stay off while the vectors are replaced a byte at a time, so none can jump
    // through a half-changed address. Both handlers keep X in $84 while they use it as the frame
    // index, then go on through the saved vector, so the BIOS's own handling still runs. The loop
    // rewrites the current frame's entries until the counter moves on, so the last reading stands.
    // A page holds 256 frames before its entries are used again.
    return roms_test::cartridge(R"(
saved_key = $80
saved_break = $82
start:  sei
        lda KeyContVec
        sta saved_key
        lda KeyContVec+1
        sta saved_key+1
        lda BREAKVec
        sta saved_break
        lda BREAKVec+1
        sta saved_break+1
        lda #<key
        sta KeyContVec
        lda #>key
        sta KeyContVec+1
        lda #<break
        sta BREAKVec
        lda #>break
        sta BREAKVec+1
        lda sIRQEN
        ora #$C0
        sta sIRQEN
        sta IRQEN
        cli
loop:   ldx RTC_LO
        txa
        and #1
        sta CONSOL
        lda POT0
        sta $1000,x
        lda POT0+1
        sta $1100,x
        lda POT0+2
        sta $1200,x
        lda POT0+3
        sta $1300,x
        lda TRIG0
        sta $1400,x
        lda TRIG0+1
        sta $1500,x
        lda KBCODE
        sta $1600,x
        jmp loop
key:    stx $84
        ldx RTC_LO
        sta $1700,x
        ldx $84
        jmp (saved_key)
break:  stx $84
        ldx RTC_LO
        inc $1800,x
        ldx $84
        jmp (saved_break)
)",
                                0xFF);
}

// The first byte where two states differ, in words, for a failure's message.
std::string first_difference(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    // Unequal sizes are told first, because the loop below indexes both vectors by the length of
    // the first.
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "first difference at byte " + std::to_string(i);
    return "equal";
}

// Moves the unsigned sample's middle to zero and widens it: 128 gives 0, 0 gives -32768 and 255
// gives 32512, so every value fits in 16 bits.
int16_t as_sample(uint8_t s) { return static_cast<int16_t>((s - 128) * 256); }

TEST(Module, LinksNoWindowLibraryAndExportsTheApi) {
    std::string needed;
    ASSERT_EQ(wex_test::run_command("readelf -d '" WEX_LIBRETRO_CORE "'", &needed), 0);
    // Finding the C library shows that readelf did list the needed libraries; without that, the
    // absence of the window library on the next line would mean little.
    EXPECT_NE(needed.find("libc.so"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("alleg"), std::string::npos) << needed;
    std::string exported;
    ASSERT_EQ(wex_test::run_command("nm -D --defined-only '" WEX_LIBRETRO_CORE "'", &exported), 0);
    // The leading space ties the match to the start of a symbol's name. As above, finding an
    // expected name gives the search for an unwanted one its meaning.
    EXPECT_NE(exported.find(" retro_run"), std::string::npos);
    EXPECT_EQ(exported.find("run_frame"), std::string::npos) << "the machine's own functions stay inside";
}

TEST(Module, InfoFileAndSystemInfo) {
    const std::string info =
        wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "wex5200_libretro.info");
    for (const char *line :
         {"display_name = \"Atari - 5200 (wex5200)\"", "supported_extensions = \"a52|bin\"",
          "firmware_count = 1", "firmware0_path = \"5200.bin\"", "firmware0_opt = \"true\"",
          "needs_fullpath = \"false\"", "savestate = \"true\"", "license = \"MIT\"",
          "authors = \"wex5200 developers\"", "memory_descriptors = \"true\""})
        EXPECT_NE(info.find(line), std::string::npos) << line;

    Frontend f;
    retro_system_info system;
    f.get_system_info(&system);
    EXPECT_STREQ(system.library_name, "wex5200");
    // The version is taken from the built core and looked for in the info file, so the two cannot
    // drift apart unnoticed.
    EXPECT_NE(info.find("display_version = \"" + std::string(system.library_version) + "\""),
              std::string::npos)
        << "the info file names the core's version";
    EXPECT_STREQ(system.valid_extensions, "a52|bin");
    EXPECT_FALSE(system.need_fullpath);
    retro_system_av_info av;
    f.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 240u);
    // The greatest size equals the base size: the picture never changes its dimensions.
    EXPECT_EQ(av.geometry.max_width, 320u);
    EXPECT_EQ(av.geometry.max_height, 240u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    // This is about 59.85 frames a second. The sample rate below is 1787520 / 84, exactly 21280,
    // so the two share a numerator and their quotient is 29868 / 84, about 355.57 samples a frame.
    // The count in a single frame therefore has to vary.
    EXPECT_DOUBLE_EQ(av.timing.fps, 1787520.0 / 29868.0);
    EXPECT_DOUBLE_EQ(av.timing.sample_rate, 21280.0);
    // The rates agree: a second of frames makes a second of samples.
    EXPECT_NEAR(av.timing.sample_rate / av.timing.fps, 29868.0 / 84.0, 1e-9);
}

// The demo started, its player moved, its fire button and a keypad key played: through the pads
// and the keyboard in the core, through the scripted keys headless.
TEST(AgainstHeadless, PicturesSoundAndMachineAreTheSame) {
    constexpr long frames = 700;
    // The frame ranges here and in the pad script below must stay the same: F1 stands against
    // Start, SPACE against B, and the two directions against the d-pad. The machines are compared
    // byte for byte, so a hold one frame longer on one side can fail the test.
    const roms_test::Run headless =
        roms_test::run_headless(roms_test::built_rom("demo.a52"), frames,
                                {"--hold 200-200:F1", "--hold 300-400:RIGHT", "--hold 300-340:DOWN",
                                 "--hold 500-560:SPACE", "--hold 650-650:5", "--save-state state"});
    ASSERT_FALSE(headless.state.empty());

    Frontend f;
    const auto pad = libretro_test::holds({{0, RETRO_DEVICE_ID_JOYPAD_START, 200, 200},
                                           {0, RETRO_DEVICE_ID_JOYPAD_RIGHT, 300, 400},
                                           {0, RETRO_DEVICE_ID_JOYPAD_DOWN, 300, 340},
                                           {0, RETRO_DEVICE_ID_JOYPAD_B, 500, 560}});
    // The digit comes from the keyboard at frame 650 alone; every other question goes to the pad
    // script.
    f.input = [pad](long frame, unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
        if (device == RETRO_DEVICE_KEYBOARD) return frame == 650 && id == RETROK_5;
        return pad(frame, port, device, index, id);
    };
    ASSERT_TRUE(f.load(demo()));
    f.run(frames);
    EXPECT_EQ(f.pixel_format, RETRO_PIXEL_FORMAT_XRGB8888);
    EXPECT_FALSE(f.bad_frame);

    // The size must be right before the loops index the picture by row and column.
    ASSERT_EQ(f.picture.size(), 320u * 240u);
    // The counter goes up for each wrong pixel, but only the first five are reported in detail.
    // The upper byte is masked off because XRGB8888 gives it no meaning.
    int wrong = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if ((f.picture[y * 320 + x] & 0xFFFFFF) != headless.rgb(x, y) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << f.picture[y * 320 + x]
                              << ", the screenshot's " << headless.rgb(x, y);
    EXPECT_EQ(wrong, 0);

    // The headless sound is mono and the core's is stereo with left and right in turn, so sample i
    // is compared with entries 2i and 2i + 1. The check of the length keeps those indexes in
    // range.
    ASSERT_EQ(f.samples.size(), 2 * headless.sound.size());
    for (size_t i = 0; i < headless.sound.size(); ++i)
        if (f.samples[2 * i] != as_sample(headless.sound[i]) ||
            f.samples[2 * i + 1] != as_sample(headless.sound[i]))
            FAIL() << "sample " << i << " is " << f.samples[2 * i] << "/" << f.samples[2 * i + 1]
                   << ", the WAV's " << int(headless.sound[i]);
    // Equal pictures and sound could still hide a difference inside the machine; the state
    // compares that as well.
    EXPECT_TRUE(f.serialize() == headless.state) << first_difference(f.serialize(), headless.state);
}

// A button held over frames 50-120 gives, frame for frame, what --hold gives for its key: the
// recorder keeps every frame's pots, triggers and keypad code, and the whole machines are compared.
TEST(AgainstHeadless, HeldButtonsAreHeldKeys) {
    // L2 turns the d-pad and the two lower buttons into keypad keys for as long as it is held.
    constexpr unsigned shift = RETRO_DEVICE_ID_JOYPAD_L2;
    struct Case {
        unsigned port;
        std::vector<unsigned> buttons; // held together
        const char *option;
        bool keyboard = false; // buttons are the keyboard's RETROK_ keys
    };
    // With L2, B types the digit that lies in the d-pad's direction on a grid of three by three
    // with 5 in the middle: up and right give 3, down gives 8, no direction gives 5. A gives 0.
    // The headless side holds just the digit, so the d-pad must not reach the pots nor B the
    // trigger, or the states would differ.
    const Case cases[] = {
        {0, {RETRO_DEVICE_ID_JOYPAD_UP}, "--hold 50-120:UP"},
        {0, {RETRO_DEVICE_ID_JOYPAD_DOWN}, "--hold 50-120:DOWN"},
        {0, {RETRO_DEVICE_ID_JOYPAD_LEFT}, "--hold 50-120:LEFT"},
        {0, {RETRO_DEVICE_ID_JOYPAD_RIGHT}, "--hold 50-120:RIGHT"},
        {0, {RETRO_DEVICE_ID_JOYPAD_B}, "--hold 50-120:SPACE"},
        {0, {RETRO_DEVICE_ID_JOYPAD_START}, "--hold 50-120:F1"},
        {0, {RETRO_DEVICE_ID_JOYPAD_SELECT}, "--hold 50-120:F2"},
        {0, {RETRO_DEVICE_ID_JOYPAD_L3}, "--hold 50-120:F3"},
        {0, {RETRO_DEVICE_ID_JOYPAD_L}, "--hold 50-120:F5"},
        {0, {RETRO_DEVICE_ID_JOYPAD_R}, "--hold 50-120:F6"},
        {0, {shift, RETRO_DEVICE_ID_JOYPAD_B}, "--hold 50-120:5"},
        {0,
         {shift, RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_B},
         "--hold 50-120:3"},
        {0, {shift, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_B}, "--hold 50-120:8"},
        {0, {shift, RETRO_DEVICE_ID_JOYPAD_A}, "--hold 50-120:0"},
        {0, {RETROK_7}, "--hold 50-120:7", true},
        {0, {RETROK_MINUS}, "--hold 50-120:MINUS", true},
        {0, {RETROK_EQUALS}, "--hold 50-120:EQUALS", true},
        // The window's BREAK key acts when it is typed, for the frame it is taken in.
        {0, {RETRO_DEVICE_ID_JOYPAD_A}, "--press 50:M"},
        {1, {RETRO_DEVICE_ID_JOYPAD_UP}, "--hold 50-120:E"},
        {1, {RETRO_DEVICE_ID_JOYPAD_DOWN}, "--hold 50-120:X"},
        {1, {RETRO_DEVICE_ID_JOYPAD_LEFT}, "--hold 50-120:S"},
        {1, {RETRO_DEVICE_ID_JOYPAD_RIGHT}, "--hold 50-120:D"},
        {1, {RETRO_DEVICE_ID_JOYPAD_B}, "--hold 50-120:BACKSPACE"},
        {1, {RETRO_DEVICE_ID_JOYPAD_START}, "--hold 50-120:SLASH"},
        {1, {RETRO_DEVICE_ID_JOYPAD_SELECT}, "--hold 50-120:ASTERISK"},
        {1, {RETRO_DEVICE_ID_JOYPAD_L3}, "--hold 50-120:MINUS_PAD"},
        {1, {RETRO_DEVICE_ID_JOYPAD_L}, "--hold 50-120:DEL"},
        {1, {RETRO_DEVICE_ID_JOYPAD_R}, "--hold 50-120:ENTER"},
    };
    const std::vector<uint8_t> cart = input_recorder();
    constexpr long frames = 150;
    // The state after the same frames with nothing held. Each case must end in another state than
    // this; otherwise two sides that both ignored the button would pass as equal.
    std::vector<uint8_t> idle;
    {
        Frontend f;
        ASSERT_TRUE(f.load(cart));
        f.run(frames);
        idle = f.serialize();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("port ") + std::to_string(c.port + 1) + ", " + c.option);
        const roms_test::Run headless =
            roms_test::run_headless(cart, frames, {c.option, "--save-state state"});
        // A press lasts for one frame, so the core's button is held for frame 50 alone; a hold
        // includes both its ends.
        const long last = std::string(c.option).starts_with("--press") ? 50 : 120;
        Frontend f;
        // The keyboard cases and the pad cases answer for their own device and give 0 for the
        // other, since the numbers of keys and buttons overlap.
        f.input = [&c, last](long frame, unsigned port, unsigned device, unsigned, unsigned id) -> int16_t {
            if (frame < 50 || frame > last || port != c.port ||
                device != (c.keyboard ? RETRO_DEVICE_KEYBOARD : RETRO_DEVICE_JOYPAD))
                return 0;
            return std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
        };
        ASSERT_TRUE(f.load(cart));
        // The recorder's 150 frames go past the end of the hold at 120, so the release is compared
        // too.
        f.run(frames);
        const std::vector<uint8_t> state = f.serialize();
        EXPECT_TRUE(state == headless.state) << first_difference(state, headless.state);
        EXPECT_FALSE(state == idle) << "the hold left no trace";
    }
}

// The save state at frame 250, 300 frames, the state again and the same 300 frames: the same
// pictures and samples, and one state size throughout.
TEST(SaveStates, LoadingReplaysTheSameFramesAndSamples) {
    Frontend f;
    // Start falls before the save at frame 250, and the other holds lie within the 300 frames that
    // are played twice, so the replay depends on input as well as on the state.
    f.input = libretro_test::holds({{0, RETRO_DEVICE_ID_JOYPAD_START, 200, 200},
                                    {0, RETRO_DEVICE_ID_JOYPAD_LEFT, 260, 330},
                                    {0, RETRO_DEVICE_ID_JOYPAD_B, 300, 420},
                                    {0, RETRO_DEVICE_ID_JOYPAD_UP, 400, 520}});
    ASSERT_TRUE(f.load(demo()));
    const size_t size = f.serialize_size();
    f.run(250);
    const std::vector<uint8_t> saved = f.serialize();
    ASSERT_EQ(saved.size(), size);

    // The place is noted rather than worked out from the frame number, because frames do not all
    // give the same number of samples.
    const size_t mark = f.samples.size();
    f.run(300);
    // There is one entry a picture, so the last 300 belong to the frames just run.
    const std::vector<uint64_t> pictures(f.pictures.end() - 300, f.pictures.end());
    const std::vector<int16_t> samples(f.samples.begin() + static_cast<long>(mark), f.samples.end());
    const std::vector<uint8_t> after = f.serialize();
    EXPECT_EQ(f.serialize_size(), size);

    ASSERT_TRUE(f.unserialize(saved));
    // Saving again before any frame runs shows that the load restored every byte the state covers.
    EXPECT_TRUE(f.serialize() == saved);
    EXPECT_EQ(f.serialize_size(), size);
    // The script looks its buttons up by the frame number. Without going back, the replay would
    // run as frames 550 onwards, after the last hold has ended.
    f.frames = 250;
    // Emptying the list leaves just the replay's samples, to be compared whole; the pictures are
    // picked from the end instead.
    f.samples.clear();
    f.run(300);
    EXPECT_EQ(std::vector<uint64_t>(f.pictures.end() - 300, f.pictures.end()), pictures);
    EXPECT_EQ(f.samples, samples);
    EXPECT_TRUE(f.serialize() == after);
}

// Each bad buffer is refused with a log line, and the machine stays exactly as it was.
TEST(SaveStates, BadBuffersAreRefusedWithTheMachineUnchanged) {
    Frontend f;
    ASSERT_TRUE(f.load(demo()));
    f.run(100);
    const std::vector<uint8_t> good = f.serialize();
    f.run(50);
    const std::vector<uint8_t> now = f.serialize();
    // The bad buffers are made from the state at frame 100 while the machine stands at frame 150.
    // The two must differ, or a load that wrongly went through would leave no trace in the
    // comparison.
    ASSERT_FALSE(good == now);

    // The offset is that of the section's contents: the cartridge's length comes first and its
    // hash four bytes on.
    const size_t cart = wex_test::state_section(good, "CART");
    // Works on a copy, so each case has one fault of its own. The checked access throws on an
    // offset outside the state instead of writing there.
    auto changed = [&good](size_t at, uint8_t value) {
        std::vector<uint8_t> s = good;
        s.at(at) = value;
        return s;
    };
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(5200);
    std::vector<uint8_t> noise(good.size());
    for (uint8_t &b : noise) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The cases go from wrong lengths through the header to the contents. The magic starts at byte
    // 0, the version is at 8, the first section's tag at 12 and its size at 16. The last case
    // changes the byte before the final one, the second controller's trigger, to 2, which is
    // neither false nor true.
    const struct {
        const char *name;
        std::vector<uint8_t> state;
    } cases[] = {
        {"empty", {}},
        {"one byte short", {good.begin(), good.end() - 1}},
        {"half", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}},
        {"one byte long", longer},
        {"random bytes", noise},
        {"magic", changed(0, 'X')},
        {"a newer version", changed(8, static_cast<uint8_t>(good[8] + 1))},
        {"a section's tag", changed(12, 'X')},
        {"a section's size", changed(16, 0xFF)},
        {"another cartridge's length", changed(cart, 0x01)},
        {"another cartridge's hash", changed(cart + 4, static_cast<uint8_t>(good[cart + 4] ^ 1))},
        {"a line counter out of range", changed(wex_test::state_section(good, "ANTC") + 1, 0x7F)},
        {"a trigger that is not a bool", changed(good.size() - 2, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the messages are emptied so that what is found below was said about this
        // case and not an earlier one.
        f.log.clear();
        f.messages.clear();
        EXPECT_FALSE(f.unserialize(c.state));
        EXPECT_NE(f.log.find("wex5200: the state was not loaded: "), std::string::npos) << f.log;
        ASSERT_EQ(f.messages.size(), 1u) << "said on the screen";
        EXPECT_EQ(f.messages[0].rfind("State not loaded: ", 0), 0u) << f.messages[0];
        // Compared after every buffer, so the first one that changes the machine is named by the
        // trace.
        EXPECT_TRUE(f.serialize() == now) << first_difference(f.serialize(), now);
    }
    // These buffers come with the reason they must be refused for, and the log has to give exactly
    // that reason up to the end of its line.
    for (const wex_test::ImpossibleState &s : wex_test::impossible_states(good)) {
        SCOPED_TRACE(s.what);
        f.log.clear();
        EXPECT_FALSE(f.unserialize(s.bytes));
        EXPECT_NE(f.log.find("wex5200: the state was not loaded: " + s.why + "\n"), std::string::npos)
            << f.log;
        EXPECT_TRUE(f.serialize() == now) << first_difference(f.serialize(), now);
    }
    // A whole state of another game.
    ASSERT_TRUE(f.load(input_recorder()));
    f.run(10);
    const std::vector<uint8_t> other = f.serialize();
    EXPECT_FALSE(f.unserialize(good));
    EXPECT_TRUE(f.serialize() == other);
}

// The BIOS at $F800 as the state's address space holds it.
std::vector<uint8_t> bios_in(const std::vector<uint8_t> &state) {
    // The section holds the address space from address 0, so an address is also an offset into it.
    // 0xF800 up to 0x10000 is 2048 bytes, a whole BIOS.
    const size_t memory = wex_test::state_section(state, "MEM ");
    return {state.begin() + memory + 0xF800, state.begin() + memory + 0x10000};
}

TEST(Bios, SystemDirectoryOrOurOwn) {
    const std::vector<uint8_t> ours = wex_test::built_rom("5200.bin");
    // Inverting a byte makes it differ for certain, so the state shows which of the two images the
    // machine runs.
    std::vector<uint8_t> theirs = ours;
    theirs[0x7F0] ^= 0xFF; // a byte of the character set: the cartridge still starts
    struct Case {
        const char *name;
        bool directory;
        std::vector<uint8_t> file; // written as 5200.bin when not empty
        bool folder;               // 5200.bin is a directory
        const char *option;        // the BIOS option, or null for its default
        bool theirs_used;
        const char *line;
    };
    // A file is used when it has the right length and the option does not choose the built-in
    // BIOS. In every other case the game still loads, with our own BIOS, and the log gives the
    // reason.
    const Case cases[] = {
        {"no system directory", false, {}, false, nullptr, false, "our own free BIOS (no 5200.bin"},
        {"no file",
         true,
         {},
         false,
         nullptr,
         false,
         "our own free BIOS (no 5200.bin in the system directory)"},
        {"a whole BIOS", true, theirs, false, nullptr, true, "/5200.bin\n"},
        {"one byte short",
         true,
         {theirs.begin(), theirs.end() - 1},
         false,
         nullptr,
         false,
         "5200.bin is 2047 bytes long, not 2,048"},
        {"one byte long", true,
         [&] {
             auto t = theirs;
             t.push_back(0);
             return t;
         }(),
         false, nullptr, false, "5200.bin is 2049 bytes long"},
        {"a folder", true, {}, true, nullptr, false, "our own free BIOS (no 5200.bin"},
        {"ours chosen", true, theirs, false, "built-in", false,
         "our own free BIOS (chosen in the core options)"},
        {"theirs chosen", true, theirs, false, "5200.bin when present", true, "/5200.bin\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        wex_test::TempDir dir;
        // The file and the options have to be in place before the load, since the machine is
        // checked after its first frame.
        if (!c.file.empty()) wex_test::write_file(dir / "5200.bin", c.file);
        if (c.folder) std::filesystem::create_directory(dir / "5200.bin");
        Frontend f;
        if (c.directory) f.system_directory = dir.path();
        // Left unset, the option takes the core's own default, which the cases with a null option
        // rely on.
        if (c.option) f.options["wex5200_bios"] = c.option;
        ASSERT_TRUE(f.load(demo()));
        f.run(1);
        EXPECT_TRUE(bios_in(f.serialize()) == (c.theirs_used ? theirs : ours));
        EXPECT_NE(f.log.find(c.line), std::string::npos) << f.log;
        // A 5200.bin that cannot be used is said on the screen too.
        const bool refused = std::string(c.line).find("bytes long") != std::string::npos;
        ASSERT_EQ(f.messages.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_NE(f.messages[0].find("not 2,048: our own BIOS runs"), std::string::npos);
        }
    }
}

// The options in the current format, each in a category with an explanation and a label that
// RGUI shows whole beside its value; a frontend that knows only variables gets the same keys,
// values and defaults.
TEST(Options, CategoriesExplanationsAndPlainVariables) {
    const std::map<std::string, std::vector<std::string>> values = {
        {"wex5200_bios", {"5200.bin when present", "built-in"}},
        {"wex5200_layout", {"automatic", "linear", "halves"}},
        {"wex5200_model", {"standard", "console"}},
        {"wex5200_deadzone", {"0", "5", "10", "15", "20", "25", "30"}},
        {"wex5200_sensitivity", {"50", "75", "100", "125", "150", "200"}},
    };
    const std::map<std::string, std::string> defaults = {{"wex5200_bios", "5200.bin when present"},
                                                         {"wex5200_layout", "automatic"},
                                                         {"wex5200_model", "standard"},
                                                         {"wex5200_deadzone", "10"},
                                                         {"wex5200_sensitivity", "100"}};
    {
        Frontend f;
        // A frontend that takes the newer format must not be given the plain variables as well.
        EXPECT_TRUE(f.variables.empty());
        ASSERT_EQ(f.definitions.size(), values.size());
        for (const Frontend::Option &o : f.definitions) {
            SCOPED_TRACE(o.key);
            // The lookups below throw on an unknown key, so the case stops here first with the key
            // in its trace.
            ASSERT_TRUE(values.count(o.key));
            EXPECT_EQ(o.values, values.at(o.key));
            EXPECT_EQ(o.default_value, defaults.at(o.key));
            // The limit of 24 characters is what makes a label fit; the same one is applied to the
            // plain variables below.
            EXPECT_LE(o.label.size(), 24u) << o.label;
            EXPECT_GT(o.info.size(), 40u);
            EXPECT_TRUE(f.categories.count(o.category)) << o.category;
        }
        const auto model = std::find_if(f.definitions.begin(), f.definitions.end(),
                                        [](const Frontend::Option &o) { return o.key == "wex5200_model"; });
        EXPECT_NE(model->info.find("for playing"), std::string::npos) << "which model to choose";
    }
    // This frontend is set up to know only the plain variables.
    Frontend old(true, 0);
    ASSERT_EQ(old.variables.size(), values.size());
    for (const retro_variable &v : old.variables) {
        SCOPED_TRACE(v.key);
        const std::string text = v.value;
        // A plain variable's text is its label, a semicolon and a space, then the values with bars
        // between them.
        const std::string label = text.substr(0, text.find("; "));
        EXPECT_LE(label.size(), 24u) << label;
        std::vector<std::string> listed;
        // Takes the values one by one: "10|0|5" gives 10, then 0, then 5. After the last one there
        // is no bar, so end is npos, and adding 1 wraps at to 0, which is also what npos + 1 is in
        // the condition; that ends the loop.
        for (size_t at = text.find("; ") + 2, end; at != std::string::npos + 1; at = end + 1) {
            end = text.find('|', at);
            listed.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        }
        // In this format the first value listed is the default. That moves it out of its usual
        // place, so both lists are sorted before they are compared.
        EXPECT_EQ(listed.front(), defaults.at(v.key));
        std::sort(listed.begin(), listed.end());
        std::vector<std::string> expected = values.at(v.key);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
    }
}

// A changed option takes effect at the next reset, which starts the game afresh.
TEST(Bios, ResetStartsAfreshWithTheOptions) {
    wex_test::TempDir dir;
    std::vector<uint8_t> theirs = wex_test::built_rom("5200.bin");
    theirs[0x7F0] ^= 0xFF;
    wex_test::write_file(dir / "5200.bin", theirs);
    Frontend f;
    f.system_directory = dir.path();
    ASSERT_TRUE(f.load(demo()));
    f.run(1);
    // The reference is one frame after the load, with the system directory's BIOS running.
    const std::vector<uint8_t> first_frame = f.serialize();
    f.run(99);
    // A frontend may hold on to this pointer, so a reset has to rebuild the machine where it is.
    uint8_t *const ram = f.ram();
    f.options["wex5200_bios"] = "built-in";
    f.reset();
    EXPECT_EQ(f.ram(), ram) << "the frontend keeps the RAM's address";
    // No frame has run yet: the reset itself puts the other BIOS in place.
    EXPECT_TRUE(bios_in(f.serialize()) == wex_test::built_rom("5200.bin"));
    f.options["wex5200_bios"] = "5200.bin when present";
    f.reset();
    f.run(1);
    // Every byte matches the first start, so neither the hundred frames played nor the BIOS used
    // in between leaves anything behind.
    EXPECT_TRUE(f.serialize() == first_frame) << first_difference(f.serialize(), first_frame);
}

// The layout option places a 16 KB image as --layout does headless; automatic lets the loader
// choose. The halves differ, so 0x6000 shows which half lies there.
TEST(Content, LayoutOptionIsHeadlessLayout) {
    std::vector<uint8_t> image(16384, 0xEA);            // NOP in the first half
    std::fill(image.begin() + 8192, image.end(), 0x18); // CLC in the second
    image[0x3FFD] = 0xFF;                               // diagnostic: started at once
    image[0x3FFE] = 0x00;
    // With the byte before it this makes the start address 0xA000, low byte first.
    image[0x3FFF] = 0xA0;
    wex_test::TempDir dir;
    wex_test::write_file(dir / "cart.a52", image);
    // The cartridge window starts at 0x4000, so 0x6000 is 8192 bytes into it. The linear layout
    // has the image's second half there, 0x18; with mirrored halves the first half is repeated
    // there, 0xEA. A zero means that the byte is not checked.
    const struct {
        const char *option, *line;
        uint8_t at_6000;
    } cases[] = {
        {"linear", "Mapping as asked: linear (16+16)", 0x18},
        {"halves", "Mapping as asked: mirrored halves", 0xEA},
        {"automatic", "Mapping ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        Frontend f;
        f.options["wex5200_layout"] = c.option;
        ASSERT_TRUE(f.load(image));
        f.run(60);
        const std::vector<uint8_t> state = f.serialize();
        EXPECT_NE(f.log.find(c.line), std::string::npos) << f.log;
        // For the automatic choice it is enough that the log names a mapping; which one is up to
        // the loader.
        if (!c.at_6000) continue;
        EXPECT_EQ(state[wex_test::state_section(state, "MEM ") + 0x6000], c.at_6000);
        // The headless run gets the same bytes from a file, so the layout has to come from the
        // option on both sides.
        const roms_test::Run headless = roms_test::run_headless(
            dir / "cart.a52", 60, {std::string("--layout ") + c.option, "--save-state state"});
        EXPECT_TRUE(state == headless.state) << first_difference(state, headless.state);
    }
}

// The model option chooses the machine as --model does headless, and the state records it.
TEST(Content, ModelOptionIsHeadlessModel) {
    wex_test::TempDir dir;
    wex_test::write_file(dir / "demo.a52", demo());
    for (const char *model : {"standard", "console"}) {
        SCOPED_TRACE(model);
        Frontend f;
        f.options["wex5200_model"] = model;
        ASSERT_TRUE(f.load(demo()));
        f.run(60);
        const std::vector<uint8_t> state = f.serialize();
        EXPECT_NE(f.log.find(std::string("Machine model: ") + model), std::string::npos) << f.log;
        // Byte 49 of the processor's section records the model: 1 for console, 0 for standard.
        EXPECT_EQ(state[wex_test::state_section(state, "CPU ") + 49], std::string(model) == "console");
        const roms_test::Run headless = roms_test::run_headless(
            dir / "demo.a52", 60, {std::string("--model ") + model, "--save-state state"});
        // The model byte alone would not show that the machine behaves accordingly; after 60
        // frames the whole states are compared.
        EXPECT_TRUE(state == headless.state) << first_difference(state, headless.state);
    }
}

TEST(Content, EveryImageTheLoaderTakesAndNoOther) {
    struct Case {
        size_t size;
        bool loads;
        const char *line;
    };
    // The lengths taken are 4, 8, 16 and 32 KB. The refused ones include a byte to either side of
    // 16 KB and a byte over 32 KB, so a length has to match exactly, not just stay under a limit.
    const Case cases[] = {
        {4096, true, "4k cart."},
        {8192, true, "8k cart."},
        {16384, true, "16k cart."},
        {32768, true, "32k cart."},
        {0, false, "the frontend gave no bytes"},
        {100, false, "the content was not loaded: 100 bytes is no cartridge image's length"},
        {16383, false, "16383 bytes is no cartridge"},
        {16385, false, "16385 bytes is no cartridge"},
        {32769, false, "32769 bytes is no cartridge"},
        {65536, false, "65536 bytes is no cartridge"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes");
        Frontend f;
        EXPECT_EQ(f.load(std::vector<uint8_t>(c.size, 0xEA)), c.loads);
        EXPECT_NE(f.log.find(c.line), std::string::npos) << f.log;
        // After a refusal there is no machine: no RAM address, a RAM size of 0, and no state to
        // save.
        if (!c.loads) {
            EXPECT_EQ(f.ram(), nullptr);
            EXPECT_EQ(f.ram_size(), 0u);
            EXPECT_TRUE(f.serialize().empty());
        }
    }
}

// The two controllers as the core sets them for a frame: the last 12 bytes of the state.
struct Controllers {
    // One bit a key: 0 to 9 are the digits, 10 is *, 11 is #, 12 Start, 13 Pause and 14 Reset.
    uint16_t keypad[2];
    uint8_t pot_x[2], pot_y[2];
    bool trigger[2], top[2];
};
Controllers controllers(const std::vector<uint8_t> &state) {
    Controllers c;
    // This relies on the controllers being the last thing in the state. A section added after them
    // would make every input case read the wrong bytes.
    const uint8_t *p = state.data() + state.size() - 12;
    // Each controller takes six bytes: the keypad in two, low byte first, the two pots, the
    // trigger and the upper button. The bytes 0x00 and 0x10 make 0x1000, bit 12, which is Start.
    for (int n = 0; n < 2; ++n, p += 6) {
        c.keypad[n] = static_cast<uint16_t>(p[0] | p[1] << 8);
        c.pot_x[n] = p[2];
        c.pot_y[n] = p[3];
        c.trigger[n] = p[4];
        c.top[n] = p[5];
    }
    return c;
}

TEST(Input, PadsAndKeyboardAsTheControllers) {
    constexpr int16_t full = 32767, none = 0;
    struct Case {
        const char *name;
        unsigned port;
        std::vector<unsigned> buttons;
        int16_t x, y;
        unsigned keyboard; // a key held on the keyboard, or 0
        uint16_t keypad;
        uint8_t pot_x, pot_y;
        bool trigger, top;
    };
    using K = uint16_t;
    // The pots rest at 114. The d-pad moves them to 20 or 220, the stick to anything from 1 to
    // 227. Half a throw is 113 * 16384 / 32767, about 56.5, rounded to 57, which gives 171 to the
    // right and 57 upwards. The d-pad overrides the stick on its own axis alone: in that case x is
    // 220 from the d-pad while y is still the stick's 227. Left beats right when both are held.
    const Case cases[] = {
        {"nothing", 0, {}, none, none, 0, 0, 114, 114, false, false},
        {"d-pad left", 0, {RETRO_DEVICE_ID_JOYPAD_LEFT}, none, none, 0, 0, 20, 114, false, false},
        {"d-pad right", 0, {RETRO_DEVICE_ID_JOYPAD_RIGHT}, none, none, 0, 0, 220, 114, false, false},
        {"d-pad up", 0, {RETRO_DEVICE_ID_JOYPAD_UP}, none, none, 0, 0, 114, 20, false, false},
        {"d-pad down", 1, {RETRO_DEVICE_ID_JOYPAD_DOWN}, none, none, 0, 0, 114, 220, false, false},
        {"left and right",
         0,
         {RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT},
         none,
         none,
         0,
         0,
         20,
         114,
         false,
         false},
        {"stick right", 0, {}, full, none, 0, 0, 227, 114, false, false},
        {"stick left", 0, {}, -32768, none, 0, 0, 1, 114, false, false},
        {"stick half right", 1, {}, 16384, none, 0, 0, 171, 114, false, false},
        {"stick half up", 0, {}, none, -16384, 0, 0, 114, 57, false, false},
        {"d-pad over the stick",
         0,
         {RETRO_DEVICE_ID_JOYPAD_RIGHT},
         -32768,
         full,
         0,
         0,
         220,
         227,
         false,
         false},
        {"B fires", 0, {RETRO_DEVICE_ID_JOYPAD_B}, none, none, 0, 0, 114, 114, true, false},
        {"A is the upper buttons", 1, {RETRO_DEVICE_ID_JOYPAD_A}, none, none, 0, 0, 114, 114, false, true},
        {"Start", 0, {RETRO_DEVICE_ID_JOYPAD_START}, none, none, 0, K(1 << 12), 114, 114, false, false},
        {"Select is Pause",
         1,
         {RETRO_DEVICE_ID_JOYPAD_SELECT},
         none,
         none,
         0,
         K(1 << 13),
         114,
         114,
         false,
         false},
        {"L is *", 0, {RETRO_DEVICE_ID_JOYPAD_L}, none, none, 0, K(1 << 10), 114, 114, false, false},
        {"R is #", 0, {RETRO_DEVICE_ID_JOYPAD_R}, none, none, 0, K(1 << 11), 114, 114, false, false},
        {"L3 is Reset", 0, {RETRO_DEVICE_ID_JOYPAD_L3}, none, none, 0, K(1 << 14), 114, 114, false, false},
        {"L2 and B centred: 5",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_B},
         none,
         none,
         0,
         K(1 << 5),
         114,
         114,
         false,
         false},
        {"L2, up-left and B: 1",
         1,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_LEFT,
          RETRO_DEVICE_ID_JOYPAD_B},
         none,
         none,
         0,
         K(1 << 1),
         114,
         114,
         false,
         false},
        {"L2, up and B: 2",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_B},
         none,
         none,
         0,
         K(1 << 2),
         114,
         114,
         false,
         false},
        {"L2, left and B: 4",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_B},
         none,
         none,
         0,
         K(1 << 4),
         114,
         114,
         false,
         false},
        {"L2, down-right and B: 9",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_RIGHT,
          RETRO_DEVICE_ID_JOYPAD_B},
         none,
         none,
         0,
         K(1 << 9),
         114,
         114,
         false,
         false},
        {"L2 and A: 0",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_A},
         none,
         none,
         0,
         K(1 << 0),
         114,
         114,
         false,
         false},
        {"L2 holds the stick still",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_RIGHT},
         full,
         full,
         0,
         0,
         114,
         114,
         false,
         false},
        {"L2 and Start",
         0,
         {RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_START},
         none,
         none,
         0,
         K(1 << 12),
         114,
         114,
         false,
         false},
        {"keyboard 7", 0, {}, none, none, RETROK_7, K(1 << 7), 114, 114, false, false},
        {"keyboard 0", 0, {}, none, none, RETROK_0, K(1 << 0), 114, 114, false, false},
        {"keyboard - is *", 0, {}, none, none, RETROK_MINUS, K(1 << 10), 114, 114, false, false},
        {"keyboard = is #", 0, {}, none, none, RETROK_EQUALS, K(1 << 11), 114, 114, false, false},
        {"X is 0", 1, {RETRO_DEVICE_ID_JOYPAD_X}, none, none, 0, K(1 << 0), 114, 114, false, false},
        {"R3 is 5", 0, {RETRO_DEVICE_ID_JOYPAD_R3}, none, none, 0, K(1 << 5), 114, 114, false, false},
        {"numeric keypad 7 is the second's",
         1,
         {},
         none,
         none,
         RETROK_KP7,
         K(1 << 7),
         114,
         114,
         false,
         false},
        {"numeric keypad * is the second's *",
         1,
         {},
         none,
         none,
         RETROK_KP_MULTIPLY,
         K(1 << 10),
         114,
         114,
         false,
         false},
        {"numeric keypad Enter is the second's #",
         1,
         {},
         none,
         none,
         RETROK_KP_ENTER,
         K(1 << 11),
         114,
         114,
         false,
         false},
    };
    // One machine serves all the cases. Each frame's controllers have to come from that frame's
    // input alone, so a button left over from the case before would show.
    Frontend f;
    f.options["wex5200_deadzone"] = "0"; // the stick's whole throw over the pots' range
    ASSERT_TRUE(f.load(input_recorder()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.input = [&c](long, unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
            // Zero means no key, so it must not match a question about key number 0. The keyboard
            // answers on the case's port and not on the other.
            if (device == RETRO_DEVICE_KEYBOARD) return port == c.port && c.keyboard && id == c.keyboard;
            if (port != c.port) return 0;
            // The right stick falls through to 0 below, so these cases cannot type digits with it
            // by accident.
            if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
                return id == RETRO_DEVICE_ID_ANALOG_X ? c.x : c.y;
            if (device != RETRO_DEVICE_JOYPAD) return 0;
            return std::find(c.buttons.begin(), c.buttons.end(), id) != c.buttons.end();
        };
        f.run(1);
        const Controllers got = controllers(f.serialize());
        // The other controller has to stay at rest, which shows input that reaches the wrong port.
        const unsigned n = c.port, other = 1 - c.port;
        EXPECT_EQ(got.keypad[n], c.keypad);
        EXPECT_EQ(got.pot_x[n], c.pot_x);
        EXPECT_EQ(got.pot_y[n], c.pot_y);
        EXPECT_EQ(got.trigger[n], c.trigger);
        EXPECT_EQ(got.top[n], c.top);
        EXPECT_EQ(got.keypad[other], 0);
        EXPECT_EQ(got.pot_x[other], 114);
        EXPECT_EQ(got.pot_y[other], 114);
        EXPECT_FALSE(got.trigger[other] || got.top[other]);
    }
}

// The right stick types the digit at its direction on the keypad's grid, once pushed half way.
TEST(Input, RightStickTypesTheKeypadDigits) {
    // Half way is 16384: 30000 lies beyond it. Pushing 10000 on both axes makes about 14100 along
    // the diagonal, still short of it.
    constexpr int16_t far = 30000, near = 10000;
    const struct {
        int16_t x, y;
        int digit; // -1: none
    } cases[] = {
        {-far, -far, 1},   {0, -far, 2},   {far, -far, 3},  {-far, 0, 4},
        {far, 0, 6},       {-far, far, 7}, {0, far, 8},     {far, far, 9},
        {near, -near, -1}, {0, 0, -1},     {far, -6000, 6}, {6000, far, 8}, // within 22.5 degrees of an axis
    };
    // The deadzone stays at its default, as the sticks here are either well past half way or meant
    // to type nothing.
    Frontend f;
    ASSERT_TRUE(f.load(input_recorder()));
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        f.input = [&c](long, unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
            if (port != 0 || device != RETRO_DEVICE_ANALOG || index != RETRO_DEVICE_INDEX_ANALOG_RIGHT)
                return 0;
            return id == RETRO_DEVICE_ID_ANALOG_X ? c.x : c.y;
        };
        f.run(1);
        const Controllers got = controllers(f.serialize());
        // The digit is its own bit number, so 6 gives 64. With no digit the whole keypad has to be
        // clear.
        EXPECT_EQ(got.keypad[0], c.digit < 0 ? 0 : 1 << c.digit);
        EXPECT_EQ(got.pot_x[0], 114) << "the left stick's alone";
    }
}

// The stick's deadzone and sensitivity options, applied as soon as they change, and the Trak-Ball on
// the mouse and on the analogue stick.
TEST(Input, StickFeelAndTrakBall) {
    // The Trak-Ball is offered as two subclasses, one of the mouse and one of the analogue device,
    // so a player can choose between them for a port.
    constexpr unsigned joypad = RETRO_DEVICE_JOYPAD, mouse = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_MOUSE, 0),
                       stick = RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 0);
    struct Case {
        const char *name, *deadzone, *sensitivity;
        unsigned device;
        int16_t stick_x, mouse_x, mouse_y;
        bool right, mouse_left;
        uint8_t pot_x, pot_y;
        bool trigger;
    };
    // Beyond the deadzone the rest of the throw covers the pots' 113 steps each side of 114.
    const Case cases[] = {
        {"at rest within the deadzone", "10", "100", joypad, 3000, 0, 0, false, false, 114, 114, false},
        {"just past it", "0", "100", joypad, 3000, 0, 0, false, false, 124, 114, false},
        {"the whole throw", "30", "100", joypad, 32767, 0, 0, false, false, 227, 114, false},
        {"half the rest of the throw", "20", "100", joypad, 19800, 0, 0, false, false, 171, 114, false},
        {"at three quarters", "0", "75", joypad, 32767, 0, 0, false, false, 199, 114, false},
        {"at double sensitivity", "0", "200", joypad, 16384, 0, 0, false, false, 227, 114, false},
        {"the ball rolled by the mouse", "10", "100", mouse, 0, 40, -300, false, true, 134, 1, true},
        {"faster at double sensitivity", "10", "200", mouse, 0, 40, 10, false, false, 154, 124, false},
        {"the ball on the stick, d-pad aside", "0", "100", stick, 16384, 0, 0, true, false, 171, 114, false},
        {"the d-pad on the pad", "0", "100", joypad, 16384, 0, 0, true, false, 220, 114, false},
    };
    Frontend f;
    ASSERT_TRUE(f.load(input_recorder()));
    // The plain pad comes first in the list and the two Trak-Balls after it; their order is
    // checked below.
    ASSERT_EQ(f.controller_types.size(), 3u);
    EXPECT_EQ(f.controller_types[1].second, mouse);
    EXPECT_EQ(f.controller_types[2].second, stick);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.options["wex5200_deadzone"] = c.deadzone;
        f.options["wex5200_sensitivity"] = c.sensitivity;
        // This tells the core that the values have changed. No reset or new load follows, so they
        // have to act on the very next frame.
        f.options_changed = true;
        // The device is chosen before the frame runs, because it decides which of the answers
        // below the core uses.
        f.set_port_device(0, c.device);
        f.input = [&c](long, unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
            if (port != 0) return 0;
            if (device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT)
                return id == RETRO_DEVICE_ID_ANALOG_X ? c.stick_x : 0;
            if (device == RETRO_DEVICE_MOUSE)
                return id == RETRO_DEVICE_ID_MOUSE_X      ? c.mouse_x
                       : id == RETRO_DEVICE_ID_MOUSE_Y    ? c.mouse_y
                       : id == RETRO_DEVICE_ID_MOUSE_LEFT ? c.mouse_left
                                                          : 0;
            // The d-pad is held in two cases: as a pad it gives 220, but with the ball on the
            // stick it is ignored and the stick's 171 stands.
            return device == RETRO_DEVICE_JOYPAD && id == RETRO_DEVICE_ID_JOYPAD_RIGHT && c.right;
        };
        f.run(1);
        const Controllers got = controllers(f.serialize());
        EXPECT_EQ(got.pot_x[0], c.pot_x);
        EXPECT_EQ(got.pot_y[0], c.pot_y);
        EXPECT_EQ(got.trigger[0], c.trigger);
    }
}

TEST(Input, EveryButtonReadIsDescribed) {
    Frontend f;
    ASSERT_TRUE(f.load(demo()));
    // A button the core starts to read has to be added both to its descriptions and to this list.
    for (unsigned port = 0; port < 2; ++port)
        for (unsigned id :
             {RETRO_DEVICE_ID_JOYPAD_UP, RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_LEFT,
              RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_B, RETRO_DEVICE_ID_JOYPAD_A,
              RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_SELECT, RETRO_DEVICE_ID_JOYPAD_L,
              RETRO_DEVICE_ID_JOYPAD_R, RETRO_DEVICE_ID_JOYPAD_L2, RETRO_DEVICE_ID_JOYPAD_L3,
              RETRO_DEVICE_ID_JOYPAD_X, RETRO_DEVICE_ID_JOYPAD_R3}) {
            // The descriptions may come in any order, so each is searched for by port, device and
            // button.
            const auto d = std::find_if(f.descriptors.begin(), f.descriptors.end(), [&](const auto &d) {
                return d.port == port && d.device == RETRO_DEVICE_JOYPAD && d.id == id;
            });
            // A missing description stops the case here, before the next line would use the end
            // iterator.
            ASSERT_NE(d, f.descriptors.end()) << "port " << port << " button " << id;
            EXPECT_GT(std::strlen(d->description), 0u);
        }
}

// The RAM the cheats and achievements read is the machine's: the recorder's history is there, and
// a byte written there is in the machine.
TEST(Memory, SystemRamIsTheMachinesRam) {
    Frontend f;
    // Index 0 is the left stick. Held half way to the right it reads 171 with no deadzone, a value
    // that does not occur at rest.
    f.input = [](long, unsigned port, unsigned device, unsigned index, unsigned id) -> int16_t {
        return port == 0 && device == RETRO_DEVICE_ANALOG && index == 0 && id == RETRO_DEVICE_ID_ANALOG_X
                   ? 16384
                   : 0;
    };
    f.options["wex5200_deadzone"] = "0";
    ASSERT_TRUE(f.load(input_recorder()));
    f.run(20);
    // The RAM is the first 16 KB of the address space, so addresses below 0x4000 are offsets into
    // it.
    ASSERT_EQ(f.ram_size(), 16384u);
    uint8_t *ram = f.ram();
    ASSERT_NE(ram, nullptr);
    // ram[2] is the frame counter's low byte that the recorder indexes by. The entry for the frame
    // before is read, since the current one may not be written yet. The cast makes the step back
    // from 0 land on 255.
    EXPECT_EQ(ram[0x1000 + uint8_t(ram[2] - 1)], 171);
    EXPECT_EQ(ram[0x1100 + uint8_t(ram[2] - 1)], 114);
    // This address lies outside the recorder's pages. No frame runs between the write and the
    // state, so the byte can be there only if the pointer leads to the machine's own memory and
    // not to a copy.
    ram[0x3000] = 0x5A;
    const std::vector<uint8_t> state = f.serialize();
    EXPECT_EQ(state[wex_test::state_section(state, "MEM ") + 0x3000], 0x5A);
}

// The frontend's memory map: the RAM, the cartridge window and the BIOS, each where the processor
// sees it, and none of the chips' registers.
TEST(Memory, MapOfRamCartridgeAndBios) {
    Frontend f;
    ASSERT_TRUE(f.load(demo()));
    f.run(1);
    ASSERT_EQ(f.memory_map.size(), 3u);
    // The RAM begins the address space, so the addresses of the other two parts can be worked out
    // from its pointer.
    const uint8_t *space = f.ram();
    // The cartridge window ends at 0xC000 and the BIOS begins at 0xF800; the gap between them is
    // where the chips' registers lie. The constant flag marks the two parts that a frontend is not
    // to write to.
    const struct {
        size_t start, len;
        uint64_t flags;
        std::vector<uint8_t> holds; // empty: not checked
    } expected[] = {
        {0x0000, 0x4000, RETRO_MEMDESC_SYSTEM_RAM, {}},
        {0x4000, 0x8000, RETRO_MEMDESC_CONST, demo()},
        {0xF800, 0x0800, RETRO_MEMDESC_CONST, wex_test::built_rom("5200.bin")},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const retro_memory_descriptor &d = f.memory_map[i];
        EXPECT_EQ(d.start, expected[i].start);
        EXPECT_EQ(d.len, expected[i].len);
        EXPECT_EQ(d.flags, expected[i].flags);
        // The pointers all lead into one block, so what a frontend sees is what the processor
        // sees, with nothing to be copied or refreshed.
        EXPECT_EQ(d.ptr, space + d.start);
        if (!expected[i].holds.empty()) {
            EXPECT_TRUE(std::equal(expected[i].holds.begin(), expected[i].holds.end(), space + d.start));
        }
    }
}

// Frames the frontend will not show or play (run-ahead, fast-forward) are neither converted nor
// handed over, and the pictures and sound after them are as if they had been.
TEST(AudioVideo, FramesNobodyWantsAreLeftOut) {
    std::vector<uint64_t> pictures;
    std::vector<int16_t> samples;
    {
        Frontend f;
        // Bit 0 asks for the picture and bit 1 for the sound, so 3 asks for both.
        f.audio_video_enable = 3;
        ASSERT_TRUE(f.load(demo()));
        f.run(300);
        pictures = f.pictures;
        samples = f.samples;
    }
    // The picture at frame 150 has to differ from the last one, or a core that stopped drawing
    // there could still pass.
    ASSERT_NE(pictures[149], pictures.back()) << "the picture changes meanwhile";
    Frontend f;
    f.audio_video_enable = 3;
    ASSERT_TRUE(f.load(demo()));
    // The second run has four parts, 150 + 50 + 50 + 50, which add up to the 300 frames of the
    // first.
    f.run(150);
    const size_t heard = f.samples.size();
    f.audio_video_enable = 2; // sound only
    f.run(50);
    // The picture list must not grow while the sound list does: the two bits act independently.
    EXPECT_EQ(f.pictures.size(), 150u);
    EXPECT_GT(f.samples.size(), heard);
    // Neither is wanted now, as when a frontend runs ahead; the machine must still go through
    // these frames.
    f.audio_video_enable = 0;
    const size_t after_sound = f.samples.size();
    f.run(50);
    EXPECT_EQ(f.samples.size(), after_sound);
    f.audio_video_enable = 3;
    f.run(50);
    // 150 pictures from the first part and 50 from the last: the hundred frames in between added
    // none.
    ASSERT_EQ(f.pictures.size(), 200u);
    // The last picture matches that of the run that was shown throughout, so the machine went on
    // through the frames left out.
    EXPECT_EQ(f.pictures.back(), pictures.back());
    // The samples of the last 50 frames are compared with the end of the uninterrupted run. They
    // match only if the sound generators also kept running while nobody listened.
    const size_t tail = f.samples.size() - after_sound;
    EXPECT_TRUE(std::equal(f.samples.end() - static_cast<long>(tail), f.samples.end(),
                           samples.end() - static_cast<long>(tail)));
}

} // namespace
