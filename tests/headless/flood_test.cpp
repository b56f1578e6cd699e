// Our flooding cartridges (roms/flood): however a cartridge hammers logged addresses, the log stays
// within its limit, nothing reaches the standard error stream, and the run keeps at least half the
// speed of the same loop on quiet addresses or RAM: once the log is muted or a line repeats, a logged
// access costs at most about twice what the same access to RAM does.
#include "host/host.h"
#include "support/support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace wex_test;

namespace {

struct FloodRun {
    double seconds = 0; // the processor time the run took
    size_t log_size = 0;
    std::string log, errors;
};

FloodRun run_flood(const std::string &name, long frames) {
    TempDir dir;
    const std::filesystem::path roms = std::filesystem::path(WEX_BINARY_DIR) / "roms";
    // Processor time rather than the clock's, so that other programs on a busy machine weigh little.
    const auto used = [] {
        rusage r{};
        getrusage(RUSAGE_CHILDREN, &r);
        return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
    };
    const double before = used();
    const int status =
        run_command("cd '" + dir.path().string() + "' && timeout 120 '" WEX_PROGRAM "' --headless --bios '" +
                        (roms / "5200.bin").string() + "' --frames " + std::to_string(frames) + " '" +
                        (roms / ("flood-" + name + ".a52")).string() + "' >/dev/null 2>stderr.txt",
                    nullptr);
    EXPECT_EQ(status, 0) << name;
    FloodRun run;
    run.seconds = used() - before;
    run.log = read_text(dir / "5200.log");
    run.log_size = run.log.size();
    run.errors = read_text(dir / "stderr.txt");
    return run;
}

TEST(Flood, HammeringLoggedAddressesFillsNoDiskAndCostsLessThanHalfTheSpeed) {
    // The speed once the log is muted or its line repeats: the frames of a long run beyond a short
    // one, so that the first megabyte, written a line at a time, weighs on neither.
    constexpr long settled = 1000, frames = 10000;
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
    auto keep_best = [](const std::string &name, long length, FloodRun &top, int turn) {
        FloodRun r = run_flood(name, length);
        if (turn == 0 || r.seconds < top.seconds) top = r;
    };
    for (const auto &f : floods) {
        SCOPED_TRACE(f.name);
        FloodRun calm_short, calm, flood_short, flood;
        for (int turn = 0; turn < 3; ++turn) {
            keep_best(f.yardstick, settled, calm_short, turn);
            keep_best(f.yardstick, settled + frames, calm, turn);
            keep_best(f.name, settled, flood_short, turn);
            keep_best(f.name, settled + frames, flood, turn);
        }
        ASSERT_GT(calm.seconds, calm_short.seconds);
        const double calm_fps = frames / (calm.seconds - calm_short.seconds),
                     flood_fps = frames / (flood.seconds - flood_short.seconds);
        EXPECT_GE(flood_fps, calm_fps / 2)
            << f.yardstick << " " << calm_fps << " fps, flooding " << flood_fps << " fps";
        EXPECT_LE(flood.log_size, log_limit + 2048) << "the limit and a few lines of the host";
        EXPECT_NE(flood.log.find(f.last_machine_line), std::string::npos) << flood.log.substr(0, 2000);
        EXPECT_EQ(flood.errors, "") << "nothing a cartridge does reaches the standard error stream";
    }
}

} // namespace
