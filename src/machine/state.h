// The machine's complete state as bytes: every chip's registers and counters, the address space, the
// frame, the sound generator and the frame's input, in the format of docs/save-state.md. Loading the
// saved bytes and running gives the same pictures and sound, bit for bit, as running on from the save.
#pragma once
#include <cstddef>
#include <cstdint>

struct Machine;

// The length of every state; the same for every machine.
size_t state_size();
// Writes the state into `buffer`; returns the bytes written, or 0 when `size` is too small.
size_t save_state(const Machine &m, uint8_t *buffer, size_t size);
// Why load_state refuses a state saved with another cartridge than the one loaded.
extern const char another_cartridge[];
// Restores a saved state. Returns null when it was taken, or why it was refused; a refused buffer
// leaves the machine as it was.
const char *load_state(Machine &m, const uint8_t *buffer, size_t size);
