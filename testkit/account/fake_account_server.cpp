/*
 * Plays the account server for tests on a real TCP socket, with one client at a time. A server
 * thread accepts connections, cuts the byte stream into frames, records each one and answers it,
 * while test threads wait for recorded packets and send pushes of their own. sendMu_ guards the
 * client socket and keeps frames whole on the wire; mu_ guards the recorded packets and pairs with
 * the condition variable. Where both are needed, sendMu_ is taken first.
 */
#include "testkit/account/fake_account_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"
#include "testkit/core/reply_filter.h"

namespace tk {

namespace {
// Numbers on the wire are big-endian: 0x8001 goes out as 80 01.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, static_cast<uint16_t>(x >> 16));
  put16(v, static_cast<uint16_t>(x));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Port 0 lets the kernel choose, and boundPort then reads the choice. Returns -1 on failure with
// nothing left open.
int bindTcp(const std::string& host, uint16_t port, bool listenToo) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listenToo && listen(fd, 16) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  return ntohs(a.sin_port);
}
}  // namespace

// A port that was bound but never listened on refuses connections once closed. Nothing reserves it
// afterwards, so another process may still take it.
uint16_t refusingPort(const std::string& host) {
  int fd = bindTcp(host, 0, false);
  if (fd < 0) return 0;
  uint16_t p = boundPort(fd);
  close(fd);
  return p;
}

// Takes a port that is free on the first host and tries it on each host, starting over with a new
// one when any bind fails. `hosts` must not be empty; 0 means that 50 attempts found none.
uint16_t commonFreePort(const std::vector<std::string>& hosts) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    uint16_t p = refusingPort(hosts.at(0));
    bool free = true;
    for (const auto& h : hosts) {
      int fd = bindTcp(h, p, false);
      if (fd < 0) {
        free = false;
        break;
      }
      close(fd);
    }
    if (free) return p;
  }
  return 0;
}

// The length counts its own 8-byte header: a keep-alive reply with a one-byte body carries 9.
std::vector<uint8_t> FakeAccountServer::frame(uint16_t rid, uint16_t sid, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> f;
  put32(f, static_cast<uint32_t>(8 + body.size()));
  put16(f, rid);
  put16(f, sid);
  f.insert(f.end(), body.begin(), body.end());
  return f;
}

// Lays out 32 bytes before encryption: the token in 0 to 15, the time in milliseconds in 16 to 23,
// `value` in 24 and 25, zeros after that. `key16` must hold 16 bytes.
std::vector<uint8_t> FakeAccountServer::sessionBlock(const std::string& key16, const std::string& tokenHex,
                                                     uint16_t value) {
  uint8_t plain[32] = {0};
  // Two hex digits make one byte, so 32 digits fill the 16 token bytes; a shorter token leaves
  // zeros and further digits are ignored.
  for (size_t i = 0; i + 1 < tokenHex.size() && i < 32; i += 2) {
    char pair[3] = {tokenHex[i], tokenHex[i + 1], 0};
    plain[i / 2] = static_cast<uint8_t>(strtoul(pair, nullptr, 16));
  }
  uint64_t ms = static_cast<uint64_t>(tv::defaultClock().nowMs());
  for (int i = 0; i < 8; ++i) plain[16 + i] = static_cast<uint8_t>(ms >> (56 - 8 * i));
  plain[24] = static_cast<uint8_t>(value >> 8);
  plain[25] = static_cast<uint8_t>(value);
  std::vector<uint8_t> out(32);
  tv::aesEcb(true, reinterpret_cast<const uint8_t*>(key16.data()), 16, plain, 32, out.data());
  return out;
}

// Reads mode, user, platform, appid, password, token and bundle id in that order. On false, `out`
// may already be partly filled.
bool FakeAccountServer::parseLogin(const Packet& p, Login& out) {
  const auto& b = p.body;
  size_t i = 0;
  auto str = [&](std::string& s) {
    // A string is one length byte and its text, at most 127 bytes as the top bit is refused. A
    // length of 4 at offset i needs a body of at least i + 5 bytes.
    if (i >= b.size() || (b[i] & 0x80) || i + 1 + b[i] > b.size()) return false;
    s.assign(reinterpret_cast<const char*>(&b[i + 1]), b[i]);
    i += 1 + b[i];
    return true;
  };
  if (p.rid != 1 || b.empty()) return false;
  out.mode = b[i++];
  if (!str(out.user) || i + 3 > b.size()) return false;
  out.platform = b[i];
  out.appid = get16(&b[i + 1]);
  i += 3;
  return str(out.password) && str(out.token) && str(out.bundleId);
}

