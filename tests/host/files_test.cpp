/*
 * Checks how the host handles files: loading cartridge and BIOS images into the machine,
 * explaining a failed load, escaping names and log lines, and replacing a file on disk. The Loader
 * tests write an image to a temporary directory, load it, then compare the returned status, the
 * exact log text and the bytes in machine memory. The log tests change the process-wide log stream
 * and working directory and put both back afterwards. The last tests read the old file back and
 * count directory entries, so a half-finished write or a leftover temporary file shows up.
 */
#include "host/host.h"
#include "machine/log.h"
#include "roms/builtin.h"
#include "support/host_support.h"

#include <cerrno>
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
    // Mixing in the high byte makes neighbouring 256-byte pages differ: offset 0x0000 holds 0x00
    // and offset 0x0100 holds 0x01. An image placed a page off or repeated would fail the
    // comparison below.
    for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    // This is the byte the log reports as FF. The pattern alone would put 0xE7 ^ 0x7F = 0x98 here.
    image[0x7FE7] = 0xFF;
    write_file(cart(), image);
    EXPECT_EQ(load_cartridge_file(m, cart().c_str()), 0);
    EXPECT_EQ(log_text(), "Loading cartridge " + cart() +
                              " ...\nFile length: 32768\n32k cart.\nPAL compatibility byte: FF\n");
    EXPECT_EQ(std::memcmp(m.mem.memory5200 + 0x4000, image.data(), image.size()), 0);
}

TEST_F(Loader, WrongSizesAreRejectedWithStatusFour) {
    // An empty file, one byte short of 4 KB and of 16 KB, and one byte over 32 KB: near misses
    // must not be rounded to a valid size.
    for (size_t size : {0, 4095, 16383, 32769}) {
        SCOPED_TRACE(size);
        // Each pass compares the whole log, so the lines of the pass before have to go.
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
    // Lengthens the empty file to 4,294,967,296 bytes without writing any data. A length kept in
    // 32 bits would wrap to 0, and the log line below would show it.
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
    // 0xF800 + 2048 = 0x10000, so the image ends exactly at the top of the 64 KB address space.
    EXPECT_EQ(std::memcmp(m.mem.memory5200 + 0xF800, image.data(), image.size()), 0);
    // The byte just below the BIOS is untouched, so nothing was written ahead of its start.
    EXPECT_EQ(m.mem[0xF7FF], 0);
}

TEST_F(Loader, BiosMissingOrOfAnotherSizeGivesStatusOne) {
    // No BIOS file has been written yet, so this is the missing-file case; the loop then covers
    // files that open but have the wrong length.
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

// The BIOS of a load: the file given, else 5200.bin in the working directory, else our own; a bad
// 5200.bin is still an error, not passed over.
TEST_F(Loader, BiosGivenThenTheWorkingDirectorysThenOurOwn) {
    // The working directory belongs to the whole process and is restored on the last line. The
    // checks in between are EXPECT, not ASSERT, so a failed one still reaches that line.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // Copies the top 2 KB afresh at each call, so every load is compared with what memory holds at
    // that moment.
    auto top = [this] { return std::vector<uint8_t>(m.mem.memory5200 + 0xF800, m.mem.memory5200 + 0x10000); };

    EXPECT_EQ(bios_path(nullptr), nullptr);
    EXPECT_EQ(bios_path(""), nullptr);
    EXPECT_EQ(load_bios(m, nullptr), 0);
    EXPECT_EQ(top(), std::vector<uint8_t>(builtin_bios, builtin_bios + sizeof builtin_bios));
    EXPECT_EQ(log_text(), "No 5200.bin here: using the built-in BIOS.\n5200 ROM loaded.\n");

    write_file("5200.bin", std::vector<uint8_t>(2048, 0x11));
    write_file("given.bin", std::vector<uint8_t>(2048, 0x22));
    EXPECT_STREQ(bios_path(nullptr), "5200.bin");
    EXPECT_EQ(load_bios(m, nullptr), 0);
    EXPECT_EQ(top(), std::vector<uint8_t>(2048, 0x11));
    EXPECT_STREQ(bios_path("given.bin"), "given.bin");
    EXPECT_EQ(load_bios(m, "given.bin"), 0);
    EXPECT_EQ(top(), std::vector<uint8_t>(2048, 0x22)) << "--bios wins over 5200.bin";

    // A 100-byte 5200.bin gives status 1 even though the built-in BIOS could have been used.
    write_file("5200.bin", std::vector<uint8_t>(100, 0x33));
    EXPECT_EQ(load_bios(m, nullptr), 1);
    std::filesystem::remove("5200.bin");
    // The link's target does not exist. A test for existence that follows links would see no
    // 5200.bin and fall back to the built-in BIOS.
    std::filesystem::create_symlink("nowhere", "5200.bin");
    EXPECT_STREQ(bios_path(nullptr), "5200.bin") << "a broken link is a 5200.bin that cannot be opened";
    EXPECT_EQ(load_bios(m, nullptr), 1);
    std::filesystem::current_path(previous);
}

TEST_F(Loader, FailuresAreExplainedByStatusAndFile) {
    write_file(cart(), std::vector<uint8_t>(100, 0));
    const std::string missing = (dir / "none").string();
    struct Case {
        int status;
        std::string path;
        const char *why;
    };
    // The status alone does not settle the reason: status 1 covers both a missing file and the
    // 100-byte one, and a directory counts as unopenable even with the wrong-size status 4.
    const Case cases[] = {{1, missing, "cannot be opened"},
                          {1, cart(), "is not a 2048-byte BIOS image"},
                          {2, missing, "cannot be opened"},
                          {4, cart(), "is not 4, 8, 16 or 32 KB long"},
                          {4, dir.path().string(), "cannot be opened"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.status));
        EXPECT_STREQ(load_failure(c.status, c.path.c_str()), c.why);
    }
}

} // namespace

