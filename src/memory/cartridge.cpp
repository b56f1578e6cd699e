// BIOS and cartridge loading into the address space.
#include "cpu/cpu.h"
#include "machine/log.h"
#include "machine/machine.h"
#include "memory/memory.h"

#include <bitset>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr unsigned bios_base = 0xF800;
constexpr unsigned cart_base = 0x4000, cart_end = 0xC000, block = 0x2000;
constexpr size_t cart16 = 16384, cart32 = 32768;

// 64-bit FNV-1a: enough to tell one dump from another.
uint64_t image_hash(const uint8_t *image, size_t size) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ image[i]) * 0x100000001B3ull;
    return h;
}

// 16 KB images that keep the whole image twice, whatever their code says.
struct LayoutRule {
    bool (*matches)(const uint8_t *image, const char *title);
    const char *line;
};

uint16_t start_vector(const uint8_t *image) {
    return static_cast<uint16_t>(image[0x3FFE] | image[0x3FFF] << 8);
}

const LayoutRule sixteen_plus_sixteen[] = {
    {[](const uint8_t *, const char *t) { return std::strcmp(t, "@@@@@moon@patrol@@@@") == 0; },
     "Mapping for Moon Patrol  (16+16)\n"},
    {[](const uint8_t *, const char *t) { return std::strncmp(t, "asfilmLt", 8) == 0; },
     "Mapping for SW-Arcade  (16+16)\n"},
    {[](const uint8_t *image, const char *) { return start_vector(image) == 0x9255; },
     "Mapping for Super Pacman  (16+16)\n"},
    {[](const uint8_t *image, const char *) { return image[0x3FFF] == 0x80; },
     "Mapping for reset vec = 8000h  (16+16)\n"},
    {[](const uint8_t *image, const char *) { return image[0x3FFF] == 0x81; },
     "Mapping for reset vec = 81xxh eg: Tempest (16+16)\n"},
};

// The image's byte at a window address in a layout. Linear: the image ends at 0xBFFF and repeats
// below it. Halves (16 KB only): the first 8 KB at 0x4000 and 0x6000, the second at 0x8000 and 0xA000.
uint8_t placed_byte(const uint8_t *image, size_t size, CartLayout layout, unsigned address) {
    if (layout == CartLayout::halves) return image[(address >= 0x8000 ? block : 0) + (address & (block - 1))];
    return image[(address - cart_base) % size];
}

// The 6502's documented opcodes, BRK aside: what cartridge code is made of.
constexpr uint32_t documented[8] = {0x63636762, 0x63637773, 0x63637763, 0x63637763,
                                    0x27737572, 0x77737777, 0x63637773, 0x63637773};
bool is_documented(uint8_t op) { return documented[op >> 5] >> (op & 31) & 1; }

// How well a layout puts code where the image points: the code is followed from the start vector,
// down both ways of every branch, into every JMP and JSR, and into each page-2 interrupt vector the
// code sets from immediate values (LDA #lo / STA vector ...). Each documented instruction reached
// counts one; each path that runs into anything else costs eight.
long code_score(const uint8_t *image, size_t size, CartLayout layout) {
    constexpr uint16_t vectors = 0x0200, vectors_end = 0x021C;
    constexpr long bad_path_cost = 8;
    auto in_window = [](unsigned a) { return a >= cart_base && a < cart_end; };
    auto visited = std::make_unique<std::bitset<0x10000>>();
    std::vector<uint16_t> pending = {start_vector(image)};
    uint8_t vector_bytes[vectors_end - vectors] = {};
    std::bitset<vectors_end - vectors> vector_known;
    long score = 0;
    while (!pending.empty()) {
        unsigned pc = pending.back();
        pending.pop_back();
        int known[3] = {-1, -1, -1}; // A, X and Y when set from an immediate on this path
        while (in_window(pc) && !visited->test(pc)) {
            visited->set(pc);
            const uint8_t op = placed_byte(image, size, layout, pc);
            const int length = opcode_length(op);
            if (!is_documented(op) || !in_window(pc + length - 1)) {
                score -= bad_path_cost;
                break;
            }
            ++score;
            const uint8_t lo = length > 1 ? placed_byte(image, size, layout, pc + 1) : 0;
            const unsigned word = lo | (length == 3 ? placed_byte(image, size, layout, pc + 2) << 8 : 0);
            const unsigned next = pc + length;
            const char *name = opcode_table[op].mnemonic;
            const int reg = name[2] == 'A' ? 0 : name[2] == 'X' ? 1 : name[2] == 'Y' ? 2 : -1;
            if (opcode_table[op].mode == AddrMode::rel)
                pending.push_back(static_cast<uint16_t>(next + int8_t(lo)));
            if (op == 0x4C || op == 0x20) pending.push_back(static_cast<uint16_t>(word));
            if (op == 0x4C || op == 0x6C || op == 0x60 || op == 0x40) break; // JMP, JMP (), RTS, RTI
            if (std::strncmp(name, "ST", 2) == 0 && opcode_table[op].mode == AddrMode::abs && reg >= 0 &&
                word >= vectors && word < vectors_end) {
                if (known[reg] < 0) {
                    vector_known.reset(word - vectors);
                } else {
                    vector_bytes[word - vectors] = static_cast<uint8_t>(known[reg]);
                    vector_known.set(word - vectors);
                    const unsigned pair = (word - vectors) & ~1u;
                    if (vector_known.test(pair) && vector_known.test(pair + 1))
                        pending.push_back(
                            static_cast<uint16_t>(vector_bytes[pair] | vector_bytes[pair + 1] << 8));
                }
            }
            // Any other instruction that changes a register leaves its value unknown (a shift of
            // memory too, which only makes the search more cautious).
            static const char *const changes[3] = {"LDA TXA TYA PLA ADC SBC AND ORA EOR ASL LSR ROL ROR",
                                                   "LDX TAX TSX INX DEX", "LDY TAY INY DEY"};
            const std::string mnemonic(name, 3);
            for (int r = 0; r < 3; ++r)
                if (std::strstr(changes[r], mnemonic.c_str())) known[r] = -1;
            if (op == 0xA9) known[0] = lo;
            if (op == 0xA2) known[1] = lo;
            if (op == 0xA0) known[2] = lo;
            pc = next;
        }
    }
    return score;
}

