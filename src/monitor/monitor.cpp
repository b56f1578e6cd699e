#include "monitor/monitor.h"

#include "debug/debugger.h"
#include "disasm/disasm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int prompt_y = 220;
// A run towards an address or a line that may never come ends after this many cycles, or on the
// halt key.
constexpr int64_t step_cap = 100000000;

constexpr int listing_lines = 20;

struct Bits {
    char text[9];
    explicit Bits(uint8_t byte) { sprintbin(text, byte); }
};

void show_view() {
    if (host.screen) blit(host.buffer, host.screen, 0, 0, 320, 240, host.buffer->w, host.buffer->h);
}

// Everything shown comes from the array and the chips' state, never through the bus, so looking
// changes nothing.
void show_status(const Machine &m) {
    const Cpu &c = m.cpu;
    const Antic &a = m.antic;
    const Gtia &g = m.gtia;
    auto peek = [&m](uint16_t address) { return m.mem[address]; };
    BITMAP *b = host.buffer;
    clear_to_color(b, 0);
    textprintf_ex(b, font, 0, 0, 15, 0, "A %2X  X %2X  Y %2X  S %2X  PC %4X NVGBDIZC", c.a_reg, c.x_reg,
                  c.y_reg, c.s_reg, c.pc_reg);
    textprintf_ex(b, font, 0, 8, 15, 0, "                                %s", Bits(c.flag_reg).text);
    textprintf_ex(b, font, 0, 16, 15, 0, "VBI %d   RTC %4X    TOTAL %lld", a.tickstoVBI,
                  peek(1) * 256 + peek(2), static_cast<long long>(c.totalticks));
    textprintf_ex(b, font, 0, 24, 15, 0, "NMIEN %s", Bits(a.antic[0]).text);
    textprintf_ex(b, font, 160, 24, 15, 0, "IRQEN %s", Bits(m.pokey.irqen).text);
    textprintf_ex(b, font, 0, 32, 15, 0, "NMIST %s", Bits(a.antic[1]).text);
    textprintf_ex(b, font, 160, 32, 15, 0, "IRQST %s", Bits(m.pokey.irqst).text);
    textprintf_ex(b, font, 0, 48, 15, 0, "DLIST %X   CHBASE %X   PMBASE %X", getaddr(m, 0xD402),
                  peek(0xD409) * 256, peek(0xD407) * 256);
    textprintf_ex(b, font, 0, 56, 15, 0, "PFCOL's: %2X  %2X  %2X  %2X", peek(0xC016), peek(0xC017),
                  peek(0xC018), peek(0xC019));
    textprintf_ex(b, font, 0, 64, 15, 0, "PMCOL's: %2X  %2X  %2X  %2X", peek(0xC012), peek(0xC013),
                  peek(0xC014), peek(0xC015));
    textprintf_ex(b, font, 0, 72, 15, 0, "COLBK:   %2X  VCOUNT %X", peek(0xC01A), vcount_register(a));
    textprintf_ex(b, font, 0, 80, 15, 0, "HSCROL %s", Bits(peek(0xD404)).text);
    textprintf_ex(b, font, 160, 80, 15, 0, "VSCROL %s", Bits(peek(0xD405)).text);
    textprintf_ex(b, font, 0, 88, 15, 0, "DMACTL %s", Bits(peek(0xD400)).text);
    textprintf_ex(b, font, 160, 88, 15, 0, "CHACTL %s", Bits(peek(0xD401)).text);
    textprintf_ex(b, font, 0, 96, 15, 0, "GRACTL %s", Bits(peek(0xC01D)).text);
    textprintf_ex(b, font, 160, 96, 15, 0, "PRIOR  %s", Bits(peek(0xC01B)).text);
    textprintf_ex(b, font, 0, 104, 15, 0, "CONSOL %s", Bits(peek(0xC01F)).text);
    textprintf_ex(b, font, 0, 112, 15, 0, "P2PL  %d  %d  %d  %d", g.P2PL[0], g.P2PL[1], g.P2PL[2], g.P2PL[3]);
    textprintf_ex(b, font, 0, 120, 15, 0, "VCOUNT %d", a.vcount);
    textprintf_ex(b, font, 160, 120, 15, 0, "NEXT ML   %d", a.next_mode_line);
    textprintf_ex(b, font, 0, 128, 15, 0, "HSYNC  %d", a.tickstoHSYNC);
    textprintf_ex(b, font, 160, 128, 15, 0, "NEXT DLI  %d", a.next_dli);
    textprintf_ex(b, font, 0, 136, 15, 0, "dladdr %4X", a.dladdr);
    textprintf_ex(b, font, 160, 136, 15, 0, "scanaddr %4X", a.scanaddr);
    textprintf_ex(b, font, 0, 144, 15, 0, "tickstilldraw %d", a.tickstilldraw);
    textprintf_ex(b, font, 0, 152, 15, 0, "MODEL %s%s", model_names[static_cast<int>(m.model)],
                  c.jammed ? "   JAMMED" : "");
    textprintf_ex(b, font, 0, 160, 15, 0, "NMI: %d   IRQ: %d  IRQ_PENDING %d", c.nmi_busy, c.irq_busy,
                  c.irq_pending);
    textprintf_ex(b, font, 0, prompt_y, 15, 0, "%4X> ", c.pc_reg);
    if (host.screen) blit(b, host.screen, 0, 0, 320, 0, b->w, b->h);
}

