// The complete save state: saved, run on, loaded and run again gives the same pictures and sound bit
// for bit; a buffer that is not a whole state of this cartridge is refused and changes nothing.
#include "machine/machine.h"
#include "support/support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using wex_test::built_rom;
using wex_test::start_machine;

// The demo, played: Start, the stick, fire, a keypad tone and BREAK.
void play(Machine &m, int frame) {
    Input in;
    if (frame == 130) in.controller[0].keypad = 1u << key_start;
    if (frame >= 150 && frame < 200) in.controller[0].pot_x = 220;
    if (frame >= 170 && frame < 190) in.controller[0].trigger = true;
    if (frame >= 210 && frame < 214) in.controller[0].keypad = 1u << 5;
    if (frame == 230) in.controller[0].top_button = true;
    if (frame >= 400 && frame < 404) in.controller[0].keypad = 1u << 9;
    m.input = in;
}

// Each frame's picture and sound, frame by frame.
struct Recording {
    std::vector<std::vector<uint8_t>> frames;
    bool operator==(const Recording &) const = default;
};

Recording run(Machine &m, int first_frame, int frames) {
    Recording r;
    for (int f = first_frame; f < first_frame + frames; ++f) {
        play(m, f);
        run_frame(m);
        std::vector<uint8_t> out(&m.video.gfxdest[0][0], &m.video.gfxdest[0][0] + sizeof m.video.gfxdest);
        out.insert(out.end(), m.frame_sound.samples, m.frame_sound.samples + m.frame_sound.count);
        r.frames.push_back(std::move(out));
    }
    return r;
}

std::vector<uint8_t> save(const Machine &m) {
    std::vector<uint8_t> state(state_size());
    EXPECT_EQ(save_state(m, state.data(), state.size()), state.size());
    return state;
}

struct SavePoint {
    const char *name;
    int frame;      // frames run before the save
    int32_t cycles; // and cycles into the next frame
};

const SavePoint save_points[] = {
    {"on the BIOS title", 60, 0},
    {"in the running demo, with its display-list interrupts", 140, 0},
    {"while a keypad tone sounds", 213, 0},
    {"in the middle of a frame", 180, 12345},
    {"in the middle of a scan line", 300, 57},
};

TEST(SaveState, LoadingAndRunningOnRepeatsWhatFollowedTheSave) {
    const std::vector<uint8_t> demo = built_rom("demo.a52");
    for (const SavePoint &p : save_points) {
        SCOPED_TRACE(p.name);
        auto m = std::make_unique<Machine>();
        start_machine(*m, demo);
        run(*m, 1, p.frame);
        exec6502debug(*m, p.cycles);
        const std::vector<uint8_t> state = save(*m);
        const Recording after = run(*m, p.frame + 1, 300);
        // Into the same machine, and into a fresh one with the cartridge loaded.
        ASSERT_EQ(load_state(*m, state.data(), state.size()), nullptr);
        EXPECT_TRUE(run(*m, p.frame + 1, 300) == after);
        auto fresh = std::make_unique<Machine>();
        start_machine(*fresh, demo);
        ASSERT_EQ(load_state(*fresh, state.data(), state.size()), nullptr);
        EXPECT_TRUE(run(*fresh, p.frame + 1, 300) == after);
        EXPECT_EQ(save(*fresh), save(*m)) << "the same state after the same frames";
    }
}

TEST(SaveState, TheModelComesBackWithTheState) {
    const std::vector<uint8_t> demo = built_rom("demo.a52");
    auto m = std::make_unique<Machine>();
    m->model = Model::console;
    start_machine(*m, demo);
    run(*m, 1, 140);
    exec6502debug(*m, 5000);
    const std::vector<uint8_t> state = save(*m);
    const Recording after = run(*m, 141, 200);
    auto fresh = std::make_unique<Machine>();
    start_machine(*fresh, demo);
    const char *why = load_state(*fresh, state.data(), state.size());
    ASSERT_EQ(why, nullptr) << why;
    EXPECT_EQ(fresh->model, Model::console);
    EXPECT_TRUE(run(*fresh, 141, 200) == after);
}

