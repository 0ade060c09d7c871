// The helper link's envelope reader over arbitrary bytes from the helper.
#include <cstring>
#include <memory>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
CCChannel& channel() {
  static std::unique_ptr<CCChannel> ch = [] {
    STCONNECTPARAM p;
    p.nConnectMode = 5;  // no connect: the test drives the reader itself
    auto c = std::make_unique<CCChannel>(p, nullptr);
    while (!c->m_bConnThreadEnded) {
    }
    c->m_recvBuf.assign(819200, 0);
    c->m_linkInfo.assign(102400, 0);
    return c;
  }();
  return *ch;
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({1, 8, 0, 0, 0, 0, 3, 0, 0, 0, 9, 9, 9});
  seeds.push_back({6, 11, 0, 0, 0, 6, 0, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'});
  seeds.push_back({7, 12, 0, 0, 0, 0x21, 3, 0, 0, 0, 10, 0, 0, 0, 1, 2, 3});
  seeds.push_back({7, 22, 0, 0, 0, 0x31, 17, 0, 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
  seeds.push_back({7, 13, 0, 0, 0, 0x05, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCChannel& ch = channel();
  if (size > 8192) size = 8192;
  ch.m_bPlayOrDownload = size > 0 && (data[0] & 1);
  ch.m_bWorking = true;
  ch.m_bEndReported = false;
  std::memcpy(ch.m_recvBuf.data(), data, size);
  ch.m_nRecvLen = int32_t(size);
  int rounds = 0;
  while (ch.ParseHelpMsg() && ++rounds < 20000) {
    TollivaneFuzzReached("helper message");
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"helper message"}; }
