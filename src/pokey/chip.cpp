// The console model's POKEY, as the public documents describe the chip: four channels counting from
// the 64 kHz, 15 kHz or machine clock, three of them timers; polynomial counters stepped every
// machine cycle; a keypad scan of one position a line; pots that count a line at a time. Nothing
// is stepped a cycle at a time: the chip jumps from event to event whenever it is run up to a cycle,
// which each register access does, and the run loop at the events the chip announces.
#include "pokey/chip.h"

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "pokey/pokey.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int64_t never = pokey_never;
constexpr int cycles_per_sample = 84;
static_assert(pokey_clock == uint32_t{sound_sample_rate} * cycles_per_sample);
constexpr int fast_clock = 1, slow_clock = 28, line_clock = 114; // 1.79 MHz, 64 kHz and 15 kHz
constexpr int full_pot_scan = 228;                               // lines
// A running machine brings the chip up to date every frame; a longer gap (a test, or a state older
// than the chip's) is skipped.
constexpr int64_t longest_gap = 4 * int64_t{cycles_per_frame};
constexpr uint16_t kbcode_address = 0xE809, skctl_address = 0xE80F, consol_address = 0xC01F;

// AUDCTL bits.
constexpr uint8_t clock_15khz = 0x01, filter_2 = 0x02, filter_1 = 0x04, join_34 = 0x08, join_12 = 0x10,
                  fast_3 = 0x20, fast_1 = 0x40, poly9 = 0x80;
// AUDC bits.
constexpr uint8_t volume_mask = 0x0F, volume_only = 0x10, pure_tone = 0x20, poly4 = 0x40, no_poly5 = 0x80;
// SKCTL bits; with neither of the first two the chip is held in its initial state.
constexpr uint8_t debounce = 0x01, scan_enable = 0x02, fast_pots = 0x04, running_bits = 0x03;
// SKSTAT bits, active low.
constexpr uint8_t skstat_overrun = 0x20, skstat_shift = 0x08, skstat_key_down = 0x04;
constexpr uint8_t timer_bit[4] = {irq_timer1, irq_timer2, 0, irq_timer4};

// A maximal-length counter, x(n + bits) = x(n) XOR x(n + tap), one entry a step: bit 7 is x(n),
// the bit the channels take, and bits 6-0 the seven after it, as RANDOM shows them. The 4- and 5-bit
// counters feed back the complement and start from zeros, which makes the 4-bit one the pattern
// recorded from the chip; the 9- and 17-bit ones start from ones, so RANDOM reads $FF while held.
template <size_t length> std::array<uint8_t, length> counter(int bits, int tap, bool complement) {
    std::array<uint8_t, length> steps{};
    uint32_t s = complement ? 0 : (1u << bits) - 1; // bit i holds x(n + i)
    for (uint8_t &step : steps) {
        step = static_cast<uint8_t>((s & 1) << 7);
        const uint32_t fed = ((s ^ s >> tap) & 1) ^ complement;
        s = s >> 1 | fed << (bits - 1);
    }
    for (size_t n = 0; n < length; ++n)
        for (size_t j = 0; j < 7; ++j)
            steps[n] |= static_cast<uint8_t>((steps[(n + 7 - j) % length] >> 7) << j);
    return steps;
}

const auto poly4_steps = counter<15>(4, 1, true);
const auto poly5_steps = counter<31>(5, 2, true);
const auto poly9_steps = counter<511>(9, 4, false);
const auto poly17_steps = counter<131071>(17, 3, false);

bool held(const PokeyChip &p) { return !(p.skctl & running_bits); }

// The polynomial counters' step at cycle t; they stand at their first while the chip is held.
uint64_t poly_step(const PokeyChip &p, int64_t t) { return held(p) ? 0 : static_cast<uint64_t>(t - p.epoch); }

uint8_t random_at(const PokeyChip &p, int64_t t) {
    const uint64_t n = poly_step(p, t);
    return p.audctl & poly9 ? poly9_steps[n % poly9_steps.size()] : poly17_steps[n % poly17_steps.size()];
}

bool joined(uint8_t ctl, unsigned c) { return ctl & (c < 2 ? join_12 : join_34); }

