// The complete save state: saved, run on, loaded and run again gives the same pictures and sound bit
// for bit; a buffer that is not a whole state of this cartridge is refused and changes nothing.
#include "machine/machine.h"
#include "support/support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using wex_test::built_rom;
using wex_test::start_machine;

// The demo, played: Start, the stick, fire, a keypad tone and BREAK.
void play(Machine &m, int frame) {
    // Starting from a blank Input each time releases whatever this frame does not press. The input
    // therefore depends on the frame number alone, and a replay from a loaded state gets the same
    // input as the first run.
    Input in;
    if (frame == 130) in.controller[0].keypad = 1u << key_start;
    if (frame >= 150 && frame < 200) in.controller[0].pot_x = 220;
    if (frame >= 170 && frame < 190) in.controller[0].trigger = true;
    // Held for frames 210 to 213, so the save point at frame 213 is taken with the key still down,
    // and its release at 214 falls after the load.
    if (frame >= 210 && frame < 214) in.controller[0].keypad = 1u << 5;
    if (frame == 230) in.controller[0].top_button = true;
    if (frame >= 400 && frame < 404) in.controller[0].keypad = 1u << 9;
    m.input = in;
}

// Each frame's picture and sound, frame by frame.
struct Recording {
    // One entry a frame: the whole picture, then that frame's samples. The picture has a fixed
    // size, so a difference in the number of samples shows as a difference in length, and the
    // defaulted comparison finds it.
    std::vector<std::vector<uint8_t>> frames;
    bool operator==(const Recording &) const = default;
};

// Plays frames first_frame to first_frame + frames - 1, so run(m, 141, 200) covers 141 to 340. The
// number must carry on from what the machine has already run, since play() chooses the input by
// it; a wrong start gives other input, not an error.
Recording run(Machine &m, int first_frame, int frames) {
    Recording r;
    for (int f = first_frame; f < first_frame + frames; ++f) {
        play(m, f);
        run_frame(m);
        // The buffer is copied out because the next run_frame draws over it.
        std::vector<uint8_t> out(&m.video.gfxdest[0][0], &m.video.gfxdest[0][0] + sizeof m.video.gfxdest);
        out.insert(out.end(), m.frame_sound.samples, m.frame_sound.samples + m.frame_sound.count);
        r.frames.push_back(std::move(out));
    }
    return r;
}

// Takes a state of exactly state_size() bytes, a length that does not depend on the machine, so
// two states can be compared whole. The check is an EXPECT because googletest's ASSERT macros
// cannot be used in a function that returns a value.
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

// At 114 cycles a line, 12345 cycles are 108 lines and 33 cycles, well inside a frame of 262
// lines, and 57 cycles are half a line. The entries with 0 cycles save at the point where
// run_frame stops.
const SavePoint save_points[] = {
    {"on the BIOS title", 60, 0},
    {"in the running demo, with its display-list interrupts", 140, 0},
    {"while a keypad tone sounds", 213, 0},
    {"in the middle of a frame", 180, 12345},
    {"in the middle of a scan line", 300, 57},
};

// The run straight after the save is the reference. The same frames are then played twice more
// from the saved bytes, once in the machine that has moved on and once in a new one, and both must
// give the same recording.
TEST(SaveState, LoadingAndRunningOnRepeatsWhatFollowedTheSave) {
    const std::vector<uint8_t> demo = built_rom("demo.a52");
    for (const SavePoint &p : save_points) {
        SCOPED_TRACE(p.name);
        auto m = std::make_unique<Machine>();
        start_machine(*m, demo);
        run(*m, 1, p.frame);
        // These cycles still run with the input of frame p.frame. The next run_frame finishes the
        // frame begun here, with the input of p.frame + 1, in the reference run and in the replays
        // alike.
        exec6502debug(*m, p.cycles);
        const std::vector<uint8_t> state = save(*m);
        const Recording after = run(*m, p.frame + 1, 300);
        // Into the same machine, and into a fresh one with the cartridge loaded.
        ASSERT_EQ(load_state(*m, state.data(), state.size()), nullptr);
        // Comparing inside EXPECT_TRUE keeps a failure short: googletest would otherwise try to
        // print the bytes of 300 frames.
        EXPECT_TRUE(run(*m, p.frame + 1, 300) == after);
        auto fresh = std::make_unique<Machine>();
        // The cartridge has to be started before the load, because a state saved with another
        // cartridge is refused.
        start_machine(*fresh, demo);
        ASSERT_EQ(load_state(*fresh, state.data(), state.size()), nullptr);
        EXPECT_TRUE(run(*fresh, p.frame + 1, 300) == after);
        // Both machines now stand at frame p.frame + 300. Comparing whole states also finds a
        // value that was not restored but has not yet reached the picture or the sound.
        EXPECT_EQ(save(*fresh), save(*m)) << "the same state after the same frames";
    }
}

