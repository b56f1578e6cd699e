// Our flooding cartridges (roms/flood): however a cartridge hammers logged addresses, the log stays
// within its limit and nothing reaches the standard error stream; and once the log is muted or its
// line repeats, a logged access costs at most about twice what the same access to RAM or a quiet
// register does. Cost is counted in host instructions by callgrind, which no load on the machine
// changes.
#include "host/host.h"
#include "support/support.h"

#include <future>
#include <gtest/gtest.h>
#include <vector>

using namespace wex_test;

namespace {

#ifdef WEX_SANITIZED
constexpr bool counted = false; // valgrind cannot run a program built with AddressSanitizer
#else
constexpr bool counted = true;
#endif

struct FloodRun {
    int status = -1;
    unsigned long long instructions = 0; // as callgrind counts them, when counted
    std::string log, errors;
};

FloodRun run_flood(const std::string &name, const std::string &model, long frames) {
    TempDir dir;
    const std::filesystem::path roms = std::filesystem::path(WEX_BINARY_DIR) / "roms";
    const std::string valgrind =
        counted ? "valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=callgrind.txt " : "";
    FloodRun run;
    run.status =
        run_command("cd '" + dir.path().string() + "' && timeout 120 " + valgrind +
                        "'" WEX_PROGRAM "' --headless --model " + model + " --bios '" +
                        (roms / "5200.bin").string() + "' --frames " + std::to_string(frames) + " '" +
                        (roms / ("flood-" + name + ".a52")).string() + "' >/dev/null 2>stderr.txt",
                    nullptr);
    run.log = read_text(dir / "5200.log");
    run.errors = read_text(dir / "stderr.txt");
    if (counted) {
        const std::string report = read_text(dir / "callgrind.txt");
        const size_t at = report.find("Collected : ");
        if (at != std::string::npos) run.instructions = std::stoull(report.substr(at + 12));
    }
    return run;
}

TEST(Flood, HammeringLoggedAddressesFillsNoDiskAndCostsAtMostTwiceTheQuietLoop) {
    // The BIOS hands over within a few frames and the first megabyte of lines is written by frame 20,
    // so both runs end in the steady state, where the log is muted or only counts a repeated line:
    // the frames of the long run beyond the short one are what such an access costs.
    constexpr long settled = 24, frames = 24;
    const char *full = "The machine's log lines have reached 1048576 bytes: later ones are dropped.\n";
    const struct {
        std::string name, yardstick, model;
        const char *last_machine_line;
    } floods[] = {
        {"pal", "quiet", "standard", "(the line above came "},
        {"pair", "ram", "standard", full},
        {"sweep", "quiet", "standard", full},
        {"skctl", "store", "standard", full},
        // SKCTL is a register the console model acts on, not a logged address.
        {"pal", "quiet", "console", "(the line above came "},
        {"pair", "ram", "console", full},
        {"sweep", "quiet", "console", full},
    };
    // Every run at once: callgrind is slow, and its counts do not mind the others.
    struct Runs {
        std::future<FloodRun> calm_short, calm, flood_short, flood;
    };
    std::vector<Runs> runs;
    for (const auto &f : floods) {
        const auto start = [&](const std::string &name, long length) {
            return std::async(std::launch::async, run_flood, name, f.model, length);
        };
        runs.push_back({start(f.yardstick, settled), start(f.yardstick, settled + frames),
                        start(f.name, settled), start(f.name, settled + frames)});
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto &f = floods[i];
        SCOPED_TRACE(f.name + " in the " + f.model + " model");
        FloodRun calm_short = runs[i].calm_short.get(), calm = runs[i].calm.get(),
                 flood_short = runs[i].flood_short.get(), flood = runs[i].flood.get();
        for (const FloodRun *r : {&calm_short, &calm, &flood_short, &flood}) EXPECT_EQ(r->status, 0);
        for (const FloodRun *r : {&flood_short, &flood}) {
            EXPECT_LE(r->log.size(), log_limit + 2048) << "the limit and a few lines of the host";
            EXPECT_NE(r->log.find(f.last_machine_line), std::string::npos) << r->log.substr(0, 2000);
            EXPECT_EQ(r->errors, "") << "nothing a cartridge does reaches the standard error stream";
        }
        if (!counted) continue;
        ASSERT_GT(calm.instructions, calm_short.instructions) << "callgrind's counts: is valgrind installed?";
        ASSERT_GT(flood.instructions, flood_short.instructions);
        const double calm_cost = double(calm.instructions - calm_short.instructions) / frames,
                     flood_cost = double(flood.instructions - flood_short.instructions) / frames;
        EXPECT_LE(flood_cost, 2 * calm_cost) << "host instructions a frame: " << f.yardstick << " "
                                             << calm_cost << ", flooding " << flood_cost;
    }
    if (!counted)
        GTEST_SKIP() << "the log checked; the cost is counted by callgrind in a build without sanitizers";
}

} // namespace