// Cycles per count of a channel; a joined pair counts at its low channel's clock.
int clock_of(uint8_t ctl, unsigned c) {
    const unsigned source = joined(ctl, c) ? c & 2 : c;
    if ((source == 0 && (ctl & fast_1)) || (source == 2 && (ctl & fast_3))) return fast_clock;
    return ctl & clock_15khz ? line_clock : slow_clock;
}

// Whether a channel underflows on its own: the low channel of a joined pair only carries into the
// high one, and the 64 and 15 kHz clocks stop while the chip is held.
bool counting(const PokeyChip &p, unsigned c) {
    if (joined(p.audctl, c) && !(c & 1)) return false;
    return clock_of(p.audctl, c) == fast_clock || !held(p);
}

// Cycles between underflows: AUDF+1 counts, or at the machine clock AUDF+4 cycles, and a joined
// pair's 16-bit value +7 (its high channel's).
int64_t period(const PokeyChip &p, unsigned c) {
    const bool pair = joined(p.audctl, c) && (c & 1);
    const int64_t n = pair ? p.audf[c] * 256 + p.audf[c - 1] : p.audf[c];
    const int clock = clock_of(p.audctl, c);
    if (clock == fast_clock) return n + (pair ? 7 : 4);
    return (n + 1) * clock;
}

// The first underflow of a counter loaded at cycle s: a period on, the slow clocks counted from their
// next tick.
int64_t first_underflow(const PokeyChip &p, unsigned c, int64_t s) {
    if (!counting(p, c)) return never;
    const int clock = clock_of(p.audctl, c);
    const int64_t tick = clock == fast_clock ? s + 1 : p.epoch + ((s - p.epoch) / clock + 1) * clock;
    return tick + period(p, c) - clock;
}

// An underflow left behind while nothing needed it comes round again on the counter's beat.
void catch_up(int64_t &underflow, int64_t period, int64_t now) {
    if (underflow < now) underflow += (now - underflow + period - 1) / period * period;
}

int volume(const PokeyChip &p, unsigned c) { return p.audc[c] & volume_mask; }
// A channel whose underflows change what is heard.
bool wave(const PokeyChip &p, unsigned c) { return volume(p, c) && !(p.audc[c] & volume_only); }
// Channels 1 and 2 are filtered by channels 3 and 4.
bool filtered(uint8_t ctl, unsigned c) {
    return (c == 0 && (ctl & filter_1)) || (c == 1 && (ctl & filter_2));
}

// The channels whose underflows matter: heard, clocking a heard filter, or raising an interrupt.
unsigned busy_channels(const Pokey &pk) {
    const PokeyChip &p = pk.chip;
    unsigned busy = 0;
    for (unsigned c = 0; c < 4; ++c) {
        if (wave(p, c) || (pk.irqen & timer_bit[c])) busy |= 1u << c;
        if (wave(p, c) && filtered(p.audctl, c)) busy |= 4u << c;
    }
    for (unsigned c = 0; c < 4; ++c)
        if (!counting(p, c)) busy &= ~(1u << c);
    return busy;
}

// The output: each channel twice its volume above or below the middle, as its flip-flop stands
// (through its filter), or always above with volume only.
struct Mix {
    int amplitude[4];
    unsigned fixed = 0, through_filter = 0;
    explicit Mix(const PokeyChip &p) {
        for (unsigned c = 0; c < 4; ++c) {
            amplitude[c] = 2 * volume(p, c);
            if (p.audc[c] & volume_only) fixed |= 1u << c;
            if (filtered(p.audctl, c)) through_filter |= 1u << c;
        }
    }
    int part(const PokeyChip &p, unsigned c) const {
        const unsigned high = (fixed >> c | (p.out[c] ^ (through_filter >> c & p.highpass[c & 1]))) & 1;
        return (2 * static_cast<int>(high) - 1) * amplitude[c];
    }
};

