// Instruction handlers. Which accesses go through the bus and which straight to the array differs
// per instruction and is visible to programs: only the bus reaches chip registers and protects ROM.
// Handlers that take an operand are instantiated per addressing mode by the opcode table.
#pragma once
#include "cpu/modes.h"
#include "memory/memory.h"

namespace cpu_detail {

// Callers pass the final 8-bit result, often as the value of an assignment to a register. Bits
// other than N and Z keep their state, so a carry set earlier in the same instruction survives.
inline void set_nz(Cpu &c, uint8_t r) {
    c.flag_reg = static_cast<uint8_t>((c.flag_reg & ~(FLAG_N | FLAG_Z)) | (r & FLAG_N) | (r ? 0 : FLAG_Z));
}

// A masked test such as v & 0x80 can be passed directly as on, since any nonzero value converts to
// true.
inline void set_flag(Cpu &c, uint8_t flag, bool on) {
    c.flag_reg = static_cast<uint8_t>(on ? c.flag_reg | flag : c.flag_reg & ~flag);
}

// Runs the mode and then the bus read, in that order, because effective sets savepc. Use it once
// per instruction: a second call would consume further operand bytes and could repeat a register's
// read side effects.
template <AddrMode M> uint8_t bus_operand(Machine &m) {
    effective<M>(m);
    return static_cast<uint8_t>(get6502memory(m, m.cpu.savepc));
}

// Leaves the address in savepc, which rla6502 and rra6502 use again to write their result back.
template <AddrMode M> uint8_t array_operand(Machine &m) {
    effective<M>(m);
    return m.mem[m.cpu.savepc];
}

// The post-decrement hands the old s_reg to the address and wraps at 8 bits: a push with S at 0x00
// writes 0x0100 and leaves S at 0xFF.
inline void push_array(Machine &m, uint8_t b) { m.mem[0x100 + m.cpu.s_reg--] = b; }
inline void push_bus(Machine &m, uint8_t b) { put6502memory(m, 0x100 + m.cpu.s_reg--, b); }
// The mirror of a push: it increments first, since S points below the last byte pushed. From 0xFF
// it wraps and reads 0x0100.
inline uint8_t pull(Machine &m) { return m.mem[0x100 + ++m.cpu.s_reg]; }

// Decimal results are corrected digit by digit, the carry passed from the low digit to the high
// one; V is the binary overflow. Binary mode costs one cycle more.
inline void add_to_a(Cpu &c, uint8_t m) {
    const uint8_t a = c.a_reg;
    c.saveflags = c.flag_reg & FLAG_C;
    // Bit 7 of the expression is set only when a and m agree in sign and the sum does not: 0x7F +
    // 0x01 = 0x80 sets V, 0xFF + 0x01 does not. It is worked out before a_reg changes and is the
    // same in decimal mode.
    set_flag(c, FLAG_V, ((~(a ^ m) & (a ^ (a + m + c.saveflags))) & 0x80) != 0);
    c.sum = a + m + c.saveflags;
    if (c.flag_reg & FLAG_D) {
        int lo = (a & 0x0F) + (m & 0x0F) + c.saveflags;
        if (lo > 9) lo += 6;
        // After the correction a low digit above 0x0F stands for a decimal carry. For 0x19 + 0x03
        // with C clear, lo is 12 and becomes 18, so hi is 1 + 0 + 1 and A ends as 0x22.
        int hi = (a >> 4) + (m >> 4) + (lo > 0x0F);
        if (hi > 9) hi += 6;
        set_flag(c, FLAG_C, hi > 0x0F);
        c.a_reg = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
    } else {
        set_flag(c, FLAG_C, c.sum > 0xFF);
        c.a_reg = static_cast<uint8_t>(c.sum);
        ++c.clockticks6502;
    }
    set_nz(c, c.a_reg);
}

inline void subtract_from_a(Cpu &c, uint8_t m) {
    const uint8_t a = c.a_reg;
    c.saveflags = c.flag_reg & FLAG_C;
    // a - m - (1 - C) is computed as a + ~m + C. With C set, 0x05 - 0x03 is 0x05 + 0xFC + 1 =
    // 0x102: C stays set for no borrow and the low byte is 0x02.
    uint8_t inverted = static_cast<uint8_t>(~m);
    c.sum = a + inverted + c.saveflags;
    set_flag(c, FLAG_V, ((~(a ^ inverted) & (a ^ c.sum)) & 0x80) != 0);
    set_flag(c, FLAG_C, c.sum > 0xFF);
    if (c.flag_reg & FLAG_D) {
        // The borrow comes from saveflags because C in flag_reg already holds the result's carry.
        int lo = (a & 0x0F) - (m & 0x0F) - (1 - c.saveflags);
        int hi = (a >> 4) - (m >> 4);
        if (lo < 0) {
            lo -= 6;
            --hi;
        }
        // A negative high digit wraps by ten. For 0x12 - 0x21 with C set, lo is 1 and hi is -1,
        // which becomes -7 and masks to 9, so A is 0x91; the binary sum 0xF1 has left C clear to
        // show the borrow.
        if (hi < 0) hi -= 6;
        c.a_reg = static_cast<uint8_t>((hi & 0x0F) << 4 | (lo & 0x0F));
    } else {
        c.a_reg = static_cast<uint8_t>(c.sum);
        ++c.clockticks6502;
    }
    set_nz(c, c.a_reg);
}

// Subtracts without storing and without looking at the incoming C; V and the register stay as they
// were. 0x10 against 0x20 clears C and sets N, as the difference is 0xF0.
template <AddrMode M> void compare(Machine &m, uint8_t reg) {
    uint8_t v = bus_operand<M>(m);
    set_flag(m.cpu, FLAG_C, reg >= v);
    set_nz(m.cpu, static_cast<uint8_t>(reg - v));
}

inline void branch(Machine &m, bool taken) {
    if (taken) {
        // Reads the offset, steps pc_reg past it and adds a cycle when the target lies on another
        // page. With the increment below, a taken branch costs one or two cycles more than its
        // base count.
        effective<AddrMode::rel>(m);
        m.cpu.pc_reg += m.cpu.savepc;
        ++m.cpu.clockticks6502;
    } else {
        // The offset byte still has to be stepped over, or it would run as the next opcode.
        ++m.cpu.pc_reg;
    }
}

inline uint8_t asl(Cpu &c, uint8_t v) {
    // C must be taken from v before the shift drops bit 7: 0x81 becomes 0x02 with C set.
    set_flag(c, FLAG_C, v & 0x80);
    v = static_cast<uint8_t>(v << 1);
    set_nz(c, v);
    return v;
}

inline uint8_t lsr(Cpu &c, uint8_t v) {
    set_flag(c, FLAG_C, v & 0x01);
    v >>= 1;
    set_nz(c, v);
    return v;
}

inline uint8_t rol(Cpu &c, uint8_t v) {
    // The old C enters at bit 0 while bit 7 leaves into C, so nine rotates in a row restore both
    // the byte and C.
    c.saveflags = c.flag_reg & FLAG_C;
    set_flag(c, FLAG_C, v & 0x80);
    v = static_cast<uint8_t>(v << 1 | c.saveflags);
    set_nz(c, v);
    return v;
}

inline uint8_t ror(Cpu &c, uint8_t v) {
    c.saveflags = c.flag_reg & FLAG_C;
    set_flag(c, FLAG_C, v & 0x01);
    // FLAG_C is bit 0, so shifting the saved carry left by 7 puts it in bit 7.
    v = static_cast<uint8_t>(v >> 1 | c.saveflags << 7);
    set_nz(c, v);
    return v;
}

// The memory shifts read the array and write their result through the bus.
template <AddrMode M, uint8_t (*Shift)(Cpu &, uint8_t)> void shift_memory(Machine &m) {
    effective<M>(m);
    put6502memory(m, m.cpu.savepc, Shift(m.cpu, m.mem[m.cpu.savepc]));
}

} // namespace cpu_detail

