#include "support/support.h"

#include "cpu/cpu.h"
#include "front/front.h"
#include "memory/memory.h"
#include "video/video.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace wex_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wex5200-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
}

LogCapture::LogCapture() : previous_(logfile), file_(std::tmpfile()) { logfile = file_; }

LogCapture::~LogCapture() {
    logfile = previous_;
    std::fclose(file_);
}

std::string LogCapture::text() {
    std::fflush(file_);
    long end = std::ftell(file_);
    std::string s(static_cast<size_t>(end), '\0');
    std::rewind(file_);
    size_t got = std::fread(s.data(), 1, s.size(), file_);
    s.resize(got);
    std::fseek(file_, 0, SEEK_END);
    return s;
}

void LogCapture::clear() {
    std::fclose(file_);
    file_ = std::tmpfile();
    logfile = file_;
}

void power_on() {
    initmapper();
    initimage();
    init6502();
    a_reg = x_reg = y_reg = 0;
    s_reg = 0xFF;
    flag_reg = FLAG_U;
    nmi_busy = irq_busy = irq_pending = 0;
    tickstoHSYNC = 114;
    tickstilldraw = 99999;
    totalticks = 0;
}

std::vector<uint8_t> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    std::ofstream(dir / "code.s") << source;
    std::ofstream(dir / "link.cfg") << "MEMORY { ROM: start = $" << std::hex << origin << ", size = $" << size
                                    << ", fill = yes, fillval = $FF; }\n"
                                    << "SEGMENTS { CODE: load = ROM, type = ro; }\n";
    std::string messages;
    std::string cmd = "cd '" + dir.path().string() +
                      "' && " WEX_CA65 " -o code.o code.s 2>&1 && " WEX_LD65
                      " -C link.cfg -o code.bin code.o 2>&1";
    int status = run_command(cmd, &messages);
    EXPECT_EQ(status, 0) << "assembly failed:\n" << messages << "\nsource:\n" << source;
    if (status != 0) return std::vector<uint8_t>(size, 0xFF);
    return read_file(dir / "code.bin");
}

} // namespace wex_test