// A cartridge that keeps the console's POKEY busy: a timer interrupt retuning a filtered tone, noise
// of the 17-, 5- and 4-bit counters, and a main loop that paints RANDOM into the background and
// restarts the pots.
std::vector<uint8_t> busy_pokey() {
    return wex_test::assemble(".include \"" WEX_SOURCE_DIR "/roms/hardware.inc\"\n"
                              R"(
        .org $4000
start:  lda #<timer
        sta POKEYT3Vec
        lda #>timer
        sta POKEYT3Vec + 1
        lda #$03
        sta SKCTL
        lda #$44        ; channel 1 at 1.79 MHz, filtered by channel 3
        sta AUDCTL
        ldx #7
@audio: lda audio,x
        sta AUDF1,x
        dex
        bpl @audio
        sta STIMER
        lda sIRQEN
        ora #IRQ_TIMER4
        sta sIRQEN
        sta IRQEN
loop:   lda RANDOM
        sta COLBK
        lda POT0
        sta POTGO
        jmp loop
timer:  lda $90
        clc
        adc #3
        sta $90
        sta AUDF1
        jmp XITVBI
audio:  .byte $80, $AF, $40, $C6, $20, $8A, $30, $28
        .res CARTDIAG - *, $FF
        .byte $FF
        .word start
)",
                              0x4000, 0x8000);
}

TEST(SaveState, TheConsoleChipsCountersComeBackWithTheState) {
    const std::vector<uint8_t> cart = busy_pokey();
    for (const int32_t cycles : {12345, 57}) {
        SCOPED_TRACE(cycles);
        auto m = std::make_unique<Machine>();
        m->model = Model::console;
        start_machine(*m, cart);
        run(*m, 1, 60);
        exec6502debug(*m, cycles);
        const std::vector<uint8_t> state = save(*m);
        const Recording after = run(*m, 61, 120);
        auto fresh = std::make_unique<Machine>();
        start_machine(*fresh, cart);
        ASSERT_EQ(load_state(*fresh, state.data(), state.size()), nullptr);
        EXPECT_TRUE(run(*fresh, 61, 120) == after);
        EXPECT_EQ(save(*fresh), save(*m));
    }
}

class RefusedState : public wex_test::MachineTest {
  protected:
    void SetUp() override {
        start_machine(m, built_rom("demo.a52"));
        run(m, 1, 150);
        good = save(m);
        run(m, 151, 20); // the machine has moved on from the state
        before = save(m);
    }
    void expect_refused(const std::vector<uint8_t> &buffer, const char *why) {
        const char *reason = load_state(m, buffer.data(), buffer.size());
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(std::string(reason), why);
        EXPECT_TRUE(save(m) == before) << "a refused state changed the machine";
    }
    // The offset of a section's payload, found by its tag.
    size_t section(const char *tag) const {
        for (size_t at = 12; at + 8 <= good.size();) {
            const uint32_t size = good[at + 4] | good[at + 5] << 8 | good[at + 6] << 16 | good[at + 7] << 24;
            if (std::memcmp(&good[at], tag, 4) == 0) return at + 8;
            at += 8 + size;
        }
        ADD_FAILURE() << "no section " << tag;
        return 0;
    }
    std::vector<uint8_t> good, before;
};

TEST_F(RefusedState, AGoodStateLoads) {
    EXPECT_EQ(good.size(), 182063u) << "the length docs/save-state.md gives";
    EXPECT_EQ(load_state(m, good.data(), good.size()), nullptr);
}