// The key that ends a wait is no command; in a window the next pass drops it with any others.
void wait_for_key() { host_readkey(); }

// One instruction; when it ends a frame, the host's work between frames follows.
void step(Machine &m) {
    const uint64_t frames = m.antic.frames;
    step6502(m);
    if (m.antic.frames != frames) between_frames(m);
}

struct Session {
    Machine &m;
    int32_t entered = 0; // shared by every command that takes an address or a count
    bool quit = false;
    std::string said, detail; // what the last command reports, under the status panel
};

// Opcodes both processors share.
constexpr uint8_t jsr_opcode = 0x20, rts_opcode = 0x60, rti_opcode = 0x40;
constexpr int64_t no_cap = INT64_MAX;

std::string where(uint16_t address) { return monitor_debugger().where(address); }

// Runs whole instructions until at least `first` cycles are used (none when it is 0 or less), then
// on until `arrived` holds, asked with the opcode of the instruction that ran last, for at most
// `cap` cycles. The halt key (F4 or Esc), read by the keyboard poll between frames, ends it too,
// while keypad keys still reach the game; so does any breakpoint. The session says why it ended:
// `reason` when it arrived, nothing when that is empty.
template <typename Arrived>
void run_until(Session &s, int64_t first, const std::string &reason, Arrived arrived,
               int64_t cap = step_cap) {
    Machine &m = s.m;
    Debugger &d = monitor_debugger();
    const int64_t start = m.cpu.totalticks;
    host.halt_requested = false;
    const bool checked = d.active();
    if (checked) d.start(m, m.antic.frames);
    std::string stopped;
    int last = -1;
    auto one = [&] {
        const bool at_start = last < 0;
        last = m.mem[m.cpu.pc_reg];
        if (checked)
            stopped = d.step(m, m.antic.frames, at_start, [&m] { step(m); });
        else
            step(m);
    };
    while (m.cpu.totalticks - start < first && !host.halt_requested && stopped.empty()) one();
    while (stopped.empty() && !host.halt_requested && !arrived(last) && m.cpu.totalticks - start < cap) one();
    if (stopped.empty()) {
        if (host.halt_requested)
            stopped = "halt key";
        else if (!arrived(last))
            stopped = "no arrival in " + std::to_string(cap) + " cycles";
        else if (reason.empty())
            return;
        else
            stopped = reason;
    }
    s.said = "STOP " + stopped;
    s.detail = "after " + std::to_string(m.cpu.totalticks - start) + " cycles, at " + where(m.cpu.pc_reg);
}
void run_cycles(Session &s, int64_t cycles) {
    run_until(s, cycles, "", [](int) { return true; });
}

