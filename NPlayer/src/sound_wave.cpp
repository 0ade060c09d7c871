/*
 * Encodes a text as audio. The text is cut into groups of bytes, each turned into a 32-bit word by
 * modular exponentiation with the current key, and a CRC-32 over the words is appended. The
 * resulting bytes select rows of a fixed chord table, with marker and length rows in front and an
 * end marker behind. The PCM reaches the sink piece by piece while g_generateMu is held, so a sink
 * must not start another generation.
 */
#include "NPlayer/src/sound_wave.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChordSamples = kSampleRate / 50;     // 882
constexpr int kSilenceSamples = kSampleRate / 100;  // 441
constexpr int kTones = 11;
// Choosing 4 of 11 tones gives 11*10*9*8/24 = 330 chords, so this must change along with kTones.
constexpr int kRows = 330;
// Both markers lie above 255, so no payload byte can select their chords.
constexpr int kStartMarker = 294;
constexpr int kEndMarker = 295;

// Placeholder values of the right form; a device family's build replaces them with its firmware's.
std::atomic<uint64_t> g_key{(uint64_t(0x1000043) << 32) | 0x301};

struct Tables {
  std::array<std::array<double, kChordSamples>, kTones> tone;
  std::array<std::array<int, 4>, kRows> chord;
};

const Tables& tables() {
  static const Tables t = [] {
    Tables t{};
    for (int k = 0; k < kTones; ++k) {
      const double f = 10000.0 + 200.0 * k;
      for (int n = 0; n < kChordSamples; ++n) {
        // Taking n + 1 over 883 makes the window symmetric and nearly zero at both ends, so a
        // chord fades in from the silence before it and out again.
        const double w = 0.5 * (1.0 - std::cos(2.0 * M_PI * (n + 1) / 883.0));
        // At most 2000 per tone keeps a four-tone sum within 8000, so the cast in render() fits
        // int16_t.
        const double v = 2000.0 * w * std::sin(2.0 * M_PI * f * n / kSampleRate);
        t.tone[size_t(k)][size_t(n)] = std::round(v * 1e5) / 1e5;  // the table keeps 5 decimals
      }
    }
    // Rows run in lexicographic order: row 0 is tones 0 1 2 3, row 8 is 0 1 3 4 and row 329 is 7 8
    // 9 10. Another loop order would give bytes different chords.
    int row = 0;
    for (int a = 0; a < kTones; ++a)
      for (int b = a + 1; b < kTones; ++b)
        for (int c = b + 1; c < kTones; ++c)
          for (int d = c + 1; d < kTones; ++d) t.chord[size_t(row++)] = {a, b, c, d};
    return t;
  }();
  return t;
}

// Only one generation at a time uses the header and the stored sink, as devices expect one signal.
std::mutex g_generateMu;

}  // namespace

// Both halves come from one atomic load, so a concurrent sound_config_set_key() can't mix an old
// exponent with a new modulus.
SoundConfigKey sound_config_key() {
  const uint64_t v = g_key.load();
  return {uint32_t(v & 0xFFFFFFFF), uint32_t(v >> 32)};
}

bool sound_config_set_key(SoundConfigKey key) {
  if (key.exponent < (1u << 9) || key.exponent >= (1u << 10) || key.modulus < (1u << 24) || key.modulus >= (1u << 25))
    return false;
  g_key = (uint64_t(key.modulus) << 32) | key.exponent;
  return true;
}

// Picks a group size whose values stay below the modulus, so different groups stay distinct: three
// bytes reach at most 2^24 - 1.
int sound_config_group_size(uint32_t m) { return m >= (1u << 24) ? 3 : m >= (1u << 16) ? 2 : 1; }

