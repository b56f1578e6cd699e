// The save state: a magic string, the format version, then one section per part of the machine, each
// with its tag and size. Every field is listed once, in the transfer functions below, which the
// writer, the checker and the reader all walk, so the three can never disagree about the layout.
// A later version adds sections, each marked with the version it came in: a state of an earlier
// version, which lacks them, loads with their values from a machine just made.
#include "machine/machine.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

constexpr uint8_t magic[8] = {'W', 'E', 'X', '5', '2', '0', '0', 'S'};
constexpr uint32_t format_version = 4, oldest_version = 2;
constexpr uint32_t console_pokey_since = 3, beam_since = 4;
constexpr size_t header_size = sizeof magic + 4;
constexpr size_t section_header_size = 8;
// The most frames a machine is taken to have run since reset, 580 years at 60 a second, so that its
// counts of cycles stay far from the 64 bits that hold them.
constexpr int64_t longest_run = int64_t{1} << 40;

template <class T> constexpr T lowest = std::numeric_limits<T>::lowest();
template <class T> constexpr T highest = std::numeric_limits<T>::max();

// Fixed-width little-endian fields; bools as one byte.
template <class T> constexpr size_t width() { return std::is_same_v<T, bool> ? 1 : sizeof(T); }

class Sizer {
  public:
    template <class T> void field(const T &, std::remove_const_t<T> = {}, std::remove_const_t<T> = {}) {
        size_ += width<std::remove_const_t<T>>();
    }
    template <class T> void any(const T &v) { field(v); }
    template <class A> void bytes(const A &) { size_ += sizeof(A); }
    template <class F> void section(const char *, uint32_t, const char *, F body) {
        size_ += section_header_size;
        body();
    }
    void header() { size_ += header_size; }
    size_t size() const { return size_; }

  private:
    size_t size_ = 0;
};

class Writer {
  public:
    explicit Writer(uint8_t *out) : p_(out) {}
    template <class T> void field(const T &v, T = {}, T = {}) { put(v); }
    template <class T> void any(const T &v) { put(v); }
    template <class A> void bytes(const A &v) {
        std::memcpy(p_, &v, sizeof v);
        p_ += sizeof v;
    }
    template <class F> void section(const char *tag, uint32_t, const char *, F body) {
        std::memcpy(p_, tag, 4);
        uint8_t *size_at = p_ + 4;
        p_ += section_header_size;
        uint8_t *start = p_;
        body();
        put_at(size_at, static_cast<uint32_t>(p_ - start));
    }
    void header() {
        bytes(magic);
        put(format_version);
    }

