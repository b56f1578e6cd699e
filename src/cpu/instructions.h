// Instruction handlers. Which accesses go through the bus and which straight to the array differs
// per instruction and is visible to programs: only the bus reaches chip registers and protects ROM.
// Handlers that take an operand are instantiated per addressing mode by the opcode table.
#pragma once
#include "cpu/cpu.h"
#include "cpu/modes.h"
#include "memory/memory.h"

namespace cpu_detail {

inline void set_nz(uint8_t r) {
    flag_reg = static_cast<uint8_t>((flag_reg & ~(FLAG_N | FLAG_Z)) | (r & FLAG_N) | (r ? 0 : FLAG_Z));
}

inline void set_flag(uint8_t flag, bool on) {
    flag_reg = static_cast<uint8_t>(on ? flag_reg | flag : flag_reg & ~flag);
}

template <AddrMode M> uint8_t bus_operand() {
    effective<M>();
    return static_cast<uint8_t>(get6502memory(savepc));
}

template <AddrMode M> uint8_t array_operand() {
    effective<M>();
    return gameImage[savepc];
}

inline void push_array(uint8_t b) { gameImage[0x100 + s_reg--] = b; }
inline void push_bus(uint8_t b) { put6502memory(0x100 + s_reg--, b); }
inline uint8_t pull() { return gameImage[0x100 + ++s_reg]; }

// Decimal results are corrected digit by digit, the carry passed from the low digit to the high
// one; V is the binary overflow. Binary mode costs one cycle more.
inline void add_to_a(uint8_t m) {
    saveflags = flag_reg & FLAG_C;
    set_flag(FLAG_V, ((~(a_reg ^ m) & (a_reg ^ (a_reg + m + saveflags))) & 0x80) != 0);
    sum = a_reg + m + saveflags;
    if (flag_reg & FLAG_D) {
        int lo = (a_reg & 0x0F) + (m & 0x0F) + saveflags;
        if (lo > 9) lo += 6;
        int hi = (a_reg >> 4) + (m >> 4) + (lo > 0x0F);
        if (hi > 9) hi += 6;
        set_flag(FLAG_C, hi > 0x0F);
        a_reg = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
    } else {
        set_flag(FLAG_C, sum > 0xFF);
        a_reg = static_cast<uint8_t>(sum);
        ++clockticks6502;
    }
    set_nz(a_reg);
}

inline void subtract_from_a(uint8_t m) {
    saveflags = flag_reg & FLAG_C;
    uint8_t inverted = static_cast<uint8_t>(~m);
    sum = a_reg + inverted + saveflags;
    set_flag(FLAG_V, ((~(a_reg ^ inverted) & (a_reg ^ sum)) & 0x80) != 0);
    set_flag(FLAG_C, sum > 0xFF);
    if (flag_reg & FLAG_D) {
        int lo = (a_reg & 0x0F) - (m & 0x0F) - (1 - saveflags);
        int hi = (a_reg >> 4) - (m >> 4);
        if (lo < 0) {
            lo -= 6;
            --hi;
        }
        if (hi < 0) hi -= 6;
        a_reg = static_cast<uint8_t>((hi & 0x0F) << 4 | (lo & 0x0F));
    } else {
        a_reg = static_cast<uint8_t>(sum);
        ++clockticks6502;
    }
    set_nz(a_reg);
}

template <AddrMode M> void compare(uint8_t reg) {
    uint8_t m = bus_operand<M>();
    set_flag(FLAG_C, reg >= m);
    set_nz(static_cast<uint8_t>(reg - m));
}

inline void branch(bool taken) {
    if (taken) {
        effective<AddrMode::rel>();
        pc_reg += savepc;
        ++clockticks6502;
    } else {
        ++pc_reg;
    }
}

// The memory shifts read the array and write their result through the bus.
template <AddrMode M, typename Shift> void shift_memory(Shift shift) {
    effective<M>();
    put6502memory(savepc, shift(gameImage[savepc]));
}

inline uint8_t asl(uint8_t m) {
    set_flag(FLAG_C, m & 0x80);
    m = static_cast<uint8_t>(m << 1);
    set_nz(m);
    return m;
}

inline uint8_t lsr(uint8_t m) {
    set_flag(FLAG_C, m & 0x01);
    m >>= 1;
    set_nz(m);
    return m;
}

inline uint8_t rol(uint8_t m) {
    saveflags = flag_reg & FLAG_C;
    set_flag(FLAG_C, m & 0x80);
    m = static_cast<uint8_t>(m << 1 | saveflags);
    set_nz(m);
    return m;
}

inline uint8_t ror(uint8_t m) {
    saveflags = flag_reg & FLAG_C;
    set_flag(FLAG_C, m & 0x01);
    m = static_cast<uint8_t>(m >> 1 | saveflags << 7);
    set_nz(m);
    return m;
}

} // namespace cpu_detail