// The text typed at the prompt, as getstring reads it.
bool read_entry(std::string &text);

// An address as typed: an expression with the program's names when they are loaded, else (or when
// the text is none) hexadecimal digits up to the first other character, as the entry always read.
bool enter_address(Session &s, uint16_t &address) {
    std::string text;
    if (!read_entry(text)) return false;
    uint16_t named = 0;
    const Symbols *names = monitor_debugger().names();
    unsigned value;
    if (names && parse_address(text, names, NumberBase::hexadecimal, named).empty())
        s.entered = named;
    else if (std::sscanf(text.c_str(), "%x", &value) == 1)
        s.entered = static_cast<int32_t>(value);
    address = static_cast<uint16_t>(s.entered);
    return true;
}

// A breakpoint from what is typed for it: false, with the session saying why, when it is no good.
bool enter_breakpoint(Session &s, Breakpoint &b) {
    if (!read_entry(b.text)) return false;
    const Symbols *names = monitor_debugger().names();
    std::string why;
    switch (b.kind) {
    case Breakpoint::address: why = parse_address(b.text, names, NumberBase::hexadecimal, b.first); break;
    case Breakpoint::read:
    case Breakpoint::write: {
        // FIRST..LAST, or one address.
        const size_t dots = b.text.find("..");
        why = parse_address(b.text.substr(0, dots), names, NumberBase::hexadecimal, b.first);
        b.last = b.first;
        if (why.empty() && dots != std::string::npos)
            why = parse_address(b.text.substr(dots + 2), names, NumberBase::hexadecimal, b.last);
        if (why.empty() && b.last < b.first) why = "the range ends before it begins";
        break;
    }
    case Breakpoint::condition: why = parse_condition(b.text, names, NumberBase::hexadecimal, b.when); break;
    case Breakpoint::line: {
        // In decimal, as the status panel and the stops show lines.
        uint16_t line = 0;
        why = parse_address(b.text, nullptr, NumberBase::decimal, line);
        if (why.empty() && line > 261) why = "a frame has lines 0 to 261";
        b.scan_line = line;
        break;
    }
    }
    if (!why.empty()) {
        s.said = "?? " + why;
        return false;
    }
    return true;
}

void add_breakpoint(Session &s, Breakpoint::Kind kind) {
    Breakpoint b;
    b.kind = kind;
    if (!enter_breakpoint(s, b)) return;
    Debugger &d = monitor_debugger();
    const int number = d.add(b);
    s.said = "SET #" + std::to_string(number) + " " + describe(d.breakpoints().back(), d);
}

// A breakpoint's number as typed, in decimal as the list shows it; "*" for all of them.
void change_breakpoint(Session &s, bool remove) {
    std::string text;
    if (!read_entry(text)) return;
    Debugger &d = monitor_debugger();
    if (remove && text.find('*') != std::string::npos) {
        d.clear();
        s.said = "CLEARED every breakpoint";
        return;
    }
    const int number = std::atoi(text.c_str());
    if (!(remove ? d.remove(number) : d.toggle(number))) {
        s.said = "?? no breakpoint #" + std::to_string(number);
        return;
    }
    if (remove) {
        s.said = "DELETED #" + std::to_string(number);
        return;
    }
    for (const Breakpoint &b : d.breakpoints())
        if (b.number == number)
            s.said = std::string("#").append(std::to_string(number)) + (b.enabled ? " ON " : " OFF ") +
                     describe(b, d);
}

struct Command {
    int key;
    void (*run)(Session &);
};

void quit(Session &s) { s.quit = true; }

