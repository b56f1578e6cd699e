/*
 * Decodes 65C02-style machine code by table: the opcode byte is the index, and the entry found
 * there gives the mnemonic, handler, addressing mode and base cycle count. Position is the key, so
 * the rows run sixteen to a high nibble and an entry added or dropped would shift the meaning of
 * the ones after it. Where a handler is a template, its argument repeats the entry's mode, and the
 * two have to change together. The length function works from the same table, taking the size from
 * the mode except for two skip handlers, which it recognises by function pointer. It touches no
 * CPU state, so a length can be asked for without executing anything.
 */
#include "cpu/cpu.h"
#include "cpu/instructions.h"

namespace {
// abs is spelt in full: some standard libraries declare ::abs wherever <cstdlib> is reached.
using enum AddrMode;
}

// Every opcode, with its handler, addressing mode and base cycle count. These counts are this machine's
// own, not the data sheet's: immediate operands (but BIT #) take 3, STA/STX/STY to zero page take 2.
// clang-format off
const Opcode opcode_table[256] = {
    // 0x
    {"BRK", brk6502, imp, 7}, {"ORA", ora6502<izx>, izx, 6}, {"NOP", nop6502, imp, 2}, {"ASO", aso6502<izx>, izx, 2},
    {"TSB", tsb6502<zp>, zp, 3}, {"ORA", ora6502<zp>, zp, 3}, {"ASL", asl6502<zp>, zp, 5}, {"ASO", aso6502<zp>, zp, 2},
    {"PHP", php6502, imp, 3}, {"ORA", ora6502<imm>, imm, 3}, {"ASL\tA", asla6502, imp, 2}, {"ASO", aso6502<imm>, imm, 2},
    {"TSB", tsb6502<AddrMode::abs>, AddrMode::abs, 4}, {"ORA", ora6502<AddrMode::abs>, AddrMode::abs, 4}, {"ASL", asl6502<AddrMode::abs>, AddrMode::abs, 6}, {"ASO", aso6502<AddrMode::abs>, AddrMode::abs, 2},
    // 1x
    {"BPL", bpl6502, rel, 2}, {"ORA", ora6502<izy>, izy, 5}, {"ORA", ora6502<izp>, izp, 3}, {"ASO", aso6502<izy>, izy, 2},
    {"TRB", trb6502<zp>, zp, 3}, {"ORA", ora6502<zpx>, zpx, 4}, {"ASL", asl6502<zpx>, zpx, 6}, {"ASO", aso6502<zpx>, zpx, 2},
    {"CLC", clc6502, imp, 2}, {"ORA", ora6502<aby>, aby, 4}, {"INA", ina6502, imp, 2}, {"ASO", aso6502<aby>, aby, 2},
    {"TRB", trb6502<AddrMode::abs>, AddrMode::abs, 4}, {"ORA", ora6502<abx>, abx, 4}, {"ASL", asl6502<abx>, abx, 7}, {"ASO", aso6502<abx>, abx, 2},
    // 2x
    {"JSR", jsr6502, AddrMode::abs, 6}, {"AND", and6502<izx>, izx, 6}, {"NOP", nop6502, imp, 2}, {"RLA", rla6502<izx>, izx, 2},
    {"BIT", bit6502<zp>, zp, 3}, {"AND", and6502<zp>, zp, 3}, {"ROL", rol6502<zp>, zp, 5}, {"RLA", rla6502<zp>, zp, 2},
    {"PLP", plp6502, imp, 4}, {"AND", and6502<imm>, imm, 3}, {"ROL\tA", rola6502, imp, 2}, {"RLA", rla6502<imm>, imm, 2},
    {"BIT", bit6502<AddrMode::abs>, AddrMode::abs, 4}, {"AND", and6502<AddrMode::abs>, AddrMode::abs, 4}, {"ROL", rol6502<AddrMode::abs>, AddrMode::abs, 6}, {"RLA", rla6502<AddrMode::abs>, AddrMode::abs, 2},
    // 3x
    {"BMI", bmi6502, rel, 2}, {"AND", and6502<izy>, izy, 5}, {"AND", and6502<izp>, izp, 3}, {"RLA", rla6502<izy>, izy, 2},
    {"BIT", bit6502<zpx>, zpx, 4}, {"AND", and6502<zpx>, zpx, 4}, {"ROL", rol6502<zpx>, zpx, 6}, {"RLA", rla6502<zpx>, zpx, 2},
    {"SEC", sec6502, imp, 2}, {"AND", and6502<aby>, aby, 4}, {"DEA", dea6502, imp, 2}, {"RLA", rla6502<aby>, aby, 2},
    {"BIT", bit6502<abx>, abx, 4}, {"AND", and6502<abx>, abx, 4}, {"ROL", rol6502<abx>, abx, 7}, {"RLA", rla6502<abx>, abx, 2},
    // 4x
    {"RTI", rti6502, imp, 6}, {"EOR", eor6502<izx>, izx, 6}, {"NOP", nop6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"SKB", skb6502, imp, 2}, {"EOR", eor6502<zp>, zp, 3}, {"LSR", lsr6502<zp>, zp, 5}, {"NOP", nop6502, imp, 2},
    {"PHA", pha6502, imp, 3}, {"EOR", eor6502<imm>, imm, 3}, {"LSR\tA", lsra6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"JMP", jmp6502<AddrMode::abs>, AddrMode::abs, 3}, {"EOR", eor6502<AddrMode::abs>, AddrMode::abs, 4}, {"LSR", lsr6502<AddrMode::abs>, AddrMode::abs, 6}, {"NOP", nop6502, imp, 2},
    // 5x
    {"BVC", bvc6502, rel, 2}, {"EOR", eor6502<izy>, izy, 5}, {"EOR", eor6502<izp>, izp, 3}, {"NOP", nop6502, imp, 2},
    {"SKB", skb6502, imp, 2}, {"EOR", eor6502<zpx>, zpx, 4}, {"LSR", lsr6502<zpx>, zpx, 6}, {"NOP", nop6502, imp, 2},
    {"CLI", cli6502, imp, 2}, {"EOR", eor6502<aby>, aby, 4}, {"PHY", phy6502, imp, 3}, {"NOP", nop6502, imp, 2},
    {"SKW", skw6502, imp, 2}, {"EOR", eor6502<abx>, abx, 4}, {"LSR", lsr6502<abx>, abx, 7}, {"NOP", nop6502, imp, 2},
    // 6x
    {"RTS", rts6502, imp, 6}, {"ADC", adc6502<izx>, izx, 6}, {"NOP", nop6502, imp, 2}, {"RRA", rra6502<izx>, izx, 2},
    {"STZ", stz6502<zp>, zp, 3}, {"ADC", adc6502<zp>, zp, 3}, {"ROR", ror6502<zp>, zp, 5}, {"RRA", rra6502<zp>, zp, 2},
    {"PLA", pla6502, imp, 4}, {"ADC", adc6502<imm>, imm, 3}, {"ROR\tA", rora6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"JMP", jmp6502<ind>, ind, 5}, {"ADC", adc6502<AddrMode::abs>, AddrMode::abs, 4}, {"ROR", ror6502<AddrMode::abs>, AddrMode::abs, 6}, {"RRA", rra6502<AddrMode::abs>, AddrMode::abs, 2},
    // 7x
    {"BVS", bvs6502, rel, 2}, {"ADC", adc6502<izy>, izy, 5}, {"ADC", adc6502<izp>, izp, 3}, {"RRA", rra6502<izy>, izy, 2},
    {"STZ", stz6502<zpx>, zpx, 4}, {"ADC", adc6502<zpx>, zpx, 4}, {"ROR", ror6502<zpx>, zpx, 6}, {"RRA", rra6502<zpx>, zpx, 2},
    {"SEI", sei6502, imp, 2}, {"ADC", adc6502<aby>, aby, 4}, {"PLY", ply6502, imp, 4}, {"RRA", rra6502<aby>, aby, 2},
    {"JMP", jmp6502<iax>, iax, 6}, {"ADC", adc6502<abx>, abx, 4}, {"ROR", ror6502<abx>, abx, 7}, {"RRA", rra6502<abx>, abx, 2},
    // 8x
    {"BRA", bra6502, rel, 2}, {"STA", sta6502<izx>, izx, 6}, {"SKB", skb6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"STY", sty6502<zp>, zp, 2}, {"STA", sta6502<zp>, zp, 2}, {"STX", stx6502<zp>, zp, 2}, {"NOP", nop6502, imp, 2},
    {"DEY", dey6502, imp, 2}, {"BIT", bit6502<imm>, imm, 2}, {"TXA", txa6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"STY", sty6502<AddrMode::abs>, AddrMode::abs, 4}, {"STA", sta6502<AddrMode::abs>, AddrMode::abs, 4}, {"STX", stx6502<AddrMode::abs>, AddrMode::abs, 4}, {"NOP", nop6502, imp, 2},
    // 9x
    {"BCC", bcc6502, rel, 2}, {"STA", sta6502<izy>, izy, 6}, {"STA", sta6502<izp>, izp, 3}, {"NOP", nop6502, imp, 2},
    {"STY", sty6502<zpx>, zpx, 4}, {"STA", sta6502<zpx>, zpx, 4}, {"STX", stx6502<zpy>, zpy, 4}, {"NOP", nop6502, imp, 2},
    {"TYA", tya6502, imp, 2}, {"STA", sta6502<aby>, aby, 5}, {"TXS", txs6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"STZ", stz6502<AddrMode::abs>, AddrMode::abs, 4}, {"STA", sta6502<abx>, abx, 5}, {"STZ", stz6502<abx>, abx, 5}, {"NOP", nop6502, imp, 2},
    // Ax
    {"LDY", ldy6502<imm>, imm, 3}, {"LDA", lda6502<izx>, izx, 6}, {"LDX", ldx6502<imm>, imm, 3}, {"LAX", lax6502<izx>, izx, 2},
    {"LDY", ldy6502<zp>, zp, 3}, {"LDA", lda6502<zp>, zp, 3}, {"LDX", ldx6502<zp>, zp, 3}, {"LAX", lax6502<zp>, zp, 2},
    {"TAY", tay6502, imp, 2}, {"LDA", lda6502<imm>, imm, 3}, {"TAX", tax6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"LDY", ldy6502<AddrMode::abs>, AddrMode::abs, 4}, {"LDA", lda6502<AddrMode::abs>, AddrMode::abs, 4}, {"LDX", ldx6502<AddrMode::abs>, AddrMode::abs, 4}, {"LAX", lax6502<AddrMode::abs>, AddrMode::abs, 2},
    // Bx
    {"BCS", bcs6502, rel, 2}, {"LDA", lda6502<izy>, izy, 5}, {"LDA", lda6502<izp>, izp, 3}, {"LAX", lax6502<izy>, izy, 2},
    {"LDY", ldy6502<zpx>, zpx, 4}, {"LDA", lda6502<zpx>, zpx, 4}, {"LDX", ldx6502<zpy>, zpy, 4}, {"LAX", lax6502<zpy>, zpy, 2},
    {"CLV", clv6502, imp, 2}, {"LDA", lda6502<aby>, aby, 4}, {"TSX", tsx6502, imp, 2}, {"AXA", axa6502<aby>, aby, 2},
    {"LDY", ldy6502<abx>, abx, 4}, {"LDA", lda6502<abx>, abx, 4}, {"LDX", ldx6502<aby>, aby, 4}, {"LAX", lax6502<aby>, aby, 2},
    // Cx
    {"CPY", cpy6502<imm>, imm, 3}, {"CMP", cmp6502<izx>, izx, 6}, {"SKB", skb6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"CPY", cpy6502<zp>, zp, 3}, {"CMP", cmp6502<zp>, zp, 3}, {"DEC", dec6502<zp>, zp, 5}, {"NOP", nop6502, imp, 2},
    {"INY", iny6502, imp, 2}, {"CMP", cmp6502<imm>, imm, 3}, {"DEX", dex6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"CPY", cpy6502<AddrMode::abs>, AddrMode::abs, 4}, {"CMP", cmp6502<AddrMode::abs>, AddrMode::abs, 4}, {"DEC", dec6502<AddrMode::abs>, AddrMode::abs, 6}, {"NOP", nop6502, imp, 2},
    // Dx
    {"BNE", bne6502, rel, 2}, {"CMP", cmp6502<izy>, izy, 5}, {"CMP", cmp6502<izp>, izp, 3}, {"NOP", nop6502, imp, 2},
    {"SKB", skb6502, imp, 2}, {"CMP", cmp6502<zpx>, zpx, 4}, {"DEC", dec6502<zpx>, zpx, 6}, {"NOP", nop6502, imp, 2},
    {"CLD", cld6502, imp, 2}, {"CMP", cmp6502<aby>, aby, 4}, {"PHX", phx6502, imp, 3}, {"NOP", nop6502, imp, 2},
    {"SKW", skw6502, imp, 2}, {"CMP", cmp6502<abx>, abx, 4}, {"DEC", dec6502<abx>, abx, 7}, {"NOP", nop6502, imp, 2},
    // Ex
    {"CPX", cpx6502<imm>, imm, 3}, {"SBC", sbc6502<izx>, izx, 6}, {"SKB", skb6502, imp, 2}, {"INS", ins6502<izx>, izx, 2},
    {"CPX", cpx6502<zp>, zp, 3}, {"SBC", sbc6502<zp>, zp, 3}, {"INC", inc6502<zp>, zp, 5}, {"INS", ins6502<zp>, zp, 2},
    {"INX", inx6502, imp, 2}, {"SBC", sbc6502<imm>, imm, 3}, {"NOP", nop6502, imp, 2}, {"NOP", nop6502, imp, 2},
    {"CPX", cpx6502<AddrMode::abs>, AddrMode::abs, 4}, {"SBC", sbc6502<AddrMode::abs>, AddrMode::abs, 4}, {"INC", inc6502<AddrMode::abs>, AddrMode::abs, 6}, {"INS", ins6502<AddrMode::abs>, AddrMode::abs, 2},
    // Fx
    {"BEQ", beq6502, rel, 2}, {"SBC", sbc6502<izy>, izy, 5}, {"SBC", sbc6502<izp>, izp, 3}, {"INS", ins6502<izy>, izy, 2},
    {"SKB", skb6502, imp, 2}, {"SBC", sbc6502<zpx>, zpx, 4}, {"INC", inc6502<zpx>, zpx, 6}, {"INS", ins6502<zpx>, zpx, 2},
    {"SED", sed6502, imp, 2}, {"SBC", sbc6502<aby>, aby, 4}, {"PLX", plx6502, imp, 4}, {"INS", ins6502<aby>, aby, 2},
    {"SKW", skw6502, imp, 2}, {"SBC", sbc6502<abx>, abx, 4}, {"INC", inc6502<abx>, abx, 7}, {"INS", ins6502<abx>, abx, 2},
};
// clang-format on

