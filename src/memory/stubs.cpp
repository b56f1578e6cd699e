// Placeholders until the loaders land.
#include "memory/memory.h"

#include <cstring>

void initimage() {
    std::memset(memory5200, 0, sizeof memory5200);
    gameImage = memory5200;
}
int loadROM(const char *) { return 1; }
int loadCART(const char *) { return 2; }
