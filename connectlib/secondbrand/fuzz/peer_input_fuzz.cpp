// What a peer or the web service hands the second-brand player: stream identifiers, stream-media frame
// messages and FLV video tags. The first byte picks the reader.
#include <string>

#include "connectlib/secondbrand/zr_media_stream.h"
#include "connectlib/secondbrand/zr_rtmp.h"
#include "connectlib/secondbrand/zr_stream.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::string id = std::string(1, '\0') + "21F8F000101A8C0:cam01";
  seeds.emplace_back(id.begin(), id.end());
  seeds.push_back({1, 107, 3, 0, 1, 0, 0});
  seeds.push_back({1, 108, 5, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0x65, 0x88});
  seeds.push_back({2, 0x17, 0, 0, 0, 0, 1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 2, 0x67, 0x42, 1, 0, 2, 0x68, 0xCE});
  seeds.push_back({2, 0x17, 1, 0, 0, 0, 0, 0, 0, 3, 0x65, 0x88, 0x80});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* p = data + 1;
  const int n = int(size - 1);
  switch (data[0] % 3) {
    case 0: {
      ZrStreamAddress a;
      if (zr_parse_stream_id(std::string(reinterpret_cast<const char*>(p), size_t(n)).c_str(), &a))
        TollivaneFuzzReached("stream id");
      break;
    }
    case 1: {
      if (n < 1) break;
      CMediaDataFrame f;
      if (zr_parse_frame_message(p[0], p + 1, n - 1, &f)) TollivaneFuzzReached("frame message");
      break;
    }
    default: {
      static CVideoData* reader = new CVideoData;  // one ring for the whole run
      std::vector<uint8_t> tag(p, p + n);          // exact size, so a read past it is caught
      reader->rtmp()->OnVideoTag(tag.data(), n, 40);
      break;
    }
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"stream id", "frame message"}; }
