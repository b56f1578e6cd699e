// The sound's way out of the machine: a voice of the library's that loops over a ring of samples,
// written just ahead of where its mixer reads, and the sound visualiser.
#include "host/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int voice_pan = 128;
constexpr int visualiser_samples = 2048;
// Frames before the queue's figures count: the voice and the output behind it start up first.
constexpr int settling_frames = 120;
// The ring is far longer than any queue, so that the mixer never reaches samples being written.
constexpr int ring_samples = 8192;
// The least the voice had left at the recent frames rises by this much a frame when it has more.
constexpr double low_rise = 2;

// The sink opened for this run, so that the host may swap sound_sink without stranding it.
const SoundSink *open_sink;

SAMPLE *ring;
int voice = -1;
// What the library's mixer takes from the voice at a time, at least; the output behind it may take
// several such shares at once.
int mixed;
// The last samples the frames made, for the visualiser.
uint8_t recent[visualiser_samples];

// The voice's place in the ring at the last frame, -1 while it is not playing; whether it is
// stopped for a wait; the frames since it started; the least it had left to play at the recent
// frames, and what it took between frames, smoothed, since it takes in the mixer's steps; the least
// it should have left, which grows with each underrun.
struct Voice {
    int last_position;
    bool held;
    int frames;
    double low, taken;
    int margin;
};
Voice state;
// How the voice has done since it opened, in samples: what was written for it (the silence it starts
// on included), what it played, how often it ran dry, and the samples between a frame's last one and
// its playing at the frames after the voice had settled: the least, the most and their sum. The log
// has them when the sound stops.
struct SoundStats {
    long long given, played;
    int underruns;
    int least_queued, most_queued;
    long long queued_total;
    int settled_frames;
};
SoundStats stats;

// Brings the voice's count up to date; the samples written that it has not played yet, or -1 while
// it gives no position. After an underrun the writing goes on from where the voice is.
int queued_ahead() {
    const int position = voice_get_position(voice);
    if (position < 0) {
        state.last_position = -1;
        return -1;
    }
    if (state.last_position >= 0)
        stats.played += (position - state.last_position + ring_samples) % ring_samples;
    state.last_position = position;
    if (stats.played > stats.given) {
        if (stats.underruns++ == 0)
            std::fprintf(logfile, "Audio stream underrun: the voice played all it had been given.\n");
        stats.given = stats.played;
        state.margin =
            std::min(state.margin + sound_sample_rate / 1000, max_sound_margin * sound_sample_rate / 1000);
    }
    return static_cast<int>(stats.given - stats.played);
}

// Writes `count` samples into the ring as `length` samples, every sample taken at its share of the
// way through, so that a small change of rate spreads over the frame instead of making a gap; then
// a frame of silence after them, which is what a late frame lets the voice play.
void write_ring(const uint8_t *samples, int count, int length) {
    auto *data = static_cast<uint8_t *>(ring->data);
    const auto at = static_cast<int>(stats.given % ring_samples);
    for (int i = 0; i < length; ++i) data[(at + i) % ring_samples] = samples[i * count / length];
    for (int i = length; i < length + max_frame_samples; ++i) data[(at + i) % ring_samples] = 128;
    stats.given += length;
}

void keep_recent(const uint8_t *samples, int count) {
    std::memmove(recent, recent + count, static_cast<size_t>(visualiser_samples - count));
    std::memcpy(recent + visualiser_samples - count, samples, static_cast<size_t>(count));
}

bool allegro_open(int volume) {
    stats = {};
    state = {-1, false, 0, 0, 0, 0};
    std::memset(recent, 128, sizeof recent);
    ring = create_sample(8, FALSE, sound_sample_rate, ring_samples);
    voice = ring ? allocate_voice(ring) : -1;
    if (voice < 0) {
        if (ring) destroy_sample(ring);
        ring = nullptr;
        return false;
    }
    std::memset(ring->data, 128, ring_samples);
    const int mixer_rate = get_mixer_frequency();
    mixed = digi_driver && digi_driver->buffer_size && mixer_rate > 0
                ? digi_driver->buffer_size() * sound_sample_rate / mixer_rate
                : 0;
    state.margin = settings.sound_margin * sound_sample_rate / 1000;
    // The voice starts on silence, enough for the output to fill its whole buffer at once as it starts.
    stats.given = state.margin + 4 * mixed;
    voice_set_playmode(voice, PLAYMODE_LOOP);
    voice_set_volume(voice, volume);
    voice_set_pan(voice, voice_pan);
    voice_start(voice);
    return true;
}

void allegro_frame(const uint8_t *samples, int count) {
    const long long played = stats.played;
    const int ahead = queued_ahead();
    int length = count;
    if (ahead >= 0) {
        // As long as the voice took since the last frame, and a little more or less to bring the least
        // it had left lately to the margin: the change of rate, and of pitch, stays small and slow.
        if (state.frames == 0) state.low = ahead, state.taken = count;
        state.low = std::min(static_cast<double>(ahead), state.low + low_rise);
        state.taken += (static_cast<double>(stats.played - played) - state.taken) / 32;
        const double wanted = state.taken - (state.low - state.margin) / 8;
        length = static_cast<int>(std::clamp(wanted, count - count / 16.0, count + count / 16.0));
    }
    // While the output stands still the frames are dropped, so that what the voice has waiting stays
    // short when it goes on.
    if (ahead < 0 || ahead <= state.margin + 4 * mixed + count) write_ring(samples, count, length);
    keep_recent(samples, count);
    if (host.visualise_sound) draw_visualiser(recent);
    if (ahead >= 0 && ++state.frames > settling_frames) {
        stats.least_queued =
            state.frames == settling_frames + 1 ? ahead : std::min(stats.least_queued, ahead);
        stats.most_queued = std::max(stats.most_queued, ahead);
        stats.queued_total += ahead;
        ++stats.settled_frames;
    }
}

void allegro_close() {
    if (stats.settled_frames > 0) {
        auto ms = [](long long samples) { return static_cast<int>(samples * 1000 / sound_sample_rate); };
        std::fprintf(logfile, "Audio stream: %d underruns, %d to %d ms queued, %d on average.\n",
                     stats.underruns, ms(stats.least_queued), ms(stats.most_queued),
                     ms(stats.queued_total / stats.settled_frames));
    }
    deallocate_voice(voice);
    destroy_sample(ring);
    voice = -1;
    ring = nullptr;
}

} // namespace

const SoundSink allegro_sound_sink = {allegro_open, allegro_frame, allegro_close};

// Every eighth sample, so the 256 columns span 2,048 samples; silence lies on row 32. The next frame
// shows it.
void draw_visualiser(const uint8_t *block) {
    if (!host.sndgfx) return;
    clear_to_color(host.sndgfx, 0);
    for (int x = 0; x < 256; ++x) putpixel(host.sndgfx, x, block[8 * x] / 4, 15);
}

bool hold_sound(bool hold) {
    const bool was = state.held;
    if (voice < 0 || hold == was) return was;
    if (hold) {
        if (voice_get_position(voice) < 0) return was; // nothing plays yet
        voice_stop(voice);
    } else {
        voice_start(voice);
    }
    state.held = hold;
    state.last_position = -1;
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
