// The console's processor over 64 KB of RAM that logs every data access, with real 6502 code assembled
// by ca65 (undocumented opcodes allowed).
#pragma once
#include "cpu/nmos.h"
#include "support/support.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

struct NmosRegs {
    uint8_t a_reg = 0, x_reg = 0, y_reg = 0, s_reg = 0xFD, flag_reg = NMOS_U;
    uint16_t pc_reg = 0x0400;
    bool jammed = false;
};

// Data accesses land in `log` in order, as "r1234=5A w1234=5B"; program bytes are only counted.
struct LoggingBus {
    std::array<uint8_t, 0x10000> mem{};
    std::string log;
    int writes = 0;
    int fetches = 0;

    uint8_t read(uint16_t a) {
        note('r', a, mem[a]);
        return mem[a];
    }
    void write(uint16_t a, uint8_t v) {
        ++writes;
        note('w', a, v);
        mem[a] = v;
    }
    uint8_t fetch(uint16_t a) {
        ++fetches;
        return mem[a];
    }

    void note(char kind, uint16_t a, uint8_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%s%c%04X=%02X", log.empty() ? "" : " ", kind, a, v);
        log += text;
    }
};

class NmosTest : public ::testing::Test {
  protected:
    // Assembles `source` at `origin` and points the program counter at it.
    void load(const std::string &source, uint16_t origin = 0x0400) {
        std::vector<uint8_t> code = wex_test::assemble(".setcpu \"6502X\"\n" + source, origin, 0x100);
        std::copy(code.begin(), code.end(), bus.mem.begin() + origin);
        cpu.pc_reg = origin;
    }

    void poke_word(uint16_t at, uint16_t value) {
        bus.mem[at] = value & 0xFF;
        bus.mem[static_cast<uint16_t>(at + 1)] = value >> 8;
    }

    // One instruction, with the access log and counters cleared first; returns its cycles.
    int step() {
        bus.log.clear();
        bus.writes = bus.fetches = 0;
        return nmos_step(cpu, bus);
    }

    NmosRegs cpu;
    LoggingBus bus;
};