TEST_F(RefusedState, MagicVersionAndLength) {
    std::vector<uint8_t> b = good;
    b[0] = 'X';
    expect_refused(b, "not a wex5200 save state");
    b = good;
    b[8] = 4;
    expect_refused(b, "made by a newer wex5200");
    b = good;
    b[8] = 1;
    expect_refused(b, "of an unknown format version");
    b = good;
    b[8] = 0;
    expect_refused(b, "of an unknown format version");
    expect_refused({}, "not a wex5200 save state");
    b = good;
    b.push_back(0);
    expect_refused(b, "the state is longer than its sections");
}

TEST_F(RefusedState, CutShortAnywhere) {
    for (size_t length : {size_t{4}, size_t{12}, size_t{15}, section("MEM "), section("ANTC") + 3,
                          section("SND ") + 50, good.size() - 1}) {
        SCOPED_TRACE(length);
        expect_refused({good.begin(), good.begin() + static_cast<long>(length)},
                       length < 12 ? "not a wex5200 save state" : "the state is cut short");
    }
}

TEST_F(RefusedState, ASectionOfTheWrongSizeOrOutOfPlace) {
    std::vector<uint8_t> b = good;
    b[section("GTIA") - 4] += 1; // one byte longer: the next section's tag is off by one
    expect_refused(b, "a section has the wrong size");
    b = good;
    b[section("GTIA") - 4] -= 1;
    expect_refused(b, "a section has the wrong size");
    b = good;
    std::memcpy(&b[section("POKY") - 8], "PKEY", 4);
    expect_refused(b, "a section is missing or out of its place");
}

TEST_F(RefusedState, AnotherCartridgesState) {
    std::vector<uint8_t> other = built_rom("demo.a52");
    other[0x100] ^= 0xFF;
    auto m2 = std::make_unique<Machine>();
    start_machine(*m2, other);
    const std::vector<uint8_t> theirs = save(*m2);
    expect_refused(theirs, "saved with another cartridge");
}

TEST_F(RefusedState, ValuesOutsideTheirRange) {
    struct Case {
        const char *section;
        size_t offset; // into the section's payload
        std::vector<uint8_t> bytes;
        const char *why;
    };
    const char *cpu = "a processor value lies outside its range",
               *antic = "an ANTIC value lies outside its range",
               *sound = "a sound generator value lies outside its range";
    const Case cases[] = {
        {"CART", 12, {0}, "the cartridge's layout is unknown"},                 // layout
        {"CPU ", 21, {131, 0, 0, 0}, cpu},                                      // clockticks6502
        {"CPU ", 37, {2, 0, 0, 0}, cpu},                                        // nmi_busy
        {"CPU ", 49, {2}, cpu},                                                 // the model
        {"CPU ", 50, {2}, cpu},                                                 // jammed
        {"ANTC", 0, {0x05, 0x01, 0, 0}, antic},                                 // vcount 261
        {"ANTC", 28, {16, 0, 0, 0}, antic},                                     // current_mode
        {"ANTC", 52, {1, 0, 0, 0}, antic},                                      // finished
        {"GTIA", 16, {2}, "a GTIA value lies outside its range"},               // trig[0]
        {"POKY", 2, {16}, "a POKEY value lies outside its range"},              // kbcode
        {"POKY", 4, {16}, "a POKEY value lies outside its range"},              // scanned
        {"POKY", 5, {0, 0, 0, 0}, "a POKEY value lies outside its range"},      // random
        {"SND ", 0, {5}, sound},                                                // Num_pokeys
        {"SND ", 225, {15, 0, 0, 0}, sound},                                    // P4
        {"INPT", 0, {0x00, 0x80}, "a controller value lies outside its range"}, // a sixteenth key
        {"INPT", 4, {2}, "a controller value lies outside its range"},          // trigger
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << " + " << c.offset);
        std::vector<uint8_t> b = good;
        std::copy(c.bytes.begin(), c.bytes.end(),
                  b.begin() + static_cast<long>(section(c.section) + c.offset));
        expect_refused(b, c.why);
    }
}

} // namespace
