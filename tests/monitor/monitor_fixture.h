// An off-screen debug screen with the shared bitmaps and a fresh machine whose log goes to the log
// file, as in the program, into which tests put bytes or assemble real 6502 code.
#pragma once
#include "machine/machine.h"
#include "monitor/monitor.h"
#include "support/host_support.h"
#include "support/screen_text.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class MonitorTest : public wex_test::HostMachineTest {
  protected:
    void SetUp() override {
        host.screen = create_bitmap_ex(8, 640, 480);
        host.buffer = create_bitmap_ex(8, 320, 240);
        host.frame_bitmap = create_bitmap_ex(8, 384, 300);
        host.sndgfx = create_bitmap_ex(8, 256, 64);
        for (BITMAP *b : {host.screen, host.buffer, host.frame_bitmap, host.sndgfx}) clear_to_color(b, 0);
        settings.throttle = 0; // frames between commands are not throttled
        host_drop_scripted_keys();
    }

    void TearDown() override {
        host_drop_scripted_keys();
        for (BITMAP **b : {&host.screen, &host.buffer, &host.frame_bitmap, &host.sndgfx}) {
            destroy_bitmap(*b);
            *b = nullptr;
        }
    }

    // A machine as after power-on in place of this one, for each case of a table.
    void fresh_machine() {
        *machine = Machine{};
        m.log.sink = log_to_file;
        host_drop_scripted_keys();
        log.clear();
    }

    void poke(uint16_t at, const std::vector<uint8_t> &bytes) {
        for (uint8_t b : bytes) m.mem[at++] = b;
    }

    // Assembles 65C02 source at `origin` and points the program counter at it.
    void load(const std::string &source, uint16_t origin = 0x2000, size_t size = 0x400) {
        poke(origin, wex_test::assemble(".setcpu \"65C02\"\n" + source, origin, size));
        m.cpu.pc_reg = origin;
    }

    void set_vector(uint16_t at, uint16_t target) {
        poke(at, {uint8_t(target & 0xFF), uint8_t(target >> 8)});
    }

    // Keys as the host delivers them: a character, or a scancode with no character.
    static void type(const std::string &text) {
        for (char c : text) host_push_key(0, static_cast<unsigned char>(c));
    }
};

// One listing line as drawn: the address at column 0, the instruction from column 6, a tab as a space.
inline std::string listing_line(uint16_t address, const std::string &instruction) {
    std::string head = [address] {
        char text[8];
        std::snprintf(text, sizeof text, "%x:", address);
        return std::string(text);
    }();
    head.resize(6, ' ');
    std::string line = head + instruction;
    std::replace(line.begin(), line.end(), '\t', ' ');
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}