// As in the help panel; F4 at the prompt comes as Esc.
constexpr Command commands[] = {
    {27, quit},
    {'q', quit},
    {'s', [](Session &s) { run_cycles(s, 1); }},
    {'S', [](Session &s) { run_cycles(s, 100); }},
    {'r',
     [](Session &s) {
         // Breakpoints are looked for between instructions; without them the frames run whole.
         if (monitor_debugger().active())
             return run_until(
                 s, 0, "", [](int) { return false; }, no_cap);
         host.halt_requested = false;
         while (!host.halt_requested) {
             next_frame(s.m);
             between_frames(s.m);
         }
     }},
    {'f',
     [](Session &s) {
         // At least 1000 cycles first, so that from line 247 it goes on to the next frame's.
         run_until(s, 1000, "line 247", [&s](int) { return s.m.antic.vcount == 247; });
     }},
    {'h',
     [](Session &) {
         printhelp();
         wait_for_key();
     }},
    {'v',
     [](Session &s) {
         hexview(s.m, s.m.cpu.pc_reg);
         wait_for_key();
     }},
    {'V',
     [](Session &s) {
         uint16_t start;
         if (!enter_address(s, start)) return;
         hexview(s.m, start);
         wait_for_key();
     }},
    {'l',
     [](Session &s) {
         hexview(s.m, getaddr(s.m, 0xD402));
         wait_for_key();
     }},
    {'c',
     [](Session &s) {
         display_charset(s.m);
         wait_for_key();
     }},
    {'i',
     [](Session &s) {
         listvectors(s.m);
         wait_for_key();
     }},
    {'R',
     [](Session &s) {
         if (getstring(&s.entered)) run_cycles(s, s.entered);
     }},
    {'T',
     [](Session &s) {
         uint16_t target;
         if (!enter_address(s, target)) return;
         run_until(s, 0, "at " + where(target), [&s, target](int) { return s.m.cpu.pc_reg == target; });
     }},
    {'D',
     [](Session &s) {
         uint16_t start;
         if (!enter_address(s, start)) return;
         disassemble(s.m, start, static_cast<uint16_t>(start + 20), monitor_debugger().names());
         wait_for_key();
     }},
    // Over a subroutine: the JSR runs until it is back after itself with the stack where it was.
    {'o',
     [](Session &s) {
         const Cpu &c = s.m.cpu;
         if (s.m.mem[c.pc_reg] != jsr_opcode) return run_cycles(s, 1);
         const auto back = static_cast<uint16_t>(c.pc_reg + 3);
         const uint8_t level = c.s_reg;
         run_until(s, 1, "back from the JSR",
                   [&c, back, level](int) { return c.pc_reg == back && c.s_reg == level; });
     }},
    // Out of the subroutine: on until an RTS (or an interrupt handler's RTI) takes the stack above
    // where it is now.
    {'O',
     [](Session &s) {
         const Cpu &c = s.m.cpu;
         const uint8_t level = c.s_reg;
         run_until(s, 0, "returned", [&c, level](int last) {
             const auto above = static_cast<uint8_t>(c.s_reg - level);
             return (last == rts_opcode || last == rti_opcode) && above > 0 && above < 0x80;
         });
     }},
    {'b', [](Session &s) { add_breakpoint(s, Breakpoint::address); }},
    {'w', [](Session &s) { add_breakpoint(s, Breakpoint::write); }},
    {'W', [](Session &s) { add_breakpoint(s, Breakpoint::read); }},
    {'C', [](Session &s) { add_breakpoint(s, Breakpoint::condition); }},
    {'L', [](Session &s) { add_breakpoint(s, Breakpoint::line); }},
    {'k',
     [](Session &) {
         listbreakpoints();
         wait_for_key();
     }},
    {'E', [](Session &s) { change_breakpoint(s, false); }},
    {'X', [](Session &s) { change_breakpoint(s, true); }},
    {'K',
     [](Session &s) {
         s.m.mem[0xE809] = 0x0C;
         pokey_interrupt(s.m, irq_keyboard);
     }},
    {'B', [](Session &s) { pokey_interrupt(s.m, irq_break); }},
    // Pressed until the game next reads TRIG0, which follows the controller again.
    {'0', [](Session &s) { s.m.gtia.trig[0] = 0; }},
    {'p',
     [](Session &s) {
         showPMdebug(s.m);
         wait_for_key();
     }},
    {'1',
     [](Session &s) {
         showcollisionregs(s.m);
         wait_for_key();
     }},
};

