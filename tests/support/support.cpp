/*
 * Gives tests their surroundings: scratch directories and disks, a machine loaded from built ROMs,
 * its log as text, and files, commands and save states to check against. The classes tie a
 * resource to a scope, while the functions keep no state between calls. Several build on others
 * here: assemble() works in a TempDir through run_command(), and impossible_states() finds its
 * offsets with state_section().
 */
#include "support/support.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wex_test {

TempDir::TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a writable string, and dir_ is set
    // only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "wex5200-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken away the directory's permissions, without which its entries could not
    // be removed. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
}

TinyDisk::TinyDisk(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = geteuid() == 0 && mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TinyDisk::~TinyDisk() {
    // This runs before the member dir_ is destroyed, so the directory is unmounted by the time it
    // is removed. MNT_DETACH works even while files on it are still open.
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

void TinyDisk::fill() {
    std::FILE *f = std::fopen((dir_ / "filler").c_str(), "ab");
    if (!f) return;
    // Without a buffer a full disk shows at once as a short count from fwrite.
    std::setvbuf(f, nullptr, _IONBF, 0);
    const std::array<char, 512> block{};
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    // Less than a block may still be free, so single bytes take up the rest.
    while (std::fputc(0, f) != EOF) {
    }
    std::fclose(f);
}

LogCapture::LogCapture(Machine &m) : m_(m) {
    m.log = LogState{};
    m.log.sink = sink;
    // The machine keeps this pointer, so the capture has to outlive its logging.
    m.log.context = this;
}

bool LogCapture::sink(void *context, const char *line) {
    static_cast<LogCapture *>(context)->text_ += line;
    return true;
}

std::string LogCapture::text() {
    // The flush may append to text_ through sink(), so it comes before the copy.
    log_flush(m_);
    return text_;
}

void LogCapture::clear() {
    // Drops the pending repeat as well, or a later flush could report it in the emptied text.
    m_.log.format = nullptr;
    m_.log.repeats = 0;
    text_.clear();
}

std::vector<uint8_t> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> built_rom(const std::string &name) {
    return read_file(std::filesystem::path(WEX_BINARY_DIR) / "roms" / name);
}

// A failed ASSERT leaves only this function, before the reset; the calling test goes on.
void start_machine(Machine &m, const std::vector<uint8_t> &cart) {
    const std::vector<uint8_t> bios = built_rom("5200.bin");
    clear_machine(m);
    ASSERT_EQ(loadROM(m, bios.data(), bios.size()), 0);
    ASSERT_EQ(loadCART(m, cart.data(), cart.size()), 0);
    reset_machine(m);
}

size_t state_section(const std::vector<uint8_t> &state, const char *tag) {
    // Sections start at byte 12: a 4-byte tag, a 4-byte little-endian payload size, then the
    // payload. A section at 12 with size 10 puts the next at 12 + 8 + 10 = 30.
    for (size_t at = 12; at + 8 <= state.size();) {
        const uint32_t size =
            state[at + 4] | state[at + 5] << 8 | state[at + 6] << 16 | uint32_t(state[at + 7]) << 24;
        if (std::memcmp(&state[at], tag, 4) == 0) return at + 8;
        at += 8 + size;
    }
    ADD_FAILURE() << "no section " << tag;
    return 0;
}

std::vector<ImpossibleState> impossible_states(const std::vector<uint8_t> &good) {
    // Stores the value little-endian; at() throws if it would run past the end of the state.
    auto put = [](std::vector<uint8_t> &state, size_t at, uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) state.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    };
    const size_t cpu = state_section(good, "CPU "), sound = state_section(good, "SND ");
    std::vector<ImpossibleState> states;
    // Hours of play are some 10^11 cycles: this one overflows a signed count within a frame.
    std::vector<uint8_t> cycles = good;
    // This is 2^63 - 4096, and a frame of 262 x 114 = 29,868 cycles goes past the limit.
    put(cycles, cpu + 25, 0x7FFFFFFFFFFFF000, 8);
    states.push_back({"a cycle count near 2^63", cycles, "a processor value lies outside its range"});
    // Every divider running out at every chip tick would cost some 500 times a normal frame.
    std::vector<uint8_t> four = good, one = good;
    for (std::vector<uint8_t> *s : {&four, &one})
        for (int channel = 0; channel < 16; ++channel) {
            // Two adjoining tables of 16 four-byte values: the first covers offsets 69 to 132, the
            // second starts at 133.
            put(*s, sound + 69 + 4 * channel, 0, 4);
            put(*s, sound + 133 + 4 * channel, 1, 4);
        }
    // This byte alone sets the two states apart, and with it the reason expected.
    four[sound] = 4;
    states.push_back({"four chips mixed, every divider at period 1", four,
                      "a sound generator value lies outside its range"});
    states.push_back({"every divider at period 1", one, "a sound divider does not match its registers"});
    return states;
}

void write_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has_setting(const std::string &text, const std::string &entry) {
    // Tries further matches until one starts a line and has only blanks before a newline or ';'.
    // "scale = 3" is not found in "scale = 30", as a '0' follows.
    for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
        const size_t end = text.find_first_not_of(' ', at + entry.size());
        if ((at == 0 || text[at - 1] == '\n') && end != std::string::npos &&
            (text[end] == '\n' || text[end] == ';'))
            return true;
    }
    return false;
}

