// Bad input at every outside boundary: each gets its clear message and exit status or return value,
// and no file that existed before is damaged.
#include "front/front.h"
#include "support/programs.h"

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using front_test::HeadlessProgram;
using wex_test::read_file;
using wex_test::write_file;

// Root reads any file whatever its mode bits, so unreadable files are tried as the nobody user.
constexpr uid_t nobody = 65534;
// A command prefix that starts the program as user and group 65534 without supplementary groups,
// since one of those could still grant access. The number repeats the nobody constant; change both
// together.
const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

class BadInput : public HeadlessProgram {
  protected:
    void SetUp() override {
        HeadlessProgram::SetUp();
        // Opened to everyone because a run as the nobody user must be able to enter the directory
        // and create 5200.log there, which the tests read back.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    }
    // 16384 bytes is an accepted cartridge size, so a refusal cannot be due to the length. The
    // mode is taken away last, as an ordinary user could not write the file afterwards.
    void unreadable(const std::string &name) {
        write_file(dir / name, std::vector<uint8_t>(16384, 0xEA));
        std::filesystem::permissions(dir / name, std::filesystem::perms::none);
    }
};

TEST_F(BadInput, CartridgeSizesAroundTheFourAccepted) {
    // The accepted sizes, 4096, 8192, 16384 and 32768, are tried with their neighbours one byte
    // off. 12288 and 40960 are whole multiples of 4096 and must still be refused with status 4, as
    // must an empty file.
    const std::pair<size_t, int> cases[] = {{0, 4},     {1, 4},     {4095, 4},  {4096, 0},  {4097, 4},
                                            {8191, 4},  {8192, 0},  {8193, 4},  {12288, 4}, {16383, 4},
                                            {16384, 0}, {16385, 4}, {32767, 4}, {32768, 0}, {32769, 4},
                                            {40960, 4}, {65536, 4}};
    for (auto [size, status] : cases) {
        SCOPED_TRACE(size);
        write_file(dir / "sized.bin", std::vector<uint8_t>(size, 0xEA));
        EXPECT_EQ(run("--headless --frames 1 sized.bin"), status) << errors;
        if (status == 0) continue;
        EXPECT_NE(errors.find("sized.bin is not 4, 8, 16 or 32 KB long"), std::string::npos) << errors;
        EXPECT_NE(wex_test::read_text(dir / "5200.log").find("Cartridge size not 4k, 8k, 16k or 32k !!!\n"),
                  std::string::npos);
        EXPECT_EQ(read_file(dir / "sized.bin").size(), size) << "the file itself is left as it was";
    }
}

TEST_F(BadInput, DirectoriesFifosAndUnreadableFilesAreFilesThatCannotBeOpened) {
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0); // no writer: opening it must not wait for one
    unreadable("locked.bin");
    std::vector<uint8_t> bios = read_file(dir / "5200.bin");
    // message is looked for in the program's error output and log_line in 5200.log. Cartridge
    // failures end with status 2, BIOS failures with 1.
    struct Case {
        const char *name, *args;
        int status;
        const char *message, *log_line;
        bool as_other_user;
    };
    const Case cases[] = {
        {"cartridge folder", "folder", 2, "folder cannot be opened",
         "ERROR: Could not open cartridge - check if it's there!\n", false},
        {"cartridge FIFO", "pipe", 2, "pipe cannot be opened",
         "ERROR: Could not open cartridge - check if it's there!\n", false},
        {"unreadable cartridge", "locked.bin", 2, "locked.bin cannot be opened",
         "ERROR: Could not open cartridge - check if it's there!\n", true},
        {"BIOS folder", "--bios folder cart.bin", 1, "folder cannot be opened",
         "ERROR: Could not open folder", false},
        {"BIOS FIFO", "--bios pipe cart.bin", 1, "pipe cannot be opened", "ERROR: Could not open pipe",
         false},
        {"unreadable BIOS", "--bios locked.bin cart.bin", 1, "locked.bin cannot be opened",
         "ERROR: Could not open locked.bin", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A log from the previous run could satisfy the check by itself, and one created by root
        // could not be rewritten by the nobody user.
        std::filesystem::remove(dir / "5200.log");
        // Changing the user needs root and is needed only then: an ordinary user is already
        // refused by the file's mode.
        EXPECT_EQ(run(std::string("--headless --frames 1 ") + c.args, nullptr,
                      c.as_other_user && geteuid() == 0 ? as_nobody : ""),
                  c.status)
            << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_NE(wex_test::read_text(dir / "5200.log").find(c.log_line), std::string::npos);
    }
    EXPECT_EQ(read_file(dir / "5200.bin"), bios);
}

TEST_F(BadInput, BiosOneByteShortOrLong) {
    std::vector<uint8_t> bios = read_file(dir / "5200.bin");
    for (size_t size : {size_t{2047}, size_t{2049}}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> image = bios;
        // 2047 cuts the last byte of the BIOS and 2049 adds one 0xFF, so nothing but the length is
        // wrong. The log must give the actual count, such as 2047 bytes.
        image.resize(size, 0xFF);
        write_file(dir / "odd.bin", image);
        EXPECT_EQ(run("--headless --frames 1 --bios odd.bin cart.bin"), 1);
        EXPECT_NE(wex_test::read_text(dir / "5200.log").find(std::to_string(size) + " bytes"),
                  std::string::npos);
        EXPECT_EQ(read_file(dir / "odd.bin"), image);
    }
}

// A symbols file that cannot be read ends the headless run and the window alike with status 3 and
// the reason, before anything runs and before any window.
TEST_F(BadInput, SymbolFilesThatCannotBeRead) {
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    unreadable("locked.lbl");
    std::ofstream(dir / "big.lbl") << "al 004000 .start\n";
    // One byte over the limit: 64 << 20 is 67108864. The file starts with a valid label line, so
    // only its size can be the reason for the refusal.
    std::filesystem::resize_file(dir / "big.lbl", (64u << 20) + 1); // sparse: cheap to make
    write_file(dir / "binary.lbl", {0x01, 0x02, 0x0A});
    const struct {
        const char *file, *reason;
        bool as_other_user;
    } cases[] = {
        {"folder", "it cannot be opened", false},
        {"pipe", "it cannot be opened", false},
        {"locked.lbl", "it cannot be opened", true},
        {"missing.lbl", "it cannot be opened", false},
        {"big.lbl", "it is larger than 64 MiB", false},
        {"binary.lbl", "line 1: not a label line (al ADDRESS .NAME), nor a map file or debug info", false},
    };
    for (const auto &c : cases)
        for (const char *program : {"--headless ", ""}) {
            SCOPED_TRACE(std::string(program) + c.file);
            // Removed before the run, so finding no log afterwards proves that this run made none.
            std::filesystem::remove(dir / "5200.log");
            // Without DISPLAY a window cannot open, so the exact error text below shows that the
            // symbols were read first. env starts setpriv where that is used, and setpriv starts
            // the program.
            const std::string as =
                std::string("env -u DISPLAY ") + (c.as_other_user && geteuid() == 0 ? as_nobody : "");
            EXPECT_EQ(run(program + std::string("--symbols ") + c.file + " cart.bin", nullptr, as), 3)
                << errors;
            EXPECT_EQ(errors,
                      "wex5200: " + std::string(c.file) + " cannot be read as symbols: " + c.reason + "\n");
            EXPECT_FALSE(std::filesystem::exists(dir / "5200.log")) << "nothing ran";
        }
}

// The snapshot operations run inside the program, so they are tried in this process on a machine of
// known state.
class BadSnapshot : public ::testing::Test {
  protected:
    void SetUp() override {
        // Address a holds a * 7 modulo 256, so address 37 holds 259 - 256 = 3. As 7 is odd, the
        // 256 bytes of a page all differ, and memory filled with one value or moved by a few bytes
        // shows up.
        for (int a = 0; a < 65536; ++a) m.mem[a] = static_cast<uint8_t>(a * 7);
        m.cpu.pc_reg = 0x4321;
        m.cpu.a_reg = 0x12;
    }
    bool machine_unchanged() {
        for (int a = 0; a < 65536; ++a)
            if (m.mem[a] != static_cast<uint8_t>(a * 7)) return false;
        return m.cpu.pc_reg == 0x4321 && m.cpu.a_reg == 0x12;
    }
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    // Members are initialised in the order of their declaration, so machine must stay above the
    // reference bound to it.
    Machine &m = *machine;
    wex_test::TempDir dir;
};

TEST_F(BadSnapshot, LoadRefusesAnythingButAWholeSnapshotFile) {
    // 65546 bytes is the 65536 of memory and ten more; the files tried are one byte less and one
    // more. The filler 0x3C differs from most of the memory pattern, so even a partial load would
    // be seen.
    const std::vector<uint8_t> good(65546, 0x3C);
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    std::vector<uint8_t> short_by_one(good.begin(), good.end() - 1);
    std::vector<uint8_t> long_by_one = good;
    long_by_one.push_back(0);
    write_file(dir / "short", short_by_one);
    write_file(dir / "long", long_by_one);
    for (const char *name : {"folder", "pipe", "short", "long", "missing"}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(LoadState(m, (dir / name).c_str()), -1);
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(machine_unchanged());
    }
    EXPECT_EQ(read_file(dir / "short"), short_by_one);
    EXPECT_EQ(read_file(dir / "long"), long_by_one);
}

TEST_F(BadSnapshot, SaveIntoADirectoryItCannotWriteKeepsTheOldState) {
    ASSERT_EQ(save_state_file(m, (dir / "kept.state").c_str()), WriteResult::written);
    std::vector<uint8_t> old = read_file(dir / "kept.state");
    using std::filesystem::perms;
    std::filesystem::permissions(dir.path(), perms::owner_read | perms::owner_exec | perms::group_read |
                                                 perms::group_exec | perms::others_read | perms::others_exec);
    // The machine now differs from the saved file, so a save that went through in spite of the
    // directory would change the bytes compared below.
    m.cpu.pc_reg = 0x9999;
    // The save runs in a child process, as a user for whom the directory is read-only even when the
    // tests run as root.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after giving up root the process may no longer change it.
        // Status 3 keeps a failed change of user apart from the result of the save.
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(3);
        // _exit leaves without running the exit handlers or flushing the output buffers copied
        // from the parent. Status 0 means that the save reported a failure, as it must.
        _exit(save_state_file(m, (dir / "kept.state").c_str()) != WriteResult::written ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report its failure";
    EXPECT_EQ(read_file(dir / "kept.state"), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file";
    EXPECT_EQ(save_state_file(m, "/proc/wex5200-state"), WriteResult::cannot_create)
        << "a read-only file system";
}

} // namespace