using namespace cpu_detail;

// Loads, stores and transfers.
template <AddrMode M> inline void lda6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg = bus_operand<M>(m)); }
template <AddrMode M> inline void ldx6502(Machine &m) { set_nz(m.cpu, m.cpu.x_reg = bus_operand<M>(m)); }
template <AddrMode M> inline void ldy6502(Machine &m) { set_nz(m.cpu, m.cpu.y_reg = bus_operand<M>(m)); }

template <AddrMode M> inline void sta6502(Machine &m) {
    effective<M>(m);
    put6502memory(m, m.cpu.savepc, m.cpu.a_reg);
}
template <AddrMode M> inline void stx6502(Machine &m) {
    effective<M>(m);
    put6502memory(m, m.cpu.savepc, m.cpu.x_reg);
}
template <AddrMode M> inline void sty6502(Machine &m) {
    effective<M>(m);
    put6502memory(m, m.cpu.savepc, m.cpu.y_reg);
}
template <AddrMode M> inline void stz6502(Machine &m) {
    effective<M>(m);
    put6502memory(m, m.cpu.savepc, 0);
}

inline void tax6502(Machine &m) { set_nz(m.cpu, m.cpu.x_reg = m.cpu.a_reg); }
inline void tay6502(Machine &m) { set_nz(m.cpu, m.cpu.y_reg = m.cpu.a_reg); }
inline void txa6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg = m.cpu.x_reg); }
inline void tya6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg = m.cpu.y_reg); }
inline void tsx6502(Machine &m) { set_nz(m.cpu, m.cpu.x_reg = m.cpu.s_reg); }
// Sets no flags, while tsx6502 sets N and Z from the value it copies.
inline void txs6502(Machine &m) { m.cpu.s_reg = m.cpu.x_reg; }

