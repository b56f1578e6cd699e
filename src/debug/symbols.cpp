/*
 * Turns the text of a build's symbol output into sorted tables and answers lookups between names
 * and addresses. parse() chooses a reader by the look of the text, the readers pass their labels
 * to add(), and index() sorts them once all are in. by_address_ owns the entries, by_name_ holds
 * positions in it, and seen_ finds repeats while the entries are still in reading order; at(),
 * containing() and find() search by bisection, so they depend on index() having run. A failed
 * parse leaves no names at all.
 */
#include "debug/symbols.h"

#include "memory/memory.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr size_t longest_name = 255;

// The parts of the memory map a label's bytes never run across: RAM, the cartridge, each chip, the
// BIOS.
int area(uint16_t address) {
    // The mapper gives cartridge and BIOS the same region_rom, so ROM from cartridge_end up gets a
    // number of its own to keep the two apart.
    return address >= cartridge_end && mapper[address] == region_rom ? 8 : mapper[address];
}

bool name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '.' || c == '$' || c == ':';
}

// The rank decides which name wins at a shared address, and containing() uses rank `label` alone.
// L followed by four capital hexadecimal digits counts as local, so L00A3 names its own address
// but never the bytes after it.
Symbol::Rank rank_of(std::string_view name) {
    if (name.size() > 4 && name.starts_with("__") && name.ends_with("__")) return Symbol::linker;
    const bool compiler_label =
        name.size() == 5 && name[0] == 'L' && std::all_of(name.begin() + 1, name.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        });
    return name.starts_with('@') || compiler_label ? Symbol::local : Symbol::label;
}

// The whole text has to be digits of the base: a sign, a 0x prefix or a trailing character fails,
// as does a value past 32 bits. `value` is meaningful only when this returns true.
bool parse_number(std::string_view text, int base, uint32_t &value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc{} && end == text.data() + text.size();
}

// Carriage return counts as blank, so files with CRLF line ends read the same.
std::string_view trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The pieces are views into `line` and last only as long as its text does.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    for (size_t i = 0; i < line.size();) {
        const size_t start = line.find_first_not_of(" \t\r", i);
        if (start == std::string_view::npos) break;
        size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        i = end;
    }
    return out;
}

// Calls `take` with each line and its number, counted on from `before`; stops at the first error it
// returns.
template <class Take> std::string each_line(std::string_view text, Take take, size_t before = 0) {
    size_t number = before;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        ++number;
        if (std::string why = take(text.substr(0, end), number); !why.empty()) return why;
        // The min() covers a last line without a newline. A newline at the very end of the text
        // adds no further empty line.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return "";
}

std::string at_line(size_t number, const std::string &what) {
    return "line " + std::to_string(number) + ": " + what;
}

// Returns what is wrong with the name, or empty when it can be kept. The readers put the line
// number in front through at_line().
std::string bad_name(std::string_view name) {
    if (name.empty()) return "a label without a name";
    if (name.size() > longest_name)
        return "a name longer than " + std::to_string(longest_name) + " characters";
    if (!std::all_of(name.begin(), name.end(), name_character)) return "a name with characters no label has";
    return "";
}

// The value of `key` in a debug-info line's "key=value,key=value" fields, quotes removed.
std::string_view field(std::string_view fields, std::string_view key) {
    // Walks field by field instead of searching for the key, so a key's letters inside another
    // name or a quoted value do not match. A missing key and an empty value both give an empty
    // view.
    size_t i = 0;
    while (i < fields.size()) {
        const size_t equals = fields.find('=', i);
        if (equals == std::string_view::npos) return {};
        const std::string_view name = fields.substr(i, equals - i);
        size_t end;
        std::string_view value;
        if (equals + 1 < fields.size() && fields[equals + 1] == '"') {
            const size_t close = fields.find('"', equals + 2);
            if (close == std::string_view::npos) return {};
            value = fields.substr(equals + 2, close - equals - 2);
            // A quoted value may hold commas, so it ends at its closing quote; `end` is then the
            // comma behind it, just as in the unquoted case.
            end = close + 1;
        } else {
            end = std::min(fields.find(',', equals), fields.size());
            value = fields.substr(equals + 1, end - equals - 1);
        }
        if (name == key) return value;
        i = end + 1;
    }
    return {};
}

} // namespace

