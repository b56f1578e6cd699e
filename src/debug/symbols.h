// A program's own names, from its build: ld65's label file (-Ln), map file (-m) or debug info
// (--dbgfile), read from their text. Addresses get names for listings, traces and profiles, and names
// stand for addresses wherever one is typed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct Symbol {
    // A local label (ca65's @cheap ones, cc65's Lnnnn) names its own address only; a linker's name
    // (__NAME__, mostly sizes and segment bounds) only an address nothing else names.
    enum Rank : uint8_t { label, local, linker };
    std::string name;
    uint16_t address;
    uint32_t size;   // the bytes the file gives the label; 0 when it gives none
    uint32_t extent; // the bytes to the end of its module's part of a segment; 0 when not known
    Rank rank;
};

class Symbols {
  public:
    // How far a label reaches when it names the bytes after it: data a page, or further when the file
    // gives a larger size (the debug info gives the bytes of the label's own line); code to the next
    // label.
    static constexpr uint32_t data_reach = 256, code_reach = 0x10000;

    // Takes the names of one file's text in place of any held; an error naming the line at fault, or
    // empty. A file that holds no label is an error too: the names asked for are not there.
    std::string parse(std::string_view text);
    bool empty() const { return by_address_.empty(); }
    size_t size() const { return by_address_.size(); }

    // The best name of exactly `address`: a label before a local one, either before a linker's.
    const Symbol *at(uint16_t address, bool linker_too = true) const;
    // The nearest label at or below `address` that reaches it, never from another part of the memory
    // map (RAM, the cartridge, a chip, the BIOS).
    const Symbol *containing(uint16_t address, uint32_t reach = data_reach) const;
    // "name" or "name+n" for an address, as containing() finds it; empty when nothing names it.
    std::string describe(uint16_t address, uint32_t reach = data_reach) const;

    enum class Found { yes, unknown, ambiguous };
    // The address of a name; a name that several labels at different addresses carry is ambiguous.
    Found find(std::string_view name, uint16_t &address) const;

  private:
    std::vector<Symbol> by_address_;               // by address, then rank, then the file's order
    std::vector<size_t> by_name_;                  // indexes into by_address_, by name
    std::unordered_map<std::string, size_t> seen_; // name and address of each entry, while parsing
    void add(std::string name, uint32_t value, uint32_t size, uint32_t extent);
    std::string parse_debug_info(std::string_view text);
    void index();
};
