// The packer's bytes pinned: fixed recordings made from generated frames (every branch of the start-code scan,
// parameter sets that make a second sample entry, marked and unstamped frames, each audio codec, each place of
// the moov) must give the same MP4 and index files, byte for byte, as when these digests were taken. A change
// that is meant to leave the files alone (a faster scan, other table code) is held to that.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Qmp4pkg/qmp4pkg.h"
#include "platform/base/crypto.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/media.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that look like a stream's: many zeros and ones, so start codes (of three and four bytes, before any NAL
// type) turn up inside payloads, as emulation in a real stream would if it were missing.
class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed) {}
  uint32_t next() {
    s_ = s_ * 1664525u + 1013904223u;
    return s_ >> 8;
  }
  uint8_t byte() {
    const uint32_t r = next();
    if (r % 7 == 0) return 0;
    if (r % 29 == 1) return 1;
    return uint8_t(r >> 4);
  }
  void fill(Bytes& out, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(byte());
  }

 private:
  uint32_t s_;
};

void startCode(Bytes& out, bool four = true) {
  if (four) out.push_back(0);
  out.insert(out.end(), {0, 0, 1});
}

void unit(Bytes& out, std::initializer_list<uint8_t> head, size_t fill, Noise& n, bool four = true) {
  startCode(out, four);
  out.insert(out.end(), head);
  n.fill(out, fill);
}

// One ADTS frame (AAC LC, 44.1 kHz, two channels) around `payload` bytes; `crc` adds the two CRC bytes.
Bytes adts(size_t payload, bool crc, Noise& n) {
  const size_t len = payload + (crc ? 9 : 7);
  Bytes f = {0xFF,
             uint8_t(crc ? 0xF0 : 0xF1),
             uint8_t((1 << 6) | (4 << 2) | (2 >> 2)),
             uint8_t(((2 & 3) << 6) | ((len >> 11) & 3)),
             uint8_t(len >> 3),
             uint8_t(((len & 7) << 5) | 0x1F),
             0xFC};
  if (crc) f.insert(f.end(), {0x12, 0x34});
  n.fill(f, payload);
  return f;
}

struct Frame {
  uint32_t type;
  Bytes data;
  uint64_t ts;
};

// H.264: a key frame every 25 (SPS, PPS and the IDR slice, sometimes behind a three-byte start code), plain
// frames between, some marked, some led by an SEI; `ppsKinds` distinct PPS go out before the first key frame.
std::vector<Frame> h264Frames(size_t count, int ppsKinds, bool stamps, Noise& n) {
  std::vector<Frame> out;
  for (int k = 0; k < ppsKinds; ++k) {
    Frame f{1, {}, 0};
    unit(f.data, {0x67, 0x4D, 0x40, 0x1F}, 9, n);
    unit(f.data, {0x68, uint8_t(0xCE + k)}, size_t(2 + k), n);
    out.push_back(f);
  }
  for (size_t i = 0; i < count; ++i) {
    Frame f{1, {}, stamps ? 1000 + 40 * uint64_t(i) + (i % 3) : 0};
    if (stamps && i % 17 == 16) f.ts = 0;     // a frame without a stamp
    if (stamps && i % 41 == 40) f.ts -= 100;  // one that goes back
    if (i % 25 == 0) {
      unit(f.data, {0x67, 0x4D, 0x40, 0x1F}, 9 + (i / 25) % 2, n);
      unit(f.data, {0x68, uint8_t(0xCE + (i / 25) % 3)}, 2 + (i / 25) % 3, n);
      unit(f.data, {0x65, 0x88}, 1500 + (n.next() % 2500), n, i % 50 != 0);
    } else if (i % 11 == 5) {
      unit(f.data, {0x06, 0x05}, 20, n);  // SEI first: stored whole
      unit(f.data, {0x65, 0x88}, 300, n);
    } else {
      unit(f.data, {0x41, 0x9A}, 40 + (n.next() % 900), n);
    }
    if (i % 13 == 7) f.type = 3;
    out.push_back(f);
  }
  return out;
}