  private:
    template <class T> static void put_at(uint8_t *p, T v) {
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        const U u = static_cast<U>(v);
        for (size_t i = 0; i < width<T>(); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
    }
    template <class T> void put(T v) {
        put_at(p_, v);
        p_ += width<T>();
    }
    uint8_t *p_;
};

// Bytes the checking pass passes over: the address space and the frame, which hold any values.
template <size_t N> struct Unstaged {};

const std::vector<uint8_t> &power_on_state();

// Reads every field into its place, checks that it lies in its range and that the buffer holds just
// what the format says. The checking pass reads into a Staged copy of the machine's values, so a
// refused buffer changes nothing.
class Reader {
  public:
    Reader(const uint8_t *in, size_t size) : p_(in), end_(in + size) {}
    template <class T> void field(T &v, T lo, T hi) {
        T got{};
        if (!take(got)) return;
        if (got < lo || got > hi) return fail(what_);
        v = got;
    }
    template <class T> void field(T &v) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            if (!take(b)) return;
            if (b > 1) return fail(what_);
            v = b;
        } else {
            field(v, lowest<T>, highest<T>);
        }
    }
    template <class T> void any(T &v) { field(v); }
    template <class A> void bytes(A &v) {
        if (!need(sizeof v)) return;
        std::memcpy(&v, p_, sizeof v);
        p_ += sizeof v;
    }
    template <size_t N> void bytes(Unstaged<N> &) {
        if (need(N)) p_ += N;
    }
    template <class F> void section(const char *tag, uint32_t since, const char *out_of_range, F body) {
        if (failure_) return;
        if (version_ < since) return from_power_on(tag, out_of_range, body);
        if (!need(section_header_size)) return;
        if (std::memcmp(p_, tag, 4) != 0) return fail("a section is missing or out of its place");
        uint32_t size = 0;
        for (int i = 0; i < 4; ++i) size |= uint32_t(p_[4 + i]) << (8 * i);
        p_ += section_header_size;
        const uint8_t *start = p_;
        if (size > static_cast<size_t>(end_ - p_)) return fail("the state is cut short");
        section_end_ = p_ + size;
        what_ = out_of_range;
        body();
        if (!failure_ && p_ != start + size) fail("a section has the wrong size");
        section_end_ = end_;
    }
    void header() {
        if (static_cast<size_t>(end_ - p_) < sizeof magic || std::memcmp(p_, magic, sizeof magic) != 0)
            return fail("not a wex5200 save state");
        p_ += sizeof magic;
        take(version_);
        if (version_ > format_version) return fail("made by a newer wex5200");
        if (version_ < oldest_version) fail("of an unknown format version");
    }
    void finish() {
        if (!failure_ && p_ != end_) fail("the state is longer than its sections");
    }
    void fail(const char *why) {
        if (!failure_) failure_ = why;
    }
    const char *failure() const { return failure_; }
    uint32_t version() const { return version_; }

  private:
    // A section that came after the state's version: read from a machine just made instead.
    template <class F> void from_power_on(const char *tag, const char *out_of_range, F body) {
        const uint8_t *p = p_, *end = end_;
        const uint32_t version = version_;
        const std::vector<uint8_t> &fresh = power_on_state();
        p_ = fresh.data() + header_size;
        end_ = section_end_ = fresh.data() + fresh.size();
        version_ = format_version;
        while (!failure_ && std::memcmp(p_, tag, 4) != 0) {
            uint32_t size = 0;
            for (int i = 0; i < 4; ++i) size |= uint32_t(p_[4 + i]) << (8 * i);
            p_ += section_header_size + size;
        }
        section(tag, 0, out_of_range, body);
        p_ = p;
        end_ = section_end_ = end;
        version_ = version;
    }
    bool need(size_t n) {
        if (failure_) return false;
        if (n > static_cast<size_t>(section_end_ - p_)) {
            fail(section_end_ == end_ ? "the state is cut short" : "a section has the wrong size");
            return false;
        }
        return true;
    }
    template <class T> bool take(T &v) {
        if (!need(width<T>())) return false;
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        U u = 0;
        for (size_t i = 0; i < width<T>(); ++i) u = static_cast<U>(u | U(p_[i]) << (8 * i));
        v = static_cast<T>(u);
        p_ += width<T>();
        return true;
    }
    const uint8_t *p_, *end_, *section_end_ = end_;
    uint32_t version_ = 0;
    const char *what_ = nullptr; // the section's message for a value out of its range
    const char *failure_ = nullptr;
};

// The machine's values as the checking pass reads them: its parts but for the address space and the
// frame, so that they can be checked against each other before the machine changes.
struct Staged {
    Cartridge cart;
    Cpu cpu;
    Model model = Model::standard;
    struct {
        Unstaged<sizeof(Memory::memory5200)> memory5200;
    } mem;
    Antic antic;
    Gtia gtia;
    struct {
        Unstaged<sizeof(Video::gfxdest)> gfxdest;
        decltype(Video::pfcol) pfcol;
        decltype(Video::pcol) pcol;
        Beam beam;
    } video;
    Pokey pokey;
    Sound sound;
    Input input;
};

// Arrays of fields share the range of their elements.
template <class IO, class T, size_t N>
void fields(IO &io, T (&a)[N], std::remove_const_t<T> lo, std::remove_const_t<T> hi) {
    for (T &v : a) io.field(v, lo, hi);
}
template <class IO, class T, size_t N> void fields(IO &io, T (&a)[N]) {
    for (T &v : a) io.any(v);
}

template <class IO, class C> void cartridge(IO &io, C &c) {
    io.any(c.size);
    io.any(c.hash);
    io.field(c.layout, CartLayout::linear, CartLayout::halves);
}

