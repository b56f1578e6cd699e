#include "debug/access.h"

#include "cpu/modes.h"
#include "cpu/nmos.h"
#include "machine/machine.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// The console's processor runs the instruction on a copy of its registers through a bus that only
// notes what it is asked: reads come from the array, writes go nowhere.
struct NotingBus {
    const Memory &mem;
    Accesses &seen;
    uint8_t read(uint16_t a) {
        seen.add(a, false);
        return mem[a];
    }
    void write(uint16_t a, uint8_t) { seen.add(a, true); }
    uint8_t fetch(uint16_t a) { return mem[a]; }
};

Accesses console_accesses(const Machine &m) {
    Accesses seen;
    Cpu copy = m.cpu;
    NotingBus bus{m.mem, seen};
    nmos_step(copy, bus);
    seen.s_after = copy.s_reg;
    seen.s_known = true;
    return seen;
}

// The standard processor's handlers work on the whole machine, so its accesses come from the table:
// what each mnemonic does with its operand and the stack.
enum class Operand : uint8_t { none, read, write, modify };
struct Effect {
    Operand operand;
    int8_t stack; // bytes pushed (negative) or pulled
    bool vector;  // BRK reads the IRQ vector
    bool sets_s;  // S comes from a register or the operand
};

Effect effect_of(const Opcode &op) {
    const std::string_view name = op.mnemonic;
    auto is = [name](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (name == n) return true;
        return false;
    };
    Effect e{Operand::read, 0, false, false};
    if (is({"STA", "STX", "STY", "STZ"})) e.operand = Operand::write;
    if (is({"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "TSB", "TRB", "RLA", "RRA", "INS"}))
        e.operand = Operand::modify;
    if (is({"JMP", "JSR"}) || op.mode == AddrMode::imp || op.mode == AddrMode::imm ||
        op.mode == AddrMode::rel)
        e.operand = Operand::none;
    if (is({"PHA", "PHP", "PHX", "PHY"})) e.stack = -1;
    if (is({"PLA", "PLP", "PLX", "PLY"})) e.stack = 1;
    if (is({"JSR"})) e.stack = -2;
    if (is({"RTS"})) e.stack = 2;
    if (is({"RTI"})) e.stack = 3;
    if (is({"BRK"})) {
        e.stack = -3;
        e.vector = true;
    }
    e.sets_s = is({"TXS", "AXA"});
    return e;
}

const std::array<Effect, 256> &effects() {
    static const std::array<Effect, 256> table = [] {
        std::array<Effect, 256> t{};
        for (int op = 0; op < 256; ++op) t[op] = effect_of(opcode_table[op]);
        return t;
    }();
    return table;
}

using Finder = void (*)(Cpu &, const Memory &);
template <AddrMode M> void find(Cpu &c, const Memory &mem) { cpu_detail::effective<M>(c, mem); }
constexpr Finder finders[] = {
    find<AddrMode::imp>, find<AddrMode::imm>, find<AddrMode::zp>,  find<AddrMode::zpx>, find<AddrMode::zpy>,
    find<AddrMode::abs>, find<AddrMode::abx>, find<AddrMode::aby>, find<AddrMode::ind>, find<AddrMode::iax>,
    find<AddrMode::izx>, find<AddrMode::izy>, find<AddrMode::izp>, find<AddrMode::rel>,
};
static_assert(std::size(finders) == static_cast<size_t>(AddrMode::rel) + 1);

Accesses standard_accesses(const Machine &m) {
    Accesses seen;
    const Cpu &c = m.cpu;
    const uint8_t code = m.mem[c.pc_reg];
    const Opcode &op = opcode_table[code];
    const Effect &e = effects()[code];
    Cpu copy = c;
    copy.opcode = code;
    copy.pc_reg = static_cast<uint16_t>(c.pc_reg + 1);
    finders[static_cast<int>(op.mode)](copy, m.mem);
    // The pointer a mode reads its address from: in the operand's page 0 byte, or after JMP's operand.
    switch (op.mode) {
    case AddrMode::ind:
    case AddrMode::iax:
        seen.add(copy.help, false);
        seen.add(static_cast<uint16_t>(copy.help + 1), false);
        break;
    case AddrMode::izx:
    case AddrMode::izy:
    case AddrMode::izp:
        seen.add(copy.value, false);
        seen.add(static_cast<uint16_t>(copy.value + 1), false);
        break;
    default: break;
    }
    if (e.operand == Operand::read || e.operand == Operand::modify) seen.add(copy.savepc, false);
    if (e.operand == Operand::write || e.operand == Operand::modify) seen.add(copy.savepc, true);
    uint8_t s = c.s_reg;
    for (int i = 0; i < -e.stack; ++i) seen.add(static_cast<uint16_t>(0x100 | s--), true);
    for (int i = 0; i < e.stack; ++i) seen.add(static_cast<uint16_t>(0x100 | ++s), false);
    if (e.vector) {
        seen.add(0xFFFE, false);
        seen.add(0xFFFF, false);
    }
    seen.s_after = s;
    seen.s_known = !e.sets_s;
    return seen;
}

} // namespace

Accesses next_accesses(const Machine &m) {
    return m.model == Model::console ? console_accesses(m) : standard_accesses(m);
}
