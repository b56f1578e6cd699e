#include "disasm/disasm.h"

#include "cpu/cpu.h"
#include "cpu/nmos.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr int hwtable_used = 103;

enum class Operand : uint8_t { none, byte, word, branch };

// How an operand is read and printed. `named` is the format used when the value has a name: the
// program's own, when its symbols are loaded, or the hardware table's where `hardware` says it is
// searched. A null `named` means the value is never named.
struct OperandForm {
    Operand kind;
    const char *number;
    const char *named;
    bool hardware;
};

// The forms, each once; the two processors' tables list them by their own addressing modes.
constexpr OperandForm no_operand = {Operand::none, nullptr, nullptr, false};
constexpr OperandForm immediate = {Operand::byte, "#$%x", nullptr, false};
constexpr OperandForm zero_page = {Operand::byte, "$%x", "%s", true};
constexpr OperandForm zero_page_x = {Operand::byte, "$%x, X", "%s, X", true};
constexpr OperandForm zero_page_y = {Operand::byte, "$%x, Y", "%s, Y", true};
constexpr OperandForm absolute = {Operand::word, "$%x", "%s", true};
constexpr OperandForm absolute_x = {Operand::word, "$%x, X", "%s, X", true};
constexpr OperandForm absolute_y = {Operand::word, "$%x, Y", "%s, Y", true};
constexpr OperandForm indirect = {Operand::word, "($%x)", "(%s)", true};
constexpr OperandForm absolute_x_indirect = {Operand::word, "($%x,X)", "(%s,X)", false};
constexpr OperandForm zero_page_x_indirect = {Operand::byte, "($%x,X)", "(%s,X)", false};
constexpr OperandForm zero_page_indirect_y = {Operand::byte, "($%x),Y", "(%s),Y", false};
constexpr OperandForm zero_page_indirect = {Operand::byte, "($%x)", "(%s)", false};
constexpr OperandForm relative = {Operand::branch, "$%x", "%s", false};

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
constexpr OperandForm skipped_word = {Operand::word, "#$%x", nullptr, false};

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

void show_operand(const Memory &memory, uint16_t &addr, char *text, uint8_t op, Model model,
                  const Symbols *symbols) {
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
    // The program's exact name first, then the console's, then the program's label+n, and a linker's
    // name only where nothing else names the address.
    const auto address = static_cast<uint16_t>(v);
    std::string label;
    const char *name = nullptr;
    if (form.named && symbols) {
        if (const Symbol *s = symbols->at(address, false)) name = s->name.c_str();
    }
    if (form.named && !name && form.hardware) name = check_for_hwaddr(address);
    if (form.named && !name && symbols) {
        label = symbols->describe(address);
        if (label.empty())
            if (const Symbol *s = symbols->at(address)) label = s->name;
        if (!label.empty()) name = label.c_str();
    }
    if (name)
        std::snprintf(text, disasm_text_size, form.named, name);
    else
        std::snprintf(text, disasm_text_size, form.number, v);
}

std::string instruction_text(const Memory &memory, uint16_t &addr, Model model, const Symbols *symbols) {
    char mnemonic[disasm_text_size];
    char operand[disasm_text_size] = "";
    const uint8_t op = memory[addr++];
    show_opcode(mnemonic, op, model);
    show_operand(memory, addr, operand, op, model, symbols);
    std::string text = mnemonic;
    if (*operand) text += std::string(" ") + operand;
    std::replace(text.begin(), text.end(), '\t', ' ');
    return text;
}
