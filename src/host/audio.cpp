// The sound's way out of the machine: the library's audio stream, and the sound visualiser.
#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int stream_pan = 128;
constexpr int visualiser_samples = 2048;
// Frames before the queue's figures count: the voice and the output behind it start up first.
constexpr int settling_frames = 120;
// A frame is stretched or squeezed by at most a sixteenth to bring the queue back to its length.
constexpr int rate_step = 16;

// The sink opened for this run, so that the host may swap sound_sink without stranding it.
const SoundSink *open_sink;

AUDIOSTREAM *audbuf;
// Samples waiting for the stream: the frames' since the last block, and while the voice stands still
// no more than the queue's length, the oldest dropped.
uint8_t waiting[2 * max_sound_block + 2 * max_frame_samples];
int waiting_count;
// The queue's length in samples, between a sample's making and its playing: a block, two frames, and
// what the library's mixer takes from the voice at a time.
int queue_length;
// The last samples the frames made, for the visualiser.
uint8_t recent[visualiser_samples];

// The voice's place in the looped buffer at the last frame, -1 while it is not playing; whether it
// is stopped for a wait; the frames since the stream opened.
struct Voice {
    int last_position;
    bool held;
    int frames;
};
Voice voice;
SoundStats stats;

int ring_samples() { return audbuf->len * audbuf->bufcount * 2; }

// Brings the voice's count up to date; the queue's length, or -1 while the voice gives no position.
int queued_ahead() {
    const int position = voice_get_position(audbuf->voice);
    if (position < 0) {
        voice.last_position = -1;
        return -1;
    }
    if (voice.last_position >= 0)
        stats.played += (position - voice.last_position + ring_samples()) % ring_samples();
    voice.last_position = position;
    if (stats.played > stats.given) {
        if (stats.underruns++ == 0)
            std::fprintf(logfile, "Audio stream underrun: the voice played all it had been given.\n");
        stats.played = stats.given;
    }
    return static_cast<int>(stats.given - stats.played);
}

// Appends `count` samples to the waiting ones as `length` samples, every sample taken at its share of
// the way through, so that a small change of rate spreads over the frame instead of making a gap.
void append(const uint8_t *samples, int count, int length) {
    if (waiting_count + length > queue_length) {
        const int drop = std::min(waiting_count, waiting_count + length - queue_length);
        std::memmove(waiting, waiting + drop, static_cast<size_t>(waiting_count - drop));
        waiting_count -= drop;
    }
    for (int i = 0; i < length; ++i) waiting[waiting_count + i] = samples[i * count / length];
    waiting_count += length;
}

void keep_recent(const uint8_t *samples, int count) {
    std::memmove(recent, recent + count, static_cast<size_t>(visualiser_samples - count));
    std::memcpy(recent + visualiser_samples - count, samples, static_cast<size_t>(count));
}

bool allegro_open(int volume) {
    audbuf = play_audio_stream(settings.sound_block, 8, FALSE, sound_sample_rate, volume, stream_pan);
    waiting_count = 0;
    const int mixer_rate = get_mixer_frequency();
    const int mixed = digi_driver && digi_driver->buffer_size && mixer_rate > 0
                          ? digi_driver->buffer_size() * sound_sample_rate / mixer_rate
                          : 0;
    queue_length =
        std::min(settings.sound_block + 2 * max_frame_samples + mixed, static_cast<int>(sizeof waiting));
    std::memset(recent, 128, sizeof recent);
    voice = {-1, false, 0};
    stats = {};
    return audbuf != nullptr;
}

void allegro_frame(const uint8_t *samples, int count) {
    // Frames squeezed or stretched a little hold the queue at its length: enough for a late frame,
    // little to hear late.
    const int ahead = queued_ahead();
    int length = count;
    if (ahead >= 0) {
        const int off = ahead + waiting_count + count - queue_length;
        length = count - std::clamp(off, -count / rate_step, count / rate_step);
    }
    append(samples, count, length);
    keep_recent(samples, count);
    if (host.visualise_sound) draw_visualiser(recent);
    while (waiting_count >= settings.sound_block) {
        auto *block = static_cast<uint8_t *>(get_audio_stream_buffer(audbuf));
        if (!block) break; // the voice still has enough to play
        std::memcpy(block, waiting, static_cast<size_t>(settings.sound_block));
        free_audio_stream_buffer(audbuf);
        stats.given += settings.sound_block;
        waiting_count -= settings.sound_block;
        std::memmove(waiting, waiting + settings.sound_block, static_cast<size_t>(waiting_count));
    }
    if (ahead >= 0 && ++voice.frames > settling_frames) {
        const int queued = ahead + waiting_count;
        stats.least_queued =
            voice.frames == settling_frames + 1 ? queued : std::min(stats.least_queued, queued);
        stats.most_queued = std::max(stats.most_queued, queued);
        stats.queued_total += queued;
        ++stats.settled_frames;
    }
}

void allegro_close() {
    if (stats.settled_frames > 0) {
        auto ms = [](long long samples) { return static_cast<int>(samples * 1000 / sound_sample_rate); };
        std::fprintf(logfile,
                     "Audio stream: blocks of %d samples, %d underruns, %d to %d ms queued, %d on average.\n",
                     settings.sound_block, stats.underruns, ms(stats.least_queued), ms(stats.most_queued),
                     ms(stats.queued_total / stats.settled_frames));
    }
    stop_audio_stream(audbuf);
    audbuf = nullptr;
}

} // namespace

const SoundSink allegro_sound_sink = {allegro_open, allegro_frame, allegro_close};
const SoundStats &sound_stats() { return stats; }

// Every eighth sample, so the 256 columns span 2,048 samples; silence lies on row 32. The next frame
// shows it.
void draw_visualiser(const uint8_t *block) {
    if (!host.sndgfx) return;
    clear_to_color(host.sndgfx, 0);
    for (int x = 0; x < 256; ++x) putpixel(host.sndgfx, x, block[8 * x] / 4, 15);
}

bool hold_sound(bool hold) {
    const bool was = voice.held;
    if (!audbuf || hold == was) return was;
    if (hold) {
        if (voice_get_position(audbuf->voice) < 0) return was; // nothing plays yet
        voice_stop(audbuf->voice);
    } else {
        voice_start(audbuf->voice);
    }
    voice.held = hold;
    voice.last_position = -1;
    return was;
}

void start_sound() {
    if (!settings.sound_on) {
        std::fprintf(logfile, "Sound disabled - POKEY emulation not started.\n");
        return;
    }
    std::fprintf(logfile, "Initialising POKEY emulation...\n");
    std::fprintf(logfile, "Initialising audio stream...\n");
    if (!host.sound_sink->open(settings.volume)) {
        std::fprintf(logfile, "ERROR: audio stream open failed!\n");
        std::fprintf(logfile, "initPOKEY() failed. Exiting...\n");
        std::fflush(logfile);
        std::exit(1);
    }
    open_sink = host.sound_sink;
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
