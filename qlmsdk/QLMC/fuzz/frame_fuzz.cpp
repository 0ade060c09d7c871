// The channel's frame reader and its message handlers over arbitrary device bytes.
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
    c->m_recvBuf.assign(QLM_MAX_MSG, 0);
    return c;
  }();
  return *ch;
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({0x80, 0, 0, 0, 0});
  seeds.push_back({0x96, 4, 0, 0, 0, 1, 2, 3, 4, 0x05, 8, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
  seeds.push_back({0x01, 12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  seeds.push_back({0x31, 14, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
  seeds.push_back({0x94, 48, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCChannel& ch = channel();
  if (size > 4096) size = 4096;
  ch.m_nFNBRVER = size > 0 && (data[0] & 1) ? 20170518 : -1;
  ch.m_bPlayOrDownload = size > 1 && (data[1] & 1);
  ch.m_bWorking = true;
  std::memcpy(ch.m_recvBuf.data(), data, size);
  ch.m_nRecvLen = int32_t(size);
  int rounds = 0;
  while (ch.ParseMsg() && ++rounds < 10000) {
    TollivaneFuzzReached("device message");
  }
  if (ch.m_nRecvLen < 0 || size_t(ch.m_nRecvLen) > size) __builtin_trap();
  ch.m_bEndReported = false;
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"device message"}; }
