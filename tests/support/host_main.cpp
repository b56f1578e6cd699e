// Every host test program starts the library without a display (memory bitmaps work), with scripted
// host input, so the same host code runs as in a window.
#include "host/host.h"

#include <cerrno>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    host.kind = HostKind::scripted;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