void Symbols::add(std::string name, uint32_t value, uint32_t size, uint32_t extent) {
    // Values past 16 bits are no address of this machine: a linker's sizes and bounds.
    if (value > 0xFFFF) return;
    // A label file lists some names twice.
    const auto [seen, fresh] = seen_.try_emplace(name + '@' + std::to_string(value), by_address_.size());
    // The same name at the same address keeps one entry, with the larger size. find() relies on
    // this when it takes a second entry of a name to mean another address.
    if (!fresh) {
        Symbol &earlier = by_address_[seen->second];
        earlier.size = std::max(earlier.size, size);
        return;
    }
    // Has to be worked out before the next line moves the name away.
    const Symbol::Rank rank = rank_of(name);
    by_address_.push_back({std::move(name), static_cast<uint16_t>(value), size, extent, rank});
}

// Runs once after the last add(). The sort moves entries, so the positions in seen_ would go stale
// and are dropped first, and by_name_ can be filled only when by_address_ has its final order.
// Being stable, the second sort leaves equal names in order of address.
void Symbols::index() {
    seen_.clear();
    std::stable_sort(by_address_.begin(), by_address_.end(), [](const Symbol &a, const Symbol &b) {
        return a.address != b.address ? a.address < b.address : a.rank < b.rank;
    });
    by_name_.resize(by_address_.size());
    for (size_t i = 0; i < by_name_.size(); ++i) by_name_[i] = i;
    std::stable_sort(by_name_.begin(), by_name_.end(),
                     [this](size_t a, size_t b) { return by_address_[a].name < by_address_[b].name; });
}

// Debug info: one "sym" line per symbol, labels with type=lab and a value. A label's scope (a cheap
// local's is its parent's) lies in spans of segments; the span that holds the label is as far as it
// reaches, so that it never names another module's code, which the file may not name at all.
std::string Symbols::parse_debug_info(std::string_view text) {
    // `start` counts from the start of the segment, so the segment's own start is added to get an
    // address.
    struct Span {
        uint32_t segment, start, size;
    };
    // `scope` and `parent` are views into the parsed text, kept as text because either may be
    // absent.
    struct Label {
        std::string name;
        uint32_t value, size, id;
        std::string_view scope, parent;
    };
    // Everything is collected by id first and joined after the last line, so a label may refer to
    // a scope, span or segment listed further down.
    std::unordered_map<uint32_t, uint32_t> segment_start, label_scope;
    std::unordered_map<uint32_t, Span> spans;
    std::unordered_map<uint32_t, std::string_view> scope_spans;
    std::vector<Label> labels;
    auto number = [](std::string_view fields, std::string_view key, uint32_t &value) {
        const std::string_view v = field(fields, key);
        return v.starts_with("0x") ? parse_number(v.substr(2), 16, value) : parse_number(v, 10, value);
    };
    const std::string why = each_line(text, [&](std::string_view line, size_t number_of_line) -> std::string {
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return "";
        const std::string_view kind = line.substr(0, tab), fields = trimmed(line.substr(tab + 1));
        uint32_t id = 0, a = 0, b = 0, c = 0;
        // Lines without an id, such as the version line, hold nothing that is needed here.
        if (!number(fields, "id", id)) return "";
        if (kind == "seg" && number(fields, "start", a)) segment_start[id] = a;
        if (kind == "span" && number(fields, "seg", a) && number(fields, "start", b) &&
            number(fields, "size", c))
            spans[id] = {a, b, c};
        if (kind == "scope") scope_spans[id] = field(fields, "span");
        if (kind != "sym" || field(fields, "type") != "lab") return "";
        const std::string_view name = field(fields, "name"), val = field(fields, "val");
        uint32_t value, size = 0;
        if (std::string bad = bad_name(name); !bad.empty()) return at_line(number_of_line, bad);
        if (!val.starts_with("0x") || !parse_number(val.substr(2), 16, value))
            return at_line(number_of_line, "a label without a hexadecimal val=0x...");
        // The size may be missing, which leaves it 0, but one that is present has to be a number.
        if (!field(fields, "size").empty() && !number(fields, "size", size))
            return at_line(number_of_line, "a size that is no number");
        labels.push_back(
            {std::string(name), value, size, id, field(fields, "scope"), field(fields, "parent")});
        return "";
    });
    if (!why.empty()) return why;
    // Label ids with the scopes they state themselves. They are gathered before the next loop, so
    // that a child can find its parent's scope whatever the order of the lines.
    for (const Label &l : labels) {
        uint32_t scope;
        if (parse_number(l.scope, 10, scope)) label_scope[l.id] = scope;
    }
    for (Label &l : labels) {
        uint32_t scope = 0, parent = 0, extent = 0;
        // A label's own scope comes first; the parent's is used only when it has none. If neither
        // is known, the span list stays empty and the extent 0.
        bool known = parse_number(l.scope, 10, scope);
        if (const auto p = label_scope.end(); !known && parse_number(l.parent, 10, parent)) {
            if (const auto at = label_scope.find(parent); at != p) {
                scope = at->second;
                known = true;
            }
        }
        const auto listed = scope_spans.find(scope);
        std::string_view list = known && listed != scope_spans.end() ? listed->second : std::string_view{};
        // The list is span ids joined by `+`, such as 3+7. An id that is no number, or whose span
        // or segment was not listed, is passed over.
        while (!list.empty()) {
            const size_t plus = std::min(list.find('+'), list.size());
            uint32_t id;
            const auto span = parse_number(list.substr(0, plus), 10, id) ? spans.find(id) : spans.end();
            const auto segment =
                span != spans.end() ? segment_start.find(span->second.segment) : segment_start.end();
            if (segment != segment_start.end()) {
                const uint32_t first = segment->second + span->second.start, end = first + span->second.size;
                // For a segment at $4000 and a span with start 32 and size 48, the span covers
                // $4020 to $404F. A label at $4025 then gets an extent of $4050 - $4025 = 43
                // bytes.
                if (l.value >= first && l.value < end) extent = end - l.value;
            }
            list.remove_prefix(std::min(plus + 1, list.size()));
        }
        add(std::move(l.name), l.value, l.size, extent);
    }
    return "";
}