// The register steps wrap at 8 bits and touch only N and Z: 0xFF goes to 0x00 and sets Z, and C
// gives no sign of the wrap.
inline void inx6502(Machine &m) { set_nz(m.cpu, ++m.cpu.x_reg); }
inline void iny6502(Machine &m) { set_nz(m.cpu, ++m.cpu.y_reg); }
inline void ina6502(Machine &m) { set_nz(m.cpu, ++m.cpu.a_reg); }
inline void dex6502(Machine &m) { set_nz(m.cpu, --m.cpu.x_reg); }
inline void dey6502(Machine &m) { set_nz(m.cpu, --m.cpu.y_reg); }
inline void dea6502(Machine &m) { set_nz(m.cpu, --m.cpu.a_reg); }

// Logic.
template <AddrMode M> inline void and6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg &= bus_operand<M>(m)); }
// Reads the array where and6502 uses the bus, so on a chip register's address the two can see
// different values.
template <AddrMode M> inline void ora6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg |= array_operand<M>(m)); }
template <AddrMode M> inline void eor6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg ^= array_operand<M>(m)); }

template <AddrMode M> inline void bit6502(Machine &m) {
    uint8_t v = bus_operand<M>(m);
    // A is only tested, never changed, and Z alone reflects the AND. N and V let a program test
    // bits 7 and 6 of a location whatever A holds.
    set_flag(m.cpu, FLAG_Z, (m.cpu.a_reg & v) == 0);
    set_flag(m.cpu, FLAG_N, v & 0x80);
    set_flag(m.cpu, FLAG_V, v & 0x40);
}

template <AddrMode M> inline void cmp6502(Machine &m) { compare<M>(m, m.cpu.a_reg); }
template <AddrMode M> inline void cpx6502(Machine &m) { compare<M>(m, m.cpu.x_reg); }
template <AddrMode M> inline void cpy6502(Machine &m) { compare<M>(m, m.cpu.y_reg); }

// Arithmetic.
template <AddrMode M> inline void adc6502(Machine &m) { add_to_a(m.cpu, bus_operand<M>(m)); }
template <AddrMode M> inline void sbc6502(Machine &m) { subtract_from_a(m.cpu, array_operand<M>(m)); }

// Shifts and rotates.
template <AddrMode M> inline void asl6502(Machine &m) { shift_memory<M, asl>(m); }
template <AddrMode M> inline void lsr6502(Machine &m) { shift_memory<M, lsr>(m); }
template <AddrMode M> inline void rol6502(Machine &m) { shift_memory<M, rol>(m); }
template <AddrMode M> inline void ror6502(Machine &m) { shift_memory<M, ror>(m); }
inline void asla6502(Machine &m) { m.cpu.a_reg = asl(m.cpu, m.cpu.a_reg); }
inline void lsra6502(Machine &m) { m.cpu.a_reg = lsr(m.cpu, m.cpu.a_reg); }
inline void rola6502(Machine &m) { m.cpu.a_reg = rol(m.cpu, m.cpu.a_reg); }
inline void rora6502(Machine &m) { m.cpu.a_reg = ror(m.cpu, m.cpu.a_reg); }

