// Placeholders until the POKEY subsystem lands.
#include "pokey/pokey.h"

// Register reads give 0, writes and sound calls do nothing, and irqst starts with no active-low
// interrupt pending.
uint8_t irqst = 0xFF, irqen;
int POKEYread(uint16_t) { return 0; }
void POKEYwrite(uint16_t, uint8_t) {}
void initPOKEY() {}
void Pokey_sound_init(uint32_t, uint16_t, uint8_t) {}
void Update_pokey_sound(uint16_t, uint8_t, uint8_t, uint8_t) {}
void Pokey_process(uint8_t *, uint16_t) {}
int visualise_sound;
// Its entries are null, so nothing may call through sound_sink.
const SoundSink allegro_sound_sink = {};
const SoundSink *sound_sink = &allegro_sound_sink;
// Zero means success, though no stream opens.
int init5200sound() { return 0; }
int start5200sound() { return 0; }
void stream_pokey() {}
void kill5200sound() {}
