#include "testkit/channel/loopback_setup.h"

#include <cstdio>
#include <thread>

namespace tk {

STCONNECTPARAM LoopbackParam(int connectMode, int port, int localChannel, int channel, const char* user,
                             const char* password) {
  STCONNECTPARAM p;
  p.nConnectMode = connectMode;
  p.nLocalChannel = localChannel;
  p.nChannel = channel;
  std::snprintf(p.chServerIP, sizeof p.chServerIP, "%s", "127.0.0.1");
  p.nServerPort = port;
  std::snprintf(p.chUser, sizeof p.chUser, "%s", user);
  std::snprintf(p.chPassword, sizeof p.chPassword, "%s", password);
  p.nPathMode = 1;
  p.nConnectType = 1;
  p.nLinkKind = 2;
  return p;
}

bool WaitTrue(const std::function<bool()>& f, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tk