using namespace cpu_detail;

// Loads, stores and transfers.
template <AddrMode M> inline void lda6502() { set_nz(a_reg = bus_operand<M>()); }
template <AddrMode M> inline void ldx6502() { set_nz(x_reg = bus_operand<M>()); }
template <AddrMode M> inline void ldy6502() { set_nz(y_reg = bus_operand<M>()); }

template <AddrMode M> inline void sta6502() {
    effective<M>();
    put6502memory(savepc, a_reg);
}
template <AddrMode M> inline void stx6502() {
    effective<M>();
    put6502memory(savepc, x_reg);
}
template <AddrMode M> inline void sty6502() {
    effective<M>();
    put6502memory(savepc, y_reg);
}
template <AddrMode M> inline void stz6502() {
    effective<M>();
    put6502memory(savepc, 0);
}

inline void tax6502() { set_nz(x_reg = a_reg); }
inline void tay6502() { set_nz(y_reg = a_reg); }
inline void txa6502() { set_nz(a_reg = x_reg); }
inline void tya6502() { set_nz(a_reg = y_reg); }
inline void tsx6502() { set_nz(x_reg = s_reg); }
inline void txs6502() { s_reg = x_reg; }

inline void inx6502() { set_nz(++x_reg); }
inline void iny6502() { set_nz(++y_reg); }
inline void ina6502() { set_nz(++a_reg); }
inline void dex6502() { set_nz(--x_reg); }
inline void dey6502() { set_nz(--y_reg); }
inline void dea6502() { set_nz(--a_reg); }

// Logic.
template <AddrMode M> inline void and6502() { set_nz(a_reg &= bus_operand<M>()); }
template <AddrMode M> inline void ora6502() { set_nz(a_reg |= array_operand<M>()); }
template <AddrMode M> inline void eor6502() { set_nz(a_reg ^= array_operand<M>()); }

template <AddrMode M> inline void bit6502() {
    uint8_t m = bus_operand<M>();
    set_flag(FLAG_Z, (a_reg & m) == 0);
    set_flag(FLAG_N, m & 0x80);
    set_flag(FLAG_V, m & 0x40);
}

template <AddrMode M> inline void cmp6502() { compare<M>(a_reg); }
template <AddrMode M> inline void cpx6502() { compare<M>(x_reg); }
template <AddrMode M> inline void cpy6502() { compare<M>(y_reg); }

// Arithmetic.
template <AddrMode M> inline void adc6502() { add_to_a(bus_operand<M>()); }
template <AddrMode M> inline void sbc6502() { subtract_from_a(array_operand<M>()); }

// Shifts and rotates.
template <AddrMode M> inline void asl6502() { shift_memory<M>(asl); }
template <AddrMode M> inline void lsr6502() { shift_memory<M>(lsr); }
template <AddrMode M> inline void rol6502() { shift_memory<M>(rol); }
template <AddrMode M> inline void ror6502() { shift_memory<M>(ror); }
inline void asla6502() { a_reg = asl(a_reg); }
inline void lsra6502() { a_reg = lsr(a_reg); }
inline void rola6502() { a_reg = rol(a_reg); }
inline void rora6502() { a_reg = ror(a_reg); }

// Memory increments and bit set/reset stay in the array: no register side effects, ROM changes.
template <AddrMode M> inline void inc6502() {
    effective<M>();
    set_nz(++gameImage[savepc]);
}
template <AddrMode M> inline void dec6502() {
    effective<M>();
    set_nz(--gameImage[savepc]);
}
template <AddrMode M> inline void tsb6502() {
    effective<M>();
    set_flag(FLAG_Z, (gameImage[savepc] |= a_reg) == 0);
}
template <AddrMode M> inline void trb6502() {
    effective<M>();
    set_flag(FLAG_Z, (gameImage[savepc] &= static_cast<uint8_t>(~a_reg)) == 0);
}

