// A WAV file of 8-bit mono samples, written beside its name and put in its place only once it is
// finished whole, as every output is. To a pipe or device it goes as a stream, whose header gives
// no lengths.
#pragma once
#include "host/host.h"

#include <cstdint>

// RIFF counts in 32 bits: the RIFF length, 36 bytes more than the samples and their pad byte, must fit.
constexpr uint64_t wav_data_limit = 0xFFFFFFFFull - 36 - 1;

class WavFile {
  public:
    // `limit`: the most samples the file takes.
    WavFile(const char *path, int sample_rate, uint64_t limit = wav_data_limit);
    bool created() const { return file_.stream() != nullptr; }
    // Takes the samples up to the limit; false when some did not fit.
    bool add(const uint8_t *samples, size_t count);
    // The header with the final lengths, then the file flushed to the disk, ready to be placed.
    WriteResult finish();
    WriteResult place() { return file_.place(); }
    void discard() { file_.discard(); }

  private:
    void check(bool written); // keeps the first failure's reason
    PendingFile file_;
    int sample_rate_;
    uint64_t limit_, bytes_ = 0;
    bool failed_ = false;
    int error_ = 0;
};
