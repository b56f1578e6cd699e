#include "host/host.h"
#include "support/host_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wex_test;

namespace {

// The files a host loads, read into a machine whose log goes to the log file.
class Loader : public HostMachineTest {
  protected:
    std::string cart() const { return (dir / "game.a52").string(); }
    std::string bios() const { return (dir / "5200.bin").string(); }
    TempDir dir;
};

TEST_F(Loader, MissingCartridgeGivesStatusTwo) {
    EXPECT_EQ(load_cartridge_file(m, (dir / "none.bin").c_str()), 2);
    EXPECT_EQ(log_text(), "ERROR: Could not open cartridge - check if it's there!\n");
}

// The host's line comes first, then the core's lines about the bytes.
TEST_F(Loader, TheCartridgeFileIsNamedBeforeItsBytesAreLoaded) {
    std::vector<uint8_t> image(32768);
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    image[0x7FE7] = 0xFF;
    write_file(cart(), image);
    EXPECT_EQ(load_cartridge_file(m, cart().c_str()), 0);
    EXPECT_EQ(log_text(), "Loading cartridge " + cart() +
                              " ...\nFile length: 32768\n32k cart.\nPAL compatibility byte: FF\n");
    EXPECT_EQ(std::memcmp(m.mem.memory5200 + 0x4000, image.data(), image.size()), 0);
}

TEST_F(Loader, WrongSizesAreRejectedWithStatusFour) {
    for (size_t size : {0, 4095, 16383, 32769}) {
        SCOPED_TRACE(size);
        log.clear();
        write_file(cart(), std::vector<uint8_t>(size, 0xAA));
        EXPECT_EQ(load_cartridge_file(m, cart().c_str()), 4);
        EXPECT_EQ(log_text(), "Loading cartridge " + cart() + " ...\nFile length: " + std::to_string(size) +
                                  "\nCartridge size not 4k, 8k, 16k or 32k !!!\n");
        EXPECT_EQ(m.mem[0x4000], 0) << "a rejected image must not be placed";
    }
}

// A file far too long for any image is refused by its length; a sparse one shows it is not read.
TEST_F(Loader, AHugeFileIsRefusedByItsLength) {
    write_file(cart(), {});
    ASSERT_EQ(truncate(cart().c_str(), 1L << 32), 0);
    EXPECT_EQ(load_cartridge_file(m, cart().c_str()), 4);
    EXPECT_EQ(log_text(), "Loading cartridge " + cart() +
                              " ...\nFile length: 4294967296\nCartridge size not 4k, 8k, 16k or 32k !!!\n");
}

TEST_F(Loader, BiosOfExactlyTwoKilobytesFillsTheTopOfMemory) {
    std::vector<uint8_t> image(2048);
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 3 + 1);
    write_file(bios(), image);
    EXPECT_EQ(load_bios_file(m, bios().c_str()), 0);
    EXPECT_EQ(log_text(), "5200 ROM loaded.\n");
    EXPECT_EQ(std::memcmp(m.mem.memory5200 + 0xF800, image.data(), image.size()), 0);
    EXPECT_EQ(m.mem[0xF7FF], 0);
}

TEST_F(Loader, BiosMissingOrOfAnotherSizeGivesStatusOne) {
    EXPECT_EQ(load_bios_file(m, bios().c_str()), 1);
    EXPECT_EQ(log_text(), "ERROR: Could not open " + bios() + " - check if it's there!\n");
    for (size_t size : {0, 1000, 2047, 2049, 16384}) {
        SCOPED_TRACE(size);
        log.clear();
        write_file(bios(), std::vector<uint8_t>(size, 0x12));
        EXPECT_EQ(load_bios_file(m, bios().c_str()), 1);
        const std::string text = log_text();
        EXPECT_EQ(text, "ERROR: the BIOS image is " + std::to_string(size) +
                            " bytes long, a BIOS image is 2048 bytes!\n");
        EXPECT_EQ(text.find("5200 ROM loaded."), std::string::npos)
            << "a rejected BIOS is not reported as loaded";
        EXPECT_EQ(m.mem[0xF800], 0);
    }
}

} // namespace