bool keeps_lines(const std::string &before, const std::string &after, const std::string &changed) {
    std::istringstream old_lines(before), new_lines(after);
    std::string line, other;
    bool skipped = false;
    while (std::getline(old_lines, line)) {
        // Only the first line equal to `changed` is excused. With A B C before, A X C after and B
        // changed, A matches, B is skipped, X is passed over and C is found: true.
        if (!skipped && !changed.empty() && line == changed) {
            skipped = true;
            continue;
        }
        do
            if (!std::getline(new_lines, other)) return false;
        while (other != line);
    }
    return true;
}

// Blank lines after the block are gathered too, until an unindented line ends it, and then trimmed
// so that one newline remains.
std::string documented_settings() {
    std::istringstream doc(read_text(std::filesystem::path(WEX_SOURCE_DIR) / "docs" / "settings.md"));
    std::string example, line;
    // The first block indented by four spaces; blank lines within it belong to it.
    bool in_block = false;
    while (std::getline(doc, line)) {
        if (line.rfind("    ", 0) == 0) {
            example += line.substr(4) + "\n";
            in_block = true;
        } else if (line.empty() && in_block) {
            example += "\n";
        } else if (in_block) {
            break;
        }
    }
    while (example.ends_with("\n\n")) example.pop_back();
    return example;
}

// Reads to the end of the output before pclose, so the command cannot block on a full pipe.
// Returns -1 if it could not be started or did not exit normally, as when a signal killed it.
int run_command(const std::string &command, std::string *out) {
    std::FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) text.append(chunk.data(), n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> assemble(const std::string &source, uint16_t origin, size_t size) {
    TempDir dir;
    // The unnamed streams close at the end of their statements, so both files are complete before
    // the tools run.
    std::ofstream(dir / "code.s") << source;
    // std::hex holds for both numbers: origin 0x0400 and size 8 give "start = $400, size = $8".
    std::ofstream(dir / "link.cfg") << "MEMORY { ROM: start = $" << std::hex << origin << ", size = $" << size
                                    << ", fill = yes, fillval = $FF; }\n"
                                    << "SEGMENTS { CODE: load = ROM, type = ro; }\n";
    std::string messages;
    std::string cmd = "cd '" + dir.path().string() +
                      "' && " WEX_CA65 " -o code.o code.s 2>&1 && " WEX_LD65
                      " -C link.cfg -o code.bin code.o 2>&1";
    int status = run_command(cmd, &messages);
    EXPECT_EQ(status, 0) << "assembly failed:\n" << messages << "\nsource:\n" << source;
    // EXPECT lets the test go on, so it still gets a block of the full size.
    if (status != 0) return std::vector<uint8_t>(size, 0xFF);
    return read_file(dir / "code.bin");
}

} // namespace wex_test
