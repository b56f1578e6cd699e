// The standard processor while it runs, and its addressing modes. The run loop holds the registers,
// the flags and the cycle countdown in a Core of its own, which never leaves it: every function here
// is inlined into the loop, so the compiler keeps them in host registers, and they go back to Cpu
// only when something outside the processor may look at them (cpu/standard.cpp).
#pragma once
#include "machine/machine.h"

#include <array>
#include <bit>
#include <cstring>

namespace cpu_detail {

// How the run loop was entered; it decides what the loop's countdown is bound by.
enum class Run : uint8_t {
    instruction, // one instruction, without the scan line
    step,        // one instruction, charged to the scan line
    budget,      // whole instructions until the cycle budget is used
    frame,       // whole instructions until the vertical blank has been stepped
};

struct Core {
    Machine &m;
    Run run;
    uint16_t pc = 0;
    uint8_t a = 0, x = 0, y = 0, s = 0;
    // The flags each where its instructions want it. N and Z come from nz, which most instructions
    // only set to their result: Z is set while its low byte is 0, N while bit 7 or 8 is (BIT, whose
    // N is not its result's, sets bit 8); it stays below 0x200. C is c, 0 or 1; V, U, B, D and I are p's
    // bits.
    unsigned nz = 0;
    uint8_t c = 0, p = 0;
    int cycles = 0; // of the instruction under way: its base count and its penalties so far
    // Cycles the loop may still run before it must stop for an event, and what that was when the
    // line counters were last brought up to date.
    int left = 0, limit = 0;
};

#define WEX_INLINE [[gnu::always_inline]] inline

WEX_INLINE bool negative(const Core &k) { return k.nz & 0x180; }
WEX_INLINE bool zero(const Core &k) { return !(k.nz & 0xFF); }

// N and Z as flag_reg has them for each nz, and nz for each flag_reg, so that neither way costs more
// than a look-up.
inline constexpr auto nz_flags = [] {
    std::array<uint8_t, 0x200> t{};
    for (unsigned nz = 0; nz < t.size(); ++nz)
        t[nz] = static_cast<uint8_t>((nz & 0x180 ? FLAG_N : 0) | (nz & 0xFF ? 0 : FLAG_Z));
    return t;
}();
inline constexpr auto nz_of_flags = [] {
    std::array<uint16_t, 0x100> t{};
    for (unsigned p = 0; p < t.size(); ++p)
        t[p] = static_cast<uint16_t>((p & FLAG_N) << 1 | ((p & FLAG_Z) ^ FLAG_Z));
    return t;
}();

WEX_INLINE uint8_t flags_of(const Core &k) { return static_cast<uint8_t>(k.p | k.c | nz_flags[k.nz]); }

WEX_INLINE void set_flags(Core &k, uint8_t p) {
    k.nz = nz_of_flags[p];
    k.c = p & FLAG_C;
    k.p = p & (FLAG_V | FLAG_U | FLAG_B | FLAG_D | FLAG_I);
}

// The registers an operand's address is found from, without the rest of the machine: what a
// debugger looks at before an instruction runs. `pointer` is where an indirect mode's pointer lies.
struct OperandView {
    const Memory &mem;
    uint16_t pc;
    uint8_t x, y;
    int cycles = 0;
    uint16_t pointer = 0;
};

WEX_INLINE const Memory &memory_of(const Core &k) { return k.m.mem; }
WEX_INLINE const Memory &memory_of(const OperandView &v) { return v.mem; }

template <class K> WEX_INLINE void note_pointer(K &k, uint16_t pointer) {
    if constexpr (requires { k.pointer; }) k.pointer = pointer;
}

// A word from the array, the high byte from the next address: one read, but at $FFFF, where the
// next address is $0000.
template <class K> WEX_INLINE uint16_t word_at(const K &k, uint16_t address) {
    const Memory &mem = memory_of(k);
    if constexpr (std::endian::native == std::endian::little) {
        if (address != 0xFFFF) [[likely]] {
            uint16_t w;
            std::memcpy(&w, mem.memory5200 + address, 2);
            return w;
        }
    }
    return static_cast<uint16_t>(mem[address] | mem[static_cast<uint16_t>(address + 1)] << 8);
}

// Zero-page pointers take their high byte from p + 1 without wrapping in page 0 (0xFF reads 0x0100).
template <class K> WEX_INLINE uint16_t zp_pointer(K &k, uint8_t p) {
    note_pointer(k, p);
    const Memory &mem = memory_of(k);
    return static_cast<uint16_t>(mem[p] | mem[p + 1] << 8);
}

// Only the read instructions of an indexed mode have its base count, so only they pay for a page
// crossing.
constexpr bool pays_for_pages(const Opcode &row) {
    using enum AddrMode;
    return ((row.mode == abx || row.mode == aby) && row.ticks == 4) || (row.mode == izy && row.ticks == 5);
}

template <bool Pays, class K> WEX_INLINE uint16_t indexed(K &k, uint16_t base, uint8_t index) {
    const auto address = static_cast<uint16_t>(base + index);
    if (Pays && ((address ^ base) & 0xFF00)) ++k.cycles;
    return address;
}

// The effective address of a mode, its operand bytes and pointers read straight from the array;
// addresses wrap at 16 bits and zero-page indexing within page 0. Immediate operands are addressed
// where they lie.
template <AddrMode M, bool Pays, class K> WEX_INLINE uint16_t effective(K &k) {
    using enum AddrMode;
    const Memory &mem = memory_of(k);
    if constexpr (M == imm) {
        return k.pc++;
    } else if constexpr (M == zp) {
        return mem[k.pc++];
    } else if constexpr (M == zpx || M == zpy) {
        return static_cast<uint8_t>(mem[k.pc++] + (M == zpx ? k.x : k.y));
    } else if constexpr (M == abs) {
        const uint16_t address = word_at(k, k.pc);
        k.pc += 2;
        return address;
    } else if constexpr (M == abx || M == aby) {
        const uint16_t base = word_at(k, k.pc);
        k.pc += 2;
        return indexed<Pays>(k, base, M == abx ? k.x : k.y);
    } else if constexpr (M == ind) {
        const uint16_t pointer = word_at(k, k.pc);
        k.pc += 2;
        note_pointer(k, pointer);
        return word_at(k, pointer);
    } else if constexpr (M == iax) {
        // JMP replaces pc_reg, so the operand bytes are not stepped over.
        const auto pointer = static_cast<uint16_t>(word_at(k, k.pc) + k.x);
        note_pointer(k, pointer);
        return word_at(k, pointer);
    } else if constexpr (M == izx) {
        return zp_pointer(k, static_cast<uint8_t>(mem[k.pc++] + k.x));
    } else if constexpr (M == izy) {
        return indexed<Pays>(k, zp_pointer(k, mem[k.pc++]), k.y);
    } else if constexpr (M == izp) {
        return zp_pointer(k, mem[k.pc++]);
    } else {
        static_assert(M == zp, "not a memory mode");
    }
}

// Modes whose address always lies in page 0, which is RAM: their bus accesses are array accesses.
constexpr bool in_page_zero(AddrMode m) {
    return m == AddrMode::zp || m == AddrMode::zpx || m == AddrMode::zpy;
}

} // namespace cpu_detail
