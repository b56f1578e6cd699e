// Helpers shared by every test program: temporary directories, the log, and real 6502 code
// assembled with ca65/ld65.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// Points logfile at a fresh temporary file for the life of the object; text() reads what was logged.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::string text();
    void clear();

  private:
    std::FILE *previous_;
    std::FILE *file_;
};

// Assembles ca65 source for a block that starts at `origin` and is `size` bytes long (free bytes
// are 0xFF). Fails the calling test with the assembler's messages when it does not assemble.
std::vector<uint8_t> assemble(const std::string &source, uint16_t origin, size_t size);

// The processor as after reset, with its tables built, over a cleared address space and the region
// table; the line counters mid-line with no draw pending.
void power_on();

std::vector<uint8_t> read_file(const std::filesystem::path &path);
void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
std::string read_text(const std::filesystem::path &path);

// Runs a shell command, returns its exit status; its standard output is stored in *out when given.
int run_command(const std::string &command, std::string *out = nullptr);

} // namespace wex_test
