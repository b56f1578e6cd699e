// The audio stream that carries the generator's blocks to the host, and the sound visualiser.
#include "front/front.h"
#include "pokey/pokey.h"

#include <cstdio>

int visualise_sound;
AUDIOSTREAM *audbuf;

namespace {

constexpr int stream_pan = 128;
constexpr int visualiser_x = 0, visualiser_y = 416;

// The sink opened for this run, so that the host may swap sound_sink without stranding it.
const SoundSink *open_sink;

bool allegro_open(int volume) {
    audbuf = play_audio_stream(sound_block_samples, 8, FALSE, sound_sample_rate, volume, stream_pan);
    return audbuf != nullptr;
}

uint8_t *allegro_get_block() { return static_cast<uint8_t *>(get_audio_stream_buffer(audbuf)); }

void allegro_release_block() { free_audio_stream_buffer(audbuf); }

void allegro_close() {
    stop_audio_stream(audbuf);
    audbuf = nullptr;
}

// Every eighth sample, so the 256 columns span the whole block; silence lies on row 32.
void draw_visualiser(const uint8_t *block) {
    if (!sndgfx) return;
    clear_to_color(sndgfx, 0);
    for (int x = 0; x < 256; ++x) putpixel(sndgfx, x, block[8 * x] / 4, 15);
    if (host_screen) blit(sndgfx, host_screen, 0, 0, visualiser_x, visualiser_y, sndgfx->w, sndgfx->h);
}

} // namespace

const SoundSink allegro_sound_sink = {allegro_open, allegro_get_block, allegro_release_block, allegro_close};
const SoundSink *sound_sink = &allegro_sound_sink;

int init5200sound() {
    std::fprintf(logfile, "Initialising POKEY emulation...\n");
    Pokey_sound_init(pokey_clock, sound_sample_rate, 1);
    std::fprintf(logfile, "Initialising audio stream...\n");
    return start5200sound();
}

int start5200sound() {
    if (!sound_sink->open(sound_vol)) {
        std::fprintf(logfile, "ERROR: audio stream open failed!\n");
        return 1;
    }
    open_sink = sound_sink;
    std::fprintf(logfile, "Audio stream created and started.\n");
    return 0;
}

void stream_pokey() {
    if (!open_sink) return;
    uint8_t *block = open_sink->get_block();
    if (!block) return; // the voice still has enough to play: this frame adds nothing
    Pokey_process(block, sound_block_samples);
    // Drawn before the block goes back, while it is still ours to read.
    if (visualise_sound) draw_visualiser(block);
    open_sink->release_block();
}

void kill5200sound() {
    if (!open_sink) return;
    open_sink->close();
    open_sink = nullptr;
    std::fprintf(logfile, "Audio stream stopped and destroyed.\n");
}
