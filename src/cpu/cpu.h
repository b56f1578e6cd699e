// The processor: a 6502 with the 65C02 additions and some undocumented NMOS opcodes, or in the
// console model the console's own NMOS chip (cpu/nmos.h).
#pragma once
#include <cstdint>

struct Machine;

// Which machine runs. The standard model runs faster than the console, by design: 114 processor
// cycles on every line and this machine's own processor. The console model is the console's NMOS
// chip with the data sheet's timing, and ANTIC taking its DMA cycles from every line.
enum class Model : uint8_t { standard, console };
constexpr const char *model_names[] = {"standard", "console"};
// A model by its name, as every host takes it; false for any other text.
bool parse_model(const char *text, Model &model);

// Status bits of flag_reg.
enum : uint8_t {
    FLAG_N = 0x80,
    FLAG_V = 0x40,
    FLAG_U = 0x20, // no function; always set by reset, PLP and RTI
    FLAG_B = 0x10,
    FLAG_D = 0x08,
    FLAG_I = 0x04,
    FLAG_Z = 0x02,
    FLAG_C = 0x01,
};

struct Cpu {
    uint8_t a_reg = 0, x_reg = 0, y_reg = 0, s_reg = 0xFF, flag_reg = FLAG_U;
    uint16_t pc_reg = 0;

    // Working registers of the instruction being executed.
    uint8_t opcode = 0;
    uint16_t savepc = 0;
    uint8_t value = 0;
    uint16_t help = 0;
    int32_t sum = 0, saveflags = 0;

    int32_t clockticks6502 = 0; // cycles of the instruction being executed
    int64_t totalticks = 0;     // since reset; wide so that hours of play never overflow it
    int32_t timerTicks = 0;     // budget left to exec6502debug
    int32_t nmi_busy = 0, irq_busy = 0, irq_pending = 0;

    // The console model's processor stopped by a JAM opcode until reset, and whether the log said so.
    bool jammed = false, jam_reported = false;
};

// Each vector address is formed as addrmask AND the vector's address.
constexpr uint16_t addrmask = 0xFFFF;

using handler6502 = void (*)(Machine &);

// The opcode table as data: the processor's dispatch and the disassembler are both built from it.
enum class AddrMode : uint8_t { imp, imm, zp, zpx, zpy, abs, abx, aby, ind, iax, izx, izy, izp, rel };
struct Opcode {
    const char *mnemonic; // as listed; the accumulator shifts read "ASL\tA"
    handler6502 execute;
    AddrMode mode;
    uint8_t ticks;
};
extern const Opcode opcode_table[256];

// Bytes an instruction occupies, opcode included, as the processor consumes them.
int opcode_length(uint8_t op);

void init6502(Machine &m);
void reset6502(Machine &m);
// NMI entry. The console model takes it as the chip does, in 7 cycles charged to the line.
void nmi6502(Machine &m);
// IRQ entry in the standard model. In the console model IRQ is POKEY's level, which the processor
// samples after each instruction while I is clear, so this does nothing there.
void irq6502(Machine &m);
// The console model: the line that says the processor has jammed, once per jam.
void report_jam(Machine &m);
// The console cycle of the bus access under way, on totalticks's scale: the instruction's start plus
// its cycles up to that access, which for a load or a store is its last. Chips that count time (the
// beam, POKEY's timers, pots and keypad scan) place an access in the line and the frame by it.
int64_t access_cycle(const Machine &m);
// One instruction, without the scan line: fetch, base count, handler. Returns its cycles.
int execute6502(Machine &m);
// One instruction with its cycles charged to the scan line, the line step and the renderers.
void step6502(Machine &m);
// Runs whole instructions until at least n cycles have been executed; nothing when n <= 0.
void exec6502debug(Machine &m, int32_t n);
// Runs whole instructions until the next vertical blank has been stepped.
void exec6502frame(Machine &m);
