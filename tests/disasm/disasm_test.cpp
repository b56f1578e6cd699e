// The instruction texts: mnemonics, operand forms and the console's location names.
#include "disasm/disasm.h"

#include "cpu/cpu.h"
#include "cpu/nmos.h"
#include "support/support.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// poke writes an instruction into the machine's memory, and operand decodes it there and reports
// where the following one starts. Memory keeps what earlier cases of the same test wrote, so bytes
// after a short instruction may be left over; the checks on the next address show that they are
// not taken as operands.
class DisassemblerTest : public wex_test::MachineTest {
  protected:
    // The address is 16 bits wide and wraps, so bytes running past 0xFFFF go on at 0.
    void poke(uint16_t at, const std::vector<uint8_t> &bytes) {
        for (uint8_t b : bytes) m.mem[at++] = b;
    }

    // The operand text of the instruction whose opcode is at `at`; `next` takes the address after it.
    std::string operand(uint16_t at, uint16_t &next) {
        // An instruction without an operand is expected to leave the buffer as it was, so such
        // cases compare with these same two spaces.
        char text[disasm_text_size] = "  ";
        next = static_cast<uint16_t>(at + 1);
        // show_operand starts at the first operand byte and moves next on by the bytes it takes:
        // from 0x3001 to 0x3003 for LDA absolute, and not at all for the accumulator form. The
        // opcode is passed separately because next is already past it.
        show_operand(m.mem, next, text, m.mem[at]);
        return text;
    }
};

