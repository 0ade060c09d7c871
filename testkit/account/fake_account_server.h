// A fake account session server written from the wire layout, from the service's side: 8-byte big-endian
// header (len, rid, sid), bodies per id. It answers logins, timing requests, keep-alives, push switches and
// client pushes by itself, records every packet it reads, and on command sends pushes, session updates,
// remote-login notices or raw (also hostile) bytes, splits what it sends, stops answering, or closes.
// It listens on a loopback address of the test's choice (127.0.0.2, 127.0.0.3, ...).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

class FakeAccountServer {
 public:
  struct Packet {
    uint32_t len = 0;
    uint16_t rid = 0;
    uint16_t sid = 0;
    std::vector<uint8_t> body;
    int connection = 0;  // 1 for the first accepted connection, 2 for the next, ...
  };
  // A login as the server read it.
  struct Login {
    uint8_t mode = 0, platform = 0;
    uint16_t appid = 0;
    std::string user, password, token, bundleId;
  };

  // Listens on `host`:`port` (port 0: the kernel picks one).
  explicit FakeAccountServer(const std::string& host = "127.0.0.2", uint16_t port = 0);
  ~FakeAccountServer();
  FakeAccountServer(const FakeAccountServer&) = delete;
  FakeAccountServer& operator=(const FakeAccountServer&) = delete;

  bool ok() const { return listenFd_ >= 0; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }

  // Answers. Login result 0 accepts and sends brandSession and a session block made with `sessionKey`.
  void setLoginResult(uint8_t result) { loginResult_ = result; }
  // Decides each login's result from what it carries (8 unknown account, 9 wrong password, ...) in place of the
  // fixed result; set before any client connects (it runs on the server's thread).
  void setLoginCheck(std::function<uint8_t(const Login&)> check) { loginCheck_ = std::move(check); }
  void setBrandSession(const std::string& s) { brandSession_ = s; }
  void setSessionKey(const std::string& key16) { sessionKey_ = key16; }
  void setSessionToken(const std::string& hex) { sessionToken_ = hex; }
  void setTiming(uint8_t result, uint16_t keepalive, uint16_t expires) {
    timingResult_ = result;
    keepalive_ = keepalive;
    expires_ = expires;
  }
  // Stops answering anything (packets are still recorded) while true.
  void setStalled(bool stalled) { stalled_ = stalled; }
  // Sends every later frame in pieces of this many bytes with a short pause between them (0: whole).
  void setSplitBytes(size_t n) { splitBytes_ = n; }

  // Commands to the connected client; false when none is connected.
  bool sendPush(uint8_t type, const std::string& payload, uint16_t sid = 7);
  bool sendSessionUpdate(uint16_t sid, uint16_t blockValue = 1);
  bool sendRemoteLogin(uint8_t kind, const std::string& text, uint16_t value, uint16_t sid = 9);
  bool sendFrame(uint16_t rid, uint16_t sid, const std::vector<uint8_t>& body);
  bool sendRaw(const std::vector<uint8_t>& bytes);
  // Closes the client's connection (the server keeps listening).
  void closeClient();
  // Stops listening and closes everything: later connects are refused.
  void shutdown();

  std::vector<Packet> packets();
  std::vector<Packet> packetsWithRid(uint16_t rid);
  int connections() const { return connections_.load(); }
  // Waits (real time, bounded) until `pred(packets())` holds.
  bool waitFor(const std::function<bool(const std::vector<Packet>&)>& pred, int limitMs = 5000);
  bool waitForRid(uint16_t rid, size_t count = 1, int limitMs = 5000);
  bool waitForConnections(int n, int limitMs = 5000);
  static bool parseLogin(const Packet& p, Login& out);

  // Encodes a header and a body as the service would.
  static std::vector<uint8_t> frame(uint16_t rid, uint16_t sid, const std::vector<uint8_t>& body);
  // A session block: AES-128-ECB of (token bytes, ms time, value, zeros) under `key16`.
  static std::vector<uint8_t> sessionBlock(const std::string& key16, const std::string& tokenHex, uint16_t value);

 private:
  void run();
  void handle(const Packet& p);
  bool sendLocked(const std::vector<uint8_t>& bytes);

  std::string host_;
  uint16_t port_ = 0;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex sendMu_;
  int clientFd_ = -1;  // guarded by sendMu_
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Packet> packets_;  // guarded by mu_
  std::atomic<int> connections_{0};
  std::atomic<uint8_t> loginResult_{0};
  std::function<uint8_t(const Login&)> loginCheck_;
  std::string brandSession_ = "brand-session";
  std::string sessionKey_ = "0123456789abcdef";
  std::string sessionToken_ = "00112233445566778899AABBCCDDEEFF";
  std::atomic<uint8_t> timingResult_{0};
  std::atomic<uint16_t> keepalive_{240}, expires_{500};
  std::atomic<bool> stalled_{false};
  std::atomic<size_t> splitBytes_{0};
};

// A loopback port that nothing listens on at `host` (bound and released; connects to it are refused).
uint16_t refusingPort(const std::string& host);
// A port free on every one of `hosts`, held open by nobody (for servers that must share one port).
uint16_t commonFreePort(const std::vector<std::string>& hosts);

}  // namespace tk
