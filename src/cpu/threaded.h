// Threaded interpreters: each opcode's handler ends in the dispatch of the next one, through a table
// of label addresses. WEX_OPCODES(X) expands X(0x00) to X(0xFF).
#pragma once

#define WEX_HEX16(X, h)                                                                                      \
    X(h##0)                                                                                                  \
    X(h##1) X(h##2) X(h##3) X(h##4) X(h##5) X(h##6) X(h##7) X(h##8) X(h##9) X(h##A) X(h##B) X(h##C) X(h##D)  \
        X(h##E) X(h##F)
#define WEX_OPCODES(X)                                                                                       \
    WEX_HEX16(X, 0x0)                                                                                        \
    WEX_HEX16(X, 0x1) WEX_HEX16(X, 0x2) WEX_HEX16(X, 0x3) WEX_HEX16(X, 0x4) WEX_HEX16(X, 0x5)                \
        WEX_HEX16(X, 0x6) WEX_HEX16(X, 0x7) WEX_HEX16(X, 0x8) WEX_HEX16(X, 0x9) WEX_HEX16(X, 0xA)            \
            WEX_HEX16(X, 0xB) WEX_HEX16(X, 0xC) WEX_HEX16(X, 0xD) WEX_HEX16(X, 0xE) WEX_HEX16(X, 0xF)
#define WEX_LABEL(n) &&op_##n,
