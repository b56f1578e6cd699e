// The machine's state in files: the whole machine, as every host saves it, and the old snapshot of
// the registers, POKEY's interrupt bytes and the address space, which F10 still loads.
#include "host/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t header_size = 10, image_size = 65536;
constexpr long snapshot_size = header_size + image_size;
} // namespace

bool write_state(FILE *f, const Machine &m) {
    std::vector<uint8_t> bytes(state_size());
    save_state(m, bytes.data(), bytes.size());
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

WriteResult save_state_file(const Machine &m, const char *path) {
    return write_file_atomically(path, [&m](FILE *f) { return write_state(f, m); });
}

const char *load_state_file(Machine &m, const char *path) {
    FILE *f = open_regular_file(path);
    if (!f) return "it cannot be opened";
    // One byte more than a state, so that a longer file is refused as one.
    std::vector<uint8_t> bytes(state_size() + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return load_state(m, bytes.data(), got);
}

int LoadState(Machine &m, const char *path) {
    errno = 0;
    FILE *f = open_regular_file(path);
    if (!f) {
        std::fprintf(stderr, "Unable to find state file %s to load (%s).\n", printable(path).c_str(),
                     errno ? std::strerror(errno) : "not a regular file");
        return -1;
    }
    std::vector<uint8_t> snapshot(snapshot_size);
    bool whole = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == snapshot_size;
    std::rewind(f);
    whole = whole && std::fread(snapshot.data(), 1, snapshot_size, f) == snapshot_size;
    std::fclose(f);
    if (!whole) {
        std::fprintf(stderr, "State file %s is not a %ld-byte snapshot; nothing loaded.\n",
                     printable(path).c_str(), snapshot_size);
        return -1;
    }
    const uint8_t *state = snapshot.data(); // byte 5 is never interpreted
    std::memcpy(m.mem.memory5200, snapshot.data() + header_size, image_size);
    Cpu &c = m.cpu;
    c.a_reg = state[0];
    c.x_reg = state[1];
    c.y_reg = state[2];
    c.flag_reg = state[3];
    c.s_reg = state[4];
    c.pc_reg = static_cast<uint16_t>(state[6] | state[7] << 8);
    m.pokey.irqen = state[8];
    // As the chip holds it: only an enabled keyboard, BREAK or (on the console) timer interrupt can
    // stand pending.
    const uint8_t can_pend = irq_break | irq_keyboard | (m.model == Model::console ? irq_timers : 0);
    m.pokey.irqst = static_cast<uint8_t>(state[9] | ~(m.pokey.irqen & can_pend));
    return 0;
}