// Under the status panel: the PC's label, and what the last command said.
void show_said(const Session &s) {
    if (!host.screen) return;
    const std::string at = monitor_debugger().symbols.describe(s.m.cpu.pc_reg, Symbols::code_reach);
    const struct {
        int y;
        std::string text;
    } rows[] = {{168, at.empty() ? "" : "AT " + at},
                {176, s.said},
                {184, s.detail.empty() ? "" : "     " + s.detail}};
    for (const auto &row : rows)
        textout_ex(host.screen, font, row.text.substr(0, 40).c_str(), 320, row.y, 15, 0);
}

struct Vector {
    const char *format;
    uint16_t address;
};

constexpr Vector vectors[] = {
    {"$200 Imm IRQ: %02X%02X", 0x0200},          {"$202 Imm VBI: %02X%02X", 0x0202},
    {"$204 Def VBI: %02X%02X", 0x0204},          {"$206 DLI Vec: %02X%02X", 0x0206},
    {"$208 Key IRQ:  %02X%02X", 0x0208},         {"$20A Key cont: %02X%02X", 0x020A},
    {"$20C BREAK Key IRQ: %02X%02X", 0x020C},    {"$20E BRK instr IRQ: %02X%02X", 0x020E},
    {"$210 Ser Inp Data Rdy: %02X%02X", 0x0210}, {"$212 Ser Out Data Req: %02X%02X", 0x0212},
    {"$214 Ser Out Complete: %02X%02X", 0x0214}, {"$216 Pokey T1: %02X%02X", 0x0216},
    {"$218 Pokey T2: %02X%02X", 0x0218},         {"$21A Pokey T3: %02X%02X", 0x021A},
};

// Every command, in the view panel's 40 columns.
constexpr const char *help_lines[] = {
    "AVAILABLE COMMANDS:",
    "s         step one instruction",
    "S         step 100 cycles",
    "o/O       over a JSR / run to the RTS",
    "R <n>     run n cycles (hexadecimal)",
    "T <addr>  run to <addr>",
    "f         run to the next frame's VBI",
    "r         run until F4 or Esc",
    "b <addr>  break at <addr>",
    "w/W <a..b> stop on a write / a read",
    "C <cond>  stop when <cond> comes true",
    "L <line>  stop at a scan line",
    "k         list the breakpoints",
    "E/X <n>   breakpoint n on-off / delete",
    "D <addr>  disassemble at <addr>",
    "v         hexdump at the PC",
    "V <addr>  hexdump at <addr>",
    "l         view the display list",
    "c         view the character set",
    "p         view player/missile data",
    "1         view the collision registers",
    "i         list the interrupt vectors",
    "K         keyboard interrupt",
    "B         BREAK interrupt",
    "0         press the first trigger",
    "h         this help",
    "q, Esc    back to the menu",
    "<Enter>   disassemble at the PC",
    "Alt+1-4   scale, Alt+Enter fullscreen",
};

// Eight pixels of colour 15 for the set bits of a byte, bit 7 leftmost.
void draw_byte(int x, int y, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (0x80 >> bit)) putpixel(host.buffer, x + bit, y, 15);
}

} // namespace

void sprintbin(char *text, uint8_t byte) {
    for (int bit = 0; bit < 8; ++bit) text[bit] = byte & (0x80 >> bit) ? '1' : '0';
    text[8] = '\0';
}

namespace {
bool read_entry(std::string &text) {
    constexpr size_t longest = 78;
    text.clear();
    for (;;) {
        const int c = host_readkey() & 0xFF;
        if (c == 27) return false;
        if (c == 13) return true;
        // Keys without a character (arrows, function keys) would end the text early.
        if (c == 0 || text.size() == longest) continue;
        if (host.screen)
            textprintf_ex(host.screen, font, 392 + 8 * static_cast<int>(text.size()), prompt_y, 15, 0, "%c",
                          c);
        text += static_cast<char>(c);
    }
}
} // namespace

bool getstring(int32_t *entered) {
    std::string text;
    if (!read_entry(text)) return false;
    unsigned value;
    if (std::sscanf(text.c_str(), "%x", &value) == 1) *entered = static_cast<int32_t>(value);
    return true;
}

