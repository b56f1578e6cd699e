// A machine with RAM, the region table and a frame bitmap, into which tests assemble real 6502 code.
#pragma once
#include "cpu/cpu.h"
#include "front/front.h"
#include "memory/memory.h"
#include "support/support.h"
#include "video/video.h"

#include <gtest/gtest.h>
#include <string>

class CpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gfxdest) gfxdest = create_bitmap_ex(8, 384, 300);
        wex_test::power_on();
        log.clear();
    }

    // Assembles `source` at `origin` (RAM) and points the program counter at it.
    void load(const std::string &source, uint16_t origin = 0x0400, size_t size = 0x400) {
        std::vector<uint8_t> code = wex_test::assemble(".setcpu \"65C02\"\n" + source, origin, size);
        std::copy(code.begin(), code.end(), gameImage + origin);
        pc_reg = origin;
    }

    void set_vector(uint16_t at, uint16_t target) {
        gameImage[at] = target & 0xFF;
        gameImage[at + 1] = target >> 8;
    }

    // Executes exactly one instruction and returns its cycles.
    int step() {
        exec6502debug(1);
        return clockticks6502;
    }

    wex_test::LogCapture log;
};
