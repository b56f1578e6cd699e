#include "headless/wav.h"

#include <algorithm>
#include <cerrno>

namespace {
constexpr size_t header_size = 44;
// The lengths of a WAV whose end is not known yet: what a pipe or device keeps.
constexpr uint64_t streamed = 0xFFFFFFFF;

void put_le(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header for `data` bytes of samples, padded to an even length, or for a stream.
void make_header(uint8_t *h, int sample_rate, uint64_t data, bool stream) {
    static const uint8_t form[header_size] = {
        'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16,  0,   0, 0, 1, 0,
        1,   0,   0,   0,   0, 0, 0, 0, 0,   0,   1,   0,   8,   0,   'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::copy(std::begin(form), std::end(form), h);
    put_le(h + 4, static_cast<uint32_t>(stream ? streamed : 36 + data + (data & 1)));
    put_le(h + 24, static_cast<uint32_t>(sample_rate));
    put_le(h + 28, static_cast<uint32_t>(sample_rate));
    put_le(h + 40, static_cast<uint32_t>(stream ? streamed : data));
}
} // namespace

WavFile::WavFile(const char *path, int sample_rate, uint64_t limit)
    : file_(path), sample_rate_(sample_rate), limit_(limit) {
    // A stream's header first, rewritten with the lengths at the end where the output allows.
    uint8_t h[header_size];
    make_header(h, sample_rate, 0, true);
    if (created()) check(std::fwrite(h, 1, header_size, file_.stream()) == header_size);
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
    // A chunk of odd length is followed by a pad byte, which the RIFF length counts.
    if ((bytes_ & 1) && !failed_) check(std::fputc(0, file_.stream()) != EOF);
    uint8_t h[header_size];
    make_header(h, sample_rate_, bytes_, false);
    if (!failed_) check(file_.overwrite_start(h, header_size));
    if (failed_) errno = error_;
    return file_.finish(!failed_);
}