namespace {

TEST(Printable, NamesStayOneHarmlessLine) {
    // Backslashes are doubled so that a real one cannot be mistaken for the start of an escape.
    // The name with a NUL is given its length, 8, because a plain C string would end at the NUL.
    // The "31m" literals stand apart because a \x escape would otherwise take the digits 3 and 1
    // as its own.
    const struct {
        std::string name, shown;
    } cases[] = {
        {"game.a52", "game.a52"},
        {"two\nlines.bin", "two\\nlines.bin"},
        {"tab\there\r", "tab\\there\\r"},
        {"\x1b[2Jclear", "\\x1B[2Jclear"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"}, // UTF-8 stays
        {"\xc2\x9b"
         "31m",
         "\\xC2\\x9B31m"}, // C1 CSI in UTF-8
        {"\x9b"
         "31m",
         "\\x9B31m"},                                 // C1 CSI as one byte
        {"\xff\xfe", "\\xFF\\xFE"},                   // never UTF-8
        {"cut \xe2\x82", "cut \\xE2\\x82"},           // a sequence cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                   // an overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // past U+10FFFF
    };
    for (const auto &c : cases) {
        // Traces the escaped form, which keeps raw control characters out of the test output.
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(printable(c.name), c.shown);
    }
}

// The log as the program opens it, in a directory of the test's own.
class OpenedLog : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_log = logfile;
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        // Closes only a stream opened during the test. This must come before set_log, which
        // replaces the one pointer to it.
        if (logfile != previous_log && logfile != stderr) std::fclose(logfile);
        set_log(previous_log);
        std::filesystem::current_path(previous_dir);
    }
    FILE *previous_log = nullptr;
    std::filesystem::path previous_dir;
    TempDir dir;
};