void hexview(const Machine &m, uint16_t start) {
    clear_to_color(host.buffer, 0);
    for (int row = 0; row < 20; ++row) {
        const auto a = static_cast<uint16_t>(start + 8 * row);
        textprintf_ex(host.buffer, font, 0, 8 * row, 14, 0, "%4x: ", a);
        for (int n = 0; n < 8; ++n)
            textprintf_ex(host.buffer, font, 48 + 32 * n, 8 * row, 14, 0, "%02X",
                          m.mem[chip_register(static_cast<uint16_t>(a + n))]);
    }
    textout_ex(host.buffer, font, "PRESS ANY KEY TO CONTINUE...", 0, 230, 15, 0);
    show_view();
}

void listvectors(const Machine &m) {
    clear_to_color(host.buffer, 0);
    textout_ex(host.buffer, font, "Page Two IRQ Vectors:", 8, 0, 15, 0);
    int y = 16;
    for (const Vector &v : vectors) {
        textprintf_ex(host.buffer, font, 8, y, 15, 0, v.format, m.mem[v.address + 1], m.mem[v.address]);
        y += 8;
    }
    textout_ex(host.buffer, font, "PRESS ANY KEY TO CONTINUE...", 0, 200, 15, 0);
    show_view();
}

void listbreakpoints() {
    const Debugger &d = monitor_debugger();
    clear_to_color(host.buffer, 0);
    textout_ex(host.buffer, font, "BREAKPOINTS:", 0, 0, 15, 0);
    int y = 16;
    for (const Breakpoint &b : d.breakpoints()) {
        textprintf_ex(host.buffer, font, 0, y, b.enabled ? 14 : 8, 0, "#%-3d%-4s%s", b.number,
                      b.enabled ? "on" : "off", describe(b, d).c_str());
        y += 8;
    }
    if (d.breakpoints().empty()) textout_ex(host.buffer, font, "none", 0, y, 14, 0);
    textout_ex(host.buffer, font, "PRESS ANY KEY TO CONTINUE...", 0, 230, 15, 0);
    show_view();
}

void printhelp() {
    clear_to_color(host.buffer, 0);
    int y = 0;
    for (const char *line : help_lines) {
        textout_ex(host.buffer, font, line, 0, y, 13, 0);
        y += 8;
    }
    textout_ex(host.buffer, font, "Press any key to continue...", 0, 232, 15, 0);
    show_view();
}

void showPMdebug(const Machine &m) {
    clear_to_color(host.buffer, 0);
    const uint8_t pmbase = m.mem[0xD407];
    // Column 0 holds the missiles, columns 1-4 players 0-3.
    if (m.mem[0xD400] & 0x10) {
        const int base = (pmbase & 0xF8) * 256 + 0x300;
        for (int k = 0; k < 5; ++k)
            for (int y = 0; y < 256; ++y) draw_byte(64 * k, y, m.mem[base + 256 * k + y]);
    } else {
        const int base = (pmbase & 0xFC) * 256 + 0x180;
        for (int k = 0; k < 5; ++k)
            for (int y = 0; y < 256; ++y) draw_byte(64 * k, y, m.mem[base + 128 * k + y / 2]);
    }
    for (int i = 0; i < 4; ++i)
        textprintf_ex(host.buffer, font, 64 + 64 * i, 232, 255, 0, "%d", m.mem[0xC000 + i]);
    show_view();
}

void showcollisionregs(const Machine &m) {
    const Gtia &g = m.gtia;
    clear_to_color(host.buffer, 0);
    for (int i = 0; i < 4; ++i) {
        textprintf_ex(host.buffer, font, 0, 8 * i, 255, 0, "M%dPF %s", i, Bits(g.M2PF[i]).text);
        textprintf_ex(host.buffer, font, 160, 8 * i, 255, 0, "M%dPL %s", i, Bits(g.M2PL[i]).text);
        textprintf_ex(host.buffer, font, 0, 64 + 8 * i, 255, 0, "P%dPF %s", i, Bits(g.P2PF[i]).text);
        textprintf_ex(host.buffer, font, 160, 64 + 8 * i, 255, 0, "P%dPL %s", i, Bits(g.P2PL[i]).text);
    }
    textout_ex(host.buffer, font, "Press any key", 0, 220, 15, 0);
    show_view();
}