template <class IO, class C> void cpu(IO &io, C &c) {
    io.any(c.a_reg);
    io.any(c.x_reg);
    io.any(c.y_reg);
    io.any(c.s_reg);
    io.any(c.flag_reg);
    io.any(c.pc_reg);
    io.any(c.opcode);
    io.any(c.savepc);
    io.any(c.value);
    io.any(c.help);
    io.field(c.sum, 0, 0x1FF); // a byte, a byte and the carry
    io.field(c.saveflags, 0, 1);
    io.field(c.clockticks6502, 0, 16 + cycles_per_line); // a WSYNC halt counts with its store
    io.field(c.totalticks, int64_t{0}, longest_run * cycles_per_frame);
    io.field(c.timerTicks, lowest<int32_t>, 0); // a stepped run ends with its budget spent
    io.field(c.nmi_busy, 0, 1);
    io.field(c.irq_busy, 0, 1);
    io.field(c.irq_pending, 0, 1);
}

template <class IO, class A> void antic(IO &io, A &a) {
    io.field(a.vcount, -2, 259); // 260 wraps at once to -2
    io.field(a.tickstoHSYNC, -16, 137);
    io.field(a.tickstilldraw, -120, 9999999);
    io.field(a.tickstoVBI, 29829, 29829);
    io.field(a.next_dli, -16, 600);
    io.any(a.dladdr);
    io.any(a.scanaddr);
    io.field(a.next_mode_line, -600, 600);
    io.field(a.current_mode, 0, 15);
    io.any(a.mode_y);
    io.field(a.bytes_per_line, 0, 48);
    io.field(a.hscroll, 0, 1);
    io.field(a.vscroll, 0, 1);
    io.field(a.sl, 0, 15);
    io.field(a.finished, -1, 0);
    io.any(a.antic[0]);
    io.field(a.antic[1], uint8_t{0}, uint8_t{0xC0});
    io.field(a.frames, uint64_t{0}, uint64_t{longest_run});
}

template <class IO, class G> void gtia(IO &io, G &g) {
    fields(io, g.M2PF, uint8_t{0}, uint8_t{15});
    fields(io, g.P2PF, uint8_t{0}, uint8_t{15});
    fields(io, g.M2PL, uint8_t{0}, uint8_t{15});
    fields(io, g.P2PL, uint8_t{0}, uint8_t{15});
    fields(io, g.trig, uint8_t{0}, uint8_t{1});
    io.field(g.videomode, 15, 15);
}

template <class IO, class V> void video(IO &io, V &v) {
    io.bytes(v.gfxdest);
    fields(io, v.pfcol);
    fields(io, v.pcol);
}

template <class IO, class B> void beam(IO &io, B &b) {
    fields(io, b.dma);
    io.field(b.halt_until, int16_t{-1}, int16_t{wsync_release_cycle + cycles_per_line});
    io.field(b.nmi, uint8_t{0}, uint8_t{3});
    io.field(b.drawn_to, int16_t{object_first_clock}, int16_t{frame_end_clock});
    auto &s = b.shape;
    io.field(s.mode, uint8_t{0}, uint8_t{15});
    io.field(s.bytes, uint8_t{0}, uint8_t{sizeof b.data});
    io.field(s.row, uint8_t{0}, uint8_t{15});
    io.field(s.window_start, uint8_t{0}, uint8_t{line_clocks});
    io.field(s.window_end, uint8_t{0}, uint8_t{line_clocks});
    io.field(s.data_start, uint8_t{0}, uint8_t{79});
    io.field(s.fetch_start, uint8_t{0}, uint8_t{31});
    io.bytes(b.data);
    for (auto &split : b.splits) {
        io.field(split.from, uint8_t{0}, uint8_t{sizeof b.data});
        io.any(split.chbase);
        io.any(split.chactl);
    }
    io.field(b.split_count, uint8_t{1}, uint8_t{max_glyph_splits});
    fields(io, b.object_start, int16_t{-1}, int16_t{line_clocks - 1});
}

template <class IO, class P> void pokey(IO &io, P &p) {
    io.any(p.irqst);
    io.any(p.irqen);
    io.field(p.kbcode, uint8_t{0}, uint8_t{15});
    io.field(p.kbcode2, uint8_t{0}, uint8_t{15});
    io.field(p.scanned, uint8_t{0}, uint8_t{15});
    io.field(p.random, 1u, highest<uint32_t>); // xorshift never leaves 0
}

