// POKEY: keypad, pots, random numbers, interrupt bytes and the four sound channels. The standard
// model's POKEY answers from the frame's input at once; the console model's counts time as the chip
// does (pokey/chip.cpp).
#pragma once
#include <cstdint>

struct Machine;

// IRQST and IRQEN bits.
constexpr uint8_t irq_break = 0x80, irq_keyboard = 0x40, irq_timer1 = 0x01, irq_timer2 = 0x02,
                  irq_timer4 = 0x04;
constexpr uint8_t irq_timers = irq_timer1 | irq_timer2 | irq_timer4;

constexpr int64_t pokey_never = INT64_MAX;
// A joined pair's longest count, 65,536 lines of the 15 kHz clock.
constexpr int64_t pokey_longest_period = int64_t{65536} * 114;
// A frame's samples: 29,868 cycles at 84 cycles a sample make 355 or 356.
constexpr int max_frame_samples = 356;

// The console model's chip. Its counters stand at cycle `now` (the processor's totalticks scale) and
// are run up to the cycle of each register access and of each event they announce.
struct PokeyChip {
    int64_t now = 0;
    int64_t epoch = 0; // when SKCTL last let the chip out of its initial state
    uint8_t audf[4] = {}, audc[4] = {}, audctl = 0, skctl = 0;
    int64_t underflow[4] = {pokey_never, pokey_never, pokey_never, pokey_never}; // each channel's next
    uint8_t out[4] = {};      // the channels' output flip-flops
    uint8_t highpass[2] = {}; // the filter latches of channels 1 and 2
    // The samples of the frame so far; `level` summed over the cycles of the sample being made.
    int32_t to_sample = 84, integral = 0;
    uint16_t made = 0;
    uint8_t samples[2 * max_frame_samples] = {};
    bool key_down = false; // the scan last found down_code's key held
    uint8_t down_code = 0;
    bool overrun = false; // a key came while the last one's interrupt was pending
    int64_t potgo = 0;    // the cycle of the last POTGO
};

struct Pokey {
    uint8_t irqst = 0xFF; // active low: bit 7 BREAK, bit 6 keyboard, bits 0-2 the timers
    uint8_t irqen = 0;
    uint8_t kbcode = 0, kbcode2 = 0; // the keypad codes the controllers presented at the last scan
    uint8_t scanned = 0;             // the code the last scan found on the keypad CONSOL selected
    uint32_t random = 1;             // RANDOM's generator
    // The console model: the first cycle at which the chip acts on its own, and the chip.
    int64_t next_event = pokey_never;
    PokeyChip chip;
};

int POKEYread(Machine &m, uint16_t address);
void POKEYwrite(Machine &m, uint16_t address, uint8_t value);
// IRQST and IRQEN to their power-on values.
void initPOKEY(Machine &m);
// A keyboard or BREAK interrupt: while it is enabled, its status bit goes pending and the processor
// is interrupted; a disabled one leaves no trace.
void pokey_interrupt(Machine &m, uint8_t bit);
// The keypad scan, once a frame: the held key of the controller CONSOL selects reaches KBCODE, and a
// key the scan did not find there last time interrupts. The console model's chip scans on its own.
void scan_keypad(Machine &m);
// The console model: runs the chip up to cycle t, raising the interrupts that fall due before it.
void pokey_run_to(Machine &m, int64_t t);
// The host has set a new frame's input: the console model's scan looks for the new keys.
void pokey_new_input(Machine &m);
// The console model's chip after a saved state that did not hold it: set from the registers the
// state kept (the sound generator's and SKCTL's), counting from the processor's cycle.
void pokey_from_registers(Machine &m);

// The keypad: key numbers 0-9 for the digits, then *, #, Start, Pause and Reset.
enum : uint8_t { key_star = 10, key_hash, key_start, key_pause, key_reset, keypad_keys };
// The 4-bit code POKEY reports for each key number.
extern const uint8_t keypad_code[keypad_keys];
// The code of a controller's first held key, in key-number order: only one key is seen at a time.
// 0 for none.
uint8_t held_code(uint16_t keys);

// Sound synthesis. The tables are sized for four chips of four channels; the console has one.
constexpr int max_chips = 4, max_channels = max_chips * 4;

struct Sound {
    uint8_t Num_pokeys = 1;
    uint8_t AUDF[max_channels] = {}, AUDC[max_channels] = {}, AUDCTL[max_chips] = {};
    uint8_t AUDV[max_channels] = {};   // amplitude: volume scaled by the gain
    uint8_t Outvol[max_channels] = {}; // 0 low, 1 high
    uint32_t Div_n_cnt[max_channels] = {}, Div_n_max[max_channels] = {};
    uint32_t Base_mult[max_chips] = {};
    uint32_t Samp_n_max = 0, Samp_n_cnt = 0; // ticks per and until the next sample, 8 fraction bits
    uint32_t Poly_adjust = 0;                // ticks the sequence positions have not yet been advanced by
    uint32_t P4 = 0, P5 = 0, P9 = 0, P17 = 0;
    uint32_t frame_ticks = 0; // chip ticks of emulated time not yet turned into samples, 8 fraction bits
};

constexpr int sound_sample_rate = 21280;  // Hz: unsigned 8-bit mono, silence 128
constexpr uint32_t pokey_clock = 1787520; // Hz
constexpr int cycles_per_frame = 114 * 262;

void Pokey_sound_init(Sound &s, uint32_t freq17, uint16_t playback_freq, uint8_t num_pokeys);
// What every register write leaves in the generator's derived values: the base clock period an
// AUDCTL byte gives its chip, and the divider period channel i's registers give it, parked when it
// could not be heard as a wave.
uint32_t base_clock(uint8_t audctl);
uint32_t channel_period(const Sound &s, unsigned i);
constexpr uint32_t parked_period = 0x7FFFFFFF; // a divider that never runs out
void Update_pokey_sound(Sound &s, uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain);
void Pokey_process(Sound &s, uint8_t *buffer, uint16_t n);
// The samples of one frame's emulated time, into the machine's frame sound.
void generate_frame_sound(Machine &m);