void display_charset(const Machine &m) {
    const int base = m.mem[0xD409] * 256;
    clear_to_color(host.buffer, 0);
    for (int c = 0; c < 256; ++c)
        for (int row = 0; row < 8; ++row)
            draw_byte(8 * (c % 16), 8 * (c / 16) + row, m.mem[base + 8 * c + row]);
    show_view();
    // In the desktop palette index 0 is white: dark characters on white.
    if (save_pcx_file("5200chrs.pcx", host.buffer, desktop_palette) != 0) report_unwritten("5200chrs.pcx");
}

uint16_t disassemble(const Machine &m, uint16_t start, uint16_t end, const Symbols *symbols) {
    char mnemonic[disasm_text_size];
    char operand[disasm_text_size];
    uint16_t addr = start;
    int budget = end == 0 ? listing_lines : 0;
    clear_to_color(host.buffer, 0);
    // The vectors at 0xFFFC-0xFFFF are data, never listed as code.
    for (int line = 0; (addr < end || budget > 0) && addr <= 0xFFFB; ++line) {
        // A label of the program's stands on a line of its own before its instruction, as in a source.
        if (const Symbol *label = symbols ? symbols->at(addr, false) : nullptr)
            textprintf_ex(host.buffer, font, 0, 8 * line++, 10, 0, "%s:", label->name.c_str());
        textprintf_ex(host.buffer, font, 0, 8 * line, 11, 0, "%x:", addr);
        const uint8_t op = m.mem[addr++];
        std::strcpy(operand, "  ");
        show_opcode(mnemonic, op, m.model);
        show_operand(m.mem, addr, operand, op, m.model, symbols);
        char text[2 * disasm_text_size + 4];
        std::snprintf(text, sizeof text, "%s    %s", mnemonic, operand);
        // The font has no tab: "ASL\tA" is drawn as "ASL A".
        std::replace(text, text + std::strlen(text), '\t', ' ');
        textout_ex(host.buffer, font, text, 48, 8 * line, 12, 0);
        if (budget > 0) --budget;
    }
    if (host.screen) blit(host.buffer, host.screen, 0, 0, 320, 240, host.buffer->w, host.buffer->h);
    return addr;
}

Debugger &monitor_debugger() {
    static Debugger debugger;
    return debugger;
}

int monitor(Machine &m) {
    Session session{m, 0, false, {}, {}};
    // The frames a command runs cover the panel's left edge: it is drawn again over each, whole.
    host.over_frame = show_status;
    do {
        // The picture first, from the first pass on; the status panel covers its columns 320-383.
        copy_frame(m);
        if (host.screen) blit(host.frame_bitmap, host.screen, 0, 0, 0, 0, 384, 240);
        show_status(m);
        show_said(session);
        disassemble(m, m.cpu.pc_reg, static_cast<uint16_t>(m.cpu.pc_reg + 20), monitor_debugger().names());
        // The log is complete whenever the user is asked, and a command's own lines follow the machine's.
        log_flush(m);
        // Keys typed while the machine ran or a view waited are no commands.
        host_clear_keybuf();
        const int typed = host_readkey();
        if (take_view_key(typed >> 8)) continue;
        // F4 is the halt key of a run, and at the prompt goes back to the menu as Esc does.
        const int key = typed >> 8 == KEY_F4 ? 27 : typed & 0xFF;
        if (host.screen) textprintf_ex(host.screen, font, 376, prompt_y, 15, 0, "%c", key);
        for (const Command &c : commands)
            if (c.key == key) {
                session.said.clear();
                session.detail.clear();
                c.run(session);
                break;
            }
    } while (!session.quit);
    host.over_frame = nullptr;
    return 0;
}
