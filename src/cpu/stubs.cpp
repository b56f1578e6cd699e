// Placeholders until the processor core lands.
#include "cpu/cpu.h"
#include "cpu/handlers.h"

// Defines the processor's registers, counters, dispatch tables and handler functions as globals,
// so that code which declares them can link. The function bodies are empty, so a call returns at
// once and leaves the registers, counters and tables as they were. Having static storage, the
// variables start at zero unless given a value, and nothing here changes them afterwards.
uint8_t a_reg, x_reg, y_reg, s_reg, flag_reg;
uint16_t pc_reg;
uint8_t opcode;
uint16_t savepc;
uint8_t value;
uint16_t help;
int32_t sum, saveflags;
int32_t clockticks6502;
int64_t totalticks;
int32_t timerTicks;
int32_t running;
// Starts with all bits set because a mask of 0xFFFF leaves a 16-bit address unchanged; the default
// of zero would turn any address masked with it into 0.
uint16_t addrmask = 0xFFFF;
int32_t nmi_busy, irq_busy, irq_pending;
// These tables have 256 entries, one for each value the 8-bit opcode can take.
handler6502 instruction[256];
handler6502 adrmode[256];
int32_t ticks[256];
void init6502() {}
void reset6502() {}
void nmi6502() {}
void irq6502() {}
void exec6502fast(int32_t) {}
void exec6502debug(int32_t) {}
void implied6502() {}
void immediate6502() {}
void zp6502() {}
void zpx6502() {}
void zpy6502() {}
void abs6502() {}
void absx6502() {}
void absy6502() {}
void indirect6502() {}
void indabsx6502() {}
void indx6502() {}
void indy6502() {}
void indzp6502() {}
void relative6502() {}
void adc6502() {}
void and6502() {}
void asl6502() {}
void asla6502() {}
void aso6502() {}
void axa6502() {}
void bcc6502() {}
void bcs6502() {}
void beq6502() {}
void bit6502() {}
void bmi6502() {}
void bne6502() {}
void bpl6502() {}
void bra6502() {}
void brk6502() {}
void bvc6502() {}
void bvs6502() {}
void clc6502() {}
void cld6502() {}
void cli6502() {}
void clv6502() {}
void cmp6502() {}
void cpx6502() {}
void cpy6502() {}
void dea6502() {}
void dec6502() {}
void dex6502() {}
void dey6502() {}
void eor6502() {}
void ina6502() {}
void inc6502() {}
void ins6502() {}
void inx6502() {}
void iny6502() {}
void jmp6502() {}
void jsr6502() {}
void lax6502() {}
void lda6502() {}
void ldx6502() {}
void ldy6502() {}
void lsr6502() {}
void lsra6502() {}
void nop6502() {}
void ora6502() {}
void pha6502() {}
void php6502() {}
void phx6502() {}
void phy6502() {}
void pla6502() {}
void plp6502() {}
void plx6502() {}
void ply6502() {}
void rla6502() {}
void rol6502() {}
void rola6502() {}
void ror6502() {}
void rora6502() {}
void rra6502() {}
void rti6502() {}
void rts6502() {}
void sbc6502() {}
void sec6502() {}
void sed6502() {}
void sei6502() {}
void skb6502() {}
void skw6502() {}
void sta6502() {}
void stx6502() {}
void sty6502() {}
void stz6502() {}
void tax6502() {}
void tay6502() {}
void trb6502() {}
void tsb6502() {}
void tsx6502() {}
void txa6502() {}
void txs6502() {}
void tya6502() {}
