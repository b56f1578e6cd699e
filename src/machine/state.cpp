// The save state: a magic string, the format version, then one section per part of the machine, each
// with its tag and size. Every field is listed once, in the transfer functions below, which the
// writer, the checker and the reader all walk, so the three can never disagree about the layout.
#include "machine/machine.h"

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace {

constexpr uint8_t magic[8] = {'W', 'E', 'X', '5', '2', '0', '0', 'S'};
constexpr uint32_t format_version = 2;
constexpr size_t header_size = sizeof magic + 4;
constexpr size_t section_header_size = 8;
constexpr uint32_t parked = 0x7FFFFFFF; // the sound generator's idle divider period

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
    void bytes(const uint8_t *, size_t n) { size_ += n; }
    template <class F> void section(const char *, const char *, F body) {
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
    void bytes(const uint8_t *v, size_t n) {
        std::memcpy(p_, v, n);
        p_ += n;
    }
    template <class F> void section(const char *tag, const char *, F body) {
        std::memcpy(p_, tag, 4);
        uint8_t *size_at = p_ + 4;
        p_ += section_header_size;
        uint8_t *start = p_;
        body();
        put_at(size_at, static_cast<uint32_t>(p_ - start));
    }
    void header() {
        bytes(magic, sizeof magic);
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

// Reads every field, checks that it lies in its range and that the buffer holds just what the format
// says; when `store` is set it also stores each value. The checking pass runs first and stores
// nothing, so a refused buffer changes nothing.
class Reader {
  public:
    Reader(const uint8_t *in, size_t size, bool store) : p_(in), end_(in + size), store_(store) {}
    template <class T> void field(T &v, T lo, T hi) {
        T got{};
        if (!take(got)) return;
        if (got < lo || got > hi) return fail(what_);
        if (store_) v = got;
    }
    template <class T> void field(T &v) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t b = 0;
            if (!take(b)) return;
            if (b > 1) return fail(what_);
            if (store_) v = b;
        } else {
            field(v, lowest<T>, highest<T>);
        }
    }
    template <class T> void any(T &v) { field(v); }
    void bytes(uint8_t *v, size_t n) {
        if (!need(n)) return;
        if (store_) std::memcpy(v, p_, n);
        p_ += n;
    }
    template <class F> void section(const char *tag, const char *out_of_range, F body) {
        if (failure_ || !need(section_header_size)) return;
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
        uint32_t version = 0;
        take(version);
        if (version > format_version) return fail("made by a newer wex5200");
        if (version != format_version) fail("of an unknown format version");
    }
    void finish() {
        if (!failure_ && p_ != end_) fail("the state is longer than its sections");
    }
    void fail(const char *why) {
        if (!failure_) failure_ = why;
    }
    const char *failure() const { return failure_; }

  private:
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
    bool store_;
    const char *what_ = nullptr; // the section's message for a value out of its range
    const char *failure_ = nullptr;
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
    // Where the working registers of the last instruction once were: the processor keeps them to
    // itself, and a state has zeros here.
    uint8_t unused8 = 0;
    uint16_t unused16 = 0;
    int32_t unused32 = 0;
    for (int i = 0; i < 2; ++i) {
        io.any(unused8);
        io.any(unused16);
    }
    io.any(unused32);
    io.any(unused32);
    io.field(c.clockticks6502, 0, 16 + cycles_per_line); // a WSYNC halt counts with its store
    io.field(c.totalticks, int64_t{0}, highest<int64_t>);
    io.any(c.timerTicks);
    io.field(c.nmi_busy, 0, 1);
    io.field(c.irq_busy, 0, 1);
    io.field(c.irq_pending, 0, 1);
}

template <class IO, class A> void antic(IO &io, A &a) {
    io.field(a.vcount, -2, 260);
    io.field(a.tickstoHSYNC, -16, 137);
    io.field(a.tickstilldraw, -120, 9999999);
    io.any(a.tickstoVBI);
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
    fields(io, a.antic);
    io.any(a.frames);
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
    io.bytes(&v.gfxdest[0][0], sizeof v.gfxdest);
    fields(io, v.pfcol);
    fields(io, v.pcol);
}

template <class IO, class P> void pokey(IO &io, P &p) {
    io.any(p.irqst);
    io.any(p.irqen);
    io.field(p.kbcode, uint8_t{0}, uint8_t{15});
    io.field(p.kbcode2, uint8_t{0}, uint8_t{15});
    io.field(p.scanned, uint8_t{0}, uint8_t{15});
    io.field(p.random, 1u, highest<uint32_t>); // xorshift never leaves 0
}

// The positions index the noise tables and the counts bound the generator's work, so each is checked.
template <class IO, class S> void sound(IO &io, S &s) {
    io.field(s.Num_pokeys, uint8_t{1}, uint8_t{max_chips});
    fields(io, s.AUDF);
    fields(io, s.AUDC);
    fields(io, s.AUDCTL);
    fields(io, s.AUDV, uint8_t{0}, uint8_t{(15 * 255) >> 4});
    fields(io, s.Outvol, uint8_t{0}, uint8_t{1});
    fields(io, s.Div_n_cnt, 0u, parked);
    fields(io, s.Div_n_max, 1u, parked);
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
    io.section("CART", "the cartridge's layout is unknown", [&] { cartridge(io, m.cart); });
    io.section("CPU ", "a processor value lies outside its range", [&] {
        cpu(io, m.cpu);
        io.field(m.model, Model::standard, Model::console);
        io.any(m.cpu.jammed);
        io.any(m.cpu.jam_reported);
    });
    io.section("MEM ", "", [&] { io.bytes(m.mem.memory5200, sizeof m.mem.memory5200); });
    io.section("ANTC", "an ANTIC value lies outside its range", [&] { antic(io, m.antic); });
    io.section("GTIA", "a GTIA value lies outside its range", [&] { gtia(io, m.gtia); });
    io.section("VIDE", "", [&] { video(io, m.video); });
    io.section("POKY", "a POKEY value lies outside its range", [&] { pokey(io, m.pokey); });
    io.section("SND ", "a sound generator value lies outside its range", [&] { sound(io, m.sound); });
    io.section("INPT", "a controller value lies outside its range", [&] { input(io, m.input); });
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

const char *load_state(Machine &m, const uint8_t *buffer, size_t size) {
    Reader check(buffer, size, false);
    machine(check, m);
    check.finish();
    if (check.failure()) return check.failure();
    // The cartridge's bytes are in the state's address space; its hash says which dump they came from.
    Cartridge saved;
    Reader cart(buffer, size, true);
    cart.header();
    cart.section("CART", "", [&] { cartridge(cart, saved); });
    if (saved.hash != m.cart.hash || saved.size != m.cart.size) return "saved with another cartridge";
    Reader load(buffer, size, true);
    machine(load, m);
    forget_rows(m.video);
    return nullptr;
}
