// A fresh machine with a 384 x 300 frame of untouched pixels, in which tests build display lists,
// screen memory and character sets and run the real line step and renderers.
#pragma once
#include "machine/machine.h"
#include "support/support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace video_test {

constexpr uint16_t DMACTL = 0xD400, DLISTL = 0xD402, HSCROL = 0xD404, VSCROL = 0xD405, PMBASE = 0xD407,
                   CHBASE = 0xD409;
constexpr uint16_t HPOSP0 = 0xC000, HPOSM0 = 0xC004, SIZEP0 = 0xC008, SIZEM = 0xC00C, GRAFP0 = 0xC00D,
                   GRAFM = 0xC011, COLPM0 = 0xC012, COLPF0 = 0xC016, COLBK = 0xC01A, PRIOR = 0xC01B,
                   GRACTL = 0xC01D;
constexpr uint16_t dlist = 0x1000, screen_mem = 0x2000, charset = 0x3000;

// Colours that tell every source of a pixel apart.
constexpr uint8_t untouched = 0xEE, bk = 0x02, pf0 = 0x14, pf1 = 0x26, pf2 = 0x38, pf3 = 0x4A;
constexpr uint8_t pm0 = 0x56, pm1 = 0x68, pm2 = 0x7A, pm3 = 0x8C;

// A row written as runs: "B*8 1*4 .*64". Letters: B COLBK, 0-3 COLPF0-3, a-d COLPM0-3, F colour 15,
// . untouched; anything else is a hexadecimal colour byte. A run without "*n" is one column.
inline std::vector<uint8_t> runs(const std::string &text) {
    std::vector<uint8_t> row;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(pos, end - pos);
        pos = end + 1;
        if (token.empty()) continue;
        const size_t star = token.find('*');
        const std::string what = token.substr(0, star);
        const int count = star == std::string::npos ? 1 : std::stoi(token.substr(star + 1));
        uint8_t c;
        if (what.size() == 1) {
            const char *letters = "B0123abcdF.";
            const uint8_t colours[] = {bk, pf0, pf1, pf2, pf3, pm0, pm1, pm2, pm3, 15, untouched};
            const char *at = std::strchr(letters, what[0]);
            c = at ? colours[at - letters] : static_cast<uint8_t>(std::stoi(what, nullptr, 16));
        } else {
            c = static_cast<uint8_t>(std::stoi(what, nullptr, 16));
        }
        row.insert(row.end(), count, c);
    }
    return row;
}

// The canonical run text of a row, so that failures read like the expectations.
inline std::string describe(const std::vector<uint8_t> &row) {
    const char *letters = "B0123abcdF.";
    const uint8_t colours[] = {bk, pf0, pf1, pf2, pf3, pm0, pm1, pm2, pm3, 15, untouched};
    std::string text;
    for (size_t i = 0; i < row.size();) {
        size_t j = i;
        while (j < row.size() && row[j] == row[i]) ++j;
        const uint8_t *at = std::find(colours, colours + sizeof colours, row[i]);
        char name[8];
        if (at != colours + sizeof colours)
            std::snprintf(name, sizeof name, "%c", letters[at - colours]);
        else
            std::snprintf(name, sizeof name, "%02X", row[i]);
        text +=
            (text.empty() ? "" : " ") + std::string(name) + (j - i > 1 ? "*" + std::to_string(j - i) : "");
        i = j;
    }
    return text;
}
inline std::string describe(const std::string &expected) { return describe(runs(expected)); }

class VideoTest : public wex_test::MachineTest {
  protected:
    void SetUp() override { reset(); }

    // A fresh machine and frame; tables of cases call it for each case. The log stays captured.
    virtual void reset() {
        const LogState captured = m.log;
        m = Machine{};
        m.log = captured;
        std::memset(m.video.gfxdest, untouched, sizeof m.video.gfxdest);
        poke(COLPF0, {pf0, pf1, pf2, pf3, bk});
        poke(COLPM0, {pm0, pm1, pm2, pm3});
        m.mem[CHBASE] = charset >> 8;
        poke(DLISTL, {dlist & 0xFF, dlist >> 8});
    }

    void poke(uint16_t at, std::initializer_list<uint8_t> bytes) { poke(at, std::vector<uint8_t>(bytes)); }
    void poke(uint16_t at, const std::vector<uint8_t> &bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) m.mem[static_cast<uint16_t>(at + i)] = bytes[i];
    }

    // The run loop's work for one line without a processor: the line step, then the draw it arms.
    void line_step() {
        updateANTIC(m);
        if (m.antic.tickstilldraw <= 99) line_step_draw();
    }
    void line_step_draw() {
        pf_line_render(m);
        pm_line_render(m, m.antic.vcount);
        m.antic.tickstilldraw = 99999;
    }
    // Starts a frame the way the wrap does: the display list restarts from DLISTL/DLISTH.
    void start_frame() {
        m.antic.vcount = 259;
        updateANTIC(m);
    }
    void run_to_line(int line) {
        while (m.antic.vcount < line) line_step();
    }
    void frame_to(int line) {
        start_frame();
        run_to_line(line);
    }

    std::vector<uint8_t> row(int r) const { return {m.video.gfxdest[r], m.video.gfxdest[r] + frame_width}; }

    std::string row_text(int r) const { return describe(row(r)); }
};

} // namespace video_test
