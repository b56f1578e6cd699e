/*
 * Wraps each addressing-mode template in a plain function without arguments, so that a table
 * indexed by opcode can call it; implied6502 is empty because there is no operand to consume.
 */
#include "cpu/modes.h"

using cpu_detail::effective;
using enum AddrMode;

void implied6502() {}
void immediate6502() { effective<imm>(); }
void zp6502() { effective<zp>(); }
void zpx6502() { effective<zpx>(); }
void zpy6502() { effective<zpy>(); }
void abs6502() { effective<abs>(); }
void absx6502() { effective<abx>(); }
void absy6502() { effective<aby>(); }
void indirect6502() { effective<ind>(); }
void indabsx6502() { effective<iax>(); }
void indx6502() { effective<izx>(); }
void indy6502() { effective<izy>(); }
void indzp6502() { effective<izp>(); }
void relative6502() { effective<rel>(); }
