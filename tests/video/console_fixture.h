// The console model running probe cartridges of our own, assembled with ca65. A probe's code runs from
// $4000 under our BIOS with the NMIs and ANTIC's DMA off, so the BIOS's vertical blank leaves the chips
// to it; the hardware's names and the delay macro are at hand. The probe is running when start returns.
#pragma once
#include "video_fixture.h"

#include <string>
#include <vector>

namespace console_test {

class ConsoleProbe : public wex_test::MachineTest {
  protected:
    // `code` follows the probe's start; `bios` replaces ours when given.
    void start(const std::string &code, const std::vector<uint8_t> &bios = {}) {
        start_in(Model::console, "        lda #0\n        sta NMIEN\n        sta DMACTL\n" + code, bios);
    }
    // As the code stands, in the given model: the BIOS's interrupts stay on.
    void start_in(Model model, const std::string &code, const std::vector<uint8_t> &bios = {}) {
        const std::string source =
            ".include \"" WEX_SOURCE_DIR "/roms/hardware.inc\"\n" + std::string(wex_test::delay_macro) +
            "        .org $4000\nstart:  sei\n        lda #$A5\n        sta $7F\n" + code +
            "\n        .res $BFFD - *, $FF\n        .byte $FF\n        .word start\n";
        const std::vector<uint8_t> cart = wex_test::assemble(source, 0x4000, 0x8000);
        m.model = model;
        if (bios.empty()) {
            wex_test::start_machine(m, cart);
        } else {
            clear_machine(m);
            ASSERT_EQ(loadROM(m, bios.data(), bios.size()), 0);
            ASSERT_EQ(loadCART(m, cart.data(), cart.size()), 0);
            reset_machine(m);
        }
        // Past the BIOS's start, which clears the RAM first.
        for (int f = 0; f < 30 && m.mem[running] != 0xA5; ++f) run_frame(m);
        ASSERT_EQ(m.mem[running], 0xA5) << "the probe did not start";
    }
    static constexpr uint16_t running = 0x7F;
    void frames(int n) {
        for (int i = 0; i < n; ++i) run_frame(m);
    }
    uint8_t pixel(int row, int column) const { return m.video.gfxdest[row][column]; }
    std::string row_text(int r) const {
        return video_test::describe(
            std::vector<uint8_t>(m.video.gfxdest[r], m.video.gfxdest[r] + frame_width));
    }
};

// The frame column where colour clock `clock` begins.
constexpr int column_of(int clock) { return 2 * (clock - frame_first_clock); }

} // namespace console_test