TEST(SaveState, TheModelComesBackWithTheState) {
    const std::vector<uint8_t> demo = built_rom("demo.a52");
    auto m = std::make_unique<Machine>();
    // The model is set before the start so that the machine is started as a console. The fresh
    // machine below is given no model, so the load has to bring it.
    m->model = Model::console;
    start_machine(*m, demo);
    run(*m, 1, 140);
    exec6502debug(*m, 5000);
    const std::vector<uint8_t> state = save(*m);
    const Recording after = run(*m, 141, 200);
    auto fresh = std::make_unique<Machine>();
    start_machine(*fresh, demo);
    const char *why = load_state(*fresh, state.data(), state.size());
    // The message is streamed only when the assertion fails, and then why is not null.
    ASSERT_EQ(why, nullptr) << why;
    EXPECT_EQ(fresh->model, Model::console);
    EXPECT_TRUE(run(*fresh, 141, 200) == after);
}

// A cartridge that keeps the console's POKEY busy: a timer interrupt retuning a filtered tone, noise
// of the 17-, 5- and 4-bit counters, and a main loop that paints RANDOM into the background and
// restarts the pots.
std::vector<uint8_t> busy_pokey() {
    // The image is 32 KB from $4000, padded up to CARTDIAG so that its last three bytes are $FF
    // and the address of start, which makes the BIOS jump straight there. Each timer interrupt
    // adds 3 to $90 and writes it to AUDF1, so the tone's pitch depends on how many interrupts
    // have come. RANDOM goes to COLBK without pause, so the noise counters can be seen in the
    // picture.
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

// The demo's checks compare what the chip plays; here its inner counters matter. A noise counter
// restored one step out changes the background, and a divider restored out of phase moves the
// interrupt that retunes channel 1.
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
        // Frames 61 to 180 take in the stick moving at 150, so the pots that the loop keeps
        // restarting also change value during the comparison.
        const Recording after = run(*m, 61, 120);
        auto fresh = std::make_unique<Machine>();
        start_machine(*fresh, cart);
        ASSERT_EQ(load_state(*fresh, state.data(), state.size()), nullptr);
        EXPECT_TRUE(run(*fresh, 61, 120) == after);
        EXPECT_EQ(save(*fresh), save(*m));
    }
}