// H.265: VPS, SPS and PPS before each IRAP (every 20), a prefix SEI leading some of them, trailing frames between.
std::vector<Frame> h265Frames(size_t count, Noise& n) {
  std::vector<Frame> out;
  for (size_t i = 0; i < count; ++i) {
    Frame f{1, {}, 2000 + 40 * uint64_t(i)};
    if (i % 20 == 0) {
      if (i % 40 == 20) unit(f.data, {0x4E, 0x01}, 12, n);
      unit(f.data, {0x40, 0x01, 0x0C, 0x01}, 20, n);
      unit(f.data, {0x42, 0x01, 0x01, 0x01}, 30, n);
      unit(f.data, {0x44, 0x01, 0xC1}, 4, n);
      unit(f.data, {uint8_t((19 + (i / 20) % 3) << 1), 0x01}, 1200 + (n.next() % 1500), n, i % 60 != 0);
    } else {
      unit(f.data, {0x02, 0x01}, 30 + (n.next() % 700), n);
    }
    out.push_back(f);
  }
  return out;
}

std::vector<Frame> audioFrames(int codec, size_t count, uint64_t base, bool crc, Noise& n) {
  std::vector<Frame> out;
  uint64_t ts = base;
  for (size_t i = 0; i < count; ++i) {
    Frame f{2, {}, ts};
    if (codec == QP_AUDIO_AAC) {
      f.data = adts(100 + n.next() % 300, crc, n);
      ts += 23;
    } else if (codec == QP_AUDIO_AMRNB) {
      n.fill(f.data, 42);
      ts += 20;
    } else {
      const size_t size = i % 5 == 3 ? 160 : i % 7 == 2 ? 640 : 320;
      n.fill(f.data, size);
      ts += size / 8;
    }
    out.push_back(f);
  }
  return out;
}

// The two tracks in the order of their stamps, as a device sends them.
std::vector<Frame> interleave(const std::vector<Frame>& v, const std::vector<Frame>& a) {
  std::vector<Frame> out;
  size_t i = 0, j = 0;
  uint64_t lastV = 0;
  while (i < v.size() || j < a.size()) {
    const uint64_t tv = i < v.size() ? (v[i].ts ? v[i].ts : lastV) : UINT64_MAX;
    const uint64_t ta = j < a.size() ? a[j].ts : UINT64_MAX;
    if (tv <= ta) {
      lastV = tv;
      out.push_back(v[i++]);
    } else {
      out.push_back(a[j++]);
    }
  }
  return out;
}

// The moments of the movie, track and media headers are the clock's: zeroed before the bytes are compared.
void zeroMoments(Bytes& file, size_t at, size_t end) {
  while (at + 8 <= end) {
    const size_t size =
        (size_t(file[at]) << 24) | (size_t(file[at + 1]) << 16) | (size_t(file[at + 2]) << 8) | size_t(file[at + 3]);
    if (size < 8 || at + size > end) return;
    const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
    if (type == "moov" || type == "trak" || type == "mdia") zeroMoments(file, at + 8, at + size);
    if ((type == "mvhd" || type == "tkhd" || type == "mdhd") && size >= 20) std::memset(&file[at + 12], 0, 8);
    at += size;
  }
}

std::string digest(const Bytes& b) {
  const auto d = tv::sha256(b.data(), b.size());
  return tv::toHex(d.data(), 8);
}

struct Golden {
  const char* name;
  int codec;
  bool video, audio;
  uint32_t reserveMinutes;
  bool aacInfo;
  int bufferSize;
  size_t mp4Size;
  const char* mp4Digest;
  size_t qdxSize;
  const char* qdxDigest;
};