// Flags.
inline void clc6502() { flag_reg &= ~FLAG_C; }
inline void cld6502() { flag_reg &= ~FLAG_D; }
inline void cli6502() { flag_reg &= ~FLAG_I; }
inline void clv6502() { flag_reg &= ~FLAG_V; }
inline void sec6502() { flag_reg |= FLAG_C; }
inline void sed6502() { flag_reg |= FLAG_D; }
inline void sei6502() { flag_reg |= FLAG_I; }

// Stack.
inline void pha6502() { push_array(a_reg); }
inline void php6502() { push_array(flag_reg | FLAG_B | FLAG_U); }
inline void phx6502() { push_bus(x_reg); }
inline void phy6502() { push_bus(y_reg); }
inline void pla6502() { set_nz(a_reg = pull()); }
inline void plx6502() { set_nz(x_reg = pull()); }
inline void ply6502() { set_nz(y_reg = pull()); }
inline void plp6502() { flag_reg = pull() | FLAG_U; }

// Branches and jumps.
inline void bpl6502() { branch(!(flag_reg & FLAG_N)); }
inline void bmi6502() { branch(flag_reg & FLAG_N); }
inline void bvc6502() { branch(!(flag_reg & FLAG_V)); }
inline void bvs6502() { branch(flag_reg & FLAG_V); }
inline void bcc6502() { branch(!(flag_reg & FLAG_C)); }
inline void bcs6502() { branch(flag_reg & FLAG_C); }
inline void bne6502() { branch(!(flag_reg & FLAG_Z)); }
inline void beq6502() { branch(flag_reg & FLAG_Z); }
inline void bra6502() { branch(true); }

template <AddrMode M> inline void jmp6502() {
    effective<M>();
    pc_reg = savepc;
}

inline void jsr6502() {
    ++pc_reg;
    push_bus(pc_reg >> 8);
    push_bus(pc_reg & 0xFF);
    --pc_reg;
    effective<AddrMode::abs>();
    pc_reg = savepc;
}

inline void rts6502() {
    uint8_t lo = pull();
    uint8_t hi = pull();
    pc_reg = static_cast<uint16_t>((hi << 8 | lo) + 1);
}

inline void brk6502() {
    ++pc_reg;
    push_bus(pc_reg >> 8);
    push_bus(pc_reg & 0xFF);
    push_bus(flag_reg | FLAG_B | FLAG_U);
    flag_reg |= FLAG_B | FLAG_I;
    pc_reg = static_cast<uint16_t>(gameImage[addrmask & 0xFFFE] | gameImage[addrmask] << 8);
}

// RTI leaves whichever interrupt was in service and takes an IRQ held back during an NMI at once.
inline void rti6502() {
    nmi_busy = irq_busy = 0;
    flag_reg = pull() | FLAG_U;
    uint8_t lo = pull();
    uint8_t hi = pull();
    pc_reg = static_cast<uint16_t>(hi << 8 | lo);
    if (irq_pending) {
        irq_pending = 0;
        irq6502();
    }
}

// No-operations: the skips step over their operand bytes without reading them.
inline void nop6502() {}
inline void skb6502() { pc_reg += 1; }
inline void skw6502() { pc_reg += 2; }

// Undocumented NMOS opcodes; every one reads its operand from the array.
template <AddrMode M> inline void aso6502() {
    uint8_t m = array_operand<M>();
    set_flag(FLAG_C, m & 0x80);
    set_nz(a_reg = static_cast<uint8_t>(m << 1));
}

template <AddrMode M> inline void lax6502() { set_nz(a_reg = x_reg = array_operand<M>()); }

template <AddrMode M> inline void axa6502() {
    uint8_t r = array_operand<M>() & 0xFD;
    set_nz(a_reg = x_reg = r);
    s_reg = static_cast<uint8_t>(r - 4);
}

template <AddrMode M> inline void rla6502() {
    uint8_t r = rol(array_operand<M>());
    put6502memory(savepc, r);
    set_nz(a_reg &= r);
}

template <AddrMode M> inline void rra6502() {
    uint8_t r = ror(array_operand<M>());
    put6502memory(savepc, r);
    add_to_a(r);
}

template <AddrMode M> inline void ins6502() {
    effective<M>();
    subtract_from_a(++gameImage[savepc]);
}