// The console model's line saved half drawn: a colour and a player's position written in the middle of
// line 101, the player drawn again after its move, a collision read by then. A state saved between
// the two writes goes on to the same frames as the run it was taken from.
TEST(SaveState, AConsoleLineSavedHalfDrawnGoesOnAsItWould) {
    const std::vector<uint8_t> cart = wex_test::assemble(
        ".include \"" WEX_SOURCE_DIR "/roms/hardware.inc\"\n" + std::string(wex_test::delay_macro) + R"(
        .org $4000
start:  lda #$22
        sta DMACTL
        lda #<dl
        sta DLISTL
        lda #>dl
        sta DLISTH
        lda #0
        sta NMIEN
        lda #$FF
        sta GRAFP0
        sta GRAFP0+1
        lda #60
        sta HPOSP1
        ldx #60
        ldy #150
frame:  lda VCOUNT
        cmp #50
        bne frame
        stx HPOSP0
        sta HITCLR
        sta WSYNC
        delay 40
        lda #$46
        sta COLBK
        delay 12
        sty HPOSP0
        lda P0PL
        sta $90
        sta WSYNC
        lda #$02
        sta COLBK
:       lda VCOUNT
        cmp #50
        beq :-
        jmp frame
dl:     .byte $70, $70, $70, $42, <text, >text, $02, $02, $41, <dl, >dl
text:   .res 120, $21
        .res CARTDIAG - *, $FF
        .byte $FF
        .word start
)",
        0x4000, 0x8000);
    auto m = std::make_unique<Machine>();
    m->model = Model::console;
    start_machine(*m, cart);
    run(*m, 1, 30);
    // Into line 101, past the colour's write and before the move's.
    while (m->antic.vcount != 101) step6502(*m);
    while (m->mem[0xC01A] != 0x46) step6502(*m);
    // The steps above stop at the first instruction after which COLBK, at $C01A, holds $46. The
    // two checks below prove that the line is then partly drawn; without them a change of timing
    // could move the save to a line's edge and the test would still pass.
    const Beam &beam = m->video.beam;
    ASSERT_GT(beam.drawn_to, object_first_clock) << "part of the line drawn";
    ASSERT_LT(beam.drawn_to, frame_end_clock) << "and part of it not";
    const std::vector<uint8_t> state = save(*m);
    const Recording after = run(*m, 31, 3);
    // The program stores P0PL in $90, where bit 1 stands for player 1. The two overlap only at
    // player 0's old place, so the part of the line drawn before the move has to count.
    EXPECT_EQ(m->mem[0x90], 0x02) << "player 0 met player 1";
    auto fresh = std::make_unique<Machine>();
    start_machine(*fresh, cart);
    ASSERT_EQ(load_state(*fresh, state.data(), state.size()), nullptr);
    EXPECT_TRUE(run(*fresh, 31, 3) == after);
    EXPECT_EQ(save(*fresh), save(*m));
}

// Whatever a machine runs, every state it passes through is one the loader takes: the demo played
// and cartridges of random code, which write every chip's registers, in both models, saved at
// frame ends and between instructions.
TEST(SaveState, EveryStateOfARunningMachineLoads) {
    // The seed is fixed and the standard defines mt19937's sequence, so a failure comes back on
    // the next run. The same generator makes the cartridges and the cycle counts below, so one
    // more draw or cartridge changes all that follow.
    std::mt19937 random(5200);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> carts = {{"the demo", built_rom("demo.a52")}};
    for (int n = 0; n < 4; ++n) {
        std::vector<uint8_t> code(0x8000);
        for (uint8_t &b : code) b = static_cast<uint8_t>(random());
        code[0x7FFD] = 0xFF; // diagnostic: started at once, at the window's start
        code[0x7FFE] = 0x00;
        code[0x7FFF] = 0x40;
        carts.emplace_back("random code " + std::to_string(n), code);
    }
    for (const Model model : {Model::standard, Model::console})
        for (const auto &[name, cart] : carts) {
            SCOPED_TRACE(name + (model == Model::console ? " on the console model" : ""));
            // The copy never runs. It gets the same model and cartridge and then takes one state
            // after another, each load replacing the last.
            auto m = std::make_unique<Machine>(), copy = std::make_unique<Machine>();
            m->model = copy->model = model;
            start_machine(*m, cart);
            start_machine(*copy, cart);
            for (int frame = 1; frame <= 200; ++frame) {
                play(*m, frame);
                run_frame(*m);
                // On every third frame up to 19999 cycles more are run, less than the 29868 of a
                // whole frame, so these states are taken part way through one.
                if (frame % 3 == 0) exec6502debug(*m, static_cast<int32_t>(random() % 20000));
                const std::vector<uint8_t> state = save(*m);
                const char *why = load_state(*copy, state.data(), state.size());
                ASSERT_EQ(why, nullptr) << "frame " << frame << ": " << why;
            }
        }
}

