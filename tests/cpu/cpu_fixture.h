// A fresh machine into which tests assemble real 6502 code. The registers and line counters the
// bodies use are exposed under their own names.
#pragma once
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "support/support.h"
#include "video/video.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

class CpuTest : public wex_test::MachineTest {
  protected:
    // Assembles `source` at `origin` (RAM) and points the program counter at it.
    void load(const std::string &source, uint16_t origin = 0x0400, size_t size = 0x400) {
        std::vector<uint8_t> code = wex_test::assemble(".setcpu \"65C02\"\n" + source, origin, size);
        std::copy(code.begin(), code.end(), mem.memory5200 + origin);
        pc_reg = origin;
    }

    void set_vector(uint16_t at, uint16_t target) {
        mem[at] = target & 0xFF;
        mem[at + 1] = target >> 8;
    }

    // Executes exactly one instruction and returns its cycles.
    int step() {
        exec6502debug(m, 1);
        return clockticks6502;
    }

    Memory &mem = m.mem;
    uint8_t &a_reg = m.cpu.a_reg, &x_reg = m.cpu.x_reg, &y_reg = m.cpu.y_reg;
    uint8_t &s_reg = m.cpu.s_reg, &flag_reg = m.cpu.flag_reg;
    uint16_t &pc_reg = m.cpu.pc_reg;
    int32_t &clockticks6502 = m.cpu.clockticks6502;
    int64_t &totalticks = m.cpu.totalticks;
    int32_t &nmi_busy = m.cpu.nmi_busy, &irq_busy = m.cpu.irq_busy, &irq_pending = m.cpu.irq_pending;
    int &tickstoHSYNC = m.antic.tickstoHSYNC, &tickstilldraw = m.antic.tickstilldraw;
    int &vcount = m.antic.vcount;
};
