// Helpers shared by every test program: temporary directories, a machine with its log, and real
// 6502 code assembled with ca65/ld65. Nothing here needs the window's library.
#pragma once
#include "machine/machine.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace wex_test {

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return dir_; }
    std::filesystem::path operator/(const std::string &name) const { return dir_ / name; }

  private:
    std::filesystem::path dir_;
};

// A file system of `bytes` of its own (a tmpfs), to be filled up: mounting needs root, so mounted()
// says whether the test can use it. Unmounted and removed at the end of the scope.
class TinyDisk {
  public:
    explicit TinyDisk(size_t bytes);
    ~TinyDisk();
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;
    bool mounted() const { return mounted_; }
    const std::filesystem::path &path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string &name) const { return dir_ / name; }
    // Writes the file "filler" until no byte more fits.
    void fill();

  private:
    TempDir dir_;
    bool mounted_ = false;
};

// Collects a machine's log lines; text() reads what was logged, a pending count of repeated lines
// included.
class LogCapture {
  public:
    explicit LogCapture(Machine &m);
    std::string text();
    void clear();

  private:
    static bool sink(void *context, const char *line);
    Machine &m_;
    std::string text_;
};

// Assembles ca65 source for a block that starts at `origin` and is `size` bytes long (free bytes
// are 0xFF). Fails the calling test with the assembler's messages when it does not assemble.
std::vector<uint8_t> assemble(const std::string &source, uint16_t origin, size_t size);

// A ca65 macro for probes that count cycles: `delay n` spends exactly n cycles (0, or 2 and more),
// touching no register but the flags.
inline const char *const delay_macro = R"(
.macro delay n
  .if n >= 2
    .if (n .mod 2) = 1
        bit $C1
        .repeat (n - 3) / 2
        nop
        .endrep
    .else
        .repeat n / 2
        nop
        .endrep
    .endif
  .endif
.endmacro
)";

// A fresh machine for each test, as after power-on (a cleared address space, the processor as after
// reset, the line counters at the start of a line with no draw pending), with its log captured.
class MachineTest : public ::testing::Test {
  protected:
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    Machine &m = *machine;
    LogCapture log{m};
};

std::vector<uint8_t> read_file(const std::filesystem::path &path);
// The bytes of a ROM the build assembled into its roms/ folder ("5200.bin", "demo.a52").
std::vector<uint8_t> built_rom(const std::string &name);
// Our BIOS and `cart` loaded into a cleared machine, which is then reset.
void start_machine(Machine &m, const std::vector<uint8_t> &cart);
void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
std::string read_text(const std::filesystem::path &path);
// Whether `text` has the settings file's line `entry` ("scale = 3"), a comment after it or not.
bool has_setting(const std::string &text, const std::string &entry);
// Whether every line of `before` but `changed` is a line of `after`, in the same order.
bool keeps_lines(const std::string &before, const std::string &after, const std::string &changed = "");
// The example settings file of docs/settings.md, as a player would copy it from there.
std::string documented_settings();

// Where a section's payload begins in a save state, found by its tag; fails the test without one.
size_t state_section(const std::vector<uint8_t> &state, const char *tag);
// Save states that no running machine can produce, each made from a good one by changing some of
// its values, with the reason the loader gives.
struct ImpossibleState {
    std::string what;
    std::vector<uint8_t> bytes;
    std::string why;
};
std::vector<ImpossibleState> impossible_states(const std::vector<uint8_t> &good);

// Runs a shell command, returns its exit status; its standard output is stored in *out when given.
int run_command(const std::string &command, std::string *out = nullptr);

} // namespace wex_test