std::vector<Frame> framesOf(const Golden& g) {
  Noise n(0x5EED0000u + uint32_t(g.codec) + g.reserveMinutes);
  const int audio = g.codec & 0xFF;
  const bool hevc = (g.codec & 0xFF00) == QP_VIDEO_H265;
  if (std::strcmp(g.name, "outgrown reserve") == 0) {
    // Many small samples: the tables outgrow the reserved area, so the moov goes after the samples.
    std::vector<Frame> v, a = audioFrames(QP_AUDIO_ALAW, 9000, 1000, false, n);
    for (size_t i = 0; i < 9000; ++i) {
      Frame f{1, {}, 1000 + 40 * uint64_t(i)};
      unit(f.data, {0x41}, 1 + i % 5, n);
      v.push_back(f);
    }
    return interleave(v, a);
  }
  std::vector<Frame> v;
  if (g.video) v = hevc ? h265Frames(140, n) : h264Frames(160, g.aacInfo ? 1 : 3, audio != QP_AUDIO_ULAW, n);
  std::vector<Frame> a;
  if (g.audio) a = audioFrames(audio, 260, g.video ? (hevc ? 2000 : 1000) : 500, !g.aacInfo, n);
  return interleave(v, a);
}

// Recording `g`, then the MP4 (moments zeroed) and index file.
std::pair<Bytes, Bytes> record(const Golden& g, const tk::TempDir& dir) {
  const std::string mp4 = dir.file("g.mp4"), qdx = dir.file("g.qdx");
  QP_Init(g.bufferSize);
  QP_AacInfo aac{2, 2, {0, 0}, 44100};
  QP_PackageInfo info{640, 360, 25, 0, g.aacInfo ? &aac : nullptr, g.reserveMinutes};
  QP_Package* p = QP_PackageOpen(&info, g.video, g.audio, mp4.c_str(), qdx.c_str(), g.codec);
  EXPECT_NE(p, nullptr);
  if (!p) return {};
  for (Frame f : framesOf(g)) {
    QP_Frame qf{f.type, f.data.data(), uint32_t(f.data.size()), f.ts};
    EXPECT_EQ(QP_PackageOneFrame(p, &qf), 1);
  }
  EXPECT_EQ(QP_PackageCloseChecked(p), 1);
  QP_Init(0);
  Bytes file = tk::readFile(mp4);
  zeroMoments(file, 0, file.size());
  return {file, tk::readFile(qdx)};
}

TEST(PackerGolden, FixedRecordingsKeepTheirBytes) {
  const Golden cases[] = {
      {"h264 aac given, moov last", QP_VIDEO_H264 | QP_AUDIO_AAC, true, true, 0, true, 0, 162371, "c07adfee129e2496",
       17024, "b833af5747695d07"},
      {"h264 three pps, g711, moov reserved", QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true, 1, false, 0, 310305,
       "311cc0da59219d48", 17024, "3a5d9907f5930776"},
      {"h265 amr, moov moved first", QP_VIDEO_H265 | QP_AUDIO_AMRNB, true, true, 0x80000000u, false, 0, 73289,
       "f1980bb41f9d6f29", 16024, "f98f8210479e7a10"},
      {"h264 unstamped, small buffer", QP_VIDEO_H264 | QP_AUDIO_ULAW, true, false, 0, false, 4096, 96627,
       "17ca337993acb3ba", 7024, "d88c3e2aa55ff37c"},
      {"aac from adts with crc", QP_AUDIO_AAC, false, true, 0, false, 0, 69661, "9ce39667bf5399f3", 11024,
       "ace0d6f0c42bf0ec"},
      {"outgrown reserve", QP_VIDEO_H264 | QP_AUDIO_ALAW, true, true, 1, false, 0, 3310815, "6087201edc8a3776", 721024,
       "2867ecf23bbde5c2"},
  };
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.name);
    tk::TempDir dir;
    const auto [mp4, qdx] = record(g, dir);
    ASSERT_FALSE(mp4.empty());
    EXPECT_EQ(mp4.size(), g.mp4Size);
    EXPECT_EQ(digest(mp4), g.mp4Digest);
    EXPECT_EQ(qdx.size(), g.qdxSize);
    EXPECT_EQ(digest(qdx), g.qdxDigest);
  }
}

}  // namespace
