// The bus's way to the chips: each register's own function at one indirect call, with the chips of
// the model the processor runs (the console's ANTIC and GTIA answer where the beam stands), so that a loop on
// a chip register, or on a page that only logs, costs little more than one on RAM.
#pragma once
#include "cpu/cpu.h"
#include "machine/log.h"
#include "memory/memory.h"
#include "pokey/pokey.h"
#include "video/video.h"

// Pages with no device behind them, and addresses with nothing at all: they only log, inline so
// that a muted log or a repeated line is answered without a call.
inline uint8_t IOEXPread(Machine &m, uint16_t address) {
    log_event(m, "Read from IOEXP: %X\n", address);
    return 0;
}
inline void IOEXPwrite(Machine &m, uint16_t address, uint8_t value) {
    log_event(m, "Write to IOEXP: %X to addr %X\n", value, address);
}
inline uint8_t SERIALread(Machine &m, uint16_t address) {
    log_event(m, "Read from SERIAL: %X\n", address);
    return 0;
}
inline void SERIALwrite(Machine &m, uint16_t address, uint8_t value) {
    log_event(m, "Write to SERIAL: %X to addr %X\n", value, address);
}
inline uint8_t unmapped_read(Machine &m, uint16_t address) {
    log_event(m, "Invalid read, address %4X\n", address);
    return 0;
}

constexpr const PokeyRead *pokey_reads(Model m) {
    return m == Model::standard ? standard_pokey_reads : console_pokey_reads;
}
constexpr const PokeyWrite *pokey_writes(Model m) {
    return m == Model::standard ? standard_pokey_writes : console_pokey_writes;
}

template <Model M> [[gnu::always_inline]] inline uint8_t chip_read(Machine &m, uint16_t a) {
    const uint8_t region = mapper[a];
    if (m.log.muted && only_logs(region)) return 0;
    switch (region) {
    case region_gtia:
        if constexpr (M == Model::console) return beam_gtia_read(m, a);
        return gtia_reads[a & 0x1F](m);
    case region_antic:
        if constexpr (M == Model::console) return beam_antic_read(m, a);
        return ANTICread(m, a);
    case region_pokey: return static_cast<uint8_t>(pokey_reads(M)[a & 0x0F](m));
    case region_ioexp: return IOEXPread(m, a);
    case region_serial: return SERIALread(m, a);
    case region_unmapped: return unmapped_read(m, a);
    default: return m.mem[a];
    }
}

template <Model M> [[gnu::always_inline]] inline void chip_write(Machine &m, uint16_t a, uint8_t v) {
    const uint8_t region = mapper[a];
    if (m.log.muted && only_logs(region)) return;
    switch (region) {
    case region_ram: m.mem[a] = v; break;
    case region_gtia:
        if constexpr (M == Model::console)
            beam_gtia_write(m, a, v);
        else
            GTIAwrite(m, a, v);
        break;
    case region_antic:
        if constexpr (M == Model::console)
            beam_antic_write(m, a, v);
        else
            ANTICwrite(m, a, v);
        break;
    case region_pokey: pokey_writes(M)[a & 0x0F](m, v); break;
    case region_ioexp: IOEXPwrite(m, a, v); break;
    case region_serial: SERIALwrite(m, a, v); break;
    default: break; // ROM and unmapped addresses drop writes
    }
}
