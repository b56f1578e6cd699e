// POKEY as the processor sees it: pots, keyboard code, random numbers, interrupt bytes, and the
// sound registers handed on to the generator. Each model has its register table.
#include "machine/log.h"
#include "machine/machine.h"
#include "pokey/chip.h"
#include "pokey/pokey.h"

const uint8_t keypad_code[keypad_keys] = {2, 15, 14, 13, 11, 10, 9, 7, 6, 5, 3, 1, 12, 8, 4};

namespace {

constexpr uint16_t kbcode_address = 0xE809, skctl_address = 0xE80F, consol_address = 0xC01F;
// No serial device and no timers: the unemulated read registers give an idle line, all ones.
constexpr int unemulated_read = 0xFF;

// xorshift32: RANDOM's bytes come from the machine, so a run repeats exactly.
uint8_t next_random(Pokey &p) {
    uint32_t x = p.random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p.random = x;
    return static_cast<uint8_t>(x >> 24);
}

int pot_other(Machine &) { return 128; }

int allpot(Machine &m) {
    log_event(m, "POKEY read of ALLPOT\n");
    return 255;
}

template <int reg> int log_read(Machine &m) {
    log_event(m, "POKEY read of reg %X\n", reg);
    return unemulated_read;
}

using ReadFn = int (*)(Machine &);
const ReadFn standard_reads[16] = {
    [](Machine &m) -> int { return m.input.controller[0].pot_x; }, // POT0
    [](Machine &m) -> int { return m.input.controller[0].pot_y; }, // POT1
    [](Machine &m) -> int { return m.input.controller[1].pot_x; }, // POT2
    [](Machine &m) -> int { return m.input.controller[1].pot_y; }, // POT3
    pot_other,                                                     // POT4
    pot_other,                                                     // POT5
    pot_other,                                                     // POT6
    pot_other,                                                     // POT7
    allpot,                                                        // ALLPOT
    [](Machine &m) -> int { return m.mem[kbcode_address]; },       // KBCODE
    [](Machine &m) -> int { return next_random(m.pokey); },        // RANDOM
    log_read<0xB>,
    log_read<0xC>,
    log_read<0xD>,                                            // SERIN
    [](Machine &m) -> int { return m.pokey.irqst; },          // IRQST
    [](Machine &m) -> int { return m.pokey.kbcode ? 0 : 4; }, // SKSTAT
};

template <unsigned n> int chip_pot_of(Machine &m) { return chip_pot(m, n); }

const ReadFn console_reads[16] = {
    chip_pot_of<0>, chip_pot_of<1>, chip_pot_of<2>, chip_pot_of<3>, // POT0-POT7
    chip_pot_of<4>, chip_pot_of<5>, chip_pot_of<6>, chip_pot_of<7>,
    chip_allpot,   // ALLPOT
    chip_kbcode,   // KBCODE
    chip_random,   // RANDOM
    log_read<0xB>, //
    log_read<0xC>, //
    log_read<0xD>, // SERIN
    chip_irqst,    // IRQST
    chip_skstat,   // SKSTAT
};

const ReadFn *const reads[2] = {standard_reads, console_reads};

template <int reg> void sound_write(Machine &m, uint8_t value) {
    Update_pokey_sound(m.sound, reg, value, 0, 64);
}

void ignore_write(Machine &, uint8_t) {}

template <int reg> void log_write(Machine &m, uint8_t value) {
    log_event(m, "POKEY write to reg %X with byte %X\n", reg, value);
}

void irqen_write(Machine &m, uint8_t value) {
    m.pokey.irqen = value;
    // Disabling an interrupt also acknowledges it.
    m.pokey.irqst |= uint8_t(~value & (irq_break | irq_keyboard));
}

void skctl_write(Machine &m, uint8_t value) {
    m.mem[skctl_address] = value;
    log_event(m, "Write to SKCTL: %X\n", value);
    if (value & 0x02) log_event(m, "Key scan enabled.\n");
    if (value & 0x04) log_event(m, "Fast POT scan enabled!\n");
}

using WriteFn = void (*)(Machine &, uint8_t);
const WriteFn standard_writes[16] = {
    sound_write<0>, // AUDF1
    sound_write<1>, // AUDC1
    sound_write<2>, // AUDF2
    sound_write<3>, // AUDC2
    sound_write<4>, // AUDF3
    sound_write<5>, // AUDC3
    sound_write<6>, // AUDF4
    sound_write<7>, // AUDC4
    sound_write<8>, // AUDCTL
    ignore_write,   // STIMER
    log_write<0xA>, // SKREST
    ignore_write,   // POTGO
    log_write<0xC>,
    log_write<0xD>, // SEROUT
    irqen_write,    // IRQEN
    skctl_write,    // SKCTL
};

template <unsigned reg> void chip_audio_of(Machine &m, uint8_t value) { chip_audio(m, reg, value); }

const WriteFn console_writes[16] = {
    chip_audio_of<0>, chip_audio_of<1>, chip_audio_of<2>, chip_audio_of<3>, // AUDF1-AUDC4
    chip_audio_of<4>, chip_audio_of<5>, chip_audio_of<6>, chip_audio_of<7>, //
    chip_audio_of<8>,                                                       // AUDCTL
    chip_stimer,                                                            // STIMER
    chip_skres,                                                             // SKRES
    chip_potgo,                                                             // POTGO
    log_write<0xC>,                                                         //
    log_write<0xD>,                                                         // SEROUT
    chip_irqen,                                                             // IRQEN
    chip_skctl,                                                             // SKCTL
};

const WriteFn *const writes[2] = {standard_writes, console_writes};

} // namespace

uint8_t held_code(uint16_t keys) {
    for (int k = 0; k < keypad_keys; ++k)
        if (keys & (1u << k)) return keypad_code[k];
    return 0;
}

int POKEYread(Machine &m, uint16_t address) { return reads[static_cast<int>(m.model)][address & 0x0F](m); }

void POKEYwrite(Machine &m, uint16_t address, uint8_t value) {
    writes[static_cast<int>(m.model)][address & 0x0F](m, value);
}

void initPOKEY(Machine &m) {
    m.pokey.irqst = 0xFF;
    m.pokey.irqen = 0;
    chip_reset(m);
}

void pokey_interrupt(Machine &m, uint8_t bit) {
    if (!(m.pokey.irqen & bit)) return;
    m.pokey.irqst &= static_cast<uint8_t>(~bit);
    irq6502(m);
}

void scan_keypad(Machine &m) {
    if (m.model == Model::console) return;
    Pokey &p = m.pokey;
    p.kbcode = held_code(m.input.controller[0].keypad);
    p.kbcode2 = held_code(m.input.controller[1].keypad);
    // CONSOL's two low bits choose the controller whose keypad POKEY scans: 2 and 3 neither.
    const unsigned selected = m.mem[consol_address] & 3;
    const uint8_t code = selected == 0 ? p.kbcode : selected == 1 ? p.kbcode2 : 0;
    // Like the chip's debounced scan, a key interrupts once when it comes, not for as long as it is held.
    const bool new_key = code && code != p.scanned;
    p.scanned = code;
    if (selected > 1) return;
    m.mem[kbcode_address] = static_cast<uint8_t>(code * 2 + 1);
    if (new_key) pokey_interrupt(m, irq_keyboard);
}
