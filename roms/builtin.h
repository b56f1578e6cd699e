// Our own ROMs, built into the programs that need them: the free BIOS, used when the user gives none.
#pragma once
#include <cstdint>

extern const uint8_t builtin_bios[2048];
