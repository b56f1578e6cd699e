/*
 * Decides before an instruction whether a breakpoint stops the run, and after it whether an
 * interrupt entry wrote to a watched stack address. start records the conditions and the scan line
 * as they stand, before predicts the coming accesses into pending_ and returns the reason to stop,
 * and after compares the predicted S with the real one. They have to be called in that order,
 * because before and after rely on the state left by the earlier calls. An empty string means
 * there is no reason to stop.
 */
#include "debug/debugger.h"

#include "machine/machine.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string hex4(uint16_t a) {
    char text[8];
    std::snprintf(text, sizeof text, "$%04X", a);
    return text;
}

// A chip register is watched through all its mirrors.
bool watched(const Breakpoint &b, uint16_t address) {
    auto in = [&b](uint16_t a) { return a >= b.first && a <= b.last; };
    // The address is also tested as it stands, since add folds only single addresses: a range
    // typed over mirrors keeps its own bounds.
    return in(address) || in(chip_register(address));
}

// Kinds other than read and write never match here.
bool watches(const Breakpoint &b, const Access &a) {
    return b.enabled && (b.kind == Breakpoint::write ? a.write : b.kind == Breakpoint::read && !a.write) &&
           watched(b, a.address);
}

std::string numbered(const Breakpoint &b, const std::string &what) {
    std::string text = "#"; // appended: GCC 12 warns wrongly (-Wrestrict) of a literal plus a temporary
    return text.append(std::to_string(b.number)).append(" ").append(what);
}

} // namespace

int Debugger::add(Breakpoint b) {
    // A single chip register is watched as the register, whichever mirror was typed.
    if (b.first == b.last && (b.kind == Breakpoint::read || b.kind == Breakpoint::write))
        b.first = b.last = chip_register(b.first);
    // Removing a breakpoint does not free its number, so a number already shown is not given to a
    // later one.
    b.number = next_number_++;
    b.enabled = true;
    breakpoints_.push_back(std::move(b));
    return breakpoints_.back().number;
}

bool Debugger::remove(int number) {
    const auto at = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                 [number](const Breakpoint &b) { return b.number == number; });
    if (at == breakpoints_.end()) return false;
    breakpoints_.erase(at);
    return true;
}

bool Debugger::toggle(int number) {
    for (Breakpoint &b : breakpoints_)
        if (b.number == number) {
            b.enabled = !b.enabled;
            return true;
        }
    return false;
}

bool Debugger::active() const {
    return std::any_of(breakpoints_.begin(), breakpoints_.end(),
                       [](const Breakpoint &b) { return b.enabled; });
}

void Debugger::start(const Machine &m, uint64_t frame) {
    const Probe probe{m, frame};
    // A condition that already holds at the start must first become false before it can stop the
    // run.
    for (Breakpoint &b : breakpoints_)
        if (b.kind == Breakpoint::condition) b.was_true = holds(b.when, probe);
    // Likewise, a breakpoint on the current line waits until the line is entered anew.
    last_line_ = scan_line(m);
    looked_ = false;
}

std::string Debugger::before(const Machine &m, uint64_t frame, bool check) {
    pending_ = next_accesses(m);
    looked_ = true;
    const Probe probe{m, frame};
    const int line = scan_line(m);
    const bool new_line = line != last_line_;
    last_line_ = line;
    const Breakpoint *stopping = nullptr;
    const Access *access = nullptr;
    for (Breakpoint &b : breakpoints_) {
        bool stop = false;
        switch (b.kind) {
        case Breakpoint::address: stop = m.cpu.pc_reg == b.first; break;
        case Breakpoint::read:
        case Breakpoint::write:
            for (int i = 0; i < pending_.count && !stop; ++i)
                if (watches(b, pending_.list[i])) {
                    stop = true;
                    // Once a breakpoint has been chosen, later ones must not replace the access
                    // that its message reports.
                    if (!stopping) access = &pending_.list[i];
                }
            break;
        // Followed even while it is off or the run does not check, so that it stops only as it comes
        // true.
        case Breakpoint::condition: {
            const bool now = holds(b.when, probe);
            stop = now && !b.was_true;
            b.was_true = now;
            break;
        }
        case Breakpoint::line: stop = new_line && line == b.scan_line; break;
        }
        // The first match in list order wins, but the loop goes on so that later conditions still
        // update was_true.
        if (check && stop && b.enabled && !stopping) stopping = &b;
    }
    if (!stopping) return "";
    const Breakpoint &b = *stopping;
    switch (b.kind) {
    case Breakpoint::address: return numbered(b, "at " + where(b.first));
    case Breakpoint::read:
    case Breakpoint::write:
        return numbered(b, std::string(access->write ? "write " : "read ") + where(access->address));
    case Breakpoint::condition: return numbered(b, b.text);
    case Breakpoint::line: return numbered(b, "line " + std::to_string(b.scan_line));
    }
    return "";
}

std::string Debugger::after(const Machine &m) {
    if (!looked_ || !pending_.s_known) return "";
    // One prediction serves one step; a second call without before reports nothing.
    looked_ = false;
    // Each entry pushes three bytes below where the instruction left S.
    const auto pushed = static_cast<uint8_t>(pending_.s_after - m.cpu.s_reg);
    // Accepts one to three entries, 3, 6 or 9 bytes; any other difference is not taken for
    // interrupt entries.
    if (pushed == 0 || pushed % 3 || pushed > 9) return "";
    for (int i = pushed; i > 0; --i) {
        // Goes through the bytes in the order they were pushed. With S predicted as 0xFD and now
        // 0xFA, it tests 0x1FD, 0x1FC and 0x1FB. The inner cast wraps within the stack page, so
        // 0xFE + 3 gives 0x101.
        const auto address = static_cast<uint16_t>(0x100 | static_cast<uint8_t>(m.cpu.s_reg + i));
        for (const Breakpoint &b : breakpoints_)
            if (watches(b, {address, true}))
                return numbered(b, "write " + where(address) + " by an interrupt entry");
    }
    return "";
}

std::string Debugger::where(uint16_t address) const {
    const std::string name = symbols.describe(address);
    return name.empty() ? hex4(address) : name + " (" + hex4(address) + ")";
}

std::string describe(const Breakpoint &b, const Debugger &d) {
    switch (b.kind) {
    case Breakpoint::address: return "at " + d.where(b.first);
    case Breakpoint::read:
    case Breakpoint::write: {
        const std::string kind = b.kind == Breakpoint::read ? "read " : "write ";
        if (b.first == b.last) return kind + d.where(b.first);
        // A range is shown as bare addresses, without symbol names.
        return kind + hex4(b.first) + ".." + hex4(b.last);
    }
    case Breakpoint::condition: return "when " + b.text;
    case Breakpoint::line: return "line " + std::to_string(b.scan_line);
    }
    return "";
}