// States of the oldest format version this one reads, saved by the build of that version (the demo
// after 150 frames on each model): each loads, the sections it has keep their values, and each
// section a later version added holds the values of a machine just made, but for the console
// model's POKEY, which takes the registers the older state kept and counts on from its cycle, so
// that the keypad scan still runs.
TEST(SaveState, StatesOfTheOldestVersionStillLoad) {
    // Splits a state into its tags and payloads. A 12-byte header comes first, then for each
    // section a 4-byte tag, a 4-byte size with the low byte first, and the payload. It expects a
    // well-formed state and does not check that a size fits.
    auto sections = [](const std::vector<uint8_t> &state) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> list;
        for (size_t at = 12; at + 8 <= state.size();) {
            // The top byte is made unsigned before the shift, since a value of 128 or more shifted
            // by 24 would not fit an int.
            const uint32_t size =
                state[at + 4] | state[at + 5] << 8 | state[at + 6] << 16 | uint32_t(state[at + 7]) << 24;
            list.emplace_back(std::string(&state[at], &state[at] + 4),
                              std::vector<uint8_t>(&state[at + 8], &state[at + 8] + size));
            at += 8 + size;
        }
        return list;
    };
    // This machine is made but never started, so its state holds the values a section missing from
    // the old format should get.
    const std::vector<uint8_t> power_on = save(*std::make_unique<Machine>());
    for (const char *model : {"standard", "console"}) {
        SCOPED_TRACE(model);
        const std::vector<uint8_t> old = wex_test::read_file(
            std::string(WEX_SOURCE_DIR) + "/tests/machine/fixtures/version2-" + model + ".state");
        // That is 938 bytes fewer than the 182188 of a present state. A fixture saved again by a
        // later build would fail here and not pass unnoticed.
        ASSERT_EQ(old.size(), 181250u);
        // The demo is a 32 KB image, which fills the cartridge window once.
        const size_t memory = wex_test::state_section(old, "MEM ");
        auto m = std::make_unique<Machine>();
        // The cartridge is taken from the fixture's own memory, $4000 to $BFFF. The loader refuses
        // a state of another cartridge, so this keeps the fixture usable however demo.a52 is built
        // now.
        start_machine(*m, {old.begin() + static_cast<long>(memory) + 0x4000,
                           old.begin() + static_cast<long>(memory) + 0xC000});
        const char *why = load_state(*m, old.data(), old.size());
        ASSERT_EQ(why, nullptr) << why;
        const std::vector<uint8_t> now = save(*m);
        const auto had = sections(old), fresh = sections(power_on);
        const bool console = std::string(model) == "console";
        for (const auto &[tag, payload] : sections(now)) {
            SCOPED_TRACE(tag);
            // Finds a section by its tag and gives the end of the list if there is none, which is
            // how the check below tells an old section from an added one.
            const auto in = [&tag](const auto &list) {
                return std::find_if(list.begin(), list.end(),
                                    [&tag](const auto &s) { return s.first == tag; });
            };
            // This section is neither in the old state nor left as at power-on: the load fills it
            // from the older registers, and it is checked value by value further down.
            if (console && tag == "PKYC") continue;
            EXPECT_TRUE(in(had) != had.end() ? payload == in(had)->second : payload == in(fresh)->second);
        }
        const PokeyChip &chip = m->pokey.chip;
        if (console) {
            const size_t sound = wex_test::state_section(old, "SND ");
            // The old format has no section for this chip, so the values come from two places:
            // SKCTL from the memory image at $E80F, the others from the sound generator's section.
            EXPECT_EQ(chip.skctl, old[memory + 0xE80F]);
            EXPECT_EQ(chip.audctl, old[sound + 33]);
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(chip.audf[c], old[sound + 1 + c]);
                EXPECT_EQ(chip.audc[c], old[sound + 17 + c]);
            }
            // The chip has to start level with the processor's count; a state in which it is ahead
            // is one the loader refuses.
            EXPECT_EQ(chip.now, m->cpu.totalticks);
        } else {
            EXPECT_EQ(chip.skctl, 0) << "the standard model's chip stays as at power-on";
        }
        // The fixture was saved after frame 150, so the numbering goes on at 151 and the key held
        // from 210 to 213 falls inside these 100 frames.
        run(*m, 151, 100);
        // The demo's player holds 5 (code 10) at frame 210.
        if (console) {
            // The key's code sits in bits 1 to 4 of the register at $E809: code 10 makes those
            // bits 20, and shifting right by one and masking with 15 gives 10 again.
            EXPECT_EQ(m->mem[0xE809] >> 1 & 15, keypad_code[5]) << "the scan found the key";
        }
    }
}