TEST_F(OpenedLog, ALinkInItsPlaceIsReplacedAndEachLineIsOnTheDiskAtOnce) {
    write_file(dir / "precious", {'k', 'e', 'e', 'p'});
    std::filesystem::create_symlink("precious", dir / "5200.log");
    open_log();
    // There is no fflush here on purpose: the read that follows passes only if the newline alone
    // got the line to the file.
    std::fprintf(logfile, "first line\n");
    EXPECT_EQ(read_text(dir / "5200.log"), "first line\n") << "written before any flush";
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "5200.log"));
    // Writing through the link would have overwritten this file.
    EXPECT_EQ(read_text(dir / "precious"), "keep");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "no temporary file";
}

TEST_F(OpenedLog, TheMachinesLinesHaveTheirControlCharactersEscaped) {
    open_log();
    auto machine = std::make_unique<Machine>();
    machine->log.sink = log_to_file;
    // The newline inside the argument comes out as the two characters \n, while the format's own
    // newline still ends the line. The text therefore cannot pass for a second log entry.
    core_log(*machine, "Cart signature is %s\n", "\x1b]0;owned\x07\nfake line");
    EXPECT_EQ(read_text(dir / "5200.log"), "Cart signature is \\x1B]0;owned\\x07\\nfake line\n");
}

TEST(PendingFileTest, NothingReachesThePathUntilTheCommit) {
    TempDir dir;
    const std::string path = (dir / "out").string();
    write_file(path, {'o', 'l', 'd'});
    {
        PendingFile file(path.c_str());
        ASSERT_NE(file.stream(), nullptr);
        std::fputs("new", file.stream());
        // Pushes the bytes out of the stream's buffer, so reading "old" next proves they went
        // somewhere else and were not merely waiting in memory.
        std::fflush(file.stream());
        EXPECT_EQ(read_text(path), "old");
        EXPECT_EQ(file.commit(true), WriteResult::written);
    }
    EXPECT_EQ(read_text(path), "new");
    {
        PendingFile dropped(path.c_str());
        std::fputs("lost", dropped.stream());
    } // gone without a commit
    {
        PendingFile failed(path.c_str());
        std::fputs("lost", failed.stream());
        // Stands in for a write that failed before the commit. The cleanup inside commit(false)
        // must not replace this errno.
        errno = ENOSPC;
        EXPECT_EQ(failed.commit(false), WriteResult::cannot_write);
        EXPECT_EQ(errno, ENOSPC) << "the first failure's reason";
    }
    EXPECT_EQ(read_text(path), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file";
}

// Onto a full disk: nothing is written, the old file stays whole and no temporary file is left.
TEST(FullDisk, APcxThatDoesNotFitLeavesTheOldOne) {
    TinyDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    write_file(disk / "shot.pcx", {'o', 'l', 'd'});
    disk.fill();
    BITMAP *b = create_bitmap_ex(8, 320, 240);
    // Neighbouring pixels differ by 7, so run-length packing cannot shrink the picture to fit.
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) putpixel(b, x, y, (x * 7 + y) & 0xFF); // no long runs to pack
    PALETTE pal = {};
    EXPECT_EQ(save_pcx_file((disk / "shot.pcx").c_str(), b, pal), -1);
    // Read straight after the save, before another call can change errno.
    EXPECT_EQ(errno, ENOSPC);
    // Frees the space for the second save and leaves shot.pcx as the only entry to count.
    std::filesystem::remove(disk / "filler");
    EXPECT_EQ(read_text(disk / "shot.pcx"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 1) << "no temporary file";
    EXPECT_EQ(save_pcx_file((disk / "shot.pcx").c_str(), b, pal), 0) << "with room again";
    // More than 38,400 bytes, half of the 76,800 pixels, shows that a real picture replaced the
    // three old bytes.
    EXPECT_GT(read_file(disk / "shot.pcx").size(), 320u * 240u / 2);
    destroy_bitmap(b);
}

} // namespace
