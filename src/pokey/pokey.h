// POKEY: keypad, pots, random numbers, interrupt bytes, the four sound channels and their stream.
#pragma once
#include <allegro.h>
#include <cstdint>

// Registers.
extern uint8_t irqst, irqen; // IRQST is active low: bit 7 BREAK, bit 6 keyboard

int POKEYread(uint16_t address);
void POKEYwrite(uint16_t address, uint8_t value);
void initPOKEY();

// Sound synthesis.
void Pokey_sound_init(uint32_t freq17, uint16_t playback_freq, uint8_t num_pokeys);
void Update_pokey_sound(uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain);
void Pokey_process(uint8_t *buffer, uint16_t n);

// Audio stream and visualiser.
constexpr int sound_block_samples = 2048; // per block: unsigned 8-bit mono, silence 128
constexpr int sound_sample_rate = 21280;  // Hz
constexpr uint32_t pokey_clock = 1787520; // Hz

extern int visualise_sound;
extern AUDIOSTREAM *audbuf; // allegro_sound_sink's stream while it is open

// Where the generated blocks go: the library's audio stream in a window, a file or nothing headless.
// open() once per run with the menu's volume (0-255), then at most one get_block()/release_block()
// pair per frame, each block sound_block_samples long; close() only after a successful open().
struct SoundSink {
    bool (*open)(int volume); // true when the output is ready
    uint8_t *(*get_block)();  // a free block, or null when none is free yet
    void (*release_block)();  // hands the block just filled to the output
    void (*close)();
};
extern const SoundSink allegro_sound_sink;
extern const SoundSink *sound_sink; // allegro_sound_sink unless the host chose another

int init5200sound();
int start5200sound();
void stream_pokey();
void kill5200sound();