// A sample is the level's mean over its cycles.
uint8_t sample_of(int64_t sum) {
    const int64_t v = (sum + 128 * cycles_per_sample) / cycles_per_sample;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void put_samples(PokeyChip &p, uint8_t value, int64_t n) {
    const int64_t room = int64_t{sizeof p.samples} - p.made;
    if (n > room) n = room;
    if (n <= 0) return;
    std::memset(p.samples + p.made, value, static_cast<size_t>(n));
    p.made = static_cast<uint16_t>(p.made + n);
}

// The samples up to cycle `stop`, with the level at `l` from now to then.
void advance(PokeyChip &p, int l, int64_t stop) {
    int64_t span = stop - p.now;
    if (span >= p.to_sample) {
        put_samples(p, sample_of(p.integral + int64_t{l} * p.to_sample), 1);
        span -= p.to_sample;
        const int64_t whole = span / cycles_per_sample;
        put_samples(p, sample_of(int64_t{l} * cycles_per_sample), whole);
        span -= whole * cycles_per_sample;
        p.integral = 0;
        p.to_sample = cycles_per_sample;
    }
    p.integral += l * static_cast<int32_t>(span);
    p.to_sample -= static_cast<int32_t>(span);
    p.now = stop;
}

// Channel c counts out at cycle u: its interrupt, and its output clocked through the polynomial
// counters' gates.
void count_out(Pokey &pk, unsigned c, int64_t u) {
    PokeyChip &p = pk.chip;
    if (pk.irqen & timer_bit[c]) pk.irqst &= static_cast<uint8_t>(~timer_bit[c]);
    const uint64_t n = poly_step(p, u);
    const uint8_t ctl = p.audc[c];
    if ((ctl & no_poly5) || (poly5_steps[n % poly5_steps.size()] >> 7)) {
        if (ctl & pure_tone)
            p.out[c] ^= 1;
        else if (ctl & poly4)
            p.out[c] = poly4_steps[n % poly4_steps.size()] >> 7;
        else
            p.out[c] = random_at(p, u) >> 7;
    }
    if (c >= 2) p.highpass[c - 2] = p.out[c - 2];
}

void run_channels(Pokey &pk, int64_t t) {
    PokeyChip &p = pk.chip;
    const unsigned busy = busy_channels(pk);
    // The busy channels' underflows; the others never come.
    int64_t per[4] = {}, at[4] = {never, never, never, never};
    for (unsigned c = 0; c < 4; ++c)
        if (busy & (1u << c)) {
            per[c] = period(p, c);
            catch_up(p.underflow[c], per[c], p.now);
            at[c] = p.underflow[c];
        }
    const Mix mix(p);
    int parts[4], l = 0;
    for (unsigned c = 0; c < 4; ++c) l += parts[c] = mix.part(p, c);
    // A count-out of channel c changes c, and the channel whose filter c clocks.
    auto changed = [&](unsigned c) {
        const int before = parts[c];
        l += (parts[c] = mix.part(p, c)) - before;
    };
    for (;;) {
        unsigned next = 0;
        for (unsigned c = 1; c < 4; ++c)
            if (at[c] < at[next]) next = c;
        const int64_t u = at[next];
        if (u >= t) break;
        advance(p, l, u);
        count_out(pk, next, u);
        changed(next);
        if (next >= 2) changed(next - 2);
        at[next] += per[next];
    }
    advance(p, l, t);
    for (unsigned c = 0; c < 4; ++c)
        if (busy & (1u << c)) p.underflow[c] = at[c];
}

// The keypad's multiplexers take KBCODE's bits 1-4, so the scan finds a key at four of its 64
// positions.
uint64_t positions(uint8_t code) { return code ? (3ull << 2 * code) * (1 + (1ull << 32)) : 0; }

uint8_t selected_code(const Machine &m) {
    const unsigned selected = m.mem[consol_address] & 3;
    return selected < 2 ? held_code(m.input.controller[selected].keypad) : 0;
}

// Where the scan may find something: both controllers' keys, since CONSOL may change before the
// scan gets there, and the key last found, to see it go.
uint64_t watched_positions(const Machine &m) {
    const PokeyChip &p = m.pokey.chip;
    if (held(p) || !(p.skctl & scan_enable)) return 0;
    uint64_t w = positions(held_code(m.input.controller[0].keypad)) |
                 positions(held_code(m.input.controller[1].keypad));
    if (p.key_down) w |= positions(p.down_code);
    return w;
}

// The cycle of the first scan step at or after t on one of the watched positions.
int64_t next_watched(const PokeyChip &p, uint64_t watched, int64_t t) {
    if (!watched) return never;
    const int64_t step = (t - p.epoch + line_clock - 1) / line_clock;
    const uint64_t ahead = std::rotr(watched, static_cast<int>(step & 63));
    return p.epoch + (step + std::countr_zero(ahead)) * line_clock;
}

// Without debounce a held key latches and interrupts at every position it is found; with it, only
// when it is not the key already down.
void scan_position(Machine &m, unsigned position) {
    Pokey &pk = m.pokey;
    PokeyChip &p = pk.chip;
    const uint8_t code = (position >> 1) & 15, key = selected_code(m);
    if (key && key == code) {
        if (!(p.skctl & debounce) || !p.key_down || p.down_code != key) {
            if (!(pk.irqst & irq_keyboard)) p.overrun = true;
            m.mem[kbcode_address] = static_cast<uint8_t>(position);
            pokey_interrupt(m, irq_keyboard);
        }
        p.key_down = true;
        p.down_code = key;
    } else if (p.key_down && code == p.down_code) {
        p.key_down = false;
    }
}

void run_keypad(Machine &m, int64_t t) {
    const PokeyChip &p = m.pokey.chip;
    for (int64_t from = p.now;;) {
        const int64_t at = next_watched(p, watched_positions(m), from);
        if (at >= t) return;
        scan_position(m, static_cast<unsigned>((at - p.epoch) / line_clock) & 63);
        from = at + 1;
    }
}

// The next cycle at which the chip acts on its own: an enabled timer's underflow, or a scan step on
// a watched position.
void schedule(Machine &m) {
    Pokey &pk = m.pokey;
    PokeyChip &p = pk.chip;
    int64_t next = next_watched(p, watched_positions(m), p.now);
    for (unsigned c = 0; c < 4; ++c) {
        if (!(pk.irqen & timer_bit[c]) || !counting(p, c)) continue;
        catch_up(p.underflow[c], period(p, c), p.now);
        if (p.underflow[c] < next) next = p.underflow[c];
    }
    pk.next_event = next;
}

// The chip up to the access under way, returning its cycle.
int64_t run_to_access(Machine &m) {
    const int64_t t = access_cycle(m);
    pokey_run_to(m, t);
    return t;
}

uint8_t pot_value(const Machine &m, unsigned n) {
    if (n >= 4) return full_pot_scan; // no controller: nothing ends the count
    const ControllerInput &c = m.input.controller[n / 2];
    const uint8_t v = n & 1 ? c.pot_y : c.pot_x;
    return v < full_pot_scan ? v : full_pot_scan;
}

int64_t pot_counted(const Machine &m) {
    const PokeyChip &p = m.pokey.chip;
    const int64_t since = access_cycle(m) - p.potgo;
    const int64_t counted = p.skctl & fast_pots ? since : since / line_clock;
    return counted < 0 ? 0 : counted;
}

} // namespace

