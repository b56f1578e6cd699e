// The processor's handlers, reached through the dispatch tables.
#pragma once

// Addressing modes: consume the operand bytes and leave the effective address in savepc.
void implied6502(), immediate6502(), zp6502(), zpx6502(), zpy6502();
void abs6502(), absx6502(), absy6502(), indirect6502(), indabsx6502();
void indx6502(), indy6502(), indzp6502(), relative6502();

// Instructions, documented, 65C02 and undocumented.
void adc6502(), and6502(), asl6502(), asla6502(), aso6502(), axa6502(), bcc6502(), bcs6502();
void beq6502(), bit6502(), bmi6502(), bne6502(), bpl6502(), bra6502(), brk6502(), bvc6502();
void bvs6502(), clc6502(), cld6502(), cli6502(), clv6502(), cmp6502(), cpx6502(), cpy6502();
void dea6502(), dec6502(), dex6502(), dey6502(), eor6502(), ina6502(), inc6502(), ins6502();
void inx6502(), iny6502(), jmp6502(), jsr6502(), lax6502(), lda6502(), ldx6502(), ldy6502();
void lsr6502(), lsra6502(), nop6502(), ora6502(), pha6502(), php6502(), phx6502(), phy6502();
void pla6502(), plp6502(), plx6502(), ply6502(), rla6502(), rol6502(), rola6502(), ror6502();
void rora6502(), rra6502(), rti6502(), rts6502(), sbc6502(), sec6502(), sed6502(), sei6502();
void skb6502(), skw6502(), sta6502(), stx6502(), sty6502(), stz6502(), tax6502(), tay6502();
void trb6502(), tsb6502(), tsx6502(), txa6502(), txs6502(), tya6502();
