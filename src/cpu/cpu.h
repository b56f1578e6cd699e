// The processor: a 6502 with the 65C02 additions and some undocumented NMOS opcodes.
#pragma once
#include <cstdint>

using handler6502 = void (*)();

// Registers.
extern uint8_t a_reg, x_reg, y_reg, s_reg, flag_reg;
extern uint16_t pc_reg;

// Status bits of flag_reg.
enum : uint8_t {
    FLAG_N = 0x80,
    FLAG_V = 0x40,
    FLAG_U = 0x20, // no function; always set by reset, PLP and RTI
    FLAG_B = 0x10,
    FLAG_D = 0x08,
    FLAG_I = 0x04,
    FLAG_Z = 0x02,
    FLAG_C = 0x01,
};

// Working registers of the instruction being executed.
extern uint8_t opcode;
extern uint16_t savepc;
extern uint8_t value;
extern uint16_t help;
extern int32_t sum, saveflags;

// Cycle and run control.
extern int32_t clockticks6502;
extern int64_t totalticks; // wide so that hours of play never overflow it
extern int32_t timerTicks;
extern int32_t running;
extern uint16_t addrmask;
extern int32_t nmi_busy, irq_busy, irq_pending;

// Dispatch tables, filled by init6502.
extern handler6502 instruction[256];
extern handler6502 adrmode[256];
extern int32_t ticks[256];

// The opcode table as data: the processor's tables and the disassembler are both built from it.
enum class AddrMode : uint8_t { imp, imm, zp, zpx, zpy, abs, abx, aby, ind, iax, izx, izy, izp, rel };
struct Opcode {
    const char *mnemonic; // as listed; the accumulator shifts read "ASL\tA"
    handler6502 execute;
    AddrMode mode;
    uint8_t ticks;
};
extern const Opcode opcode_table[256];

void init6502();
void reset6502();
void nmi6502();
void irq6502();
void exec6502fast(int32_t n);
void exec6502debug(int32_t n);

// Bytes an instruction occupies, opcode included, as the processor consumes them.
int opcode_length(uint8_t op);
