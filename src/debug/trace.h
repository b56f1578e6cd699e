// What a debugging run writes about each instruction: a trace line, and a profile of where the
// frames' cycles went, by the program's labels (or by page without them) and by bands of scan lines.
#pragma once
#include "debug/symbols.h"

#include <cstdint>
#include <string>
#include <vector>

struct Machine;

// The instruction at PC before it runs, one line with its line feed: the cycle (as the model counts
// them since reset), the scan line, PC with its label, the instruction, the registers:
//   "      1234  42 4036 @loop            DEX              A=00 X=04 Y=05 S=FF P=27"
// Without symbols there is no label column.
std::string trace_line(const Machine &m, const Symbols *symbols);

class Profile {
  public:
    static constexpr int band_lines = 8, bands = (262 + band_lines - 1) / band_lines;

    explicit Profile(const Symbols *symbols);
    // Around each instruction a debugging run steps.
    void before(const Machine &m);
    void after(const Machine &m);
    // The whole report, for `frames` frames from `first` in `model_name`'s model.
    std::string report(long first, long frames, const char *model_name) const;

    struct Row {
        std::string name;
        uint64_t instructions = 0, cycles = 0;
    };
    // The cycles no instruction counted: ANTIC's DMA and the NMI entries, in the console model.
    uint64_t outside() const { return outside_; }
    uint64_t cycles() const; // everything, outside() too
    const std::vector<Row> &rows() const { return rows_; }

  private:
    std::vector<Row> rows_;
    std::vector<uint32_t> row_of_; // by address
    struct Band {
        uint64_t instructions = 0, cycles = 0, outside = 0;
    };
    Band bands_[bands];
    uint64_t outside_ = 0;
    int64_t start_ = 0; // totalticks before the instruction
    uint16_t pc_ = 0;
    int line_ = 0;
};
