// Our flooding cartridges (roms/flood): however a cartridge hammers logged addresses, the log stays
// within its limit, nothing reaches the standard error stream, and the run keeps at least half the
// speed of the same loop on quiet addresses or RAM: once the log is muted or a line repeats, a logged
// access costs at most about twice what the same access to RAM does.
#include "host/host.h"
#include "support/support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace wex_test;

namespace {

struct FloodRun {
    double fps = 0;
    size_t log_size = 0;
    std::string log, errors;
};

FloodRun run_flood(const std::string &name, long frames) {
    TempDir dir;
    const std::filesystem::path roms = std::filesystem::path(WEX_BINARY_DIR) / "roms";
    std::string out;
    const int status =
        run_command("cd '" + dir.path().string() + "' && timeout 120 '" WEX_PROGRAM "' --headless --bios '" +
                        (roms / "5200.bin").string() + "' --frames " + std::to_string(frames) + " '" +
                        (roms / ("flood-" + name + ".a52")).string() + "' 2>stderr.txt",
                    &out);
    EXPECT_EQ(status, 0) << name;
    FloodRun run;
    if (size_t at = out.find(" fps="); at != std::string::npos)
        run.fps = std::strtod(out.c_str() + at + 5, nullptr);
    run.log = read_text(dir / "5200.log");
    run.log_size = run.log.size();
    run.errors = read_text(dir / "stderr.txt");
    return run;
}

TEST(Flood, HammeringLoggedAddressesFillsNoDiskAndCostsLessThanHalfTheSpeed) {
    constexpr long frames = 10000; // long enough that the first megabyte of lines weighs little
    const char *full = "The machine's log lines have reached 1048576 bytes: later ones are dropped.\n";
    const struct {
        std::string name, yardstick;
        const char *last_machine_line;
    } floods[] = {
        {"pal", "quiet", "(the line above came "},
        {"pair", "ram", full},
        {"sweep", "quiet", full},
        {"skctl", "store", full},
    };
    // The best of three runs each, taken in turns, so that a busy moment of the machine weighs on both.
    auto best = [&](const std::string &name) {
        FloodRun top;
        for (int i = 0; i < 3; ++i) {
            FloodRun r = run_flood(name, frames);
            if (r.fps >= top.fps) top = r;
        }
        return top;
    };
    for (const auto &f : floods) {
        SCOPED_TRACE(f.name);
        const FloodRun calm = best(f.yardstick), flood = best(f.name);
        ASSERT_GT(calm.fps, 0);
        EXPECT_GE(flood.fps, calm.fps / 2)
            << f.yardstick << " " << calm.fps << " fps, flooding " << flood.fps << " fps";
        EXPECT_LE(flood.log_size, log_limit + 2048) << "the limit and a few lines of the host";
        EXPECT_NE(flood.log.find(f.last_machine_line), std::string::npos) << flood.log.substr(0, 2000);
        EXPECT_EQ(flood.errors, "") << "nothing a cartridge does reaches the standard error stream";
    }
}

} // namespace
