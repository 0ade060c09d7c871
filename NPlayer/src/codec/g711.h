// ITU-T G.711 A-law and mu-law, by table look-up in both directions.
#pragma once

#include <cstdint>

// Where g711_encode writes: one byte per sample into `buffer`; `count` receives the samples encoded.
struct G711Output {
  uint8_t* buffer = nullptr;
  uint32_t reserved0 = 0;  // set to 0
  uint32_t reserved1 = 0;  // set to 0
  uint32_t user = 0;       // left alone
  int32_t count = 0;
};

// The 16 encoder modes: bit 3 the law (0 mu-law, 1 A-law), bits 1-2 the rate (8, 16, 32, 48 kHz),
// bit 0 the channels (mono, stereo). A mono frame is 160 samples, a stereo one 320.
struct G711Mode {
  const char* name;  // "PCMU-8K-Mono" ... "PCMA-48K-Stereo"
  int payloadType;   // RTP payload type: 0 and 8 for the 8 kHz mono modes, dynamic otherwise
  int bitsPerSample;
  int frameSamples;
};
const G711Mode& g711_mode(int mode);  // mode 0 to 15

// Builds the process-wide tables (idempotent; later runs rebuild the same values).
void g711_init_tables();
// Encodes one frame of the mode (160 or 320 samples); -1 for a mode above 15. Tables must be built.
int g711_encode(int mode, int ignored, const int16_t* samples, G711Output* out);

int16_t g711_alaw_to_linear(uint8_t code);
int16_t g711_ulaw_to_linear(uint8_t code);
uint8_t g711_linear_to_alaw(int16_t sample);
uint8_t g711_linear_to_ulaw(int16_t sample);