// Memory increments and bit set/reset stay in the array: no register side effects, ROM changes.
template <AddrMode M> inline void inc6502(Machine &m) {
    effective<M>(m);
    set_nz(m.cpu, ++m.mem[m.cpu.savepc]);
}
template <AddrMode M> inline void dec6502(Machine &m) {
    effective<M>(m);
    set_nz(m.cpu, --m.mem[m.cpu.savepc]);
}
template <AddrMode M> inline void tsb6502(Machine &m) {
    effective<M>(m);
    set_flag(m.cpu, FLAG_Z, (m.mem[m.cpu.savepc] |= m.cpu.a_reg) == 0);
}
template <AddrMode M> inline void trb6502(Machine &m) {
    effective<M>(m);
    set_flag(m.cpu, FLAG_Z, (m.mem[m.cpu.savepc] &= static_cast<uint8_t>(~m.cpu.a_reg)) == 0);
}

// Flags.
inline void clc6502(Machine &m) { m.cpu.flag_reg &= ~FLAG_C; }
inline void cld6502(Machine &m) { m.cpu.flag_reg &= ~FLAG_D; }
// Does not take a held-back IRQ itself; of the handlers here, only rti6502 looks at irq_pending.
inline void cli6502(Machine &m) { m.cpu.flag_reg &= ~FLAG_I; }
inline void clv6502(Machine &m) { m.cpu.flag_reg &= ~FLAG_V; }
inline void sec6502(Machine &m) { m.cpu.flag_reg |= FLAG_C; }
inline void sed6502(Machine &m) { m.cpu.flag_reg |= FLAG_D; }
inline void sei6502(Machine &m) { m.cpu.flag_reg |= FLAG_I; }

// Stack.
inline void pha6502(Machine &m) { push_array(m, m.cpu.a_reg); }
// B and bit 5 are set in the pushed copy only; flag_reg itself does not change.
inline void php6502(Machine &m) { push_array(m, m.cpu.flag_reg | FLAG_B | FLAG_U); }
inline void phx6502(Machine &m) { push_bus(m, m.cpu.x_reg); }
inline void phy6502(Machine &m) { push_bus(m, m.cpu.y_reg); }
inline void pla6502(Machine &m) { set_nz(m.cpu, m.cpu.a_reg = pull(m)); }
inline void plx6502(Machine &m) { set_nz(m.cpu, m.cpu.x_reg = pull(m)); }
inline void ply6502(Machine &m) { set_nz(m.cpu, m.cpu.y_reg = pull(m)); }
inline void plp6502(Machine &m) { m.cpu.flag_reg = pull(m) | FLAG_U; }

// Branches and jumps.
inline void bpl6502(Machine &m) { branch(m, !(m.cpu.flag_reg & FLAG_N)); }
inline void bmi6502(Machine &m) { branch(m, m.cpu.flag_reg & FLAG_N); }
inline void bvc6502(Machine &m) { branch(m, !(m.cpu.flag_reg & FLAG_V)); }
inline void bvs6502(Machine &m) { branch(m, m.cpu.flag_reg & FLAG_V); }
inline void bcc6502(Machine &m) { branch(m, !(m.cpu.flag_reg & FLAG_C)); }
inline void bcs6502(Machine &m) { branch(m, m.cpu.flag_reg & FLAG_C); }
inline void bne6502(Machine &m) { branch(m, !(m.cpu.flag_reg & FLAG_Z)); }
inline void beq6502(Machine &m) { branch(m, m.cpu.flag_reg & FLAG_Z); }
inline void bra6502(Machine &m) { branch(m, true); }

// Takes the mode as a parameter because the target may be absolute or come through a pointer. For
// iax the mode leaves pc_reg on the operand, which does no harm as it is replaced here.
template <AddrMode M> inline void jmp6502(Machine &m) {
    effective<M>(m);
    m.cpu.pc_reg = m.cpu.savepc;
}