// The format takes one hexadecimal value. The two spaces of Form::none contain no conversion, and
// printf then ignores the argument, so the caller needs no special case.
std::string operand_text(const char *format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct OperandCase {
    const char *what;
    uint16_t origin;
    std::vector<uint8_t> bytes;
    const char *text;
};

// The same number is named or not by how it is used. 0x11 reads as sPOT0 when it is a zero page
// address, plain or indexed, but stays $11 as an immediate or inside (zp), (zp),Y and (zp,X).
// Likewise 0x0200 is ImmIRQVec in the indirect jump and $200 in (abs,X).
TEST_F(DisassemblerTest, OperandsAreNamedOnlyInTheNamedForms) {
    // A branch target is the address after the two-byte instruction plus a signed offset, kept to
    // 16 bits. From 0x0010 the offset 0x80 is -128, so 0x0012 - 128 wraps to 0xFF92; from 0xFFF0
    // the offset 0x7F gives 0xFFF2 + 127 = 0x10071, shown as $71.
    const OperandCase cases[] = {
        {"absolute", 0x3000, {0xAD, 0x0A, 0xE8}, "SKREST/RANDOM"},
        {"absolute,X", 0x3000, {0xBD, 0x0B, 0xD4}, "VCOUNT, X"},
        {"absolute,Y", 0x3000, {0x99, 0x00, 0xC0}, "HPOSP0/M0PF, Y"},
        {"zero page", 0x3000, {0xA5, 0x11}, "sPOT0"},
        {"zero page,X", 0x3000, {0xB5, 0x10}, "sCOLBK, X"},
        {"zero page,Y", 0x3000, {0x96, 0x11}, "sPOT0, Y"},
        {"indirect", 0x3000, {0x6C, 0x00, 0x02}, "(ImmIRQVec)"},
        {"absolute below 0x100", 0x3000, {0xAD, 0x04, 0x00}, "ATTRACT_TIMER"},
        {"absolute without a record", 0x3000, {0x8D, 0x0C, 0xE8}, "$e80c"},
        {"zero page without a record", 0x3000, {0x85, 0x80}, "$80"},
        {"immediate", 0x3000, {0xA9, 0x11}, "#$11"},
        {"(zp),Y", 0x3000, {0xB1, 0x11}, "($11),Y"},
        {"(zp,X)", 0x3000, {0xA1, 0x11}, "($11,X)"},
        {"(zp)", 0x3000, {0x72, 0x11}, "($11)"},
        {"(abs,X)", 0x3000, {0x7C, 0x00, 0x02}, "($200,X)"},
        {"SKB's skipped byte", 0x3000, {0x44, 0x11}, "#$11"},
        {"SKW's skipped word", 0x3000, {0x5C, 0x0A, 0xE8}, "#$e80a"},
        {"branch to itself", 0x4000, {0xF0, 0xFE}, "$4000"},
        {"branch back across 0", 0x0010, {0xD0, 0x80}, "$ff92"},
        {"branch forward across 0xFFFF", 0xFFF0, {0x10, 0x7F}, "$71"},
        {"accumulator form keeps the text", 0x3000, {0x0A}, "  "},
    };
    for (const OperandCase &c : cases) {
        SCOPED_TRACE(c.what);
        poke(c.origin, c.bytes);
        uint16_t next;
        EXPECT_EQ(operand(c.origin, next), c.text);
        // The number of bytes in the case doubles as the expected instruction length. next has no
        // value until the operand call above has filled it.
        EXPECT_EQ(next, static_cast<uint16_t>(c.origin + c.bytes.size()));
    }
}

// The text as the tables of opcodes and operand forms give it, for every opcode they list but 0xFF,
// which the processor executes as INS abs,X.
enum class Form { none, imm, zp, zpx, zpy, abs, abx, aby, izx, izy, rel, ind };
// For the accumulator shifts the A belongs to the mnemonic, after a tab, and the form is none:
// 0x0A must leave the operand buffer untouched.
struct Documented {
    uint8_t op;
    const char *mnemonic;
    Form form;
};
// Opcodes absent from this table are still covered by the test over all 256, but there only
// against opcode_table and opcode_length. The form selects the expected operand through
// form_texts, so 0x96 and 0xB6 must be zpy, not zpx: their index register is Y.
constexpr Documented documented[] = {
    {0x00, "BRK", Form::none},    {0x01, "ORA", Form::izx},  {0x05, "ORA", Form::zp},
    {0x06, "ASL", Form::zp},      {0x08, "PHP", Form::none}, {0x09, "ORA", Form::imm},
    {0x0A, "ASL\tA", Form::none}, {0x0D, "ORA", Form::abs},  {0x0E, "ASL", Form::abs},
    {0x10, "BPL", Form::rel},     {0x11, "ORA", Form::izy},  {0x15, "ORA", Form::zpx},
    {0x16, "ASL", Form::zpx},     {0x18, "CLC", Form::none}, {0x19, "ORA", Form::aby},
    {0x1D, "ORA", Form::abx},     {0x1E, "ASL", Form::abx},  {0x20, "JSR", Form::abs},
    {0x21, "AND", Form::izx},     {0x24, "BIT", Form::zp},   {0x25, "AND", Form::zp},
    {0x26, "ROL", Form::zp},      {0x28, "PLP", Form::none}, {0x29, "AND", Form::imm},
    {0x2A, "ROL\tA", Form::none}, {0x2C, "BIT", Form::abs},  {0x2D, "AND", Form::abs},
    {0x2E, "ROL", Form::abs},     {0x30, "BMI", Form::rel},  {0x31, "AND", Form::izy},
    {0x35, "AND", Form::zpx},     {0x36, "ROL", Form::zpx},  {0x38, "SEC", Form::none},
    {0x39, "AND", Form::aby},     {0x3D, "AND", Form::abx},  {0x3E, "ROL", Form::abx},
    {0x40, "RTI", Form::none},    {0x41, "EOR", Form::izx},  {0x45, "EOR", Form::zp},
    {0x46, "LSR", Form::zp},      {0x48, "PHA", Form::none}, {0x49, "EOR", Form::imm},
    {0x4A, "LSR\tA", Form::none}, {0x4C, "JMP", Form::abs},  {0x4D, "EOR", Form::abs},
    {0x4E, "LSR", Form::abs},     {0x50, "BVC", Form::rel},  {0x51, "EOR", Form::izy},
    {0x55, "EOR", Form::zpx},     {0x56, "LSR", Form::zpx},  {0x58, "CLI", Form::none},
    {0x59, "EOR", Form::aby},     {0x5D, "EOR", Form::abx},  {0x5E, "LSR", Form::abx},
    {0x60, "RTS", Form::none},    {0x61, "ADC", Form::izx},  {0x65, "ADC", Form::zp},
    {0x66, "ROR", Form::zp},      {0x68, "PLA", Form::none}, {0x69, "ADC", Form::imm},
    {0x6A, "ROR\tA", Form::none}, {0x6C, "JMP", Form::ind},  {0x6D, "ADC", Form::abs},
    {0x6E, "ROR", Form::abs},     {0x70, "BVS", Form::rel},  {0x71, "ADC", Form::izy},
    {0x75, "ADC", Form::zpx},     {0x76, "ROR", Form::zpx},  {0x78, "SEI", Form::none},
    {0x79, "ADC", Form::aby},     {0x7D, "ADC", Form::abx},  {0x7E, "ROR", Form::abx},
    {0x81, "STA", Form::izx},     {0x84, "STY", Form::zp},   {0x85, "STA", Form::zp},
    {0x86, "STX", Form::zp},      {0x88, "DEY", Form::none}, {0x8A, "TXA", Form::none},
    {0x8C, "STY", Form::abs},     {0x8D, "STA", Form::abs},  {0x8E, "STX", Form::abs},
    {0x90, "BCC", Form::rel},     {0x91, "STA", Form::izy},  {0x94, "STY", Form::zpx},
    {0x95, "STA", Form::zpx},     {0x96, "STX", Form::zpy},  {0x98, "TYA", Form::none},
    {0x99, "STA", Form::aby},     {0x9A, "TXS", Form::none}, {0x9D, "STA", Form::abx},
    {0xA0, "LDY", Form::imm},     {0xA1, "LDA", Form::izx},  {0xA2, "LDX", Form::imm},
    {0xA3, "LAX", Form::izx},     {0xA4, "LDY", Form::zp},   {0xA5, "LDA", Form::zp},
    {0xA6, "LDX", Form::zp},      {0xA7, "LAX", Form::zp},   {0xA8, "TAY", Form::none},
    {0xA9, "LDA", Form::imm},     {0xAA, "TAX", Form::none}, {0xAC, "LDY", Form::abs},
    {0xAD, "LDA", Form::abs},     {0xAE, "LDX", Form::abs},  {0xAF, "LAX", Form::abs},
    {0xB0, "BCS", Form::rel},     {0xB1, "LDA", Form::izy},  {0xB3, "LAX", Form::izy},
    {0xB4, "LDY", Form::zpx},     {0xB5, "LDA", Form::zpx},  {0xB6, "LDX", Form::zpy},
    {0xB7, "LAX", Form::zpy},     {0xB8, "CLV", Form::none}, {0xB9, "LDA", Form::aby},
    {0xBA, "TSX", Form::none},    {0xBC, "LDY", Form::abx},  {0xBD, "LDA", Form::abx},
    {0xBE, "LDX", Form::aby},     {0xBF, "LAX", Form::aby},  {0xC0, "CPY", Form::imm},
    {0xC1, "CMP", Form::izx},     {0xC4, "CPY", Form::zp},   {0xC5, "CMP", Form::zp},
    {0xC6, "DEC", Form::zp},      {0xC8, "INY", Form::none}, {0xC9, "CMP", Form::imm},
    {0xCA, "DEX", Form::none},    {0xCC, "CPY", Form::abs},  {0xCD, "CMP", Form::abs},
    {0xCE, "DEC", Form::abs},     {0xD0, "BNE", Form::rel},  {0xD1, "CMP", Form::izy},
    {0xD5, "CMP", Form::zpx},     {0xD6, "DEC", Form::zpx},  {0xD8, "CLD", Form::none},
    {0xD9, "CMP", Form::aby},     {0xDD, "CMP", Form::abx},  {0xDE, "DEC", Form::abx},
    {0xE0, "CPX", Form::imm},     {0xE1, "SBC", Form::izx},  {0xE4, "CPX", Form::zp},
    {0xE5, "SBC", Form::zp},      {0xE6, "INC", Form::zp},   {0xE8, "INX", Form::none},
    {0xE9, "SBC", Form::imm},     {0xEA, "NOP", Form::none}, {0xEC, "CPX", Form::abs},
    {0xED, "SBC", Form::abs},     {0xEE, "INC", Form::abs},  {0xF0, "BEQ", Form::rel},
    {0xF1, "SBC", Form::izy},     {0xF5, "SBC", Form::zpx},  {0xF6, "INC", Form::zpx},
    {0xF8, "SED", Form::none},    {0xF9, "SBC", Form::aby},  {0xFD, "SBC", Form::abx},
    {0xFE, "INC", Form::abx},
};

// What one operand form must print, and the instruction's length with its opcode. With the bytes
// 34 12, one-byte operands show 0x34 and two-byte operands 0x1234, low byte first; a branch shows
// 0x3000 + 2 + 0x34 = 0x3036. None of these may be an address that has a hardware name, since
// plain numbers are expected.
struct FormText {
    const char *format;
    unsigned value; // of the operand bytes 34 12 at 0x3000
    int length;
};

// By Form, in its order.
constexpr FormText form_texts[] = {
    {"  ", 0, 1},         {"#$%x", 0x34, 2},    {"$%x", 0x34, 2},      {"$%x, X", 0x34, 2},
    {"$%x, Y", 0x34, 2},  {"$%x", 0x1234, 3},   {"$%x, X", 0x1234, 3}, {"$%x, Y", 0x1234, 3},
    {"($%x,X)", 0x34, 2}, {"($%x),Y", 0x34, 2}, {"$%x", 0x3036, 2},    {"($%x)", 0x1234, 3},
};

TEST_F(DisassemblerTest, DocumentedOpcodesKeepTheirTextAndForm) {
    for (const Documented &d : documented) {
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(d.op));
        poke(0x3000, {d.op, 0x34, 0x12});
        // The enumerator's value is the row number, so reordering Form without moving the rows of
        // form_texts would check opcodes against the wrong text, and a Form with no row would
        // index past the end.
        const FormText &f = form_texts[static_cast<int>(d.form)];
        char mnemonic[disasm_text_size];
        show_opcode(mnemonic, d.op);
        EXPECT_STREQ(mnemonic, d.mnemonic);
        uint16_t next;
        EXPECT_EQ(operand(0x3000, next), operand_text(f.format, f.value));
        EXPECT_EQ(next, 0x3000 + f.length);
    }
}