// The names held so far go first, so they are lost even when the new text turns out to be faulty.
std::string Symbols::parse(std::string_view text) {
    by_address_.clear();
    by_name_.clear();
    std::string why;
    if (text.starts_with("version\t")) {
        why = parse_debug_info(text);
    } else if (size_t at = text.find("Exports list by name:"); at != std::string_view::npos) {
        // A map file: its exports by name, in entries of a name, a value and flags (R referenced, L a
        // label or E an equate, the address size, I a constructor), two to a line, up to an empty line.
        std::string_view list = text.substr(at);
        size_t before = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
        list.remove_prefix(std::min(list.find('\n') + 1, list.size()));
        if (list.starts_with("---")) {
            list.remove_prefix(std::min(list.find('\n') + 1, list.size()));
            ++before;
        }
        // each_line() stops early only for an error, so the lines after the list's end are still
        // visited and this flag makes them do nothing.
        bool ended = false;
        why = each_line(
            list,
            [this, &ended](std::string_view line, size_t number) -> std::string {
                if (ended || trimmed(line).empty()) {
                    ended = true;
                    return "";
                }
                const std::vector<std::string_view> w = words(line);
                // Entries are groups of three words, so a line with two exports has six. A line
                // whose word count is no multiple of three fails at its last, incomplete group.
                for (size_t i = 0; i < w.size(); i += 3) {
                    uint32_t value;
                    if (i + 2 >= w.size() || !parse_number(w[i + 1], 16, value))
                        return at_line(number, "an export that is not NAME VALUE FLAGS");
                    std::string_view flags = w[i + 2];
                    if (flags.starts_with('R')) flags.remove_prefix(1);
                    if (flags.empty() || (flags[0] != 'L' && flags[0] != 'E'))
                        return at_line(number, "an export without its L or E flag");
                    // An equate is a constant and need not be an address, so it gets no entry.
                    if (flags[0] == 'E') continue;
                    if (std::string bad = bad_name(w[i]); !bad.empty()) return at_line(number, bad);
                    add(std::string(w[i]), value, 0, 0);
                }
                return "";
            },
            before);
    } else {
        // A label file: "al ADDRESS .NAME" on each line.
        why = each_line(text, [this](std::string_view line, size_t number) -> std::string {
            const std::vector<std::string_view> w = words(line);
            if (w.empty()) return "";
            // Left empty when the word count is wrong, so that w[1] is not read; the test below
            // then reports the line.
            std::string_view address = w.size() == 3 ? w[1] : std::string_view{};
            if (address.starts_with("C:")) address.remove_prefix(2);
            uint32_t value;
            if (w.size() != 3 || w[0] != "al" || !parse_number(address, 16, value) || !w[2].starts_with('.'))
                return at_line(number, "not a label line (al ADDRESS .NAME), nor a map file or debug info");
            if (std::string bad = bad_name(w[2].substr(1)); !bad.empty()) return at_line(number, bad);
            add(std::string(w[2].substr(1)), value, 0, 0);
            return "";
        });
    }
    // Also reached when labels were read but add() dropped them all for values past $FFFF.
    if (why.empty() && by_address_.empty()) why = "it holds no label (ca65 and cl65 keep them with -g)";
    if (!why.empty()) {
        // Entries added before the faulty line go too, so that empty() is true after any error.
        // by_name_ was cleared at the start and is filled only by index().
        by_address_.clear();
        seen_.clear();
        return why;
    }
    index();
    return "";
}