// Square and multiply; factors below 2^32 keep each product within 64 bits. For 5^3 mod 7 the low
// bit gives 5, the base becomes 25 mod 7 = 4, and the next bit gives 20 mod 7 = 6. The modulus
// must not be zero.
uint32_t sound_config_mod_pow(uint64_t base, uint32_t exponent, uint32_t modulus) {
  uint64_t result = 1;
  base %= modulus;
  while (exponent > 0) {
    if (exponent & 1) result = result * base % modulus;
    exponent >>= 1;
    base = base * base % modulus;
  }
  return uint32_t(result);
}

uint32_t sound_config_crc32(const uint8_t* bytes, uint64_t count) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (uint64_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void sound_config_chord_tones(int row, int tones[4]) {
  const auto& c = tables().chord[size_t(row)];
  for (int i = 0; i < 4; ++i) tones[i] = c[size_t(i)];
}

bool sound_config_generate(const char* text, PcmSink sink) {
  if (!sink || !text) return false;
  const size_t len = std::strlen(text);
  if (len == 0) return false;
  std::lock_guard lock(g_generateMu);
  const SoundConfigKey key = sound_config_key();
  const int g = sound_config_group_size(key.modulus);
  const size_t n = (len + size_t(g) - 1) / size_t(g);
  std::vector<uint8_t> payload;
  payload.reserve(4 * n + 4);
  for (size_t i = 0; i < n; ++i) {
    uint64_t group = 0;
    for (int j = g - 1; j >= 0; --j) {
      const size_t at = size_t(g) * i + size_t(j);
      // The group's first character is its lowest byte, and a short last group is filled up with
      // zeros.
      group = group * 256 + (at < len ? uint8_t(text[at]) : 0);
    }
    const uint32_t w = sound_config_mod_pow(group, key.exponent, key.modulus);
    for (int s = 24; s >= 0; s -= 8) payload.push_back(uint8_t(w >> s));
  }
  const uint32_t crc = sound_config_crc32(payload.data(), payload.size());
  for (int s = 24; s >= 0; s -= 8) payload.push_back(uint8_t(crc >> s));

  const size_t L = payload.size();
  // With 3-byte groups a 10-character text makes 4 words, so L is 4 * 4 + 4 = 20, D is 30, and the
  // length rows are 48, 51, 48, the ASCII codes of 0, 3, 0.
  const size_t D = L + 10;
  if (D / 100 > 9) std::printf("input length error!!!\n");
  const int h = 48 + int(D / 100), t = 48 + int((D / 10) % 10), u = 48 + int(D % 10);
  // Rows beyond the table (an over-long text) are sent as the highest row rather than read out of bounds.
  const auto clampRow = [](int r) { return r < kRows ? r : kRows - 1; };
  const int header[8] = {kStartMarker, kStartMarker, clampRow(h), t, u, clampRow(h), t, u};

  const Tables& tb = tables();
  std::vector<int16_t> chord(kChordSamples);
  const std::vector<int16_t> silence(kSilenceSamples, 0);
  const auto render = [&](int row) {
    const auto& c = tb.chord[size_t(row)];
    for (int i = 0; i < kChordSamples; ++i) {
      double sum = 0;
      for (int k : c) sum += tb.tone[size_t(k)][size_t(i)];
      chord[size_t(i)] = int16_t(sum);  // truncation toward zero
    }
  };
  const auto sendSilence = [&] { sink(silence.data(), kSilenceSamples * 2); };
  // One symbol is 10 ms of silence and 20 ms of chord. It sends what render() last left in the
  // buffer, which is how the end marker goes out twice from one render.
  const auto sendSymbol = [&] {
    sendSilence();
    sink(chord.data(), kChordSamples * 2);
  };
  for (int i = 0; i < 10; ++i) sendSilence();
  for (int row : header) {
    render(row);
    sendSymbol();
  }
  for (uint8_t b : payload) {
    render(b);
    sendSymbol();
  }
  render(kEndMarker);
  sendSymbol();
  sendSymbol();
  for (int i = 0; i < 10; ++i) sendSilence();
  return true;
}