// Whatever the opcode, the next instruction is read where the processor fetches it.
TEST_F(DisassemblerTest, EveryOpcodeStaysInStepWithTheProcessor) {
    for (int op = 0; op < 256; ++op) {
        const Opcode &o = opcode_table[op];
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << " " << o.mnemonic);
        // Operand 00 20: branches fall through to the next instruction, data goes to RAM at 0x2000.
        poke(0x3000, {uint8_t(op), 0x00, 0x20});
        char mnemonic[disasm_text_size];
        show_opcode(mnemonic, uint8_t(op));
        EXPECT_STREQ(mnemonic, o.mnemonic);
        uint16_t next;
        operand(0x3000, next);
        // Three sources have to agree on the length: the address the disassembler moved to,
        // opcode_length, and further down the program counter after execution.
        EXPECT_EQ(next, 0x3000 + opcode_length(uint8_t(op)));
        const std::string name = o.mnemonic;
        // These load the program counter with a target, a vector or an address from the stack, so
        // it does not end up at the instruction that follows in memory.
        if (name == "JMP" || name == "JSR" || name == "BRK" || name == "RTS" || name == "RTI") continue;
        m.cpu.pc_reg = 0x3000;
        execute6502(m);
        EXPECT_EQ(m.cpu.pc_reg, next);
    }
}

