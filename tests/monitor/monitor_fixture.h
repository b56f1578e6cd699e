// An off-screen debug screen with the shared bitmaps, a cleared address space and the real processor
// and chips, into which tests put bytes or assemble real 6502 code.
#pragma once
#include "cpu/cpu.h"
#include "front/front.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "monitor/screen_text.h"
#include "pokey/pokey.h"
#include "support/support.h"
#include "video/video.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class MonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_screen = create_bitmap_ex(8, 640, 480);
        buffer = create_bitmap_ex(8, 320, 240);
        gfxdest = create_bitmap_ex(8, 384, 300);
        sndgfx = create_bitmap_ex(8, 256, 64);
        clear_to_color(host_screen, 0);
        clear_to_color(buffer, 0);
        clear_to_color(gfxdest, 0);
        reset_machine();
    }

    // A cleared address space, the chips as after a cartridge load, the processor as after reset.
    void reset_machine() {
        initANTIC();
        initGTIA();
        initPOKEY();
        wex_test::power_on();
        host_drop_scripted_keys();
        log.clear();
    }

    void TearDown() override {
        host_drop_scripted_keys();
        for (BITMAP **b : {&host_screen, &buffer, &gfxdest, &sndgfx}) {
            destroy_bitmap(*b);
            *b = nullptr;
        }
    }

    void poke(uint16_t at, const std::vector<uint8_t> &bytes) {
        for (uint8_t b : bytes) gameImage[at++] = b;
    }

    // Assembles 65C02 source at `origin` and points the program counter at it.
    void load(const std::string &source, uint16_t origin = 0x2000, size_t size = 0x400) {
        poke(origin, wex_test::assemble(".setcpu \"65C02\"\n" + source, origin, size));
        pc_reg = origin;
    }

    void set_vector(uint16_t at, uint16_t target) {
        poke(at, {uint8_t(target & 0xFF), uint8_t(target >> 8)});
    }

    // Keys as the host delivers them: a character, or a scancode with no character.
    static void type(const std::string &text) {
        for (char c : text) host_push_key(0, static_cast<unsigned char>(c));
    }

    wex_test::LogCapture log;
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