// The console model's chip. Its counts and times bound the work of running it, and the sample
// count indexes its buffer, so each is checked.
template <class IO, class P> void pokey_chip(IO &io, P &pk) {
    auto &p = pk.chip;
    io.field(pk.next_event, int64_t{0}, highest<int64_t>);
    io.field(p.now, int64_t{0}, highest<int64_t>);
    io.field(p.epoch, int64_t{0}, highest<int64_t>);
    fields(io, p.audf);
    fields(io, p.audc);
    io.any(p.audctl);
    io.any(p.skctl);
    fields(io, p.underflow, int64_t{0}, highest<int64_t>);
    fields(io, p.out, uint8_t{0}, uint8_t{1});
    fields(io, p.highpass, uint8_t{0}, uint8_t{1});
    io.field(p.to_sample, 1, 84);
    io.field(p.integral, -120 * 84, 120 * 84);
    io.field(p.made, uint16_t{0}, uint16_t{sizeof p.samples});
    io.bytes(p.samples);
    io.any(p.key_down);
    io.field(p.down_code, uint8_t{0}, uint8_t{15});
    io.any(p.overrun);
    io.field(p.potgo, int64_t{0}, highest<int64_t>);
}

// The positions index the noise tables and the counts bound the generator's work, so each is checked.
template <class IO, class S> void sound(IO &io, S &s) {
    io.field(s.Num_pokeys, uint8_t{1}, uint8_t{1}); // the console has one POKEY
    fields(io, s.AUDF);
    fields(io, s.AUDC);
    fields(io, s.AUDCTL);
    fields(io, s.AUDV, uint8_t{0}, uint8_t{(15 * 255) >> 4});
    fields(io, s.Outvol, uint8_t{0}, uint8_t{1});
    fields(io, s.Div_n_cnt, 0u, parked_period);
    fields(io, s.Div_n_max, 1u, parked_period);
    fields(io, s.Base_mult, 28u, 114u);
    const uint32_t samp = (pokey_clock << 8) / sound_sample_rate;
    io.field(s.Samp_n_max, samp, samp);
    io.field(s.Samp_n_cnt, 0u, samp);
    io.any(s.Poly_adjust);
    io.field(s.P4, 0u, 14u);
    io.field(s.P5, 0u, 30u);
    io.field(s.P9, 0u, 510u);
    io.field(s.P17, 0u, 131070u);
    io.field(s.frame_ticks, 0u, samp - 1);
}

template <class IO, class I> void input(IO &io, I &in) {
    for (auto &c : in.controller) {
        io.field(c.keypad, uint16_t{0}, uint16_t{(1u << keypad_keys) - 1});
        io.any(c.pot_x);
        io.any(c.pot_y);
        io.any(c.trigger);
        io.any(c.top_button);
    }
}

template <class IO, class M> void machine(IO &io, M &m) {
    io.header();
    io.section("CART", 2, "the cartridge's layout is unknown", [&] { cartridge(io, m.cart); });
    io.section("CPU ", 2, "a processor value lies outside its range", [&] {
        cpu(io, m.cpu);
        io.field(m.model, Model::standard, Model::console);
        io.any(m.cpu.jammed);
        io.any(m.cpu.jam_reported);
    });
    io.section("MEM ", 2, "", [&] { io.bytes(m.mem.memory5200); });
    io.section("ANTC", 2, "an ANTIC value lies outside its range", [&] { antic(io, m.antic); });
    io.section("GTIA", 2, "a GTIA value lies outside its range", [&] { gtia(io, m.gtia); });
    io.section("VIDE", 2, "", [&] { video(io, m.video); });
    io.section("BEAM", beam_since, "a value of the console's line lies outside its range",
               [&] { beam(io, m.video.beam); });
    io.section("POKY", 2, "a POKEY value lies outside its range", [&] { pokey(io, m.pokey); });
    io.section("SND ", 2, "a sound generator value lies outside its range", [&] { sound(io, m.sound); });
    io.section("PKYC", console_pokey_since, "a console POKEY value lies outside its range",
               [&] { pokey_chip(io, m.pokey); });
    io.section("INPT", 2, "a controller value lies outside its range", [&] { input(io, m.input); });
}

