// Save-state slots: the whole machine in "states/<cartridge hash>-<slot>.state", so that each game has
// its own ten and a renamed image keeps them.
#include "host/host.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace {
const char states_dir[] = "states";
const char old_snapshot[] = "state"; // F10's file before there were slots

std::string slot_name(int slot) { return "Slot " + std::to_string(slot); }
} // namespace

std::string slot_path(const Machine &m, int slot) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/%016" PRIx64 "-%d.state", states_dir, m.cart.hash, slot);
    return name;
}

std::string save_slot(const Machine &m, int slot) {
    const std::string path = slot_path(m, slot);
    if (mkdir(states_dir, 0777) != 0 && errno != EEXIST) {
        std::fprintf(logfile, "Cannot make the folder %s (%s)\n", states_dir, std::strerror(errno));
        return "Save failed";
    }
    if (save_state_file(m, path.c_str()) != WriteResult::written) {
        report_unwritten(path.c_str());
        return "Save failed";
    }
    std::fprintf(logfile, "Saved %s\n", path.c_str());
    return "Saved State in slot " + std::to_string(slot);
}

std::string load_slot(Machine &m, int slot) {
    const std::string path = slot_path(m, slot);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        // Slot 0 is where F10 looked before: an old snapshot there loads into the running game.
        if (slot == 0 && stat(old_snapshot, &st) == 0) {
            if (LoadState(m, old_snapshot) != 0) return "Load failed";
            std::fprintf(logfile, "Loaded the old snapshot %s\n", old_snapshot);
            return "Loaded the old state";
        }
        return slot_name(slot) + " is empty";
    }
    if (const char *why = load_state_file(m, path.c_str())) {
        std::fprintf(logfile, "%s was not loaded: %s\n", path.c_str(), why);
        return why == another_cartridge ? slot_name(slot) + ": another game's" : "Load failed";
    }
    std::fprintf(logfile, "Loaded %s\n", path.c_str());
    return "Loaded State of slot " + std::to_string(slot);
}
