// WAV files picked by the user for door-bell talk: any bytes must be refused or read block by block.
// The file goes to a folder of the run's own, removed at exit.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sdk/wav_stream.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

// Made on first use and kept to the end of the process (the removal at exit still needs its name).
const std::string& folder() {
  static const std::string* dir = [] {
    std::string base = (std::filesystem::temp_directory_path() / "tollivane-wavfuzz-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    auto* kept = new std::string(base);
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return kept;
  }();
  return *dir;
}

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A RIFF WAVE file: "fmt " chunk of the format tag, channels, rate and bits, then `data` bytes of samples.
std::vector<uint8_t> wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t data,
                         bool listChunk = false) {
  std::vector<uint8_t> b;
  // Byte by byte, like the numbers: inserting four bytes into the empty vector is where GCC 12 at -O2 reports a
  // write out of bounds inside the standard library that cannot happen.
  auto tagText = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
  };
  tagText("RIFF");
  put32(b, 0);
  tagText("WAVE");
  tagText("fmt ");
  put32(b, 16);
  put16(b, tag);
  put16(b, channels);
  put32(b, rate);
  put32(b, rate * channels * bits / 8);
  put16(b, uint16_t(channels * bits / 8));
  put16(b, bits);
  if (listChunk) {
    tagText("LIST");
    put32(b, 4);
    tagText("INFO");
  }
  tagText("data");
  put32(b, data);
  for (uint32_t i = 0; i < data; ++i) b.push_back(uint8_t(i * 37));
  const uint32_t riff = uint32_t(b.size() - 8);
  std::memcpy(&b[4], &riff, 4);  // the test machines are little-endian, like the format
  return b;
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Like the facade tests' tone file: 8 kHz 16-bit mono PCM, 100 ms; and the G.711 kinds.
  seeds = {wav(1, 1, 8000, 16, 1600), wav(6, 1, 8000, 8, 400), wav(7, 1, 8000, 8, 400, true),
           wav(1, 2, 16000, 16, 700)};
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"wav header", "wav data"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = folder() + "/in.wav";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  WavFormat fmt;
  WavStream* s = wavstream_open(path.c_str(), &fmt);
  if (!s) return 0;
  TollivaneFuzzReached("wav header");
  const uint8_t* block = nullptr;
  for (int n = 0, i = 0; i < 100000 && (n = wavstream_read(s, &block)) > 0; ++i) {
    TollivaneFuzzReached("wav data");
    volatile uint8_t x = block[n - 1];
    (void)x;
  }
  wavstream_close(s);
  return 0;
}
