#include "headless/wav.h"

#include <algorithm>
#include <cerrno>

namespace {
constexpr size_t header_size = 44;

void put_le(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

WavFile::WavFile(const char *path, int sample_rate, uint64_t limit)
    : file_(path), sample_rate_(sample_rate), limit_(limit) {
    // Room for the header, written with the lengths at the end.
    const uint8_t blank[header_size] = {};
    if (created()) check(std::fwrite(blank, 1, header_size, file_.stream()) == header_size);
}

void WavFile::check(bool written) {
    if (written || failed_) return;
    failed_ = true;
    error_ = errno;
}

bool WavFile::add(const uint8_t *samples, size_t count) {
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(count, limit_ - bytes_));
    if (!failed_ && taken) check(std::fwrite(samples, 1, taken, file_.stream()) == taken);
    bytes_ += taken;
    return taken == count;
}

WriteResult WavFile::finish() {
    if (!created()) return WriteResult::cannot_create;
    FILE *f = file_.stream();
    // A chunk of odd length is followed by a pad byte, which the RIFF length counts.
    const uint64_t pad = bytes_ & 1;
    if (pad && !failed_) check(std::fputc(0, f) != EOF);
    uint8_t h[header_size] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm',
                              't', ' ', 16,  0,   0, 0, 1, 0, 1,   0,   0,   0,   0,   0,
                              0,   0,   0,   0,   1, 0, 8, 0, 'd', 'a', 't', 'a'};
    put_le(h + 4, static_cast<uint32_t>(36 + bytes_ + pad));
    put_le(h + 24, static_cast<uint32_t>(sample_rate_));
    put_le(h + 28, static_cast<uint32_t>(sample_rate_));
    put_le(h + 40, static_cast<uint32_t>(bytes_));
    if (!failed_)
        failed_ = std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(h, 1, header_size, f) != header_size;
    return file_.commit(!failed_);
}