// Holds a state the loader accepts, from frame 150, and the state of the machine as it stands at
// frame 170. Tests damage a copy of the first and use the second to show that a refusal wrote
// nothing; as the two are 20 frames apart, a partial load would show.
class RefusedState : public wex_test::MachineTest {
  protected:
    void SetUp() override {
        start_machine(m, built_rom("demo.a52"));
        run(m, 1, 150);
        good = save(m);
        run(m, 151, 20); // the machine has moved on from the state
        before = save(m);
    }
    // Can be called many times in one test, since each refusal must leave the machine equal to
    // before. If one load does change it, the later calls fail as well, so the first failure is
    // the one to read.
    void expect_refused(const std::vector<uint8_t> &buffer, const char *why) {
        const char *reason = load_state(m, buffer.data(), buffer.size());
        // This ends only the helper, not the test that called it, and keeps a null pointer from
        // reaching std::string below.
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(std::string(reason), why);
        EXPECT_TRUE(save(m) == before) << "a refused state changed the machine";
    }
    // Gives the offset of a section's payload in the good state. The section's size lies 4 bytes
    // before it and its tag 8 bytes before.
    size_t section(const char *tag) const { return wex_test::state_section(good, tag); }
    std::vector<uint8_t> good, before;
};

// The refusals in the other tests mean something only if the undamaged state is accepted. The
// length changes with any section, and the documentation has to change with it.
TEST_F(RefusedState, AGoodStateLoads) {
    EXPECT_EQ(good.size(), 182188u) << "the length docs/save-state.md gives";
    EXPECT_EQ(load_state(m, good.data(), good.size()), nullptr);
}

TEST_F(RefusedState, MagicVersionAndLength) {
    std::vector<uint8_t> b = good;
    b[0] = 'X';
    expect_refused(b, "not a wex5200 save state");
    b = good;
    // Byte 8 is the low byte of the version. One above the present version is called newer, while
    // 1 and 0 lie below version 2, the oldest still read, and are called unknown.
    b[8] = static_cast<uint8_t>(good[8] + 1);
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
    // The lengths cut inside the magic, just after the header, inside the first tag, between a
    // section's header and its payload, inside two payloads, and one byte before the end.
    for (size_t length : {size_t{4}, size_t{12}, size_t{15}, section("MEM "), section("ANTC") + 3,
                          section("SND ") + 50, good.size() - 1}) {
        SCOPED_TRACE(length);
        // With fewer than 12 bytes there is no whole header, so the buffer is not taken for a
        // state at all; from 12 on it is one that stops too early.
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
    // The new tag has the same four letters' length and the size after it is untouched, so the
    // name is the one thing wrong.
    std::memcpy(&b[section("POKY") - 8], "PKEY", 4);
    expect_refused(b, "a section is missing or out of its place");
}

TEST_F(RefusedState, AnotherCartridgesState) {
    std::vector<uint8_t> other = built_rom("demo.a52");
    // Flipping all bits of one byte is certain to change it. The size and layout stay the same, so
    // the state differs from an acceptable one by the cartridge's contents.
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
               *sound = "a sound generator value lies outside its range",
               *beam = "a value of the console's line lies outside its range";
    // Values of several bytes are written low byte first: {0x05, 0x01, 0, 0} is 0x105, or 261, and
    // {0x00, 0x80} sets bit 15, the sixteenth key.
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
        {"BEAM", 19, {0, 0}, beam},                                             // drawn_to
        {"BEAM", 21, {16}, beam},                                               // the line's mode
        {"BEAM", 100, {0}, beam},                                               // split_count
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
        // Each case starts again from the good state, so one value is wrong at a time and the
        // reason given must be about that value. The patch keeps the length, so the section sizes
        // still hold.
        std::vector<uint8_t> b = good;
        std::copy(c.bytes.begin(), c.bytes.end(),
                  b.begin() + static_cast<long>(section(c.section) + c.offset));
        expect_refused(b, c.why);
    }
}

