/*
 * Turns typed addresses and conditions into numbers and lists of comparisons, and evaluates those
 * lists against the machine's state. parse_address and parse_condition each run one Parser over
 * the text: condition() splits it into comparisons, comparison() reads their sides through sum(),
 * and sum() reads terms, where a label is tried before a plain number. The parser's methods share
 * the position `at` and the first error, and return false to unwind. A finished Condition holds
 * places rather than their contents, so holds() and place_values() look the places up in a Probe
 * at each call.
 */
#include "debug/expression.h"

#include "machine/machine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// A word that stands for a register or a counter. `highest` bounds the value it may be compared
// with, and the error message quotes it.
struct Keyword {
    const char *name;
    Place::Kind kind;
    uint64_t highest;
};
// Entries follow the order of Place::Kind, because place_name() indexes this table by kind. A kind
// added to the enum needs its entry at the same position, and `byte` has to stay last, as it has
// none.
constexpr Keyword keywords[] = {
    {"a", Place::a, 0xFF},      {"x", Place::x, 0xFF},
    {"y", Place::y, 0xFF},      {"s", Place::s, 0xFF},
    {"p", Place::p, 0xFF},      {"pc", Place::pc, 0xFFFF},
    {"line", Place::line, 261}, {"frame", Place::frame, 0xFFFFFFFF},
};
constexpr uint64_t byte_highest = 0xFF;

struct OpText {
    const char *text;
    Comparison::Op op;
};
// Longer texts first, so that "<=" is not read as "<".
constexpr OpText ops[] = {{"==", Comparison::eq}, {"!=", Comparison::ne}, {"<>", Comparison::ne},
                          {"<=", Comparison::le}, {">=", Comparison::ge}, {"=", Comparison::eq},
                          {"<", Comparison::lt},  {">", Comparison::gt}};

// Characters of a label or a number. `$`, `+` and `-` are left out, so they end a word and reach
// term() and sum() as marks of their own.
bool word_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '.';
}

// Bit 0x20 turns an ASCII capital into its small letter, so PC matches pc. The typed side alone is
// folded, so keywords have to be written in lower case.
bool same_letters(std::string_view word, const char *keyword) {
    const std::string_view k = keyword;
    if (word.size() != k.size()) return false;
    for (size_t i = 0; i < k.size(); ++i)
        if ((word[i] | 0x20) != k[i]) return false;
    return true;
}

// A recursive-descent parser over one text. The entry points initialize it by position, so the
// order of the fields matters. `at` stays at or below text.size(), without which text.substr(at)
// would throw.
struct Parser {
    std::string_view text;
    const Symbols *symbols;
    NumberBase base;
    size_t at = 0;
    std::string error;