// The console model's processor: its own names, and the next instruction read where it fetches it.
TEST_F(DisassemblerTest, TheConsoleModelListsWhatItsProcessorExecutes) {
    // execute6502 is given only the machine, so the model must be set here; the show functions
    // take it as an argument and have to be passed the same one.
    m.model = Model::console;
    // The models differ in length as well as in names: BRK takes its following byte here, giving
    // #$42 and a length of 2, while the documented table has it as one byte with no operand. The
    // form still decides about names: 0x04 is a zero page NOP and shows sPOT0, 0x80 an immediate
    // NOP and shows #$7.
    const struct {
        std::vector<uint8_t> bytes;
        const char *mnemonic, *operand;
        int length;
    } cases[] = {
        {{0x02}, "JAM", "  ", 1},
        {{0x0B, 0x41}, "ANC", "#$41", 2},
        {{0x0A}, "ASL\tA", "  ", 1},
        {{0x04, 0x11}, "NOP", "sPOT0", 2},
        {{0x1C, 0x0B, 0xD4}, "NOP", "VCOUNT, X", 3},
        {{0x80, 0x07}, "NOP", "#$7", 2},
        {{0xA7, 0x80}, "LAX", "$80", 2},
        {{0x9E, 0x00, 0x20}, "SHX", "$2000, Y", 3},
        {{0x00, 0x42}, "BRK", "#$42", 2},
        {{0x12}, "JAM", "  ", 1},
        {{0x6C, 0x00, 0x02}, "JMP", "(ImmIRQVec)", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mnemonic);
        poke(0x3000, c.bytes);
        char mnemonic[disasm_text_size], text[disasm_text_size] = "  ";
        show_opcode(mnemonic, c.bytes[0], Model::console);
        EXPECT_STREQ(mnemonic, c.mnemonic);
        // The fixture's operand calls show_operand without a model, so the buffer and the address
        // after the opcode are prepared by hand here.
        uint16_t next = 0x3001;
        show_operand(m.mem, next, text, c.bytes[0], Model::console);
        EXPECT_STREQ(text, c.operand);
        EXPECT_EQ(next, 0x3000 + c.length);
    }
    for (int op = 0; op < 256; ++op) {
        const NmosOpcode &o = nmos_opcodes[op];
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << " " << o.mnemonic);
        poke(0x3000, {uint8_t(op), 0x00, 0x20});
        char text[disasm_text_size] = "  ";
        uint16_t next = 0x3001;
        show_operand(m.mem, next, text, uint8_t(op), Model::console);
        EXPECT_EQ(next, 0x3000 + o.length);
        const std::string name = o.mnemonic;
        // JAM joins the list because the processor stops on it and does not go on to a following
        // instruction.
        if (name == "JMP" || name == "JSR" || name == "BRK" || name == "RTS" || name == "RTI" ||
            name == "JAM")
            continue;
        // A fresh Cpu keeps registers and flags left by the previous opcode from affecting this
        // one. The program counter is part of it, so it has to be set after the reset, not before.
        m.cpu = Cpu{};
        m.cpu.pc_reg = 0x3000;
        execute6502(m);
        EXPECT_EQ(m.cpu.pc_reg, next);
    }
}

