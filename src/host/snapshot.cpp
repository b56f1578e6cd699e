// The machine's state in files: the whole machine, as every host saves it, and the old snapshot of
// the registers, POKEY's interrupt bytes and the address space.
#include "host/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr size_t header_size = 10, image_size = 65536;
constexpr long snapshot_size = header_size + image_size;

// Byte 5 is never interpreted: it repeats whatever the last loaded snapshot held there.
uint8_t state[header_size];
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

int SaveState(const Machine &m, const char *path) {
    const Cpu &c = m.cpu;
    state[0] = c.a_reg;
    state[1] = c.x_reg;
    state[2] = c.y_reg;
    state[3] = c.flag_reg;
    state[4] = c.s_reg;
    state[6] = static_cast<uint8_t>(c.pc_reg & 0xFF);
    state[7] = static_cast<uint8_t>(c.pc_reg >> 8);
    state[8] = m.pokey.irqen;
    state[9] = m.pokey.irqst;
    switch (write_file_atomically(path, [&m](FILE *f) {
        return std::fwrite(state, 1, header_size, f) == header_size &&
               std::fwrite(m.mem.memory5200, 1, image_size, f) == image_size;
    })) {
    case WriteResult::written: return 0;
    case WriteResult::cannot_create:
        std::fprintf(stderr, "Unable to open state file %s for saving (%s).\n", printable(path).c_str(),
                     std::strerror(errno));
        return -1;
    default:
        std::fprintf(stderr, "Unable to write state file %s (%s).\n", printable(path).c_str(),
                     std::strerror(errno));
        return -1;
    }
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
    std::memcpy(state, snapshot.data(), header_size);
    std::memcpy(m.mem.memory5200, snapshot.data() + header_size, image_size);
    Cpu &c = m.cpu;
    c.a_reg = state[0];
    c.x_reg = state[1];
    c.y_reg = state[2];
    c.flag_reg = state[3];
    c.s_reg = state[4];
    c.pc_reg = static_cast<uint16_t>(state[6] | state[7] << 8);
    m.pokey.irqen = state[8];
    m.pokey.irqst = state[9];
    return 0;
}
