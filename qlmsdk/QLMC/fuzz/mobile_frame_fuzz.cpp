// The light channel's receive side over arbitrary device messages: each input goes as one message over a
// message-socket pair to a channel whose link came from the helper; nothing may be read beyond the message,
// and a message that ends the channel is followed by a fresh one.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/MobileChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

int PairRecv(int s, uint8_t* buf, int len) {
  ssize_t n = ::recv(s, buf, size_t(len), MSG_DONTWAIT);
  if (n > 0) return int(n);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}
int PairSend(int s, const uint8_t* buf, int len) {
  ssize_t n = ::send(s, buf, size_t(len), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return int(n);
  return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}
int PairVer(int) { return 20170518; }
int PairClose(int s) { return ::shutdown(s, SHUT_RDWR); }
const char* PairError() { return "closed"; }
const MobileLinkIo kIo{PairRecv, PairSend, PairVer, PairClose, PairError};

class HandOver : public CMobileHelpIf {
 public:
  int sock = 0;
  int GetStatus(const _CONNECT_DATA&, int* out, CMobileChannel*) override {
    *out = sock;
    return 4;
  }
  int Reconnect(const _CONNECT_DATA&) override { return 2; }
};

struct Rig {
  tk::FakeEngine eng;
  int fds[2] = {-1, -1};
  std::unique_ptr<CMobileChannel> ch;
  void fresh() {
    if (ch) ch->DisConnect();
    ch.reset();
    for (int& f : fds)
      if (f >= 0) ::close(f);
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
    auto help = std::make_shared<HandOver>();
    help->sock = fds[0];
    STMOBILECONNPARAM p;
    p.nConnectKind = 1;
    p.nLocalChannel = 1;
    p.nNbrNo = 5;
    p.chGroup[0] = 'A';
    p.nUseHelp = 1;
    ch = std::make_unique<CMobileChannel>(&p, &eng, help, &kIo);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ch->RecvState() != 2 && ch->RecvState() != 4 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  void drain() {
    uint8_t buf[65536];
    while (::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
};

Rig& TheRig() {
  static Rig* r = [] {
    auto* x = new Rig;
    x->fresh();
    return x;
  }();
  return *r;
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({0x01, 13, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0xAA, 0xBB, 0xCC});
  seeds.push_back({0x31, 30, 0, 0, 0, 0x20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 0, 0, 0});
  seeds.push_back({0x31, 9, 0, 0, 0, 8, 100, 0, 0, 0, 1, 2, 3, 4});
  seeds.push_back({0x08, 11, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1});
  seeds.push_back({0x42, 0, 0, 0, 0});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 60000) return 0;
  Rig& r = TheRig();
  if (r.ch->RecvState() != 2) r.fresh();
  const uint32_t before = r.ch->RecvPasses();
  if (::send(r.fds[1], data, size, MSG_NOSIGNAL) < 0) return 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (r.ch->RecvPasses() == before && r.ch->RecvState() == 2 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  if (r.ch->RecvPasses() != before) TollivaneFuzzReached("frame reader");
  r.drain();
  r.eng.clearEvents();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"frame reader"}; }
