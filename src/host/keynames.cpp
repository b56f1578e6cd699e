// The library's key constants by name, for scripted keys on the command line.
#include "host/host.h"

namespace {
// Stringizes and pastes the same token, so a row's text cannot drift from its constant:
// KEY_ROW(ESC, 27) becomes { "ESC", KEY_ESC, 27 }. The text therefore lacks the KEY_ prefix. A
// token such as 0_PAD is no identifier by itself, but pasting makes it KEY_0_PAD. The last column
// is the character the key types unshifted, with 0 where it types none.
#define KEY_ROW(name, character)                                                                             \
    { #name, KEY_##name, character }
// clang-format off
const KeyName key_names[] = {
    KEY_ROW(A, 'a'), KEY_ROW(B, 'b'), KEY_ROW(C, 'c'), KEY_ROW(D, 'd'), KEY_ROW(E, 'e'), KEY_ROW(F, 'f'),
    KEY_ROW(G, 'g'), KEY_ROW(H, 'h'), KEY_ROW(I, 'i'), KEY_ROW(J, 'j'), KEY_ROW(K, 'k'), KEY_ROW(L, 'l'),
    KEY_ROW(M, 'm'), KEY_ROW(N, 'n'), KEY_ROW(O, 'o'), KEY_ROW(P, 'p'), KEY_ROW(Q, 'q'), KEY_ROW(R, 'r'),
    KEY_ROW(S, 's'), KEY_ROW(T, 't'), KEY_ROW(U, 'u'), KEY_ROW(V, 'v'), KEY_ROW(W, 'w'), KEY_ROW(X, 'x'),
    KEY_ROW(Y, 'y'), KEY_ROW(Z, 'z'),
    KEY_ROW(0, '0'), KEY_ROW(1, '1'), KEY_ROW(2, '2'), KEY_ROW(3, '3'), KEY_ROW(4, '4'),
    KEY_ROW(5, '5'), KEY_ROW(6, '6'), KEY_ROW(7, '7'), KEY_ROW(8, '8'), KEY_ROW(9, '9'),
    KEY_ROW(0_PAD, '0'), KEY_ROW(1_PAD, '1'), KEY_ROW(2_PAD, '2'), KEY_ROW(3_PAD, '3'), KEY_ROW(4_PAD, '4'),
    KEY_ROW(5_PAD, '5'), KEY_ROW(6_PAD, '6'), KEY_ROW(7_PAD, '7'), KEY_ROW(8_PAD, '8'), KEY_ROW(9_PAD, '9'),
    KEY_ROW(F1, 0), KEY_ROW(F2, 0), KEY_ROW(F3, 0), KEY_ROW(F4, 0), KEY_ROW(F5, 0), KEY_ROW(F6, 0),
    KEY_ROW(F7, 0), KEY_ROW(F8, 0), KEY_ROW(F9, 0), KEY_ROW(F10, 0), KEY_ROW(F11, 0), KEY_ROW(F12, 0),
    KEY_ROW(ESC, 27), KEY_ROW(TILDE, '`'), KEY_ROW(MINUS, '-'), KEY_ROW(EQUALS, '='),
    KEY_ROW(BACKSPACE, 8), KEY_ROW(TAB, 9), KEY_ROW(OPENBRACE, '['), KEY_ROW(CLOSEBRACE, ']'),
    KEY_ROW(ENTER, 13), KEY_ROW(COLON, ';'), KEY_ROW(QUOTE, '\''), KEY_ROW(BACKSLASH, '\\'),
    KEY_ROW(BACKSLASH2, '\\'), KEY_ROW(COMMA, ','), KEY_ROW(STOP, '.'), KEY_ROW(SLASH, '/'),
    KEY_ROW(SPACE, ' '), KEY_ROW(INSERT, 0), KEY_ROW(DEL, 127), KEY_ROW(HOME, 0), KEY_ROW(END, 0),
    KEY_ROW(PGUP, 0), KEY_ROW(PGDN, 0), KEY_ROW(LEFT, 0), KEY_ROW(RIGHT, 0), KEY_ROW(UP, 0), KEY_ROW(DOWN, 0),
    KEY_ROW(SLASH_PAD, '/'), KEY_ROW(ASTERISK, '*'), KEY_ROW(MINUS_PAD, '-'), KEY_ROW(PLUS_PAD, '+'),
    KEY_ROW(DEL_PAD, 127), KEY_ROW(ENTER_PAD, 13), KEY_ROW(PRTSCR, 0), KEY_ROW(PAUSE, 0),
    KEY_ROW(ABNT_C1, 0), KEY_ROW(YEN, 0), KEY_ROW(KANA, 0), KEY_ROW(CONVERT, 0), KEY_ROW(NOCONVERT, 0),
    KEY_ROW(AT, '@'), KEY_ROW(CIRCUMFLEX, '^'), KEY_ROW(COLON2, ':'), KEY_ROW(KANJI, 0),
    KEY_ROW(EQUALS_PAD, '='), KEY_ROW(BACKQUOTE, '`'), KEY_ROW(SEMICOLON, ';'), KEY_ROW(COMMAND, 0),
    KEY_ROW(UNKNOWN1, 0), KEY_ROW(UNKNOWN2, 0), KEY_ROW(UNKNOWN3, 0), KEY_ROW(UNKNOWN4, 0),
    KEY_ROW(UNKNOWN5, 0), KEY_ROW(UNKNOWN6, 0), KEY_ROW(UNKNOWN7, 0), KEY_ROW(UNKNOWN8, 0),
    KEY_ROW(LSHIFT, 0), KEY_ROW(RSHIFT, 0), KEY_ROW(LCONTROL, 0), KEY_ROW(RCONTROL, 0), KEY_ROW(ALT, 0),
    KEY_ROW(ALTGR, 0), KEY_ROW(LWIN, 0), KEY_ROW(RWIN, 0), KEY_ROW(MENU, 0), KEY_ROW(SCRLOCK, 0),
    KEY_ROW(NUMLOCK, 0), KEY_ROW(CAPSLOCK, 0),
};
// clang-format on
#undef KEY_ROW
} // namespace

// Finds a row by exact, case-sensitive text: "A" and "ESC" match, while "a", "esc" and "KEY_ESC"
// do not. The result points into the static table, so it stays valid for the whole run and the
// caller must not free it.
const KeyName *key_by_name(const std::string &name) {
    for (const KeyName &k : key_names)
        if (name == k.name) return &k;
    // An unknown or empty name ends here, so callers must check for null before reading the
    // scancode.
    return nullptr;
}

// The reverse lookup, from a bare scancode: a value from host_readkey must first be shifted right
// by 8, since its low byte holds the character. KEY_ESC gives "ESC", which key_by_name turns back
// into the same row.
const char *key_name(int scancode) {
    for (const KeyName &k : key_names)
        if (k.scancode == scancode) return k.name;
    // Scancode 0, which stands for no key, has no row and so gives null too.
    return nullptr;
}
