/*
 * Converts between 16-bit PCM and G.711 codes with four tables that are computed once per process.
 * The expand and compress functions run only while the tables are built; encoding and the
 * single-sample conversions are look-ups afterwards. Every function that reads these tables first
 * calls g711_init_tables, so callers need no set-up order, and std::call_once makes concurrent
 * first callers wait until the tables are complete.
 */
#include "NPlayer/src/codec/g711.h"

#include <array>
#include <mutex>

namespace {

std::array<int16_t, 256> g_ulawToLinear;
std::array<int16_t, 256> g_alawToLinear;
std::array<uint8_t, 65536> g_linearToUlaw;
std::array<uint8_t, 8192> g_linearToAlaw;
std::once_flag g_built;

// Returns the first segment whose upper end is not below `value`, or 8 when the value lies above
// them all.
int segment(int value, const int* ends) {
  for (int i = 0; i < 8; ++i)
    if (value <= ends[i]) return i;
  return 8;
}

// XOR with 0x55 undoes the bit inversion of the transmitted code, after which a set top bit means
// positive. The added 1 puts the result mid-step: 0xD5 gives 8 and 0x55 gives -8.
int16_t alawExpand(uint8_t a) {
  a ^= 0x55;
  int t = a & 0x0F;
  const int seg = (a & 0x70) >> 4;
  t = seg ? (t + t + 1 + 32) << (seg + 2) : (t + t + 1) << 3;
  return int16_t((a & 0x80) ? t : -t);
}

// The code travels inverted, and the bias 0x84 is added before the shift and removed after it:
// 0xFF gives 0 and 0x00 gives -32124.
int16_t ulawExpand(uint8_t u) {
  u = uint8_t(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return int16_t((u & 0x80) ? 0x84 - t : t - 0x84);
}

// mu-law from the 14-bit magnitude: clip at 8159, bias 33.
uint8_t ulawCompress(int16_t sample) {
  static const int ends[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
  int v = sample >> 2;
  int mask = 0xFF;
  if (v < 0) {
    v = -v;
    mask = 0x7F;
  }
  if (v > 8159) v = 8159;
  // With the bias the leading one sits at bit 5 or higher, so the segment follows from its
  // position and the next four bits are the mantissa. Sample 1000 becomes 250, then 283, segment
  // 3, mantissa 1 and code 0xCE, which expands to 988. A clipped 8159 becomes 8192 and takes the
  // top code.
  v += 33;
  const int seg = segment(v, ends);
  if (seg >= 8) return uint8_t(0x7F ^ mask);
  return uint8_t(((seg << 4) | ((v >> (seg + 1)) & 0x0F)) ^ mask);
}

// A-law from the 13-bit value.
uint8_t alawCompress(int v) {
  static const int ends[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
  int mask = 0xD5;
  if (v < 0) {
    mask = 0x55;
    // Maps -1 to 0 and -4096 to 4095, so both signs stay within the last segment end.
    v = -v - 1;
  }
  const int seg = segment(v, ends);
  if (seg >= 8) return uint8_t(0x7F ^ mask);
  int a = seg << 4;
  // Segments 0 and 1 share one step size, hence the same shift. Sample 1000 arrives as 125:
  // segment 2, mantissa 15, code 0xFA, which expands to 1008.
  a |= seg < 2 ? (v >> 1) & 0x0F : (v >> seg) & 0x0F;
  return uint8_t(a ^ mask);
}

void build() {
  for (int c = 0; c < 256; ++c) {
    g_ulawToLinear[size_t(c)] = ulawExpand(uint8_t(c));
    g_alawToLinear[size_t(c)] = alawExpand(uint8_t(c));
  }
  for (int i = 0; i < 65536; ++i) g_linearToUlaw[size_t(i)] = ulawCompress(int16_t(uint16_t(i)));
  // The index is the sample's upper 13 bits read as unsigned, so 4096 and above stand for
  // negatives: sample -8 looks up 8191, which is built from -1.
  for (int i = 0; i < 8192; ++i) g_linearToAlaw[size_t(i)] = alawCompress(i >= 4096 ? i - 8192 : i);
}

// Indexed by mode number, so the order must follow the mode bits; mode 10, for example, is a mono
// A-law entry of 160 samples.
const G711Mode kModes[16] = {
    {"PCMU-8K-Mono", 0, 16, 160},      {"PCMU-8K-Stereo", 96, 16, 320},   {"PCMU-16K-Mono", 97, 16, 160},
    {"PCMU-16K-Stereo", 98, 16, 320},  {"PCMU-32K-Mono", 99, 16, 160},    {"PCMU-32K-Stereo", 100, 16, 320},
    {"PCMU-48K-Mono", 101, 16, 160},   {"PCMU-48K-Stereo", 102, 16, 320}, {"PCMA-8K-Mono", 8, 16, 160},
    {"PCMA-8K-Stereo", 103, 16, 320},  {"PCMA-16K-Mono", 104, 16, 160},   {"PCMA-16K-Stereo", 105, 16, 320},
    {"PCMA-32K-Mono", 106, 16, 160},   {"PCMA-32K-Stereo", 107, 16, 320}, {"PCMA-48K-Mono", 108, 16, 160},
    {"PCMA-48K-Stereo", 109, 16, 320},
};

}  // namespace

// Wraps a number out of range, so 16 returns entry 0, whereas g711_encode rejects it.
const G711Mode& g711_mode(int mode) { return kModes[mode & 15]; }

// The tables never change once built, so building them once serves every later call.
void g711_init_tables() { std::call_once(g_built, build); }

int g711_encode(int mode, int, const int16_t* samples, G711Output* out) {
  if (mode < 0 || mode > 15 || !samples || !out || !out->buffer) return -1;
  g711_init_tables();
  const int n = kModes[mode].frameSamples;
  const bool alaw = (mode & 8) != 0;
  for (int i = 0; i < n; ++i)
    out->buffer[i] = alaw ? g_linearToAlaw[uint16_t(samples[i]) >> 3] : g_linearToUlaw[uint16_t(samples[i])];
  out->reserved0 = 0;
  out->reserved1 = 0;
  out->count = n;
  return n;
}

int16_t g711_alaw_to_linear(uint8_t code) {
  g711_init_tables();
  return g_alawToLinear[code];
}
int16_t g711_ulaw_to_linear(uint8_t code) {
  g711_init_tables();
  return g_ulawToLinear[code];
}
uint8_t g711_linear_to_alaw(int16_t s) {
  g711_init_tables();
  return g_linearToAlaw[uint16_t(s) >> 3];
}
uint8_t g711_linear_to_ulaw(int16_t s) {
  g711_init_tables();
  return g_linearToUlaw[uint16_t(s)];
}
