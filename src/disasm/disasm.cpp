#include "disasm/disasm.h"

#include "cpu/cpu.h"
#include "cpu/nmos.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr int hwtable_used = 103;

enum class Operand : uint8_t { none, byte, word, branch };

// How an operand is read and printed. `named` is the format used when the value has a name in
// hwtable; a null `named` means the value is never looked up.
struct OperandForm {
    Operand kind;
    const char *number;
    const char *named;
};

// The forms, each once; the two processors' tables list them by their own addressing modes.
constexpr OperandForm no_operand = {Operand::none, nullptr, nullptr};
constexpr OperandForm immediate = {Operand::byte, "#$%x", nullptr};
constexpr OperandForm zero_page = {Operand::byte, "$%x", "%s"};
constexpr OperandForm zero_page_x = {Operand::byte, "$%x, X", "%s, X"};
constexpr OperandForm zero_page_y = {Operand::byte, "$%x, Y", "%s, Y"};
constexpr OperandForm absolute = {Operand::word, "$%x", "%s"};
constexpr OperandForm absolute_x = {Operand::word, "$%x, X", "%s, X"};
constexpr OperandForm absolute_y = {Operand::word, "$%x, Y", "%s, Y"};
constexpr OperandForm indirect = {Operand::word, "($%x)", "(%s)"};
constexpr OperandForm absolute_x_indirect = {Operand::word, "($%x,X)", nullptr};
constexpr OperandForm zero_page_x_indirect = {Operand::byte, "($%x,X)", nullptr};
constexpr OperandForm zero_page_indirect_y = {Operand::byte, "($%x),Y", nullptr};
constexpr OperandForm zero_page_indirect = {Operand::byte, "($%x)", nullptr};
constexpr OperandForm relative = {Operand::branch, "$%x", nullptr};

// By AddrMode, in its order.
constexpr OperandForm mode_forms[] = {
    no_operand,
    immediate,
    zero_page,
    zero_page_x,
    zero_page_y,
    absolute,
    absolute_x,
    absolute_y,
    indirect,
    absolute_x_indirect,
    zero_page_x_indirect,
    zero_page_indirect_y,
    zero_page_indirect,
    relative,
};
static_assert(std::size(mode_forms) == static_cast<size_t>(AddrMode::rel) + 1);

// The console's processor, by NmosMode in its order (acc: the accumulator, named with the mnemonic).
constexpr OperandForm nmos_forms[] = {
    no_operand, no_operand, immediate,  zero_page, zero_page_x,          zero_page_y,
    absolute,   absolute_x, absolute_y, indirect,  zero_page_x_indirect, zero_page_indirect_y,
    relative,
};
static_assert(std::size(nmos_forms) == static_cast<size_t>(NmosMode::rel) + 1);

// SKB and SKW are implied in the processor's table but step over one or two bytes it never reads:
// shown as constants, so no register name suggests an access that does not happen.
constexpr OperandForm skipped_byte = immediate;
constexpr OperandForm skipped_word = {Operand::word, "#$%x", nullptr};

const OperandForm &operand_form(uint8_t op, Model model) {
    if (model == Model::console) {
        const NmosOpcode &row = nmos_opcodes[op];
        // BRK steps over its signature byte, shown as a constant.
        if (row.mode == NmosMode::imp && row.length == 2) return skipped_byte;
        return nmos_forms[static_cast<int>(row.mode)];
    }
    const AddrMode mode = opcode_table[op].mode;
    if (mode == AddrMode::imp) {
        const int length = opcode_length(op);
        if (length == 2) return skipped_byte;
        if (length == 3) return skipped_word;
    }
    return mode_forms[static_cast<int>(mode)];
}

} // namespace

const char *check_for_hwaddr(uint16_t address) {
    address = chip_register(address);
    for (int i = 0; i < hwtable_used; ++i)
        if (hwtable[i].address == address) return hwtable[i].name;
    return nullptr;
}

void show_opcode(char *text, uint8_t op, Model model) {
    const NmosOpcode &row = nmos_opcodes[op];
    if (model == Model::standard)
        std::snprintf(text, disasm_text_size, "%s", opcode_table[op].mnemonic);
    else if (row.mode == NmosMode::acc)
        std::snprintf(text, disasm_text_size, "%s\tA", row.mnemonic);
    else
        std::snprintf(text, disasm_text_size, "%s", row.mnemonic);
}

void show_operand(const Memory &memory, uint16_t &addr, char *text, uint8_t op, Model model) {
    const OperandForm &form = operand_form(op, model);
    unsigned v = 0;
    switch (form.kind) {
    case Operand::none: return;
    case Operand::byte: v = memory[addr++]; break;
    case Operand::word:
        v = memory[addr] | memory[addr + 1] << 8;
        addr += 2;
        break;
    case Operand::branch: {
        const auto d = static_cast<int8_t>(memory[addr++]);
        v = static_cast<uint16_t>(addr + d);
        break;
    }
    }
    const char *name = form.named ? check_for_hwaddr(static_cast<uint16_t>(v)) : nullptr;
    if (name)
        std::snprintf(text, disasm_text_size, form.named, name);
    else
        std::snprintf(text, disasm_text_size, form.number, v);
}
