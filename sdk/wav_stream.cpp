/*
 * Walks the chunks of a RIFF file until the data chunk, checks the format found on the way and
 * then hands the samples out block by block. Opening leaves the file position on the first sample,
 * and reading relies on that, moving on through the same FILE while counting down what is left of
 * the chunk. The stream owns the file and the block buffer from a successful open until it is
 * closed.
 */
#include "sdk/wav_stream.h"

#include <cstring>

namespace {

bool readBytes(FILE* f, uint8_t* out, size_t n) { return std::fread(out, 1, n, f) == n; }
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads the bytes instead of seeking, since a seek past the end of a file succeeds and would hide
// a truncated chunk.
bool skip(FILE* f, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (std::fgetc(f) == EOF) return false;
  return true;
}

}  // namespace

WavStream* wavstream_open(const char* path, WavFormat* format) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (f == nullptr) {
    std::printf("open %s fail!\n", path ? path : "(null)");
    return nullptr;
  }
  uint8_t head[12];
  bool ok = readBytes(f, head, 12) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
  bool haveFmt = false, haveData = false;
  uint16_t tag = 0, channels = 0, align = 0, bits = 0;
  uint32_t rate = 0, dataSize = 0;
  while (ok && !haveData) {
    uint8_t chunk[8];
    // Running out of chunks leaves `ok` true; the missing data chunk then gets the file rejected
    // below.
    if (!readBytes(f, chunk, 8)) break;
    // A chunk id outside the character codes 32 to 122 means the walk is no longer on a chunk
    // header.
    for (int i = 0; i < 4; ++i)
      if (chunk[i] < 32 || chunk[i] > 122) ok = false;
    if (!ok) break;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      // Only the first 16 bytes of the format are used; a longer chunk, such as one of 18 bytes,
      // has its other 2 skipped.
      if (size < 16 || !readBytes(f, fmt, 16)) {
        ok = false;
        break;
      }
      tag = le16(fmt);
      channels = le16(fmt + 2);
      rate = le32(fmt + 4);
      align = le16(fmt + 12);
      bits = le16(fmt + 14);
      haveFmt = true;
      ok = skip(f, size - 16);
    } else if (std::memcmp(chunk, "fact", 4) == 0) {
      uint8_t fact[4];
      ok = size >= 4 && readBytes(f, fact, 4) && skip(f, size - 4);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      dataSize = size;
      // Ends the walk before any sample is read. A format chunk that comes after the data is
      // therefore never seen, and the file is rejected.
      haveData = true;
    } else {
      ok = skip(f, size);
    }
  }
  if (!ok || !haveFmt || !haveData) {
    std::printf("Input file is corrupt or not a WAV file\n");
    std::fclose(f);
    return nullptr;
  }
  if (channels < 1 || channels > 9 || rate < 4000 || rate > 192000 || align < 1 || align > 320 || bits < 8 ||
      bits > 32) {
    std::printf("Error: Illegal wav file header format parameters.\n");
    std::fclose(f);
    return nullptr;
  }
  if (tag != 1 && tag != 6 && tag != 7) {
    std::printf("unknown wav encode format!\n");
    std::fclose(f);
    return nullptr;
  }
  // Filled only on success, so a caller's struct is untouched by a failed open.
  if (format) {
    format->format = tag == 1 ? 1 : tag == 6 ? 2 : 3;
    format->channels = channels;
    format->sampleRate = int(rate);
    format->bits = bits;
  }
  auto* s = new WavStream;
  s->file = f;
  s->dataLeft = dataSize;
  // Bits per second divided by 8 and by 25 gives the bytes of 40 ms: 8000 Hz, mono, 16 bits makes
  // 640. The limits checked above keep this at 160 or more, so a block is never empty by size.
  s->blockBytes = size_t(rate) * channels * bits / 200;
  s->block.assign(s->blockBytes + 64, 0);
  return s;
}

// The block is overwritten by the next call and freed by the close, so the caller must be done
// with it by then. A file shorter than its data chunk claims gives one short block and then 0.
int wavstream_read(WavStream* s, const uint8_t** out) {
  if (s == nullptr || s->file == nullptr) return 0;
  size_t want = s->blockBytes;
  if (want > s->dataLeft) want = s->dataLeft;
  const size_t got = want ? std::fread(s->block.data(), 1, want, s->file) : 0;
  s->dataLeft -= uint32_t(got);
  if (out) *out = s->block.data();
  return int(got);
}

void wavstream_close(WavStream* s) {
  if (s == nullptr) return;
  if (s->file) std::fclose(s->file);
  delete s;
}
