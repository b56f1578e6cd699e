// The core's log under our flooding cartridges (roms/flood): whether the frontend offers a log or
// the lines go to the standard error stream, they stop at the machine's limit, and the game keeps
// at least half the speed of the same loop on RAM.
#include "libretro/frontend.h"
#include "support/support.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using libretro_test::Frontend;

constexpr long frames = 3000;
const std::string full = "The machine's log lines have reached 1048576 bytes: later ones are dropped.\n";

// Frames per second of a flooding cartridge through the frontend, the best of three runs.
double best_speed(const std::string &flood, bool log_interface) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        Frontend f(log_interface);
        EXPECT_TRUE(f.load(wex_test::built_rom("flood-" + flood + ".a52")));
        const auto start = std::chrono::steady_clock::now();
        f.run(frames);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, frames / seconds);
    }
    return best;
}

TEST(Log, AFloodingCartridgeFillsTheFrontendsLogOnlyToTheLimitAndKeepsHalfItsSpeed) {
    Frontend f;
    ASSERT_TRUE(f.load(wex_test::built_rom("flood-pair.a52")));
    f.run(frames);
    EXPECT_LE(f.log.size(), log_limit + 2048) << "the limit and the core's own lines";
    EXPECT_NE(f.log.find(full), std::string::npos) << f.log.substr(0, 2000);
    const double quiet = best_speed("ram", true), flooding = best_speed("pair", true);
    EXPECT_GE(flooding, quiet / 2) << "ram " << quiet << " fps, flooding " << flooding << " fps";
}

// The standard error stream into a file for as long as it lives.
class ErrorsToFile {
  public:
    explicit ErrorsToFile(const std::filesystem::path &path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(file, 0);
        dup2(file, 2);
        close(file);
    }
    ~ErrorsToFile() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    std::string text() const {
        std::fflush(stderr);
        return wex_test::read_text(path_);
    }

  private:
    std::filesystem::path path_;
    int saved_;
};

// With no log interface the lines go to the standard error stream, within the same limit; a reset
// starts no fresh allowance.
TEST(Log, WithoutALogInterfaceTheStandardErrorStreamTakesNoMoreThanTheLimit) {
    wex_test::TempDir dir;
    ErrorsToFile errors(dir / "stderr.txt");
    {
        Frontend f(false);
        ASSERT_TRUE(f.load(wex_test::built_rom("flood-pair.a52")));
        f.run(frames / 2);
        f.reset();
        f.run(frames / 2);
        EXPECT_EQ(f.log, "");
    }
    const std::string text = errors.text();
    EXPECT_LE(text.size(), log_limit + 2048);
    EXPECT_NE(text.find(full), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("Resetting 6502"), text.rfind("Resetting 6502"))
        << "the reset's lines are dropped too";
    const double quiet = best_speed("ram", false), flooding = best_speed("pair", false);
    EXPECT_GE(flooding, quiet / 2) << "ram " << quiet << " fps, flooding " << flooding << " fps";
}

} // namespace
