// A minimal BIOS and a test cartridge for running the real program, assembled with ca65.
#pragma once
#include "support/support.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace front_test {

// Reset jumps through the cartridge's start vector, NMIs just return, IRQs go through 0x0200.
inline std::vector<uint8_t> test_bios() {
    return wex_test::assemble(R"(
        .org $F800
reset:  jmp ($BFFE)
nmi:    rti
irq:    jmp ($0200)
        .res $FFFA - *, $FF
        .word nmi, reset, irq
)",
                              0xF800, 0x800);
}

// A 32 KB cartridge that takes keys through the keyboard interrupt: `setup` runs once, then `loop`
// (which must not end); the interrupt runs `on_key` with A saved and readies the next key's. `data`
// follows the code; `title` is the 20 characters of the cartridge's header.
inline std::vector<uint8_t> keyboard_cartridge(const std::string &setup, const std::string &loop,
                                               const std::string &on_key, const std::string &data,
                                               const std::string &title) {
    return wex_test::assemble(R"(
        .org $4000
start:  lda #<irq
        sta $0200
        lda #>irq
        sta $0201
)" + setup + R"(
        lda #$03
        sta $E80F       ; SKCTL
        lda #$40
        sta $E80E       ; IRQEN: keyboard
        cli
)" + loop + R"(
irq:    pha
)" + on_key + R"(
        lda #$00        ; ready for the next key
        sta $E80E
        lda #$40
        sta $E80E
        pla
        rti
)" + data + R"(
        .res $BFE7 - *, $00
        .byte $00
        .byte ")" + title + R"("
        .byte $00, $00
        .word start
)",
                              0x4000, 0x8000);
}

// Shows a band of colour 0x1A on a background of colour 0x46, plays a pure tone on channel 1, counts
// keyboard interrupts, and keeps A = the last KBCODE taken, X = interrupts, Y = TRIG0. Each key taken
// makes its KBCODE the background colour.
inline std::vector<uint8_t> test_cartridge() {
    return keyboard_cartridge(R"(
        lda #<dlist
        sta $D402
        lda #>dlist
        sta $D403
        lda #$22
        sta $D400       ; DMACTL: normal playfield, display list on
        lda #$46
        sta $C01A       ; COLBK
        lda #$1A
        sta $C016       ; COLPF0
        lda #$40
        sta $E800       ; AUDF1
        lda #$AF
        sta $E801       ; AUDC1: pure tone, full volume
        lda #$00
        sta $E808       ; AUDCTL
        sta $C01F       ; CONSOL: scan the first controller
        sta $10
        sta $11
)",
                              R"(
loop:   lda $10
        ldx $11
        ldy $C010       ; TRIG0
        jmp loop
)",
                              R"(
        lda $E809
        sta $10
        sta $C01A       ; the key's code becomes the background colour
        inc $11
)",
                              R"(
dlist:  .byte $70, $70, $70, $4D, <screen, >screen
        .res 39, $0D
        .byte $41, <dlist, >dlist
screen: .res 1600, $55
)",
                              "wex5200 test cart   ");
}

// No picture. Silent until a key is taken, when it sounds a pure tone at full volume on channel 1
// for about 50 ms, then silent again.
inline std::vector<uint8_t> beep_cartridge() {
    return keyboard_cartridge(R"(
        lda #$00
        sta $D400       ; DMACTL: no picture
        sta $E808       ; AUDCTL
        sta $E801       ; AUDC1: silent
        sta $C01F       ; CONSOL: scan the first controller
        sta $10
        lda #$20
        sta $E800       ; AUDF1
)",
                              R"(
loop:   lda $10
        beq loop
        ldx #$00
        ldy #$40
wait:   dex
        bne wait
        dey
        bne wait
        lda #$00
        sta $E801
        sta $10
        jmp loop
)",
                              R"(
        lda #$AF
        sta $E801       ; the tone starts as the key is taken
        sta $10
)",
                              "", "wex5200 beep cart   ");
}

// The test BIOS and `cart` loaded into a cleared machine, which is then reset: the cartridge starts
// at once.
inline void start_test_machine(Machine &m, const std::vector<uint8_t> &cart) {
    const std::vector<uint8_t> bios = test_bios();
    clear_machine(m);
    ASSERT_EQ(loadROM(m, bios.data(), bios.size()), 0);
    ASSERT_EQ(loadCART(m, cart.data(), cart.size()), 0);
    reset_machine(m);
}

// A working directory with the test BIOS as "5200.bin" and the test cartridge as "cart.bin".
class HeadlessProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        wex_test::write_file(dir / "5200.bin", front_test::test_bios());
        wex_test::write_file(dir / "cart.bin", front_test::test_cartridge());
    }
    // Runs the program headless in the directory; the standard output goes to `out`.
    // `as` runs it under another identity, for example "setpriv --reuid=65534 ...".
    int run(const std::string &args, std::string *out = nullptr, const std::string &as = "") {
        std::string cmd = "cd '" + dir.path().string() + "' && timeout 60 " + as + " '" WEX_PROGRAM "' " +
                          args + " 2>stderr.txt";
        int status = wex_test::run_command(cmd, out);
        errors = wex_test::read_text(dir / "stderr.txt");
        return status;
    }
    // The summary's fields by name.
    std::map<std::string, std::string> summary(const std::string &args) {
        std::string out;
        EXPECT_EQ(run("--headless " + args, &out), 0) << errors;
        std::map<std::string, std::string> fields;
        std::istringstream words(out);
        for (std::string word; words >> word;)
            if (const size_t eq = word.find('='); eq != std::string::npos)
                fields[word.substr(0, eq)] = word.substr(eq + 1);
        return fields;
    }
    // A headless run saved after 200 frames and resumed for 100 (with no --model: the state brings
    // its own) ends as a straight run of 300 does.
    void expect_resumed_as_straight(const std::string &model) {
        summary(model + "--frames 200 --save-state at200.state --press 5:1 cart.bin");
        auto resumed = summary("--frames 100 --load-state at200.state --screenshot resumed.pcx cart.bin");
        auto straight = summary(model + "--frames 300 --press 5:1 --screenshot straight.pcx cart.bin");
        EXPECT_EQ(wex_test::read_file(dir / "resumed.pcx"), wex_test::read_file(dir / "straight.pcx"));
        EXPECT_EQ(resumed["cycles"], straight["cycles"]);
        EXPECT_EQ(std::stoi(resumed["a"], nullptr, 16) >> 1 & 15, 15) << "the key taken before the save, 1";
    }
    wex_test::TempDir dir;
    std::string errors;
};

} // namespace front_test
