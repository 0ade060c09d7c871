// Bytes from a device of older firmware into the legacy channel's receive path over TCP, after an accepted
// password: frames of any type and length, hostile ones included. The channel must take them apart, drop
// them or end the link, without a fault. A link the input ended (or left inside a frame) is made again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/COldChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_old_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Link = tk::FakeOldDevice::Link;

// A device channel on a TCP link to the fake device, whose legacy channel accepted the password and runs
// its receive thread (as the legacy channel tests set it up).
struct Rig {
  tk::FakeOldDevice dev{Link::kTcp, tk::FakeOldDevice::Script{tk::OldFrame(0x72, tk::Le32(0)), false}, 20140319};
  tk::FakeEngine eng;
  std::unique_ptr<CCChannel> ch;
  CCOldChannel* old = nullptr;  // owned by ch
  bool ok = false;

  Rig() {
    auto keep = CCChannel::s_startThread;
    CCChannel::s_startThread = [](tv::Thread&, const char*, std::function<void()>) { return true; };
    ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, dev.port(), 7, 1, "admin", "s3cret!"), &eng);
    CCChannel::s_startThread = keep;
    ch->m_bConnThreadEnded = true;
    ch->m_param.bStartVideo = 0;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(dev.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    ch->m_nSocket = fd;
    ch->m_nProtocolType = 3;
    ch->m_nFNBRVER = -1;
    ch->m_nStatus = WAIT_IP_CONNECTOLD;
    old = new CCOldChannel(&eng, ch.get(), true);
    ch->SetOldChannel(std::shared_ptr<CCOldChannelIf>(old));
    ok = tk::WaitTrue([&] { return old->ConnThreadEnded(); }) && old->Connected() &&
         tk::WaitTrue([&] { return old->RecvPasses() > 0; });
  }
  ~Rig() {
    if (ch) ch->DisConnect();
    ch.reset();
  }
  size_t count(const char* kind) { return eng.events(kind).size(); }
};

Bytes sub(uint8_t t, uint32_t size, int headerLen, int dataLen) {
  Bytes p(size_t(headerLen), 0);
  p[0] = t;
  auto s = tk::Le32(size);
  std::copy(s.begin(), s.end(), p.begin() + 1);
  for (int i = 0; i < dataLen; ++i) p.push_back(uint8_t(i));
  return p;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const auto& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<Bytes>& seeds) {
  // The frames of the legacy channel's receive tests.
  seeds = {
      join({tk::OldFrame(0x01, tk::VideoPayload(0xA1B2C3D4, 7, 990)),
            tk::OldFrame(0x02, tk::VideoPayload(0xA1B2C3D4, 8, 20))}),
      join({tk::OldFrame(0x02), tk::OldFrame(0x04, {1, 2, 3}), tk::OldFrame(0x01, tk::VideoPayload(2, 0, 20))}),
      join({tk::OldFrame(0x41, {8}), tk::OldFrame(0x43), tk::OldFrame(0x41, {7}), tk::OldFrame(0x52),
            tk::OldFrame(0x51, {'h', 'i'})}),
      join({tk::OldFrame(0x31, sub(8, 100, 5, 100)), tk::OldFrame(0x31, sub(3, 4, 13, 4))}),
      tk::OldFrame(0x31, sub(8, 1000, 5, 50)),
  };
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"frame", "chat", "text", "playback data"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<Rig> rig;
  if (!rig || !rig->ok) rig = std::make_unique<Rig>();
  if (!rig->ok) return 0;
  rig->eng.clearEvents();
  const size_t normal = rig->count("normal"), chat = rig->count("chat"), text = rig->count("text"),
               play = rig->count("play"), checks = rig->count("check");
  rig->dev.send(Bytes(data, data + size));
  // A marker frame the application sees comes last; when it does not come, the input ended the link or
  // left the channel inside a frame.
  rig->dev.send(tk::OldFrame(0x11, {0xEE}));
  const bool drained = rig->eng.waitFor(
      [&](const std::vector<tk::EngineEvent>& all) {
        return size_t(std::count_if(all.begin(), all.end(), [](auto& e) { return e.kind == "check"; })) > checks;
      },
      std::chrono::milliseconds(150));
  if (rig->count("normal") > normal) TollivaneFuzzReached("frame");
  if (rig->count("chat") > chat) TollivaneFuzzReached("chat");
  if (rig->count("text") > text) TollivaneFuzzReached("text");
  if (rig->count("play") > play) TollivaneFuzzReached("playback data");
  if (!drained) rig.reset();
  return 0;
}