FakeAccountServer::FakeAccountServer(const std::string& host, uint16_t port) : host_(host) {
  listenFd_ = bindTcp(host, port, true);
  if (listenFd_ < 0) return;
  port_ = boundPort(listenFd_);
  if (pipe2(wake_, O_CLOEXEC) != 0) return;
  // Started last, because the thread uses the listening socket and the pipe at once. After a
  // failed bind no thread runs.
  thread_ = std::thread([this] { run(); });
}

FakeAccountServer::~FakeAccountServer() {
  shutdown();
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

// May be called again, as the destructor does: closed sockets are marked -1 and a joined thread is
// not joined twice. The pipe stays open until the destructor because each call writes to it.
void FakeAccountServer::shutdown() {
  stop_ = true;
  if (wake_[1] >= 0) {
    char c = 'x';
    (void)!write(wake_[1], &c, 1);
  }
  // Joined before sendMu_ is taken, since the thread may need that lock to finish its current
  // packet.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> g(sendMu_);
  if (clientFd_ >= 0) close(clientFd_);
  clientFd_ = -1;
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

void FakeAccountServer::closeClient() {
  std::lock_guard<std::mutex> g(sendMu_);
  // Only shuts the connection down. The server thread may be polling this descriptor, and closing
  // it here could let its number be reused under that thread; it sees the end of the stream and
  // closes the socket itself.
  if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
}

bool FakeAccountServer::sendLocked(const std::vector<uint8_t>& bytes) {
  if (clientFd_ < 0) return false;
  size_t step = splitBytes_.load();
  size_t off = 0;
  while (off < bytes.size()) {
    // With a step of 3, a 9-byte frame leaves as three sends with pauses between them, which makes
    // the client put frames together from pieces.
    size_t n = step ? std::min(step, bytes.size() - off) : bytes.size() - off;
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the test process.
    ssize_t w = send(clientFd_, bytes.data() + off, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    off += static_cast<size_t>(w);
    if (step && off < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Holds the lock for the whole buffer, so a push from a test thread cannot land inside a reply
// from the server thread.
bool FakeAccountServer::sendRaw(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(sendMu_);
  return sendLocked(bytes);
}

bool FakeAccountServer::sendFrame(uint16_t rid, uint16_t sid, const std::vector<uint8_t>& body) {
  return sendRaw(frame(rid, sid, body));
}

bool FakeAccountServer::sendPush(uint8_t type, const std::string& given, uint16_t sid) {
  // A filter's push that outgrows the length field goes as given.
  std::string payload = filterReply("push " + std::to_string(type), given);
  if (payload.size() > 0xFFFF) payload = given;
  std::vector<uint8_t> b{type};
  put16(b, static_cast<uint16_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return sendFrame(3, sid, b);
}

bool FakeAccountServer::sendSessionUpdate(uint16_t sid, uint16_t blockValue) {
  return sendFrame(6, sid, sessionBlock(sessionKey_, sessionToken_, blockValue));
}

bool FakeAccountServer::sendRemoteLogin(uint8_t kind, const std::string& text, uint16_t value, uint16_t sid) {
  // Sized once: GCC 12 takes the growth of a vector made from a brace list for an out-of-bounds copy.
  std::vector<uint8_t> b(2 + text.size() + 2);
  b[0] = kind;
  // The text's length travels in one byte, so the text may have at most 255 bytes.
  b[1] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), b.begin() + 2);
  b[2 + text.size()] = static_cast<uint8_t>(value >> 8);
  b[3 + text.size()] = static_cast<uint8_t>(value);
  return sendFrame(7, sid, b);
}

// Runs on the server thread with neither lock held, as the sends take sendMu_. Replies carry the
// request's id with the top bit set and the same sid, so 2 is answered by 0x8002. While stalled,
// packets are still recorded but get no answer.
void FakeAccountServer::handle(const Packet& p) {
  if (stalled_) return;
  std::vector<uint8_t> b;
  switch (p.rid) {
    case 1: {  // login
      uint8_t result = loginResult_.load();
      Login login;
      // A login check replaces the fixed result, and a login that cannot be parsed gets 20 without
      // reaching the check.
      if (loginCheck_) result = parseLogin(p, login) ? loginCheck_(login) : uint8_t(20);
      b = {1, result};
      // Only a successful login carries the brand session, with its length in one byte, and the
      // encrypted session block.
      if (result == 0) {
        b.push_back(static_cast<uint8_t>(brandSession_.size()));
        b.insert(b.end(), brandSession_.begin(), brandSession_.end());
        auto blk = sessionBlock(sessionKey_, sessionToken_, 1);
        b.insert(b.end(), blk.begin(), blk.end());
      }
      sendFrame(0x8001, p.sid, b);
      break;
    }
    case 2:  // keep-alive
      sendFrame(0x8002, p.sid, {0});
      break;
    case 3:  // client push
      sendFrame(0x8003, p.sid, {0});
      break;
    case 5:  // push switch: result, then the value asked for
      sendFrame(0x8005, p.sid, {0, p.body.size() > 1 ? p.body[1] : uint8_t(0)});
      break;
    case 9:  // timing values
      b = {timingResult_.load()};
      put16(b, keepalive_.load());
      put16(b, expires_.load());
      sendFrame(0x8009, p.sid, b);
      break;
    default:
      break;
  }
}

void FakeAccountServer::run() {
  std::vector<uint8_t> in;
  int conn = 0;
  while (!stop_) {
    int client;
    {
      std::lock_guard<std::mutex> g(sendMu_);
      client = clientFd_;
    }
    pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}, {client, POLLIN, 0}};
    // The pipe ends the wait at once on shutdown; otherwise the 200 ms limit brings the loop back
    // to its stop check.
    int n = poll(fds, client >= 0 ? 3 : 2, 200);
    if (n <= 0) continue;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> g(sendMu_);
        // A new connection replaces the old one, and bytes of an unfinished frame from the old one
        // are dropped with it.
        if (clientFd_ >= 0) close(clientFd_);
        clientFd_ = fd;
        in.clear();
        {
          std::lock_guard<std::mutex> g2(mu_);
          // Counted under mu_, so a thread that has just checked the count in waitForConnections
          // cannot miss the notification.
          conn = ++connections_;
        }
        cv_.notify_all();
        // `client` still names the socket from before the accept, which may be closed by now, so
        // its poll result must not be used.
        continue;
      }
    }
    if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      uint8_t buf[4096];
      ssize_t r = recv(client, buf, sizeof buf, 0);
      if (r <= 0) {
        std::lock_guard<std::mutex> g(sendMu_);
        if (clientFd_ == client) {
          close(clientFd_);
          clientFd_ = -1;
        }
        continue;
      }
      in.insert(in.end(), buf, buf + r);
      // One read may bring several frames or part of one. An 8-byte frame followed by 3 bytes is
      // handled, and the 3 bytes wait in `in` for the rest.
      while (in.size() >= 8) {
        uint32_t len = get32(in.data());
        // A length below 8 could not even cover the header; the upper limit is 64 MiB.
        if (len < 8 || len > 67108864) {  // a client that breaks framing loses its connection
          closeClient();
          in.clear();
          break;
        }
        if (in.size() < len) break;
        Packet p;
        p.len = len;
        p.rid = get16(&in[4]);
        p.sid = get16(&in[6]);
        p.body.assign(in.begin() + 8, in.begin() + len);
        p.connection = conn;
        in.erase(in.begin(), in.begin() + len);
        {
          // Recorded before it is answered, so a test that has seen the reply also finds the
          // packet.
          std::lock_guard<std::mutex> g(mu_);
          packets_.push_back(p);
        }
        cv_.notify_all();
        handle(p);
      }
    }
  }
}

std::vector<FakeAccountServer::Packet> FakeAccountServer::packets() {
  std::lock_guard<std::mutex> g(mu_);
  return packets_;
}

std::vector<FakeAccountServer::Packet> FakeAccountServer::packetsWithRid(uint16_t rid) {
  std::vector<Packet> out;
  for (auto& p : packets())
    if (p.rid == rid) out.push_back(p);
  return out;
}

// The predicate runs with mu_ held, so it must use the list it is given: calling packets() would
// lock mu_ again, and sending would take the two locks in the wrong order.
bool FakeAccountServer::waitFor(const std::function<bool(const std::vector<Packet>&)>& pred, int limitMs) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(limitMs), [&] { return pred(packets_); });
}

// Counts every packet recorded so far, including those that came before the call and on earlier
// connections.
bool FakeAccountServer::waitForRid(uint16_t rid, size_t count, int limitMs) {
  return waitFor(
      [&](const std::vector<Packet>& ps) {
        size_t n = 0;
        for (auto& p : ps) n += p.rid == rid;
        return n >= count;
      },
      limitMs);
}

bool FakeAccountServer::waitForConnections(int n, int limitMs) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(limitMs), [&] { return connections_.load() >= n; });
}

}  // namespace tk
