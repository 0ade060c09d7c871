// The byte layouts the player adapter reads from devices: classic stream and playback headers, classic
// text packets, connect-library stream headers, the two download block layouts and the relay recording head.
#include <string>

#include "QLKPlayerSDK/CCloudSvr.h"
#include "QLKPlayerSDK/CSMediaSvr.h"
#include "QLKPlayerSDK/CVantrelSvr.h"
#include "QLKPlayerSDK/utils/NetRecord.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "testkit/core/temp_dir.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> header(97, 0);
  header[3] = 'Q';
  header[4] = 'L';
  header[5] = 'S';
  header[6] = 0x10;
  header[35] = 'V';
  header[36] = 'U';
  header[37] = 'Z';
  for (uint8_t sel = 0; sel < 6; ++sel) {
    header[0] = sel;
    seeds.push_back(header);
  }
  seeds.push_back({2, 6, 0x40, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'});
  seeds.push_back({4, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4});
  std::vector<uint8_t> relayHead(97, 0);
  relayHead[0] = 6;
  relayHead[1] = 'Q';
  relayHead[2] = 'L';
  relayHead[3] = 'S';
  relayHead[4] = ' ';
  seeds.push_back(relayHead);
}

namespace {
// The two downloads write their files into a folder of the run's own, removed with them at exit (the
// downloads close first: they are destroyed before the folder).
struct Downloads {
  tk::TempDir dir;
  CDownload classic;
  CDownload relay;
  Downloads() {
    HVAVInfo av{};  // codec 0: the blocks are walked, nothing is packed
    classic.open(dir.file("c.mp4").c_str());
    classic.setKind(1, &av);
    relay.open(dir.file("r.mp4").c_str());
    relay.setKind(2, &av);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    hvlog::level = 0;
    return true;
  }();
  (void)quiet;
  static Downloads downloads;
  CDownload* classicDl = &downloads.classic;
  CDownload* relayDl = &downloads.relay;
  if (size < 1) return 0;
  const uint8_t* d = data + 1;
  int n = int(size - 1);
  HVAVInfo av{};
  CCloudSvr::OInfo o;
  switch (data[0] % 7) {
    case 0:
      if (classic::parseStreamHeader(d, n, &av, &o)) TollivaneFuzzReached("classic stream header");
      break;
    case 1:
      classic::parsePlayHeader(d, n, &av, &o);
      break;
    case 2:
      if (!classic::textPacketJson(d, n).empty()) TollivaneFuzzReached("text packet");
      break;
    case 3:
      if (smedia::parseStreamHeader(d, n, &av)) TollivaneFuzzReached("connect-library stream header");
      break;
    case 4:
      classicDl->write(d, n);
      break;
    case 5:
      relayDl->write(d, n);
      break;
    case 6:
      if (relay::parseRecordingHead(d, uint32_t(n), &av)) TollivaneFuzzReached("relay recording head");
      break;
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"classic stream header", "text packet", "connect-library stream header", "relay recording head"};
}
