// Compressed frames as a device sends them, into the decoder wrapper: any bytes must decode or fail cleanly.
// Input: one byte naming the codec (bit 0: H.265), then records [kind][length u16 big-endian][bytes]; each
// record is one frame (the kind is ignored here). Seeds: corpus/frame_decode_fuzz (make_video_corpus.py).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QDEC05/QLD05.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"h264 frame", "hevc frame", "picture"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int inited = QLD05_DecodeInit();
  (void)inited;
  if (size < 1) return 0;
  const bool hevc = data[0] & 1;
  QLD05_Handle* h = QLD05_DecodeOpenEx(hevc ? 1 : 0, 0);
  if (!h) return 0;
  size_t at = 1;
  int frames = 0;
  while (at + 3 <= size && frames < 64) {
    const size_t len = size_t(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    if (len > size - at) break;
    QLD05_Packet packet;
    packet.nSize = int32_t(len);
    packet.pData = data + at;
    QLD05_Picture* picture = nullptr;
    const int32_t noFlush = 0;
    // Bytes taken: the decoder proper read the frame.
    if (QLD05_DecodeOneFrameEx(h, &packet, &picture, &noFlush) > 0)
      TollivaneFuzzReached(hevc ? "hevc frame" : "h264 frame");
    if (picture && picture->nGotPicture) {
      TollivaneFuzzReached("picture");
      volatile uint8_t x = picture->pY[0] ^ picture->pU[0] ^ picture->pV[0];
      (void)x;
    }
    at += len;
    ++frames;
  }
  // Drain what the decoder still holds.
  const int32_t flush = 1;
  const QLD05_Packet none;
  for (int i = 0; i < 4; ++i) {
    QLD05_Picture* picture = nullptr;
    QLD05_DecodeOneFrameEx(h, &none, &picture, &flush);
    if (picture && picture->nGotPicture) TollivaneFuzzReached("picture");
  }
  QLD05_DecodeCloseEx(h);
  return 0;
}
