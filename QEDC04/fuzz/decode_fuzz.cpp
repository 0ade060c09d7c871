// The codec-0 decoder on mutated frames: the first byte picks the frame kind, the rest is the frame, held
// in a buffer of exactly its size so any read past nDataLen is caught.
#include <string>
#include <vector>

#include "QEDC04/QLD04.h"
#include "testkit/fuzz/fuzz_driver.h"
#include "testkit/media/codec0_rewriter.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

QLD04_DecodeParam* decoder() {
  static QLD04_DecodeParam* d = [] {
    QLD04_DecodeInit();
    QLD04_DecodeParam p{};
    p.nWidth = 64;
    p.nHeight = 48;
    return QLD04_DecodeOpen(&p);
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QLD04_DecodeParam* d = decoder();
  if (d == nullptr || size == 0) return 0;
  static const int kKinds[4] = {1, 0, 4, 3};
  std::vector<uint8_t> frame(data + 1, data + size);
  d->nFrameType = kKinds[data[0] & 3];
  d->pData = frame.data();
  d->nDataLen = int32_t(frame.size());
  d->pY = nullptr;
  QLD04_DecodeOneFrame(d);
  if (d->pY) TollivaneFuzzReached("frame");
  d->nFrameType = 0;  // and the same bytes as a P frame on whatever is the reference now
  QLD04_DecodeOneFrame(d);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string path = tk::makeBaselineStream(64, 48, 4, 30, 24, "fuzz_seed");
  if (path.empty()) return;
  tk::Codec0Stream s = tk::rewriteToCodec0(tk::readFile(path));
  for (const auto& f : s.frames) {
    std::vector<uint8_t> seed = {uint8_t(f.frameType == 1 ? 0 : 1)};
    seed.insert(seed.end(), f.data.begin(), f.data.end());
    seeds.push_back(seed);
  }
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"frame"}; }