// Entries at one address are sorted by rank, so the first one found is the best. The pointer leads
// into by_address_ and is good only until the next parse().
const Symbol *Symbols::at(uint16_t address, bool linker_too) const {
    const auto first = std::lower_bound(by_address_.begin(), by_address_.end(), address,
                                        [](const Symbol &s, uint16_t a) { return s.address < a; });
    if (first == by_address_.end() || first->address != address) return nullptr;
    // When the first entry is a linker's name, nothing of a better rank shares the address, so no
    // further entry needs a look.
    return linker_too || first->rank != Symbol::linker ? &*first : nullptr;
}

// Starts at the first entry above `address` and walks down, past local and linker names, to the
// nearest label. If that label does not reach the address, no lower one is tried.
const Symbol *Symbols::containing(uint16_t address, uint32_t reach) const {
    auto i = std::upper_bound(by_address_.begin(), by_address_.end(), address,
                              [](uint16_t a, const Symbol &s) { return a < s.address; });
    const Symbol *found = nullptr;
    while (i != by_address_.begin()) {
        --i;
        // Goes on through the entries at the found address, so that of several labels there the
        // one listed first in the file wins.
        if (found && i->address != found->address) break;
        if (i->rank == Symbol::label) found = &*i;
    }
    if (!found || area(found->address) != area(address)) return nullptr;
    const uint32_t offset = address - found->address;
    // An extent of 0 means not known and sets no limit. With an extent of 43, offset 42 is still
    // named and 43 is not, whatever the size or reach.
    const bool within = !found->extent || offset < found->extent;
    // The larger of size and reach counts: with the default reach of 256, offset 255 is named, and
    // offset 256 only if the label's size is above 256.
    return within && offset < std::max(found->size, reach) ? found : nullptr;
}

std::string Symbols::describe(uint16_t address, uint32_t reach) const {
    // An exact name comes first, and here a local label counts too. Past this line no label starts
    // at `address`, so the offset added below is at least 1.
    if (const Symbol *s = at(address, false)) return s->name;
    const Symbol *s = containing(address, reach);
    if (!s) return "";
    return s->name + "+" + std::to_string(address - s->address);
}

// Names match exactly, capitals included. `address` stays as it was for an unknown name; for an
// ambiguous one it gets the lowest of the addresses, since equal names lie in order of address.
Symbols::Found Symbols::find(std::string_view name, uint16_t &address) const {
    const auto first =
        std::lower_bound(by_name_.begin(), by_name_.end(), name,
                         [this](size_t i, std::string_view n) { return by_address_[i].name < n; });
    if (first == by_name_.end() || by_address_[*first].name != name) return Found::unknown;
    address = by_address_[*first].address;
    // Each name is held once per address, so a second entry is another address.
    const auto next = first + 1;
    return next != by_name_.end() && by_address_[*next].name == name ? Found::ambiguous : Found::yes;
}
