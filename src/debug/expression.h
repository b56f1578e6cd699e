// Addresses and conditions as a developer types them, with the program's own names.
//
//   address:   NUMBER | NAME, then any number of +OFFSET or -OFFSET; it wraps at 16 bits
//   condition: COMPARISON, joined by && and ||  (&& binds first)
//   comparison: PLACE OP VALUE, OP one of = == != <> < <= > >=; or an address alone: pc reaches it
//   place:     a, x, y, s, p, pc, line (the scan line, 0-261), frame, or an address: the byte there
//
// A plain number is hexadecimal or decimal as the host says (the monitor's entry is hexadecimal, the
// command line decimal); $ or 0x make it hexadecimal anywhere. An offset after + or - is decimal
// unless so marked, as listings show label+n. A word that names a label is that label; in
// hexadecimal a word of hexadecimal digits that names none is a number. Register names come first.
#pragma once
#include "debug/symbols.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Machine;

enum class NumberBase { hexadecimal, decimal };

struct Place {
    enum Kind : uint8_t { a, x, y, s, p, pc, line, frame, byte };
    Kind kind;
    uint16_t address; // of a byte
};

struct Comparison {
    enum Op : uint8_t { eq, ne, lt, le, gt, ge };
    Place place;
    Op op;
    uint64_t value;
};

// Comparisons in groups: the condition holds when every comparison of some group does.
struct Condition {
    std::vector<std::vector<Comparison>> any;
    std::string text; // as typed
};

// The machine's state a condition reads, with the frame as the host counts it.
struct Probe {
    const Machine &m;
    uint64_t frame;
};

// Each returns an error for the user, or empty.
std::string parse_address(std::string_view text, const Symbols *symbols, NumberBase base, uint16_t &address);
std::string parse_condition(std::string_view text, const Symbols *symbols, NumberBase base, Condition &out);

// Bytes are read from the address space as the monitor shows them (a chip register's mirror as the
// register), never through the bus, so looking changes nothing.
uint64_t place_value(const Place &place, const Probe &probe);
bool holds(const Condition &condition, const Probe &probe);
// "a", "line", "$0245" or "_counter ($0245)": what a place is, for messages.
std::string place_name(const Place &place, const Symbols *symbols);
// What the places a condition reads hold now: "counter ($0300) is 3 ($03), pc is $4043".
std::string place_values(const Condition &condition, const Probe &probe, const Symbols *symbols);
// The scan line as ANTIC numbers it, 0-261: the counter's -2 and -1 are lines 260 and 261.
int scan_line(const Machine &m);