TEST(HardwareNames, FirstMatchAmongTheFilledRecordsOnly) {
    // A null name means that the address must have none. Mirrors repeat a block of registers:
    // 0xCFFA is 0xC01A plus 127 times 0x20 and so is COLBK, and 0xEFFE is 0xE80E plus 127 times
    // 0x10. A register without a name has none in a mirror either: 0xEB0C repeats 0xE80C.
    const struct {
        uint16_t address;
        const char *name;
    } cases[] = {{0x0000, "sIRQEN"},
                 {0x0018, "sPOT7"},
                 {0x021A, "POKEYT3Vec"},
                 {0xC010, "GRAFP3/TRIG0"},
                 {0xD40F, "NMIRES/NMIST"},
                 {0xE80F, "SKCTL/SKSTAT"},
                 {0xFFFC, "RESETVec"},
                 {0x0019, nullptr},
                 {0xFFFE, nullptr},
                 // the chips' mirrors have their registers' names
                 {0xCFFA, "COLBK"},
                 {0xC030, "GRAFP3/TRIG0"},
                 {0xD4FA, "WSYNC"},
                 {0xD41B, "VCOUNT"},
                 {0xEB00, "AUDF1"},
                 {0xEFFE, "IRQEN/IRQST"},
                 {0xEB0C, nullptr},
                 {0xD500, nullptr},
                 {0xF000, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        const char *name = check_for_hwaddr(c.address);
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
    }
    // The empty records are never searched, even when something fills one.
    const hwrecord saved = hwtable[120];
    // A complete record with a name and an address, placed at 120, must still not be found, which
    // shows that the search ends before it.
    hwtable[120] = {"EXTRA", 0x4321};
    EXPECT_EQ(check_for_hwaddr(0x4321), nullptr);
    // hwtable is shared by the whole program, and the loop below requires record 120 to be empty,
    // so it is put back first.
    hwtable[120] = saved;
    for (int i = 103; i < 150; ++i) EXPECT_EQ(hwtable[i].name[0], '\0') << i;
}

} // namespace