// What no running machine holds though each value lies in its range; null when there is none.
const char *inconsistency(const Staged &s) {
    const Cpu &c = s.cpu;
    const Antic &a = s.antic;
    if (s.cart.layout == CartLayout::halves && s.cart.size != 16 * 1024)
        return "the cartridge's layout is unknown";
    // From reset at line -2 every line is 114 cycles of the console's time, and each vertical blank
    // counts a frame.
    const int64_t place = a.vcount + 2;
    const bool blanked = place >= vblank_line + 2;
    if (blanked && a.frames == 0) return "the frame count does not match the line";
    const int64_t lines = (static_cast<int64_t>(a.frames) - blanked) * lines_per_frame + place;
    if (c.totalticks != (lines + 1) * cycles_per_line - a.tickstoHSYNC)
        return "the cycle count does not match the frames and the place in the line";
    // The console's processor keeps no interrupt bookkeeping and only it can jam; an IRQ is held
    // back only during an NMI.
    const bool console = s.model == Model::console;
    if ((console && (c.nmi_busy || c.irq_busy || c.irq_pending)) || (c.irq_pending && !c.nmi_busy) ||
        (!console && c.jammed) || (c.jam_reported && !c.jammed))
        return "the processor's interrupt or jam state is not one it can have";
    // NMIST has two bits, and only the keyboard's and BREAK's bits of IRQST go low.
    if (a.antic[1] & 0x3F) return "an ANTIC value lies outside its range";
    // Only the console's POKEY has timers, whose bits 0-2 go low too.
    if ((s.pokey.irqst | (console ? 0x07 : 0x00) | 0xC0) != 0xFF)
        return "a POKEY value lies outside its range";
    // The console's POKEY is run up to each access and event, so never past the processor's time,
    // and it counts no further ahead than its longest period. A state older than its section has it
    // as at power-on.
    const PokeyChip &pk = s.pokey.chip;
    bool chip_ahead = pk.now > c.totalticks || pk.potgo > c.totalticks || pk.epoch > pk.now ||
                      s.pokey.next_event < pk.now || (pk.key_down && !pk.down_code);
    for (const int64_t u : pk.underflow) chip_ahead |= u != pokey_never && u - pk.now > pokey_longest_period;
    if (chip_ahead) return "the console POKEY's times do not match the processor's";
    const Sound &snd = s.sound;
    for (int chip = 0; chip < max_chips; ++chip)
        if (snd.Base_mult[chip] != base_clock(snd.AUDCTL[chip]))
            return "a sound divider does not match its registers";
    for (unsigned i = 0; i < max_channels; ++i)
        if (snd.Div_n_max[i] != channel_period(snd, i) || snd.Div_n_cnt[i] > snd.Div_n_max[i])
            return "a sound divider does not match its registers";
    return nullptr;
}

// A state of this version saved from a machine just made: the values of any section an older state
// lacks.
const std::vector<uint8_t> &power_on_state() {
    static const std::vector<uint8_t> bytes = [] {
        const auto fresh = std::make_unique<Machine>();
        std::vector<uint8_t> b(state_size());
        save_state(*fresh, b.data(), b.size());
        return b;
    }();
    return bytes;
}

} // namespace

size_t state_size() {
    static const size_t size = [] {
        Sizer sizer;
        const auto probe = std::make_unique<Machine>();
        machine(sizer, *probe);
        return sizer.size();
    }();
    return size;
}

size_t save_state(const Machine &m, uint8_t *buffer, size_t size) {
    if (size < state_size()) return 0;
    Writer writer(buffer);
    machine(writer, m);
    return state_size();
}

const char another_cartridge[] = "saved with another cartridge";

const char *load_state(Machine &m, const uint8_t *buffer, size_t size) {
    Staged staged;
    Reader check(buffer, size);
    machine(check, staged);
    check.finish();
    if (check.failure()) return check.failure();
    if (const char *why = inconsistency(staged)) return why;
    // The cartridge's bytes are in the state's address space; its hash says which dump they came from.
    if (staged.cart.hash != m.cart.hash || staged.cart.size != m.cart.size) return another_cartridge;
    Reader load(buffer, size);
    machine(load, m);
    if (load.version() < console_pokey_since) pokey_from_registers(m);
    m.video.field_columns.built = false;
    m.video.hit.built = false;
    beam_loaded(m);
    return nullptr;
}
