// Instruction semantics of the standard processor. Which accesses go through the bus and which
// straight to the array differs per instruction and is visible to programs: only the bus reaches chip
// registers and protects ROM. Each opcode is instantiated from its row of the opcode table, so its
// mode, its base count and whether it pays for page crossings are constants in it.
#pragma once
#include "cpu/modes.h"
#include "memory/bus.h"
#include "video/video.h"

namespace cpu_detail {

// The cycles the loop may run from here before an instruction must be followed by the line step,
// the draw or the end of the run: the count runs out when it goes below 0.
WEX_INLINE int countdown(const Machine &m, Run run) {
    const Antic &a = m.antic;
    const int line = a.tickstoHSYNC < a.tickstilldraw ? a.tickstoHSYNC : a.tickstilldraw;
    switch (run) {
    case Run::instruction: return 0;
    case Run::step: return line < 0 ? line : 0;
    case Run::budget: return line < m.cpu.timerTicks - 1 ? line : m.cpu.timerTicks - 1;
    case Run::frame: break;
    }
    return line;
}

// The bus, for what it costs: RAM, the cartridge and page 0 are the array itself. A chip's access
// here depends on no cycle count but WSYNC's, whose halt is added to the storing instruction: only
// a write to ANTIC brings the counters up to date first and counts down afresh after it.
WEX_INLINE uint8_t bus_read(Core &k, uint16_t address) {
    if (address < cartridge_end || address >= bios_start) [[likely]]
        return k.m.mem[address];
    return chip_read<Model::standard>(k.m, address);
}

WEX_INLINE void bus_write(Core &k, uint16_t address, uint8_t value) {
    Machine &m = k.m;
    if (address < ram_end) [[likely]] {
        const unsigned a = address;
        m.mem.memory5200[a] = value;
        ++m.mem.page_writes[a >> 8];
    } else if (address >= cartridge_end && address < bios_start) {
        if (mapper[address] != region_antic) return chip_write<Model::standard>(m, address, value);
        const int done = k.limit - k.left;
        m.antic.tickstoHSYNC -= done;
        m.antic.tickstilldraw -= done;
        m.cpu.totalticks += done;
        if (k.run == Run::budget) m.cpu.timerTicks -= done;
        m.cpu.clockticks6502 = k.cycles;
        ANTICwrite(m, address, value);
        k.cycles = m.cpu.clockticks6502;
        k.limit = k.left = countdown(m, k.run);
    }
}

template <AddrMode M> WEX_INLINE uint8_t read_at(Core &k, uint16_t address) {
    if constexpr (in_page_zero(M)) return k.m.mem[address];
    return bus_read(k, address);
}

template <AddrMode M> WEX_INLINE void write_at(Core &k, uint16_t address, uint8_t value) {
    if constexpr (in_page_zero(M))
        k.m.mem[address] = value;
    else
        bus_write(k, address, value);
}

// Page 1 is RAM, so pushes through the bus and pushes into the array are one and the same.
WEX_INLINE void push(Core &k, uint8_t b) { k.m.mem[0x100 + k.s--] = b; }
WEX_INLINE uint8_t pull(Core &k) { return k.m.mem[0x100 + ++k.s]; }

WEX_INLINE void set_nz(Core &k, uint8_t r) { k.nz = r; }

// V is bit 7 of `bit7`.
WEX_INLINE void set_v(Core &k, unsigned bit7) {
    k.p = static_cast<uint8_t>((k.p & ~FLAG_V) | (bit7 >> 1 & FLAG_V));
}

// Decimal results are corrected digit by digit, the carry passed from the low digit to the high
// one; V is the binary overflow. Binary mode costs one cycle more.
WEX_INLINE void add_to_a(Core &k, uint8_t m) {
    const unsigned a = k.a, carry = k.c, sum = a + m + carry;
    set_v(k, (a ^ sum) & (m ^ sum));
    if (k.p & FLAG_D) [[unlikely]] {
        unsigned lo = (a & 0x0F) + (m & 0x0F) + carry;
        if (lo > 9) lo += 6;
        unsigned hi = (a >> 4) + (m >> 4) + (lo > 0x0F);
        if (hi > 9) hi += 6;
        k.c = hi > 0x0F;
        k.a = static_cast<uint8_t>(hi << 4 | (lo & 0x0F));
    } else {
        k.c = sum > 0xFF;
        k.a = static_cast<uint8_t>(sum);
        ++k.cycles;
    }
    set_nz(k, k.a);
}

WEX_INLINE void subtract_from_a(Core &k, uint8_t m) {
    const unsigned a = k.a, carry = k.c, inverted = static_cast<uint8_t>(~m), sum = a + inverted + carry;
    set_v(k, (a ^ sum) & (inverted ^ sum));
    k.c = sum > 0xFF;
    if (k.p & FLAG_D) [[unlikely]] {
        int lo = static_cast<int>(a & 0x0F) - (m & 0x0F) - static_cast<int>(1 - carry);
        int hi = static_cast<int>(a >> 4) - (m >> 4);
        if (lo < 0) {
            lo -= 6;
            --hi;
        }
        if (hi < 0) hi -= 6;
        k.a = static_cast<uint8_t>((hi & 0x0F) << 4 | (lo & 0x0F));
    } else {
        k.a = static_cast<uint8_t>(sum);
        ++k.cycles;
    }
    set_nz(k, k.a);
}

WEX_INLINE void compare(Core &k, uint8_t reg, uint8_t v) {
    k.c = reg >= v;
    set_nz(k, static_cast<uint8_t>(reg - v));
}

WEX_INLINE uint8_t asl(Core &k, uint8_t v) {
    k.c = v >> 7;
    v = static_cast<uint8_t>(v << 1);
    set_nz(k, v);
    return v;
}

WEX_INLINE uint8_t lsr(Core &k, uint8_t v) {
    k.c = v & 1;
    v >>= 1;
    set_nz(k, v);
    return v;
}

WEX_INLINE uint8_t rol(Core &k, uint8_t v) {
    const uint8_t old = k.c;
    k.c = v >> 7;
    v = static_cast<uint8_t>(v << 1 | old);
    set_nz(k, v);
    return v;
}

WEX_INLINE uint8_t ror(Core &k, uint8_t v) {
    const uint8_t old = k.c;
    k.c = v & 1;
    v = static_cast<uint8_t>(v >> 1 | old << 7);
    set_nz(k, v);
    return v;
}

// Branches: one cycle more when taken, another when the target lies on another page.
WEX_INLINE void branch(Core &k, bool taken) {
    if (!taken) {
        ++k.pc;
        return;
    }
    const auto offset = static_cast<int8_t>(k.m.mem[k.pc++]);
    const auto target = static_cast<uint16_t>(k.pc + offset);
    k.cycles += (target ^ k.pc) & 0xFF00 ? 2 : 1;
    k.pc = target;
}

// Interrupt entry pushes the status with B clear: B only exists in the copies PHP and BRK push.
WEX_INLINE void enter_irq(Core &k) {
    push(k, k.pc >> 8);
    push(k, k.pc & 0xFF);
    push(k, static_cast<uint8_t>((flags_of(k) | FLAG_U) & ~FLAG_B));
    k.p |= FLAG_I;
    k.pc = static_cast<uint16_t>(bus_read(k, addrmask & 0xFFFE) | bus_read(k, addrmask) << 8);
    k.m.cpu.irq_busy = 1;
}

template <Instr I> struct Is {};
using enum Instr;

// Each operation, by the shape it has. Those with an operand take the mode and whether it pays for
// page crossings.

// Loads and stores.
template <AddrMode M, bool P> WEX_INLINE void operate(Is<LDA>, Core &k) {
    set_nz(k, k.a = read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<LDX>, Core &k) {
    set_nz(k, k.x = read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<LDY>, Core &k) {
    set_nz(k, k.y = read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<STA>, Core &k) {
    write_at<M>(k, effective<M, P>(k), k.a);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<STX>, Core &k) {
    write_at<M>(k, effective<M, P>(k), k.x);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<STY>, Core &k) {
    write_at<M>(k, effective<M, P>(k), k.y);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<STZ>, Core &k) {
    write_at<M>(k, effective<M, P>(k), 0);
}

// Logic and arithmetic: AND, ADC, the comparisons and BIT read through the bus; ORA, EOR and SBC
// read the array.
template <AddrMode M, bool P> WEX_INLINE void operate(Is<AND>, Core &k) {
    set_nz(k, k.a &= read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<ORA>, Core &k) {
    set_nz(k, k.a |= k.m.mem[effective<M, P>(k)]);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<EOR>, Core &k) {
    set_nz(k, k.a ^= k.m.mem[effective<M, P>(k)]);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<ADC>, Core &k) {
    add_to_a(k, read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<SBC>, Core &k) {
    subtract_from_a(k, k.m.mem[effective<M, P>(k)]);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<CMP>, Core &k) {
    compare(k, k.a, read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<CPX>, Core &k) {
    compare(k, k.x, read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<CPY>, Core &k) {
    compare(k, k.y, read_at<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<BIT>, Core &k) {
    const uint8_t v = read_at<M>(k, effective<M, P>(k));
    k.nz = (v & FLAG_N) << 1 | (k.a & v);
    set_v(k, v << 1);
}

// The memory shifts read the array and write their result through the bus.
template <AddrMode M, uint8_t (*Shift)(Core &, uint8_t)> WEX_INLINE void shift_memory(Core &k) {
    const uint16_t address = effective<M, false>(k);
    write_at<M>(k, address, Shift(k, k.m.mem[address]));
}
template <AddrMode M, bool> WEX_INLINE void operate(Is<ASL>, Core &k) { shift_memory<M, asl>(k); }
template <AddrMode M, bool> WEX_INLINE void operate(Is<LSR>, Core &k) { shift_memory<M, lsr>(k); }
template <AddrMode M, bool> WEX_INLINE void operate(Is<ROL>, Core &k) { shift_memory<M, rol>(k); }
template <AddrMode M, bool> WEX_INLINE void operate(Is<ROR>, Core &k) { shift_memory<M, ror>(k); }
template <AddrMode, bool> WEX_INLINE void operate(Is<ASLA>, Core &k) { k.a = asl(k, k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<LSRA>, Core &k) { k.a = lsr(k, k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<ROLA>, Core &k) { k.a = rol(k, k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<RORA>, Core &k) { k.a = ror(k, k.a); }

// Memory increments and bit set/reset stay in the array: no register side effects, ROM changes.
// TSB and TRB set Z from the byte they leave.
template <AddrMode M> WEX_INLINE uint8_t &array_byte(Core &k, uint16_t address) {
    if constexpr (!in_page_zero(M)) ++k.m.mem.page_writes[address >> 8];
    return k.m.mem[address];
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<INC>, Core &k) {
    set_nz(k, ++array_byte<M>(k, effective<M, P>(k)));
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<DEC>, Core &k) {
    set_nz(k, --array_byte<M>(k, effective<M, P>(k)));
}
WEX_INLINE void set_z(Core &k, uint8_t r) { k.nz = (negative(k) ? 0x100 : 0) | (r ? 1 : 0); }
template <AddrMode M, bool P> WEX_INLINE void operate(Is<TSB>, Core &k) {
    set_z(k, array_byte<M>(k, effective<M, P>(k)) |= k.a);
}
template <AddrMode M, bool P> WEX_INLINE void operate(Is<TRB>, Core &k) {
    set_z(k, array_byte<M>(k, effective<M, P>(k)) &= static_cast<uint8_t>(~k.a));
}

// Registers.
template <AddrMode, bool> WEX_INLINE void operate(Is<TAX>, Core &k) { set_nz(k, k.x = k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<TAY>, Core &k) { set_nz(k, k.y = k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<TXA>, Core &k) { set_nz(k, k.a = k.x); }
template <AddrMode, bool> WEX_INLINE void operate(Is<TYA>, Core &k) { set_nz(k, k.a = k.y); }
template <AddrMode, bool> WEX_INLINE void operate(Is<TSX>, Core &k) { set_nz(k, k.x = k.s); }
template <AddrMode, bool> WEX_INLINE void operate(Is<TXS>, Core &k) { k.s = k.x; }
template <AddrMode, bool> WEX_INLINE void operate(Is<INX>, Core &k) { set_nz(k, ++k.x); }
template <AddrMode, bool> WEX_INLINE void operate(Is<INY>, Core &k) { set_nz(k, ++k.y); }
template <AddrMode, bool> WEX_INLINE void operate(Is<INA>, Core &k) { set_nz(k, ++k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<DEX>, Core &k) { set_nz(k, --k.x); }
template <AddrMode, bool> WEX_INLINE void operate(Is<DEY>, Core &k) { set_nz(k, --k.y); }
template <AddrMode, bool> WEX_INLINE void operate(Is<DEA>, Core &k) { set_nz(k, --k.a); }

// Flags.
template <AddrMode, bool> WEX_INLINE void operate(Is<CLC>, Core &k) { k.c = 0; }
template <AddrMode, bool> WEX_INLINE void operate(Is<CLD>, Core &k) { k.p &= ~FLAG_D; }
template <AddrMode, bool> WEX_INLINE void operate(Is<CLI>, Core &k) { k.p &= ~FLAG_I; }
template <AddrMode, bool> WEX_INLINE void operate(Is<CLV>, Core &k) { set_v(k, 0); }
template <AddrMode, bool> WEX_INLINE void operate(Is<SEC>, Core &k) { k.c = 1; }
template <AddrMode, bool> WEX_INLINE void operate(Is<SED>, Core &k) { k.p |= FLAG_D; }
template <AddrMode, bool> WEX_INLINE void operate(Is<SEI>, Core &k) { k.p |= FLAG_I; }

// Stack.
template <AddrMode, bool> WEX_INLINE void operate(Is<PHA>, Core &k) { push(k, k.a); }
template <AddrMode, bool> WEX_INLINE void operate(Is<PHP>, Core &k) {
    push(k, flags_of(k) | FLAG_B | FLAG_U);
}
template <AddrMode, bool> WEX_INLINE void operate(Is<PHX>, Core &k) { push(k, k.x); }
template <AddrMode, bool> WEX_INLINE void operate(Is<PHY>, Core &k) { push(k, k.y); }
template <AddrMode, bool> WEX_INLINE void operate(Is<PLA>, Core &k) { set_nz(k, k.a = pull(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<PLX>, Core &k) { set_nz(k, k.x = pull(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<PLY>, Core &k) { set_nz(k, k.y = pull(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<PLP>, Core &k) { set_flags(k, pull(k) | FLAG_U); }

// Branches and jumps.
template <AddrMode, bool> WEX_INLINE void operate(Is<BPL>, Core &k) { branch(k, !negative(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BMI>, Core &k) { branch(k, negative(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BVC>, Core &k) { branch(k, !(k.p & FLAG_V)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BVS>, Core &k) { branch(k, k.p & FLAG_V); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BCC>, Core &k) { branch(k, !k.c); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BCS>, Core &k) { branch(k, k.c); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BNE>, Core &k) { branch(k, !zero(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BEQ>, Core &k) { branch(k, zero(k)); }
template <AddrMode, bool> WEX_INLINE void operate(Is<BRA>, Core &k) { branch(k, true); }

template <AddrMode M, bool P> WEX_INLINE void operate(Is<JMP>, Core &k) { k.pc = effective<M, P>(k); }

// The return address is pushed before the operand is read.
template <AddrMode, bool> WEX_INLINE void operate(Is<JSR>, Core &k) {
    const auto last = static_cast<uint16_t>(k.pc + 1);
    push(k, last >> 8);
    push(k, last & 0xFF);
    k.pc = word_at(k, k.pc);
}

template <AddrMode, bool> WEX_INLINE void operate(Is<RTS>, Core &k) {
    const uint8_t lo = pull(k);
    const uint8_t hi = pull(k);
    k.pc = static_cast<uint16_t>((hi << 8 | lo) + 1);
}

template <AddrMode, bool> WEX_INLINE void operate(Is<BRK>, Core &k) {
    ++k.pc;
    push(k, k.pc >> 8);
    push(k, k.pc & 0xFF);
    push(k, flags_of(k) | FLAG_B | FLAG_U);
    k.p |= FLAG_B | FLAG_I;
    k.pc = static_cast<uint16_t>(k.m.mem[addrmask & 0xFFFE] | k.m.mem[addrmask] << 8);
}

// RTI leaves whichever interrupt was in service and takes an IRQ held back during an NMI at once.
template <AddrMode, bool> WEX_INLINE void operate(Is<RTI>, Core &k) {
    Cpu &c = k.m.cpu;
    c.nmi_busy = c.irq_busy = 0;
    set_flags(k, pull(k) | FLAG_U);
    const uint8_t lo = pull(k);
    const uint8_t hi = pull(k);
    k.pc = static_cast<uint16_t>(hi << 8 | lo);
    if (c.irq_pending) {
        c.irq_pending = 0;
        enter_irq(k);
    }
}

// No-operations: the skips step over their operand bytes without reading them.
template <AddrMode, bool> WEX_INLINE void operate(Is<NOP>, Core &) {}
template <AddrMode, bool> WEX_INLINE void operate(Is<SKB>, Core &k) { k.pc += 1; }
template <AddrMode, bool> WEX_INLINE void operate(Is<SKW>, Core &k) { k.pc += 2; }

// Undocumented NMOS opcodes; every one reads its operand from the array.
template <AddrMode M, bool P> WEX_INLINE void operate(Is<ASO>, Core &k) {
    const uint8_t v = k.m.mem[effective<M, P>(k)];
    k.c = v >> 7;
    set_nz(k, k.a = static_cast<uint8_t>(v << 1));
}

template <AddrMode M, bool P> WEX_INLINE void operate(Is<LAX>, Core &k) {
    set_nz(k, k.a = k.x = k.m.mem[effective<M, P>(k)]);
}

template <AddrMode M, bool P> WEX_INLINE void operate(Is<AXA>, Core &k) {
    const uint8_t r = k.m.mem[effective<M, P>(k)] & 0xFD;
    set_nz(k, k.a = k.x = r);
    k.s = static_cast<uint8_t>(r - 4);
}

template <AddrMode M, bool P> WEX_INLINE void operate(Is<RLA>, Core &k) {
    const uint16_t address = effective<M, P>(k);
    const uint8_t r = rol(k, k.m.mem[address]);
    write_at<M>(k, address, r);
    set_nz(k, k.a &= r);
}

template <AddrMode M, bool P> WEX_INLINE void operate(Is<RRA>, Core &k) {
    const uint16_t address = effective<M, P>(k);
    const uint8_t r = ror(k, k.m.mem[address]);
    write_at<M>(k, address, r);
    add_to_a(k, r);
}

template <AddrMode M, bool P> WEX_INLINE void operate(Is<INS>, Core &k) {
    subtract_from_a(k, ++array_byte<M>(k, effective<M, P>(k)));
}

// One opcode, from its row of the table: its base count, then its operation.
template <uint8_t Op> WEX_INLINE void execute(Core &k) {
    constexpr Opcode row = opcode_table[Op];
    k.cycles = row.ticks;
    operate<row.mode, pays_for_pages(row)>(Is<row.instr>{}, k);
}

} // namespace cpu_detail
