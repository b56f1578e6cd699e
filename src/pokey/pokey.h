// POKEY: keypad, pots, random numbers, interrupt bytes, the four sound channels and their stream.
#pragma once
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
extern int visualise_sound;

// Where the generated blocks go: the library's audio stream in a window, a file or nothing headless.
struct SoundSink {
    bool (*open)(int volume);   // true when the output is ready
    uint8_t *(*get_block)();    // a free 2048-sample block, or null when none is free yet
    void (*release_block)();    // hands the block just filled to the output
    void (*close)();
};
extern const SoundSink allegro_sound_sink;
extern const SoundSink *sound_sink; // allegro_sound_sink unless the host chose another

int init5200sound();
int start5200sound();
void stream_pokey();
void kill5200sound();
