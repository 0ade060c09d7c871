// A NAT test server seen from the other side of the probes, written from the byte layouts: Test I is
// answered from the server's address with the mapping seen (or a scripted one) and the changed and
// alternate servers; Test II from the changed address and port; Test III from the changed port; Test I
// sent to the changed address (I2) and the port probes sent to the alternate server with the mapping each
// saw; and the port-guessing connector's external-address request. Each of the three servers sits on its own loopback
// address, so a changed address really is another.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace tk::hv {

struct NatScript {
  uint8_t net = 'a';
  // The mapping reported for test `id` probed from `from`; empty: the address the probe came from.
  std::function<sockaddr_in(uint8_t id, const sockaddr_in& from)> mapping;
  std::set<uint8_t> silent;   // test ids never answered
  bool shortAnswers = false;  // hostile: every answer cut just before its last field
  bool wrongSender = false;   // hostile: Test I answered from a fourth address nobody asked
  // The router test's Test I reply (mapping at 42, port at 46, changed address at 48: 52 bytes) instead
  // of the device engine's (network letter at 42, mapping at 43, changed and alternate servers: 61 bytes).
  bool routerLayout = false;
};

class NatTestServer {
 public:
  NatTestServer(const std::string& host, const std::string& changedHost, const std::string& altHost,
                NatScript script = {});
  ~NatTestServer();
  NatTestServer(const NatTestServer&) = delete;
  NatTestServer& operator=(const NatTestServer&) = delete;

  uint32_t ip() const;  // network order
  uint16_t port() const { return port_; }
  uint16_t altPort() const { return altPort_; }
  // Probes received per test id, and the 42-byte probes that were not of the probe form.
  int received(uint8_t id);
  int malformed();
  // External-address requests answered (the port-guessing connector's).
  int eipRequests();

 private:
  void serve();
  void answer(int sock, const uint8_t* in, size_t len, const sockaddr_in& from);

  NatScript script_;
  std::string host_, changedHost_, altHost_;
  uint16_t port_ = 0, altPort_ = 0;
  int fds_[7] = {-1, -1, -1, -1, -1, -1, -1};  // main, main+1, changed, changed+1, alt, alt+1, stranger
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<uint8_t, int> received_;
  int malformed_ = 0;
  int eipRequests_ = 0;
};

}  // namespace tk::hv