inline void jsr6502(Machine &m) {
    Cpu &c = m.cpu;
    // On entry pc_reg points at the low operand byte. It moves to the high one for the pushes, so
    // 0x0602 is saved for a JSR at 0x0600, and then moves back so that the abs mode reads the
    // target from the right place.
    ++c.pc_reg;
    push_bus(m, c.pc_reg >> 8);
    push_bus(m, c.pc_reg & 0xFF);
    --c.pc_reg;
    effective<AddrMode::abs>(m);
    c.pc_reg = c.savepc;
}

inline void rts6502(Machine &m) {
    // The low byte comes off first because jsr6502 pushed it last. The 1 added steps from the last
    // byte of the JSR to the next instruction, and the cast wraps 0xFFFF to 0x0000.
    uint8_t lo = pull(m);
    uint8_t hi = pull(m);
    m.cpu.pc_reg = static_cast<uint16_t>((hi << 8 | lo) + 1);
}

inline void brk6502(Machine &m) {
    Cpu &c = m.cpu;
    ++c.pc_reg;
    push_bus(m, c.pc_reg >> 8);
    push_bus(m, c.pc_reg & 0xFF);
    push_bus(m, c.flag_reg | FLAG_B | FLAG_U);
    c.flag_reg |= FLAG_B | FLAG_I;
    c.pc_reg = static_cast<uint16_t>(m.mem[addrmask & 0xFFFE] | m.mem[addrmask] << 8);
}

// RTI leaves whichever interrupt was in service and takes an IRQ held back during an NMI at once.
inline void rti6502(Machine &m) {
    Cpu &c = m.cpu;
    c.nmi_busy = c.irq_busy = 0;
    // Pulls in the reverse order of brk6502: status, low byte, high byte. The address is used as
    // it stands, without the 1 that rts6502 adds.
    c.flag_reg = pull(m) | FLAG_U;
    uint8_t lo = pull(m);
    uint8_t hi = pull(m);
    c.pc_reg = static_cast<uint16_t>(hi << 8 | lo);
    if (c.irq_pending) {
        // The mark is cleared first, so that the held-back request is entered once and a new one
        // arriving during the entry is kept.
        c.irq_pending = 0;
        irq6502(m);
    }
}

// No-operations: the skips step over their operand bytes without reading them.
inline void nop6502(Machine &) {}
// The count must match the operand length of the opcode, since pc_reg already stands just past the
// opcode here.
inline void skb6502(Machine &m) { m.cpu.pc_reg += 1; }
inline void skw6502(Machine &m) { m.cpu.pc_reg += 2; }

// Undocumented NMOS opcodes; every one reads its operand from the array.
template <AddrMode M> inline void aso6502(Machine &m) {
    uint8_t v = array_operand<M>(m);
    set_flag(m.cpu, FLAG_C, v & 0x80);
    set_nz(m.cpu, m.cpu.a_reg = static_cast<uint8_t>(v << 1));
}

template <AddrMode M> inline void lax6502(Machine &m) {
    set_nz(m.cpu, m.cpu.a_reg = m.cpu.x_reg = array_operand<M>(m));
}

template <AddrMode M> inline void axa6502(Machine &m) {
    uint8_t r = array_operand<M>(m) & 0xFD;
    set_nz(m.cpu, m.cpu.a_reg = m.cpu.x_reg = r);
    m.cpu.s_reg = static_cast<uint8_t>(r - 4);
}

template <AddrMode M> inline void rla6502(Machine &m) {
    // rol sets C from bit 7 of the memory byte, and that C is kept. Its N and Z are replaced below
    // by those of the AND with A.
    uint8_t r = rol(m.cpu, array_operand<M>(m));
    put6502memory(m, m.cpu.savepc, r);
    set_nz(m.cpu, m.cpu.a_reg &= r);
}

template <AddrMode M> inline void rra6502(Machine &m) {
    uint8_t r = ror(m.cpu, array_operand<M>(m));
    put6502memory(m, m.cpu.savepc, r);
    // ror has just put the old bit 0 in C, and the addition takes it as its carry in. Decimal mode
    // applies to this addition as it does to ADC.
    add_to_a(m.cpu, r);
}

template <AddrMode M> inline void ins6502(Machine &m) {
    effective<M>(m);
    // Memory is changed first and the new value is subtracted: with A = 5, C set and 1 in memory,
    // memory becomes 2 and A becomes 3. The increment wraps from 0xFF to 0x00.
    subtract_from_a(m.cpu, ++m.mem[m.cpu.savepc]);
}
