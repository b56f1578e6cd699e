// Our own ROMs, built into the programs that need them: the free BIOS, used when the user gives none,
// and the demo cartridge, which the web page plays when it is given no other.
#pragma once
#include <cstdint>

extern const uint8_t builtin_bios[2048];
extern const uint8_t builtin_demo[32768];
