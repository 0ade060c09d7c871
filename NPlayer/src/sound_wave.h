// The sound-wave code that hands a Wi-Fi name and password to a device by sound: chords of four tones
// between 10 and 12 kHz at 44.1 kHz, one chord per payload byte.
#pragma once

#include <cstdint>

// Receives each piece of 16-bit PCM (valid only during the call); the result is not used.
using PcmSink = int (*)(const int16_t* samples, uint64_t bytes);

// The transform constants shared with the devices' decoders: a 10-bit exponent and a 25-bit modulus.
// They are settings, so a build for a device family sets the values of its firmware.
struct SoundConfigKey {
  uint32_t exponent;
  uint32_t modulus;
};
SoundConfigKey sound_config_key();
// Refused (false) unless 2^9 <= exponent < 2^10 and 2^24 <= modulus < 2^25.
bool sound_config_set_key(SoundConfigKey key);

// Emits the whole signal for `text` (up to its first zero byte) through `sink`, on the caller's thread.
// False, with nothing emitted, for a missing sink or text or an empty text.
bool sound_config_generate(const char* text, PcmSink sink);

// Internal steps, exposed for tests.
int sound_config_group_size(uint32_t modulus);
uint32_t sound_config_mod_pow(uint64_t base, uint32_t exponent, uint32_t modulus);
uint32_t sound_config_crc32(const uint8_t* bytes, uint64_t count);
// The four tone indices of chord row `row` (0 to 329), ascending.
void sound_config_chord_tones(int row, int tones[4]);