// Values each in its range that no running machine holds together, and the state that overflows the
// run loop's count or slows the machine hundreds of times.
TEST_F(RefusedState, ValuesNoRunningMachineHoldsTogether) {
    // Reads a value stored low byte first at an absolute place in the good state. Each byte is
    // widened to 64 bits before the shift, as the eight-byte counts shift by up to 56.
    auto get = [this](size_t at, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint64_t(good[at + i]) << (8 * i);
        return v;
    };
    // Applies several changes to one copy, for faults that need two fields to disagree. Offsets
    // here are relative to a section, unlike those of get(), and at() throws on an offset beyond
    // the state instead of writing there.
    auto with = [this](std::initializer_list<std::tuple<const char *, size_t, uint64_t, int>> changes) {
        std::vector<uint8_t> b = good;
        for (const auto &[tag, offset, value, bytes] : changes)
            for (int i = 0; i < bytes; ++i)
                b.at(section(tag) + offset + i) = static_cast<uint8_t>(value >> (8 * i));
        return b;
    };
    // Cycles, frames and the cycles left in the line determine one another, so raising any one of
    // them by 1 is enough for a refusal. Reading them from the good state keeps each case a single
    // step from a valid one.
    const uint64_t cycles = get(section("CPU ") + 25, 8), frames = get(section("ANTC") + 58, 8),
                   hsync = get(section("ANTC") + 4, 4);
    const char *cycle_count = "the cycle count does not match the frames and the place in the line",
               *interrupts = "the processor's interrupt or jam state is not one it can have",
               *divider = "a sound divider does not match its registers",
               *pokey_times = "the console POKEY's times do not match the processor's";
    const struct {
        const char *what;
        std::vector<uint8_t> state;
        const char *why;
    } cases[] = {
        {"a cycle more", with({{"CPU ", 25, cycles + 1, 8}}), cycle_count},
        {"a frame more", with({{"ANTC", 58, frames + 1, 8}}), cycle_count},
        {"a cycle left in the line more", with({{"ANTC", 4, hsync + 1, 4}}), cycle_count},
        {"at the frame's end before the first blank",
         with({{"ANTC", 0, 250, 4}, {"ANTC", 58, 0, 8}, {"CPU ", 25, 0, 8}}),
         "the frame count does not match the line"},
        {"the frames of 600 years", with({{"ANTC", 58, uint64_t{1} << 41, 8}}),
         "an ANTIC value lies outside its range"},
        {"a budget left to a stepped run", with({{"CPU ", 33, 1, 4}}),
         "a processor value lies outside its range"},
        {"a sum beyond a byte, a byte and the carry", with({{"CPU ", 13, 0x200, 4}}),
         "a processor value lies outside its range"},
        {"an IRQ held back outside an NMI", with({{"CPU ", 37, 0, 4}, {"CPU ", 45, 1, 4}}), interrupts},
        {"the console's processor with the standard one's bookkeeping",
         with({{"CPU ", 49, 1, 1}, {"CPU ", 37, 1, 4}}), interrupts},
        {"the standard processor jammed", with({{"CPU ", 50, 1, 1}, {"CPU ", 51, 1, 1}}), interrupts},
        {"a jam logged that never came", with({{"CPU ", 49, 1, 1}, {"CPU ", 51, 1, 1}}), interrupts},
        {"NMIST with a bit ANTIC has not", with({{"ANTC", 57, 0x01, 1}}),
         "an ANTIC value lies outside its range"},
        {"IRQST with a bit POKEY has not low", with({{"POKY", 0, 0xFE, 1}}),
         "a POKEY value lies outside its range"},
        {"the base clock AUDCTL does not give", with({{"SND ", 33, 0x00, 1}, {"SND ", 197, 114, 4}}),
         divider},
        {"a divider period of 1", with({{"SND ", 133, 1, 4}}), divider},
        {"a count beyond its period", with({{"SND ", 69, 0x7FFFFFFF, 4}, {"SND ", 133, 84, 4}}), divider},
        {"a 32 KB image in halves", with({{"CART", 12, 2, 1}}), "the cartridge's layout is unknown"},
        {"the console POKEY ahead of the processor", with({{"PKYC", 8, cycles + 1, 8}}), pokey_times},
        {"its next event before its time", with({{"PKYC", 8, 100, 8}, {"PKYC", 0, 99, 8}}), pokey_times},
        {"an underflow beyond its longest period", with({{"PKYC", 34 + 8, 65536 * 114 + 1, 8}}), pokey_times},
        {"POTGO written ahead of the processor", with({{"PKYC", 797, cycles + 1, 8}}), pokey_times},
        {"a key down with no key", with({{"PKYC", 794, 1, 1}, {"PKYC", 795, 0, 1}}), pokey_times},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(c.state, c.why);
    }
    // These further states are also derived from the good one, and each brings its own expected
    // reason.
    for (const wex_test::ImpossibleState &s : wex_test::impossible_states(good)) {
        SCOPED_TRACE(s.what);
        expect_refused(s.bytes, s.why.c_str());
    }
}

} // namespace