int opcode_length(uint8_t op) {
    // The result counts the opcode byte itself plus its operand bytes, so it runs from 1 to 3. No
    // range check is needed, because a uint8_t index can't go past the 256 entries. For example,
    // 0xA9 finds LDA with mode imm and gives 2, while 0xAD finds LDA with mode abs and gives 3.
    const Opcode &o = opcode_table[op];
    // The skip entries are listed as imp, so the switch below would report 1 for them. Both
    // handler tests therefore have to come before it. Opcode 0x44, for instance, is SKB with mode
    // imp, and it leaves here as 2 bytes: the opcode and one operand byte.
    if (o.execute == skb6502) return 2;
    // Same exception for the two-byte skip: 0x5C, 0xDC and 0xFC are imp in the table but take 3
    // bytes. Another handler that is entered as imp yet has operand bytes would need its own test
    // here, since its mode can't reveal them.
    if (o.execute == skw6502) return 3;
    // There is no default label, so a compiler with switch warnings enabled can point out an
    // AddrMode enumerator that has no case. Keep it that way when adding a mode.
    switch (o.mode) {
    // No operand bytes. The accumulator forms are entered as imp too, so 0x0A (ASL A) is 1 byte
    // long, and so are BRK at 0x00 and the entries that use the plain NOP handler.
    case imp: return 1;
    // From here to rel the operand is a single byte. For imm that byte is the value itself, so
    // 0x89 (BIT #) is 2 bytes like the other immediates.
    case imm:
    // A zero-page operand needs just the low address byte, as the high byte is implied to be zero.
    // Indexing by X or Y adds nothing to the encoding.
    case zp:
    case zpx:
    case zpy:
    // The indirect forms through zero page store the one-byte location of a pointer, not the
    // 16-bit pointer itself. That makes 0xB1 (LDA izy) 2 bytes, although the address it finally
    // reads is a full 16 bits.
    case izx:
    case izy:
    case izp:
    // A branch carries a one-byte signed displacement, so 0xD0 (BNE) is 2 bytes whether or not the
    // branch is taken.
    case rel: return 2;
    // The remaining modes carry a 16-bit address after the opcode, low byte first. JSR at 0x20
    // belongs here as well, since its entry uses the absolute mode.
    case AddrMode::abs:
    case abx:
    case aby:
    // The two indirect jumps, 0x6C and 0x7C, hold the address of a pointer rather than the target,
    // but that address is still two bytes.
    case ind:
    case iax: return 3;
    }
    // Reached only if the mode matches no case above. It also gives the function a return value on
    // every path, which the compiler can't infer from the switch because an enum object may hold a
    // value with no enumerator. A new mode left out of the switch would end up here and count as 1
    // byte, so a caller stepping by this length would take its operand bytes for opcodes.
    return 1;
}
