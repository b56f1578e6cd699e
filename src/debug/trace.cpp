/*
 * Turns a machine's state into text for a debugging run: one line for an instruction about to
 * execute, and a profile summed over many. The profile first maps every address to a row. Each
 * stepped instruction then needs `before` and `after` as a pair, since the second charges its
 * cycles using the ticks, PC and scan line the first kept. The same cycles are counted twice over,
 * by row and by band, and `report` prints both tables.
 */
#include "debug/trace.h"

#include "debug/expression.h"
#include "disasm/disasm.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

constexpr const char *outside_name = "outside instructions";

// The values pass through C varargs, so each must match its conversion exactly, hence the casts
// and c_str() at the calls. Text past 255 characters is cut off.
std::string format(const char *f, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, f, values...);
    return text;
}

std::string share(uint64_t part, uint64_t whole) {
    return whole ? format("%5.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole))
                 : "    -";
}

} // namespace

std::string trace_line(const Machine &m, const Symbols *symbols) {
    const Cpu &c = m.cpu;
    // A copy, because instruction_text advances the address it is given past the instruction.
    uint16_t at = c.pc_reg;
    const std::string instruction = instruction_text(m.mem, at, m.model, symbols);
    std::string line =
        format("%10lld %3d %04X ", static_cast<long long>(c.totalticks), scan_line(m), c.pc_reg);
    if (symbols) line += format("%-16s ", symbols->describe(c.pc_reg, Symbols::code_reach).c_str());
    line += format("%-16s A=%02X X=%02X Y=%02X S=%02X P=%02X\n", instruction.c_str(), c.a_reg, c.x_reg,
                   c.y_reg, c.s_reg, c.flag_reg);
    return line;
}

Profile::Profile(const Symbols *symbols) : row_of_(0x10000) {
    // The 256 page rows come first, so that an address's high byte is its row's index: $4036
    // without a label goes to row 64.
    for (int page = 0; page < 256; ++page) rows_.push_back({format("$%02Xxx", page)});
    std::unordered_map<const Symbol *, uint32_t> label_rows;
    for (uint32_t a = 0; a < 0x10000; ++a) {
        const auto address = static_cast<uint16_t>(a);
        const Symbol *s = symbols ? symbols->containing(address, Symbols::code_reach) : nullptr;
        if (!s) {
            row_of_[a] = a >> 8;
            continue;
        }
        // The size is taken before the push, so it is the index the new row will get; later
        // addresses of the same symbol find it again.
        const auto [at, fresh] = label_rows.try_emplace(s, static_cast<uint32_t>(rows_.size()));
        if (fresh) rows_.push_back({s->name});
        row_of_[a] = at->second;
    }
}

void Profile::before(const Machine &m) {
    start_ = m.cpu.totalticks;
    pc_ = m.cpu.pc_reg;
    line_ = scan_line(m);
}

void Profile::after(const Machine &m) {
    // The model's count of the instruction; what else the console's time took since (ANTIC's DMA at a
    // line's start, an NMI's entry) belongs to no instruction.
    const auto own = static_cast<uint64_t>(m.cpu.clockticks6502);
    // Unsigned, so the instruction's own count must not exceed the ticks elapsed: 13 elapsed with
    // 4 its own leave 9 outside.
    const auto rest = static_cast<uint64_t>(m.cpu.totalticks - start_) - own;
    // By the PC kept in `before`, as the instruction has since moved it.
    Row &row = rows_[row_of_[pc_]];
    ++row.instructions;
    row.cycles += own;
    outside_ += rest;
    Band &at = bands_[line_ / band_lines];
    ++at.instructions;
    at.cycles += own;
    // The rest goes to the band where the instruction ended, its own cycles to the one where it
    // began.
    bands_[scan_line(m) / band_lines].outside += rest;
}

uint64_t Profile::cycles() const {
    // The bands are not added, as they hold these same cycles again.
    uint64_t total = outside_;
    for (const Row &r : rows_) total += r.cycles;
    return total;
}

std::string Profile::report(long first, long frames, const char *model_name) const {
    uint64_t instructions = 0;
    for (const Row &r : rows_) instructions += r.instructions;
    const uint64_t total = cycles();
    std::string out = format("Profile of %s %ld", frames == 1 ? "frame" : "frames", first);
    if (frames > 1) out += format("-%ld", first + frames - 1);
    out += format(" in the %s model: %llu cycles, %llu instructions\n\n", model_name,
                  static_cast<unsigned long long>(total), static_cast<unsigned long long>(instructions));

    std::vector<const Row *> used;
    for (const Row &r : rows_)
        if (r.instructions) used.push_back(&r);
    // Rows with equal cycles keep their order: pages first, then labels by ascending address.
    std::stable_sort(used.begin(), used.end(),
                     [](const Row *a, const Row *b) { return a->cycles > b->cycles; });
    out += format("%-24s %12s %12s %7s\n", "where", "instructions", "cycles", "share");
    for (const Row *r : used)
        out += format("%-24s %12llu %12llu %7s\n", r->name.c_str(),
                      static_cast<unsigned long long>(r->instructions),
                      static_cast<unsigned long long>(r->cycles), share(r->cycles, total).c_str());
    if (outside_)
        out += format("%-24s %12s %12llu %7s\n", outside_name, "", static_cast<unsigned long long>(outside_),
                      share(outside_, total).c_str());
    out += format("%-24s %12llu %12llu %7s\n\n", "total", static_cast<unsigned long long>(instructions),
                  static_cast<unsigned long long>(total), share(total, total).c_str());

    out += format("%-24s %12s %12s %12s\n", "scan lines", "instructions", "cycles", "outside");
    for (int b = 0; b < bands; ++b) {
        const Band &band = bands_[b];
        // The last band is short: 256-261, not 256-263.
        const int last = std::min(262, (b + 1) * band_lines) - 1;
        out += format("%-24s %12llu %12llu %12llu\n", format("%d-%d", b * band_lines, last).c_str(),
                      static_cast<unsigned long long>(band.instructions),
                      static_cast<unsigned long long>(band.cycles),
                      static_cast<unsigned long long>(band.outside));
    }
    return out;
}
