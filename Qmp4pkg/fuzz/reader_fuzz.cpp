// The MP4 reader on mutated recordings: open, read every sample, search.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
#include "testkit/core/temp_dir.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

// Made on first use and shared by the seed recorder and the input runner, which keep apart by file
// name: seed.mp4 and in.mp4.
const tk::TempDir& dir() {
  static tk::TempDir d;
  return d;
}

// The file is truncated on open, so a short input isn't followed by the tail of a longer earlier
// one. A partial write counts as failure, and the caller then skips the input.
bool writeAll(const std::string& path, const uint8_t* p, size_t n) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = n == 0 || ::write(fd, p, n) == ssize_t(n);
  ::close(fd);
  return ok;
}

// A failed open gives an empty vector, and a read error ends the loop with whatever was read
// before it.
std::vector<uint8_t> readAll(const std::string& path) {
  std::vector<uint8_t> out;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return out;
  uint8_t buf[4096];
  ssize_t r;
  while ((r = ::read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + r);
  ::close(fd);
  return out;
}

// For example, a head of 3 bytes with fill 30 gives 4 + 3 + 30 = 37 bytes.
std::vector<uint8_t> nal(std::initializer_list<uint8_t> head, size_t fill, uint8_t fillByte) {
  // Made at its full length and filled in (start code, head, fill): growing a short vector by an insert is
  // where GCC 12 at -O2 reports a copy out of bounds inside the standard library that cannot happen.
  std::vector<uint8_t> b(4 + head.size() + fill, fillByte);
  const uint8_t startCode[4] = {0, 0, 0, 1};
  std::copy(std::begin(startCode), std::end(startCode), b.begin());
  std::copy(head.begin(), head.end(), b.begin() + 4);
  return b;
}

// A short recording made by the packer from synthetic frames.
std::vector<uint8_t> record(int codec, bool video, bool audio, uint32_t reserve, QP_AacInfo* aac) {
  std::string path = dir().file("seed.mp4");
  QP_Init(0);
  QP_PackageInfo info{64, 48, 25, 0, aac, reserve};
  QP_Package* p = QP_PackageOpen(&info, video, audio, path.c_str(), nullptr, codec);
  if (!p) return {};
  // The codec word holds the audio number in its low byte and the video number in the byte above,
  // hence the two masks in this function.
  bool hevc = (codec & 0xFF00) == QP_VIDEO_H265;
  std::vector<uint8_t> key;
  // A key frame is one buffer with its parameter sets ahead of the slice. The H.265 type is bits 1
  // to 6 of the first byte: 0x40, 0x42, 0x44 and 0x26 give 32 (VPS), 33 (SPS), 34 (PPS) and 19 (an
  // IDR slice).
  if (hevc) {
    for (const auto& n : {nal({0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x60}, 12, 0x90),
                          nal({0x42, 0x01, 0x01, 0x01, 0x60}, 20, 0xB0), nal({0x44, 0x01, 0xC1, 0x72}, 4, 0xB4),
                          nal({0x26, 0x01, 0xAF}, 30, 0x5A)})
      key.insert(key.end(), n.begin(), n.end());
  } else {
    // In H.264 the type is the low five bits: 0x67, 0x68 and 0x65 give 7 (SPS), 8 (PPS) and 5 (IDR
    // slice).
    for (const auto& n : {nal({0x67, 0x42, 0xC0, 0x1E}, 8, 0xDA), nal({0x68, 0xCE, 0x3C, 0x80}, 0, 0),
                          nal({0x65, 0x88, 0x84}, 30, 0x5A)})
      key.insert(key.end(), n.begin(), n.end());
  }
  std::vector<uint8_t> inter = hevc ? nal({0x02, 0x01, 0xD0}, 12, 0x33) : nal({0x41, 0x9A, 0x02}, 12, 0x33);
  int audioNo = codec & 0xFF;
  size_t audioSize = audioNo == QP_AUDIO_AMRNB ? 42 : audioNo == QP_AUDIO_AAC ? 24 : 320;
  for (int i = 0; i < 8; ++i) {
    if (video) {
      // Key frames fall at 0 and 4. The copy is fresh each round because the packer may write into
      // the buffer, which would spoil the next use of key or inter.
      std::vector<uint8_t> f = i % 4 == 0 ? key : inter;
      // Frame 5 goes in as marked video (kind 3). Stamps 40 ms apart match the 25 frames per
      // second given at open.
      QP_Frame fr{uint32_t(i == 5 ? 3 : 1), f.data(), uint32_t(f.size()), uint64_t(1000 + 40 * i)};
      QP_PackageOneFrame(p, &fr);
    }
    if (audio) {
      std::vector<uint8_t> a(audioSize, uint8_t(0x21 + i));
      // The header overwrites the first 7 of the 24 bytes, and its length field counts the whole
      // frame: 24 is split into 0, 3 and 0 across bytes 3 to 5. With an explicit QP_AacInfo the
      // frames stay without a header.
      if (audioNo == QP_AUDIO_AAC && !aac) {  // ADTS header: AAC LC, 44.1 kHz, stereo
        uint32_t len = uint32_t(a.size());
        uint8_t h[7] = {
            0xFF, 0xF1, 0x50, uint8_t(0x80 | (len >> 11)), uint8_t(len >> 3), uint8_t((len & 7) << 5 | 0x1F), 0xFC};
        std::memcpy(a.data(), h, 7);
      }
      QP_Frame fr{2, a.data(), uint32_t(a.size()), uint64_t(1000 + 40 * i)};
      QP_PackageOneFrame(p, &fr);
    }
  }
  QP_PackageClose(p);
  return readAll(path);
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  QP_AacInfo aac{2, 1, {0, 0}, 16000};
  seeds.push_back(record(QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true, 0, nullptr));
  seeds.push_back(record(QP_VIDEO_H265 | QP_AUDIO_AAC, true, true, 0, nullptr));
  seeds.push_back(record(QP_VIDEO_H264 | QP_AUDIO_AMRNB, true, true, 0x80000000u, nullptr));
  seeds.push_back(record(QP_AUDIO_AAC, false, true, 0, &aac));
  seeds.push_back(record(QP_VIDEO_H264, true, false, 0, nullptr));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = dir().file("in.mp4");
  if (!writeAll(path, data, size)) return 0;
  QP_UnpkgInfo info{};
  // The parity of the input length picks this flag, so both values are tried without taking a byte
  // from the file.
  info.audioCode[7] = size & 1;
  QP_Unpkg* h = QP_UnpkgOpen(path.c_str(), &info);
  if (!h) return 0;
  TollivaneFuzzReached("boxes");
  for (uint32_t type = 1; type <= 3; ++type) {
    uint32_t n = type == 1 ? info.videoSampleCount : type == 2 ? info.audioSampleCount : 1;
    // Indexes run from 0 to one past the reported count, to try both edges. The cap of 200 bounds
    // the work when a mutated header claims a huge count.
    for (uint32_t i = 0; i <= n + 1 && i < 200; ++i) {
      QP_UnpkgFrame f{type, i, nullptr, 0, 0, 0};
      if (QP_UnpkgOneFrame(h, &f) == 1 && f.data && f.size) {
        TollivaneFuzzReached("samples");
        // Touching the first and last byte makes a wrong pointer or size show up under a memory
        // checker; volatile keeps the reads from being dropped.
        volatile uint8_t sink = f.data[0] ^ f.data[f.size - 1];
        (void)sink;
      }
    }
  }
  // Searches try the edges and the middle: with 8 samples the key-frame search gets -1, 0, 1, 4, 8
  // and 9, each with both direction values.
  int n = int(info.videoSampleCount);
  for (int k : {-1, 0, 1, n / 2, n, n + 1})
    for (int dir : {0, 1}) QP_UnpkgFindKeyFrame(h, k, dir);
  uint64_t vt, at;
  for (int k : {0, 1, n / 2, n, n + 1}) QP_UnpkgFindAudioFrame(h, k, &vt, &at);
  QP_UnpkgClose(h);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"boxes", "samples"}; }