void pokey_run_to(Machine &m, int64_t t) {
    PokeyChip &p = m.pokey.chip;
    if (t <= p.now) return;
    if (t - p.now > longest_gap) p.now = t;
    run_keypad(m, t);
    run_channels(m.pokey, t);
    schedule(m);
}

void pokey_new_input(Machine &m) {
    if (m.model == Model::console) schedule(m);
}

void pokey_from_registers(Machine &m) {
    if (m.model != Model::console) return;
    PokeyChip &p = m.pokey.chip;
    const int64_t t = m.cpu.totalticks;
    p.now = p.epoch = p.potgo = t;
    for (unsigned c = 0; c < 4; ++c) {
        p.audf[c] = m.sound.AUDF[c];
        p.audc[c] = m.sound.AUDC[c];
    }
    p.audctl = m.sound.AUDCTL[0];
    p.skctl = m.mem[skctl_address];
    for (unsigned c = 0; c < 4; ++c) p.underflow[c] = first_underflow(p, c, t);
    schedule(m);
}

int chip_pot(Machine &m, unsigned n) {
    const int64_t counted = pot_counted(m);
    const uint8_t v = pot_value(m, n);
    return counted < v ? static_cast<int>(counted) : v;
}

int chip_allpot(Machine &m) {
    const int64_t counted = pot_counted(m);
    int still_counting = 0;
    for (unsigned n = 0; n < 8; ++n)
        if (counted < pot_value(m, n)) still_counting |= 1 << n;
    return still_counting;
}

