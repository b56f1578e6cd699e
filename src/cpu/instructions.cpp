// Instruction handlers. Which accesses go through the bus and which straight to the array differs
// per instruction and is visible to programs: only the bus reaches chip registers and protects ROM.
#include "cpu/cpu.h"
#include "cpu/handlers.h"
#include "memory/memory.h"

namespace {

void set_nz(uint8_t r) {
    flag_reg = static_cast<uint8_t>((flag_reg & ~(FLAG_N | FLAG_Z)) | (r & FLAG_N) | (r ? 0 : FLAG_Z));
}

void set_flag(uint8_t flag, bool on) {
    flag_reg = static_cast<uint8_t>(on ? flag_reg | flag : flag_reg & ~flag);
}

// Call this once per instruction, because the addressing mode also moves pc_reg past the operand
// bytes. savepc keeps the address afterwards. An immediate operand takes this path too, with
// savepc pointing at the operand byte itself.
uint8_t bus_operand() {
    adrmode[opcode]();
    return static_cast<uint8_t>(get6502memory(savepc));
}

// Works like bus_operand, but takes the stored byte without telling any chip that it was read.
uint8_t array_operand() {
    adrmode[opcode]();
    return gameImage[savepc];
}

// s_reg names the next free slot, so a push writes first and then decrements. It is 8 bits wide
// and wraps from 0x00 to 0xFF, which keeps the stack within 0x0100 to 0x01FF.
void push_array(uint8_t b) { gameImage[0x100 + s_reg--] = b; }
void push_bus(uint8_t b) { put6502memory(0x100 + s_reg--, b); }
uint8_t pull() { return gameImage[0x100 + ++s_reg]; }

// Decimal results are corrected digit by digit, the carry passed from the low digit to the high
// one; V is the binary overflow. Binary mode costs one cycle more.
void add_to_a(uint8_t m) {
    // The carry in must be saved before set_flag replaces C further down.
    saveflags = flag_reg & FLAG_C;
    // V is set when both operands have the same sign and the sum has the other: 0x50 + 0x50 = 0xA0
    // sets it.
    set_flag(FLAG_V, ((~(a_reg ^ m) & (a_reg ^ (a_reg + m + saveflags))) & 0x80) != 0);
    sum = a_reg + m + saveflags;
    if (flag_reg & FLAG_D) {
        int lo = (a_reg & 0x0F) + (m & 0x0F) + saveflags;
        // Adding 6 skips the codes 10 to 15. For 0x58 + 0x46 with C set, lo is 15 and becomes
        // 0x15, hi is 5 + 4 + 1 = 10 and becomes 16, so A is 0x05 with C set, which reads as 105.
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

// Adds the complement of m plus C, so a set C means no borrow both going in and coming out. In
// decimal mode C and V still come from this binary sum, while N and Z follow the corrected digits.
void subtract_from_a(uint8_t m) {
    saveflags = flag_reg & FLAG_C;
    uint8_t inverted = static_cast<uint8_t>(~m);
    sum = a_reg + inverted + saveflags;
    set_flag(FLAG_V, ((~(a_reg ^ inverted) & (a_reg ^ sum)) & 0x80) != 0);
    set_flag(FLAG_C, sum > 0xFF);
    if (flag_reg & FLAG_D) {
        int lo = (a_reg & 0x0F) - (m & 0x0F) - (1 - saveflags);
        int hi = (a_reg >> 4) - (m >> 4);
        // A digit below zero borrows from the next one. For 0x42 - 0x15 with C set, lo is -3 and
        // becomes -9, whose low four bits are 7; hi is 4 - 1 - 1 = 2, giving 0x27.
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

void compare(uint8_t reg) {
    uint8_t m = bus_operand();
    // C is the unsigned result, set also on equality. N is only bit 7 of the difference: 0x90
    // against 0x10 sets both C and N.
    set_flag(FLAG_C, reg >= m);
    set_nz(static_cast<uint8_t>(reg - m));
}

void branch(bool taken) {
    if (taken) {
        adrmode[opcode]();
        // The mode has already stepped pc_reg over the offset byte, so the target counts from the
        // next instruction. savepc holds the offset sign-extended to 16 bits, and the addition
        // wraps: 0xFFFE moves back by 2.
        pc_reg += savepc;
        ++clockticks6502;
    } else {
        ++pc_reg;
    }
}

// The memory shifts read the array and write their result through the bus.
template <typename Shift> void shift_memory(Shift shift) {
    adrmode[opcode]();
    put6502memory(savepc, shift(gameImage[savepc]));
}

uint8_t asl(uint8_t m) {
    set_flag(FLAG_C, m & 0x80);
    m = static_cast<uint8_t>(m << 1);
    set_nz(m);
    return m;
}

uint8_t lsr(uint8_t m) {
    set_flag(FLAG_C, m & 0x01);
    m >>= 1;
    set_nz(m);
    return m;
}

uint8_t rol(uint8_t m) {
    saveflags = flag_reg & FLAG_C;
    set_flag(FLAG_C, m & 0x80);
    m = static_cast<uint8_t>(m << 1 | saveflags);
    set_nz(m);
    return m;
}

uint8_t ror(uint8_t m) {
    // The old C has to be kept before bit 0 overwrites it, as it becomes bit 7 of the result. With
    // C set, 0x01 turns into 0x80 and C stays set.
    saveflags = flag_reg & FLAG_C;
    set_flag(FLAG_C, m & 0x01);
    m = static_cast<uint8_t>(m >> 1 | saveflags << 7);
    set_nz(m);
    return m;
}

} // namespace

// Loads, stores and transfers.
void lda6502() { set_nz(a_reg = bus_operand()); }
void ldx6502() { set_nz(x_reg = bus_operand()); }
void ldy6502() { set_nz(y_reg = bus_operand()); }

void sta6502() {
    adrmode[opcode]();
    put6502memory(savepc, a_reg);
}
void stx6502() {
    adrmode[opcode]();
    put6502memory(savepc, x_reg);
}
void sty6502() {
    adrmode[opcode]();
    put6502memory(savepc, y_reg);
}
void stz6502() {
    adrmode[opcode]();
    put6502memory(savepc, 0);
}

void tax6502() { set_nz(x_reg = a_reg); }
void tay6502() { set_nz(y_reg = a_reg); }
void txa6502() { set_nz(a_reg = x_reg); }
void tya6502() { set_nz(a_reg = y_reg); }
void tsx6502() { set_nz(x_reg = s_reg); }
// The one transfer here that leaves the flags alone.
void txs6502() { s_reg = x_reg; }

void inx6502() { set_nz(++x_reg); }
void iny6502() { set_nz(++y_reg); }
void ina6502() { set_nz(++a_reg); }
void dex6502() { set_nz(--x_reg); }
void dey6502() { set_nz(--y_reg); }
void dea6502() { set_nz(--a_reg); }

// Logic.
void and6502() { set_nz(a_reg &= bus_operand()); }
void ora6502() { set_nz(a_reg |= array_operand()); }
void eor6502() { set_nz(a_reg ^= array_operand()); }

void bit6502() {
    // N and V are bits 7 and 6 of the operand itself; only Z depends on A. With A = 0x01 and an
    // operand of 0xC0, all three are set.
    uint8_t m = bus_operand();
    set_flag(FLAG_Z, (a_reg & m) == 0);
    set_flag(FLAG_N, m & 0x80);
    set_flag(FLAG_V, m & 0x40);
}

void cmp6502() { compare(a_reg); }
void cpx6502() { compare(x_reg); }
void cpy6502() { compare(y_reg); }

// Arithmetic.
void adc6502() { add_to_a(bus_operand()); }
void sbc6502() { subtract_from_a(array_operand()); }

// Shifts and rotates.
void asl6502() { shift_memory(asl); }
void lsr6502() { shift_memory(lsr); }
void rol6502() { shift_memory(rol); }
void ror6502() { shift_memory(ror); }
void asla6502() { a_reg = asl(a_reg); }
void lsra6502() { a_reg = lsr(a_reg); }
void rola6502() { a_reg = rol(a_reg); }
void rora6502() { a_reg = ror(a_reg); }

// Memory increments and bit set/reset stay in the array: no register side effects, ROM changes.
void inc6502() {
    adrmode[opcode]();
    set_nz(++gameImage[savepc]);
}
void dec6502() {
    adrmode[opcode]();
    set_nz(--gameImage[savepc]);
}
void tsb6502() {
    adrmode[opcode]();
    set_flag(FLAG_Z, (gameImage[savepc] |= a_reg) == 0);
}
void trb6502() {
    adrmode[opcode]();
    set_flag(FLAG_Z, (gameImage[savepc] &= static_cast<uint8_t>(~a_reg)) == 0);
}

// Flags.
void clc6502() { flag_reg &= ~FLAG_C; }
void cld6502() { flag_reg &= ~FLAG_D; }
// Only clears the bit: irq_pending is not looked at here, unlike in rti6502.
void cli6502() { flag_reg &= ~FLAG_I; }
void clv6502() { flag_reg &= ~FLAG_V; }
void sec6502() { flag_reg |= FLAG_C; }
void sed6502() { flag_reg |= FLAG_D; }
void sei6502() { flag_reg |= FLAG_I; }

// Stack.
void pha6502() { push_array(a_reg); }
void php6502() { push_array(flag_reg | FLAG_B | FLAG_U); }
void phx6502() { push_bus(x_reg); }
void phy6502() { push_bus(y_reg); }
void pla6502() { set_nz(a_reg = pull()); }
void plx6502() { set_nz(x_reg = pull()); }
void ply6502() { set_nz(y_reg = pull()); }
void plp6502() { flag_reg = pull() | FLAG_U; }

// Branches and jumps.
void bpl6502() { branch(!(flag_reg & FLAG_N)); }
void bmi6502() { branch(flag_reg & FLAG_N); }
void bvc6502() { branch(!(flag_reg & FLAG_V)); }
void bvs6502() { branch(flag_reg & FLAG_V); }
void bcc6502() { branch(!(flag_reg & FLAG_C)); }
void bcs6502() { branch(flag_reg & FLAG_C); }
void bne6502() { branch(!(flag_reg & FLAG_Z)); }
void beq6502() { branch(flag_reg & FLAG_Z); }
void bra6502() { branch(true); }

void jmp6502() {
    adrmode[opcode]();
    pc_reg = savepc;
}

void jsr6502() {
    // Pushes the address of the last operand byte, which rts6502 makes up for by adding 1. A JSR
    // at 0x0600 enters with pc_reg 0x0601, pushes 0x0602 and is returned to at 0x0603.
    ++pc_reg;
    push_bus(pc_reg >> 8);
    push_bus(pc_reg & 0xFF);
    --pc_reg;
    adrmode[opcode]();
    pc_reg = savepc;
}

void rts6502() {
    uint8_t lo = pull();
    uint8_t hi = pull();
    pc_reg = static_cast<uint16_t>((hi << 8 | lo) + 1);
}

void brk6502() {
    // Skips the byte after the opcode, so a BRK at 0x0600 pushes 0x0602. RTI resumes exactly
    // there, since it adds nothing to the address it pulls.
    ++pc_reg;
    push_bus(pc_reg >> 8);
    push_bus(pc_reg & 0xFF);
    push_bus(flag_reg | FLAG_B | FLAG_U);
    flag_reg |= FLAG_B | FLAG_I;
    pc_reg = static_cast<uint16_t>(gameImage[addrmask & 0xFFFE] | gameImage[addrmask] << 8);
}

// RTI leaves whichever interrupt was in service and takes an IRQ held back during an NMI at once.
void rti6502() {
    nmi_busy = irq_busy = 0;
    flag_reg = pull() | FLAG_U;
    uint8_t lo = pull();
    uint8_t hi = pull();
    pc_reg = static_cast<uint16_t>(hi << 8 | lo);
    if (irq_pending) {
        // Cleared before the entry, so that a request recorded during it is not wiped. PC and
        // status are fully restored by now, as they are the state this new interrupt has to return
        // to.
        irq_pending = 0;
        irq6502();
    }
}

// No-operations: the skips step over their operand bytes without reading them.
void nop6502() {}
void skb6502() { pc_reg += 1; }
void skw6502() { pc_reg += 2; }

// Undocumented NMOS opcodes; every one reads its operand from the array.
void aso6502() {
    uint8_t m = array_operand();
    set_flag(FLAG_C, m & 0x80);
    set_nz(a_reg = static_cast<uint8_t>(m << 1));
}

void lax6502() { set_nz(a_reg = x_reg = array_operand()); }

void axa6502() {
    // An operand of 0xFF leaves 0xFD in A and X and 0xF9 in S. Below 4 the subtraction wraps: 0x01
    // gives an S of 0xFD.
    uint8_t r = array_operand() & 0xFD;
    set_nz(a_reg = x_reg = r);
    s_reg = static_cast<uint8_t>(r - 4);
}

void rla6502() {
    uint8_t r = rol(array_operand());
    put6502memory(savepc, r);
    set_nz(a_reg &= r);
}

void rra6502() {
    // The bit rotated out becomes the carry into the addition. In binary mode with A = 0x10, C
    // clear and 0x03 in memory, 0x01 is written back with C set, and A becomes 0x12.
    uint8_t r = ror(array_operand());
    put6502memory(savepc, r);
    add_to_a(r);
}

void ins6502() {
    adrmode[opcode]();
    // The increment leaves C alone, so the subtraction uses the borrow that the program had set
    // up.
    subtract_from_a(++gameImage[savepc]);
}