void place(Machine &m, const uint8_t *image, size_t size, CartLayout layout) {
    for (unsigned a = cart_base; a < cart_end; ++a)
        m.mem[static_cast<uint16_t>(a)] = placed_byte(image, size, layout, a);
    m.cart.layout = layout;
}

// 16 KB: the header's rules, then the code's own evidence, then mirrored halves.
void place16(Machine &m, const uint8_t *image, CartLayout forced) {
    core_log(m, "16k cart.\n");
    char title[21] = {};
    for (int i = 0; i < 20 && image[0x3FE8 + i]; i++) title[i] = static_cast<char>(image[0x3FE8 + i]);
    core_log(m, "Cart signature is %s\n", title);

    if (forced != CartLayout::automatic) {
        core_log(m, forced == CartLayout::linear ? "Mapping as asked: linear (16+16)\n"
                                                 : "Mapping as asked: mirrored halves\n");
        return place(m, image, cart16, forced);
    }
    for (const LayoutRule &rule : sixteen_plus_sixteen) {
        if (rule.matches(image, title)) {
            core_log(m, "%s", rule.line);
            return place(m, image, cart16, CartLayout::linear);
        }
    }
    const long linear = code_score(image, cart16, CartLayout::linear);
    const long halves = code_score(image, cart16, CartLayout::halves);
    if (linear > halves) {
        core_log(m, "Mapping by the code at the start and interrupt vectors: linear (16+16)\n");
        return place(m, image, cart16, CartLayout::linear);
    }
    core_log(m, "Mapping as mirrored halves\n");
    place(m, image, cart16, CartLayout::halves);
}
} // namespace

void initimage(Machine &m) { m.mem = Memory{}; }

int loadROM(Machine &m, const uint8_t *image, size_t size) {
    if (size != bios_size) {
        core_log(m, "ERROR: the BIOS image is %zu bytes long, a BIOS image is %zu bytes!\n", size, bios_size);
        return 1;
    }
    core_log(m, "5200 ROM loaded.\n");
    std::memcpy(m.mem.memory5200 + bios_base, image, bios_size);
    return 0;
}

int loadCART(Machine &m, const uint8_t *image, size_t size, CartLayout forced) {
    core_log(m, "File length: %zu\n", size);
    if (size != 4096 && size != 8192 && size != cart16 && size != cart32) {
        core_log(m, "Cartridge size not 4k, 8k, 16k or 32k !!!\n");
        return 4;
    }
    if (size == cart16) {
        place16(m, image, forced);
    } else {
        core_log(m, "%zuk cart.\n", size / 1024);
        if (forced == CartLayout::halves)
            core_log(m, "Only a 16k cart can be mapped as halves: mapping it linear\n");
        place(m, image, size, CartLayout::linear);
    }
    core_log(m, "PAL compatibility byte: %2X\n", m.mem[0xBFE7]);
    m.cart.size = static_cast<uint32_t>(size);
    m.cart.hash = image_hash(image, size);
    return 0;
}

bool parse_layout(const char *text, CartLayout &layout) {
    const bool linear = std::strcmp(text, "linear") == 0;
    if (!linear && std::strcmp(text, "halves") != 0) return false;
    layout = linear ? CartLayout::linear : CartLayout::halves;
    return true;
}
