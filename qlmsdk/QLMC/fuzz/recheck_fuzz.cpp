// The recheck and password answer readers over arbitrary device bytes on a stream link, and the answer parser.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
CCChannel& channel() {
  static std::unique_ptr<CCChannel> ch = [] {
    STCONNECTPARAM p;
    p.nConnectMode = 5;
    auto c = std::make_unique<CCChannel>(p, nullptr);
    while (!c->m_bConnThreadEnded) {
    }
    return c;
  }();
  return *ch;
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> ok = {0x14, 25, 0, 0, 0, 1, 2,    0,    0,    0,    0, 0, 22, 0, 4,   3,
                             2,    1,  1, 0, 5, 6, 0x16, 0xC7, 0x33, 0x01, 2, 0, 0,  0, 'u', 'd'};
  ok[1] = 27;
  seeds.push_back(ok);
  seeds.push_back({0x67, 4, 0, 0, 0, 'b', 'u', 's', 'y'});
  seeds.push_back({0x72, 5, 0, 0, 0, 0, 1, 2, 3, 4});
  seeds.push_back({0x15, 9, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 22, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) size = 32768;
  RecheckAnswer a;
  if (size >= 4) {
    int32_t n = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
    if (QlmParseRecheck(data + 4, n, int32_t(size - 4), true, &a)) TollivaneFuzzReached("recheck answer");
  }
  CCChannel& ch = channel();
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  if (size > 0) (void)::send(sv[1], data, size, MSG_NOSIGNAL);
  ::shutdown(sv[1], SHUT_WR);
  ch.m_nProtocolType = 2;
  ch.m_nSocket = sv[0];
  for (int i = 0; i < 6; ++i) {
    ch.m_nStatus = WAIT_TCPIPRECHECK;
    int order = 0;
    char text[256] = {};
    int32_t value = 0;
    if (i % 2 == 0)
      ch.RecvReCheck(&order, text);
    else
      ch.RecvPWCheckAnswer(&value);
    if (ch.m_nPeerUserDataLen < 0 || ch.m_nPeerUserDataLen > 128) __builtin_trap();
  }
  ch.m_nSocket = 0;
  ::close(sv[0]);
  ::close(sv[1]);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"recheck answer"}; }