namespace {

// Our assembled homebrew program (roms/homebrew/count.s) with its label file: each operand that has a
// name of the program's shows it, in both models' listings; the console's names stay where the
// program has none. Addresses from the program's listing.
TEST_F(DisassemblerTest, ProgramSymbolsNameOperandsAndBranchTargets) {
    Symbols symbols;
    ASSERT_EQ(
        symbols.parse(wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "roms/count-asm.lbl")), "");
    const std::vector<uint8_t> cart = wex_test::built_rom("count-asm.a52");
    // The image is placed at 0x4000, the address the listing counts from: its first byte is the
    // SEI expected there.
    for (size_t i = 0; i < cart.size(); ++i) m.mem[static_cast<uint16_t>(0x4000 + i)] = cart[i];
    // The program's names reach further than the console's: the pointer in STA (ptr),Y is named,
    // where the same form shows ($80),Y without symbols. The store at 0x401C goes one byte past a
    // label and shows ptr+1. The immediate in LDA #$1 stays a number.
    const struct {
        uint16_t at;
        const char *text;
    } cases[] = {
        {0x4008, "STA counter"}, {0x4010, "STA table, X"}, {0x4014, "BPL @clear"}, {0x4018, "STA ptr"},
        {0x401C, "STA ptr+1"},   {0x401E, "JSR bump"},     {0x4026, "BNE main"},   {0x4037, "BNE @loop"},
        {0x402A, "STA NMIEN"},   {0x4043, "LDA VCOUNT"},   {0x4049, "JMP idle"},   {0x4053, "STA (ptr),Y"},
        {0x4016, "LDA #$1"},     {0x4000, "SEI"},
    };
    for (Model model : {Model::standard, Model::console})
        for (const auto &c : cases) {
            // instruction_text moves its address argument on to the next instruction, so it gets a
            // copy of the table's entry.
            uint16_t at = c.at;
            EXPECT_EQ(instruction_text(m.mem, at, model, &symbols), c.text) << std::hex << c.at;
        }
    // Without the symbols nothing changes.
    uint16_t at = 0x401E;
    EXPECT_EQ(instruction_text(m.mem, at, Model::standard, nullptr), "JSR $404c");
    EXPECT_EQ(at, 0x4021);
    at = 0x4053;
    EXPECT_EQ(instruction_text(m.mem, at, Model::standard, nullptr), "STA ($80),Y");
}

// The compiled program (roms/homebrew/count.c) by its label file: main calls bump by name and its
// loop compares the counter by name, as the C source has them.
TEST_F(DisassemblerTest, CompiledProgramsNamesInItsListing) {
    Symbols symbols;
    ASSERT_EQ(symbols.parse(wex_test::read_text(std::filesystem::path(WEX_BINARY_DIR) / "roms/count-c.lbl")),
              "");
    const std::vector<uint8_t> cart = wex_test::built_rom("count-c.a52");
    for (size_t i = 0; i < cart.size(); ++i) m.mem[static_cast<uint16_t>(0x4000 + i)] = cart[i];
    uint16_t at = 0;
    // find writes the label's address into at, where the listing starts; without it the loop would
    // decode from address 0.
    ASSERT_EQ(symbols.find("_main", at), Symbols::Found::yes);
    std::vector<std::string> listing;
    // Each call moves at on, so this lists twelve instructions in a row from _main. The call and
    // the load must both lie within them; their exact positions are left open.
    for (int i = 0; i < 12; ++i) listing.push_back(instruction_text(m.mem, at, Model::console, &symbols));
    EXPECT_NE(std::find(listing.begin(), listing.end(), "JSR _bump"), listing.end());
    EXPECT_NE(std::find(listing.begin(), listing.end(), "LDA _counter"), listing.end());
}

// Data addresses a page or less past a label are label+n; the linker's names come last.
TEST_F(DisassemblerTest, LabelPlusOffsetAndLinkerNames) {
    Symbols symbols;
    ASSERT_EQ(
        symbols.parse("al 000300 .buffer\nal 000410 .__BSS_SIZE__\nal 00C01A .__HW__\nal 000000 .zero\n"),
        "");
    // buffer is at 0x300: 0x3FF is 255 past it and still shown as an offset, 0x400 is 256 past it
    // and stays a number. 0x410 is further still, so the linker's name is what remains.
    const struct {
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {{0x8D, 0x05, 0x03}, "STA buffer+5"},
        {{0x8D, 0xFF, 0x03}, "STA buffer+255"},
        {{0x8D, 0x00, 0x04}, "STA $400"},
        {{0x8D, 0x10, 0x04}, "STA __BSS_SIZE__"}, // nothing else names it
        {{0x8D, 0x1A, 0xC0}, "STA COLBK"},        // the console's name before a linker's
        {{0xA5, 0x00}, "LDA zero"},               // the program's before the console's sIRQEN
        {{0xA9, 0x00}, "LDA #$0"},                // a constant stays a number
    };
    for (const auto &c : cases) {
        poke(0x5000, c.bytes);
        uint16_t at = 0x5000;
        EXPECT_EQ(instruction_text(m.mem, at, Model::standard, &symbols), c.text);
    }
}

} // namespace