    void skip() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    }
    bool end() {
        skip();
        return at >= text.size();
    }
    // Blanks before the token are consumed even when the token is not there; nothing else is.
    bool take(std::string_view token) {
        skip();
        if (!text.substr(at).starts_with(token)) return false;
        at += token.size();
        return true;
    }
    std::string_view word() {
        skip();
        const size_t start = at;
        while (at < text.size() && word_character(text[at])) ++at;
        return text.substr(start, at - start);
    }
    // A piece of the text as a message shows it. Built by appending: GCC 12 warns wrongly (-Wrestrict)
    // about a literal added to a temporary string.
    static std::string quoted(std::string_view piece) {
        std::string q = "'";
        q.append(piece);
        q += '\'';
        return q;
    }
    // Keeps the first error, the one closest to the cause, and returns false so that a caller can
    // fail and unwind in one statement.
    bool fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }

    bool number(std::string_view digits, int radix, int64_t &value) {
        uint32_t v = 0;
        const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), v, radix);
        // from_chars stops at the first character that is no digit of the radix, so an unfinished
        // read means a bad character. A value past 32 bits is still read to its end and shows up
        // in `problem`, which is why that test comes second.
        if (digits.empty() || end != digits.data() + digits.size())
            return fail(quoted(digits) + " is not a " + (radix == 16 ? "hexadecimal" : "decimal") +
                        " number");
        if (problem != std::errc{}) return fail(quoted(digits) + " is too large");
        value = v;
        return true;
    }

    // A number or a name; an offset's plain digits are decimal.
    bool term(int64_t &value, bool offset) {
        skip();
        const bool dollar = take("$");
        const bool zero_x =
            !dollar && (text.substr(at).starts_with("0x") || text.substr(at).starts_with("0X"));
        if (zero_x) at += 2;
        const std::string_view w = word();
        if (w.empty())
            return fail(at < text.size() ? quoted(text.substr(at, 1)) + " where an address belongs"
                                         : "an address or a number is missing");
        if (dollar || zero_x) return number(w, 16, value);
        // Numbers marked with $ or 0x have returned by now, so a label cannot hide them. With a
        // hexadecimal base, `add` is the label of that name if there is one, and $0ADD otherwise.
        if (symbols) {
            uint16_t address = 0;
            switch (symbols->find(w, address)) {
            case Symbols::Found::yes: value = address; return true;
            case Symbols::Found::ambiguous: return fail(quoted(w) + " names more than one address");
            case Symbols::Found::unknown: break;
            }
        }
        const bool hex = base == NumberBase::hexadecimal && !offset;
        const bool digits_only =
            w.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string_view::npos;
        // A word that begins with a digit goes on to number(), which complains about its digits:
        // 12z is a bad number, while zz is an unknown label.
        if (!digits_only && !(w[0] >= '0' && w[0] <= '9'))
            return fail(symbols ? "no label is named " + quoted(w)
                                : quoted(w) + " is no number, and no symbols are loaded");
        return number(w, hex ? 16 : 10, value);
    }

    // Works from left to right in 64 bits without wrapping: with table at $0300, table+3-1 gives
    // $0302. The result may be negative or past $FFFF, so each caller cuts it to 16 bits or checks
    // its range.
    bool sum(int64_t &value) {
        if (!term(value, false)) return false;
        for (;;) {
            int64_t offset = 0;
            if (take("+")) {
                if (!term(offset, true)) return false;
                value += offset;
            } else if (text.substr(at).starts_with("-")) {
                ++at;
                if (!term(offset, true)) return false;
                value -= offset;
            } else {
                return true;
            }
        }
    }

    bool comparison(Comparison &c) {
        skip();
        const size_t start = at;
        const std::string_view w = word();
        const Keyword *keyword = nullptr;
        for (const Keyword &k : keywords)
            if (same_letters(w, k.name)) keyword = &k;
        if (keyword) {
            c.place = {keyword->kind, 0};
        } else {
            // Not a keyword, so the word is read again from its start as an address. For $0245 the
            // word was empty, since `$` is no word character.
            at = start;
            int64_t address;
            if (!sum(address)) return false;
            c.place = {Place::byte, static_cast<uint16_t>(address)};
        }
        const OpText *op = nullptr;
        skip();
        // take() moves `at`, so the search has to end at the first match; otherwise a later entry
        // could consume text that belongs to the value.
        for (const OpText &o : ops)
            if (!op && take(o.text)) op = &o;
        if (!op) {
            if (keyword) return fail(quoted(w) + " needs a comparison, such as " + std::string(w) + "=1");
            // An address alone: the program counter reaches it.
            c.value = c.place.address;
            // The address has to be saved in `value` before this overwrites the place. With main
            // at $401E, typing main alone becomes pc = $401E.
            c.place = {Place::pc, 0};
            c.op = Comparison::eq;
            return true;
        }
        c.op = op->op;
        int64_t value;
        if (!sum(value)) return false;
        const uint64_t highest = keyword ? keyword->highest : byte_highest;
        // pc wraps as addresses do, so pc=$FFFF+1 compares with 0. Other places do not wrap: x=0-1
        // gives -1 and is refused below.
        if (c.place.kind == Place::pc) value &= 0xFFFF;
        if (value < 0 || static_cast<uint64_t>(value) > highest)
            return fail(std::to_string(value) + " is out of range: at most " + std::to_string(highest));
        c.value = static_cast<uint64_t>(value);
        return true;
    }

    // Each inner vector is one && group: a=1 && x=2 || y=3 gives {a=1, x=2} and {y=3}. A group
    // gets at least one comparison, which matters because holds() would take an empty group as
    // true.
    bool condition(Condition &out) {
        out.any.clear();
        do {
            std::vector<Comparison> all;
            do {
                Comparison c{};
                if (!comparison(c)) return false;
                all.push_back(c);
            } while (take("&&"));
            out.any.push_back(std::move(all));
        } while (take("||"));
        return true;
    }

    // Refuses text after a complete address or condition, such as the 5 in "main 5".
    bool finished() {
        if (end()) return true;
        return fail(quoted(text.substr(at)) + " is left over");
    }
};

