// Breakpoints and watchpoints, checked by a debugging run between instructions: an address reached,
// a read or a write of an address or a range (a chip register through any of its mirrors), a
// condition coming true, a scan line beginning. A run steps one instruction at a time and asks
// before() ahead of each one (but its first, so that a run can leave the place it stopped at) and
// after() once it ran.
#pragma once
#include "debug/access.h"
#include "debug/expression.h"
#include "debug/symbols.h"

#include <cstdint>
#include <string>
#include <vector>

struct Machine;

struct Breakpoint {
    enum Kind : uint8_t { address, read, write, condition, line };
    Kind kind = address;
    uint16_t first = 0, last = 0; // an address, or a range to watch
    Condition when;               // a condition's
    int scan_line = 0;            // a line's
    std::string text;             // as typed
    int number = 0;
    bool enabled = true;
    bool was_true = false; // a condition stops as it comes true, not while it stays so
};

class Debugger {
  public:
    Symbols symbols;

    // The number the breakpoint gets, from 1.
    int add(Breakpoint b);
    bool remove(int number);
    void clear() { breakpoints_.clear(); }
    // Switches a breakpoint on or off; false when there is none of that number.
    bool toggle(int number);
    const std::vector<Breakpoint> &breakpoints() const { return breakpoints_; }
    bool active() const;
    const Symbols *names() const { return symbols.empty() ? nullptr : &symbols; }

    // A run starts here: conditions and lines that hold now wait until they come true again.
    void start(const Machine &m, uint64_t frame);
    // Ahead of the instruction at PC: the reason the run stops before it, or empty.
    std::string before(const Machine &m, uint64_t frame, bool check = true);
    // Once it ran: a watched write made by an interrupt entry (which pushes PC and the status), or
    // empty. The run then stops at the handler's first instruction.
    std::string after(const Machine &m);

    // One instruction of a debugging run, which `run` makes (with any work of the host's between
    // frames), with the checks on either side: the reason the run stops, or empty. The first
    // instruction of a run is not checked before it runs.
    template <class Run> std::string step(const Machine &m, uint64_t frame, bool first, Run run) {
        if (std::string why = before(m, frame, !first); !why.empty()) return why;
        run();
        return after(m);
    }

    // "_counter ($0245)" or "$0245".
    std::string where(uint16_t address) const;

  private:
    std::vector<Breakpoint> breakpoints_;
    int next_number_ = 1;
    int last_line_ = -1;
    Accesses pending_; // of the instruction before() looked at
    bool looked_ = false;
};

// What a breakpoint is, for its list: "at main ($401E)", "write $0301..$0308", "when x=0".
std::string describe(const Breakpoint &b, const Debugger &d);