int chip_kbcode(Machine &m) {
    run_to_access(m);
    return m.mem[kbcode_address];
}

int chip_random(Machine &m) { return random_at(m.pokey.chip, access_cycle(m)); }

int chip_irqst(Machine &m) {
    run_to_access(m);
    return m.pokey.irqst;
}

// The keypad and upper button of the controller CONSOL selects.
int chip_skstat(Machine &m) {
    run_to_access(m);
    const PokeyChip &p = m.pokey.chip;
    const unsigned selected = m.mem[consol_address] & 3;
    uint8_t v = 0xFF;
    if (p.overrun) v &= ~skstat_overrun;
    if (selected < 2 && m.input.controller[selected].top_button) v &= ~skstat_shift;
    if (p.key_down) v &= ~skstat_key_down;
    return v;
}

void chip_audio(Machine &m, unsigned reg, uint8_t value) {
    const int64_t t = run_to_access(m);
    PokeyChip &p = m.pokey.chip;
    const unsigned c = reg >> 1;
    if (reg == 8) {
        // A channel whose clock or pairing changes starts counting afresh; the others go on.
        const uint8_t before = p.audctl;
        p.audctl = value;
        for (unsigned n = 0; n < 4; ++n)
            if (clock_of(before, n) != clock_of(value, n) || joined(before, n) != joined(value, n))
                p.underflow[n] = first_underflow(p, n, t);
    } else if (reg & 1) {
        p.audc[c] = value;
    } else {
        p.audf[c] = value; // taken at the next reload
    }
    schedule(m);
}

void chip_stimer(Machine &m, uint8_t) {
    const int64_t t = run_to_access(m);
    PokeyChip &p = m.pokey.chip;
    for (unsigned c = 0; c < 4; ++c) p.underflow[c] = first_underflow(p, c, t);
    schedule(m);
}

void chip_skres(Machine &m, uint8_t) {
    run_to_access(m);
    m.pokey.chip.overrun = false;
}

void chip_potgo(Machine &m, uint8_t) { m.pokey.chip.potgo = access_cycle(m); }

void chip_irqen(Machine &m, uint8_t value) {
    run_to_access(m);
    m.pokey.irqen = value;
    m.pokey.irqst |= static_cast<uint8_t>(~value);
    schedule(m);
}

void chip_skctl(Machine &m, uint8_t value) {
    const int64_t t = run_to_access(m);
    PokeyChip &p = m.pokey.chip;
    const bool was_held = held(p);
    p.skctl = value;
    m.mem[skctl_address] = value;
    if (was_held != held(p)) {
        // Out of the initial state the clocks, polynomial counters and scan start from their first step.
        p.epoch = t;
        p.key_down = false;
        for (unsigned c = 0; c < 4; ++c)
            if (clock_of(p.audctl, c) != fast_clock) p.underflow[c] = first_underflow(p, c, t);
    }
    schedule(m);
}

void chip_frame_sound(Machine &m) {
    pokey_run_to(m, m.cpu.totalticks);
    PokeyChip &p = m.pokey.chip;
    // A frame stretched by a halt over its end may make a sample more: it waits for the next frame.
    const int n = p.made < max_frame_samples ? p.made : max_frame_samples;
    std::memcpy(m.frame_sound.samples, p.samples, static_cast<size_t>(n));
    m.frame_sound.count = n;
    p.made = static_cast<uint16_t>(p.made - n);
    std::memmove(p.samples, p.samples + n, p.made);
}

void chip_reset(Machine &m) {
    m.pokey.chip = PokeyChip{};
    m.pokey.chip.now = m.pokey.chip.potgo = m.cpu.totalticks;
    m.pokey.next_event = never;
}