bool compare(uint64_t v, Comparison::Op op, uint64_t w) {
    switch (op) {
    case Comparison::eq: return v == w;
    case Comparison::ne: return v != w;
    case Comparison::lt: return v < w;
    case Comparison::le: return v <= w;
    case Comparison::gt: return v > w;
    case Comparison::ge: return v >= w;
    }
    return false;
}

} // namespace

std::string parse_address(std::string_view text, const Symbols *symbols, NumberBase base, uint16_t &address) {
    Parser p{text, symbols, base, 0, {}};
    int64_t value = 0;
    // `address` is written only when the whole text was read; on an error the caller's value stays
    // as it was. The cast does the 16-bit wrap.
    if (p.sum(value) && p.finished()) address = static_cast<uint16_t>(value);
    return p.error;
}

std::string parse_condition(std::string_view text, const Symbols *symbols, NumberBase base, Condition &out) {
    Parser p{text, symbols, base, 0, {}};
    // Parsed into a local, so that an error leaves the caller's condition untouched.
    Condition parsed;
    if (p.condition(parsed) && p.finished()) {
        parsed.text = std::string(text);
        out = std::move(parsed);
    }
    return p.error;
}

int scan_line(const Machine &m) {
    const int v = m.antic.vcount;
    return v < 0 ? v + lines_per_frame : v;
}

uint64_t place_value(const Place &place, const Probe &probe) {
    const Cpu &c = probe.m.cpu;
    switch (place.kind) {
    case Place::a: return c.a_reg;
    case Place::x: return c.x_reg;
    case Place::y: return c.y_reg;
    case Place::s: return c.s_reg;
    case Place::p: return c.flag_reg;
    case Place::pc: return c.pc_reg;
    case Place::line: return static_cast<uint64_t>(scan_line(probe.m));
    case Place::frame: return probe.frame;
    case Place::byte: return probe.m.mem[chip_register(place.address)];
    }
    return 0;
}

// A condition without groups, such as a default-constructed one, does not hold.
bool holds(const Condition &condition, const Probe &probe) {
    for (const std::vector<Comparison> &all : condition.any) {
        bool every = true;
        for (const Comparison &c : all) every = every && compare(place_value(c.place, probe), c.op, c.value);
        if (every) return true;
    }
    return false;
}

std::string place_name(const Place &place, const Symbols *symbols) {
    if (place.kind != Place::byte) return keywords[place.kind].name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "$%04X", place.address);
    const std::string name = symbols ? symbols->describe(place.address) : "";
    return name.empty() ? hex : name + " (" + hex + ")";
}

std::string place_values(const Condition &condition, const Probe &probe, const Symbols *symbols) {
    std::string out;
    std::vector<Place> said;
    for (const std::vector<Comparison> &all : condition.any)
        for (const Comparison &c : all) {
            const Place &p = c.place;
            // A place used in several comparisons is reported once. The parser gives keyword
            // places address 0, so two mentions of x match here as well.
            if (std::any_of(said.begin(), said.end(),
                            [&p](const Place &q) { return q.kind == p.kind && q.address == p.address; }))
                continue;
            said.push_back(p);
            const uint64_t v = place_value(p, probe);
            char value[32];
            // pc prints as $4043, line and frame in decimal only, and registers and bytes both
            // ways, as in 10 ($0A).
            if (p.kind == Place::pc)
                std::snprintf(value, sizeof value, "$%04llX", static_cast<unsigned long long>(v));
            else if (p.kind == Place::line || p.kind == Place::frame)
                std::snprintf(value, sizeof value, "%llu", static_cast<unsigned long long>(v));
            else
                std::snprintf(value, sizeof value, "%llu ($%02llX)", static_cast<unsigned long long>(v),
                              static_cast<unsigned long long>(v));
            if (!out.empty()) out += ", ";
            out += place_name(p, symbols) + " is " + value;
        }
    return out;
}
