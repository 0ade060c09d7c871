#include "testkit/channel/stream_builder.h"

#include <algorithm>

#include "platform/base/byteorder.h"

namespace tk {

std::vector<uint8_t> DeviceChunk::header() const {
  std::vector<uint8_t> h(32, 0);
  tv::putLE32(&h[0], number);
  tv::putLE64(&h[8], uint64_t(bytes.size()));
  h[16] = flag ? 1 : 0;
  tv::putLE32(&h[20], uint32_t(value));
  tv::putLE32(&h[24], uint32_t(firstFrameOffset));
  tv::putLE32(&h[28], stamp);
  return h;
}

std::vector<uint8_t> DeviceChunk::message() const {
  std::vector<uint8_t> m(5);
  m[0] = 0x9E;
  tv::putLE32(&m[1], uint32_t(32 + bytes.size()));
  std::vector<uint8_t> h = header();
  m.insert(m.end(), h.begin(), h.end());
  m.insert(m.end(), bytes.begin(), bytes.end());
  return m;
}

uint32_t frameChecksum(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

std::vector<DeviceChunk> buildChunks(const std::vector<StreamFrame>& frames, uint32_t firstNumber, size_t chunkBytes,
                                     bool keyStartsChunk) {
  std::vector<DeviceChunk> out;
  DeviceChunk cur;
  cur.number = firstNumber;
  bool curHasFrameBytes = false;
  auto close = [&] {
    if (cur.bytes.empty()) return;
    uint32_t next = cur.number + 1;
    out.push_back(std::move(cur));
    cur = DeviceChunk();
    cur.number = next;
    curHasFrameBytes = false;
  };
  auto touch = [&](uint32_t stamp) {
    if (!curHasFrameBytes) cur.stamp = stamp;
    cur.completeStamp = stamp;
    curHasFrameBytes = true;
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    const StreamFrame& f = frames[i];
    if (chunkBytes - cur.bytes.size() < kFrameRecordHead || (keyStartsChunk && f.type == 1)) close();
    if (cur.firstFrameOffset < 0) {
      cur.firstFrameOffset = int32_t(cur.bytes.size());
      cur.flag = f.type == 1;
      cur.value = int32_t(i);
    }
    uint8_t head[kFrameRecordHead];
    head[0] = f.type;
    head[1] = uint8_t(i);
    head[2] = uint8_t(i >> 8);
    head[3] = uint8_t(i >> 16);
    tv::putLE32(head + 4, uint32_t(f.bytes.size()));
    tv::putLE32(head + 8, f.stamp);
    tv::putLE32(head + 12, frameChecksum(f.bytes));
    touch(f.stamp);
    cur.bytes.insert(cur.bytes.end(), head, head + kFrameRecordHead);
    size_t done = 0;
    while (done < f.bytes.size()) {
      if (cur.bytes.size() == chunkBytes) {
        close();
        touch(f.stamp);
      }
      size_t n = std::min(chunkBytes - cur.bytes.size(), f.bytes.size() - done);
      cur.bytes.insert(cur.bytes.end(), f.bytes.begin() + long(done), f.bytes.begin() + long(done + n));
      done += n;
    }
    if (chunkBytes - cur.bytes.size() < kFrameRecordHead) close();
  }
  close();
  return out;
}

std::vector<uint8_t> deviceBufferMap(uint32_t newest, int32_t count, const uint32_t stamps[10]) {
  std::vector<uint8_t> m(5 + 48, 0);
  m[0] = 0x94;
  tv::putLE32(&m[1], 48);
  tv::putLE32(&m[5], newest);
  tv::putLE32(&m[9], uint32_t(count));
  for (int i = 0; i < 10; ++i) tv::putLE32(&m[13 + 4 * size_t(i)], stamps ? stamps[i] : 0);
  return m;
}

std::vector<StreamFrame> makeStream(int seconds, int fps, int keyEvery, size_t keyMin, size_t keyMax, uint32_t seed,
                                    bool audio, uint32_t baseStamp) {
  std::vector<StreamFrame> frames;
  uint32_t x = seed * 2654435761u + 1;
  auto rnd = [&] {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  int count = seconds * fps;
  for (int v = 0; v < count; ++v) {
    uint32_t stamp = baseStamp + uint32_t(int64_t(v) * 1000 / fps);
    StreamFrame f;
    bool key = v % keyEvery == 0;
    f.type = key ? 1 : 2;
    f.stamp = stamp;
    size_t len = key ? keyMin + rnd() % (keyMax - keyMin + 1) : 1500 + rnd() % 2501;
    f.bytes.resize(len);
    for (size_t b = 0; b < len; ++b) f.bytes[b] = uint8_t(rnd());
    tv::putLE32(f.bytes.data(), uint32_t(frames.size()));
    frames.push_back(std::move(f));
    if (audio) {
      StreamFrame a;
      a.type = 4;
      a.stamp = stamp + uint32_t(500 / fps);
      a.bytes.resize(320);
      for (auto& b : a.bytes) b = uint8_t(rnd());
      tv::putLE32(a.bytes.data(), uint32_t(frames.size()));
      frames.push_back(std::move(a));
    }
  }
  return frames;
}

}  // namespace tk
