// Helpers of the host tests: the log file, and a machine whose log goes to it.
#pragma once
#include "host/host.h"
#include "support/support.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace wex_test {

// Points logfile at a fresh temporary file for the life of the object; text() reads what was logged.
class LogFileCapture {
  public:
    LogFileCapture();
    ~LogFileCapture();
    std::string text();
    void clear();

  private:
    std::FILE *previous_;
    std::FILE *file_;
};

// The program's own log, 5200.log, opened as at start-up in `dir`, which is the working directory
// for the life of the object.
class ProgramLog {
  public:
    explicit ProgramLog(const std::filesystem::path &dir);
    ~ProgramLog();
    ProgramLog(const ProgramLog &) = delete;
    ProgramLog &operator=(const ProgramLog &) = delete;

  private:
    std::FILE *previous_;
    std::filesystem::path previous_dir_;
};

// A fresh machine whose log goes to the log file, as in the program, captured for the test.
class HostMachineTest : public ::testing::Test {
  protected:
    HostMachineTest() { m.log.sink = log_to_file; }
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    Machine &m = *machine;
    LogFileCapture log;
    // The log's text, a pending count of repeated lines included.
    std::string log_text() {
        log_flush(m);
        return log.text();
    }
};

} // namespace wex_test
