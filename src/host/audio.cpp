// The sound's way out of the machine: the library's audio stream, and the sound visualiser.
#include "host/host.h"

#include <cstdlib>
#include <cstring>

int visualise_sound;

namespace {

constexpr int stream_pan = 128;
constexpr int visualiser_x = 0, visualiser_y = 416;

// The sink opened for this run, so that the host may swap sound_sink without stranding it.
const SoundSink *open_sink;

AUDIOSTREAM *audbuf;
// Samples waiting for the stream: at most two blocks, the oldest dropped when frames come faster
// than the stream plays them.
uint8_t waiting[2 * sound_block_samples];
int waiting_count;

bool allegro_open(int volume) {
    audbuf = play_audio_stream(sound_block_samples, 8, FALSE, sound_sample_rate, volume, stream_pan);
    waiting_count = 0;
    return audbuf != nullptr;
}

void allegro_frame(const uint8_t *samples, int count) {
    const int room = static_cast<int>(sizeof waiting) - waiting_count;
    if (count > room) {
        const int drop = count - room;
        std::memmove(waiting, waiting + drop, waiting_count - drop);
        waiting_count -= drop;
    }
    std::memcpy(waiting + waiting_count, samples, count);
    waiting_count += count;
    if (waiting_count < sound_block_samples) return;
    auto *block = static_cast<uint8_t *>(get_audio_stream_buffer(audbuf));
    if (!block) return; // the voice still has enough to play
    std::memcpy(block, waiting, sound_block_samples);
    waiting_count -= sound_block_samples;
    std::memmove(waiting, waiting + sound_block_samples, waiting_count);
    // Drawn before the block goes back, while it is still ours to read.
    if (visualise_sound) draw_visualiser(block);
    free_audio_stream_buffer(audbuf);
}

void allegro_close() {
    stop_audio_stream(audbuf);
    audbuf = nullptr;
}

} // namespace

const SoundSink allegro_sound_sink = {allegro_open, allegro_frame, allegro_close};
const SoundSink *sound_sink = &allegro_sound_sink;

// Every eighth sample, so the 256 columns span the whole block; silence lies on row 32.
void draw_visualiser(const uint8_t *block) {
    if (!sndgfx) return;
    clear_to_color(sndgfx, 0);
    for (int x = 0; x < 256; ++x) putpixel(sndgfx, x, block[8 * x] / 4, 15);
    if (host_screen) blit(sndgfx, host_screen, 0, 0, visualiser_x, visualiser_y, sndgfx->w, sndgfx->h);
}

void start_sound() {
    if (!sound_on) {
        std::fprintf(logfile, "Sound disabled - POKEY emulation not started.\n");
        return;
    }
    std::fprintf(logfile, "Initialising POKEY emulation...\n");
    std::fprintf(logfile, "Initialising audio stream...\n");
    if (!sound_sink->open(sound_vol)) {
        std::fprintf(logfile, "ERROR: audio stream open failed!\n");
        std::fprintf(logfile, "initPOKEY() failed. Exiting...\n");
        std::fflush(logfile);
        std::exit(1);
    }
    open_sink = sound_sink;
    std::fprintf(logfile, "Audio stream created and started.\n");
}

void stream_pokey(const Machine &m) {
    if (open_sink) open_sink->frame(m.frame_sound.samples, m.frame_sound.count);
}

void kill5200sound() {
    if (!open_sink) return;
    open_sink->close();
    open_sink = nullptr;
    std::fprintf(logfile, "Audio stream stopped and destroyed.\n");
}
