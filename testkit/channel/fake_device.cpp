/*
 * Plays the device's end of one TCP link at a time on loopback. The constructor starts a thread
 * that accepts a link, takes its 8-byte opening, then reads message after message, logging each
 * complete one under mu_ before the scripted answer goes out, so a client that has the answer can
 * rely on the message being in the log. Tests follow the log through copies, waits on cv_ or
 * message numbers that stay valid when old messages are let go, and may send on the same link from
 * their own threads.
 */
#include "testkit/channel/fake_device.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tk {

namespace {
// Low byte first: 0x01020304 goes out as 04 03 02 01. The vector must already reach at + 4, as
// nothing grows here.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

// Five bytes of head, the type and the payload's length, then the payload: a 25-byte payload of
// type 0x14 makes 30 bytes that begin 14 19 00 00 00.
std::vector<uint8_t> Frame(uint8_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f(5 + payload.size());
  f[0] = type;
  put32(f, 1, uint32_t(payload.size()));
  std::copy(payload.begin(), payload.end(), f.begin() + 5);
  return f;
}

std::vector<uint8_t> RecheckAnswer(uint8_t result, const int16_t parts[4], uint8_t partnerMode, uint8_t partner2,
                                   int payloadLen, int8_t play, int8_t video, int32_t peerProtocol,
                                   const std::vector<uint8_t>& userData) {
  // Built with at least 25 bytes even when fewer are asked for, so the fixed fields below always
  // land inside. A payloadLen of 30 with 3 bytes of user data gives 33 bytes: the data at 25 to
  // 27, zeros after it.
  std::vector<uint8_t> p(size_t(std::max(payloadLen, 25)) + userData.size(), 0);
  p[0] = result;
  for (int i = 0; i < 4; ++i) {
    p[size_t(1 + 2 * i)] = uint8_t(parts[i]);
    p[size_t(2 + 2 * i)] = uint8_t(uint16_t(parts[i]) >> 8);
  }
  put32(p, 9, 0x01020304);
  p[13] = partnerMode;
  p[14] = partner2;
  p[15] = uint8_t(play);
  p[16] = uint8_t(video);
  put32(p, 17, uint32_t(peerProtocol));
  put32(p, 21, uint32_t(userData.size()));
  std::copy(userData.begin(), userData.end(), p.begin() + 25);
  // A short answer is cut last, user data included: a payloadLen of 9 leaves the result and the
  // four parts, and the frame's length then says 9.
  if (payloadLen < 25) p.resize(size_t(payloadLen));
  return Frame(0x14, p);
}

std::vector<uint8_t> OldRecheckAnswer(uint8_t result, const int16_t parts[4]) {
  std::vector<uint8_t> p(9, 0);
  p[0] = result;
  for (int i = 0; i < 4; ++i) {
    p[size_t(1 + 2 * i)] = uint8_t(parts[i]);
    p[size_t(2 + 2 * i)] = uint8_t(uint16_t(parts[i]) >> 8);
  }
  return Frame(0x15, p);
}

// One recheck reply is enough for every link, since handle() repeats the last of the list.
// passReply stays empty because checkPassword makes handle() build the answer itself.
DeviceScript PartnerModeDevice(const std::string& user, const std::string& password) {
  const int16_t same[4] = {2, 0, 0, 22};
  DeviceScript s;
  s.recheckReplies = {RecheckAnswer(1, same, 1, 0)};
  s.checkPassword = true;
  s.user = user;
  s.password = password;
  return s;
}

std::vector<uint8_t> PassAnswer(uint8_t result, bool withValue, int32_t value) {
  std::vector<uint8_t> p(withValue ? 5 : 1, 0);
  p[0] = result;
  if (withValue) put32(p, 1, uint32_t(value));
  return Frame(0x72, p);
}

FakeDevice::FakeDevice(DeviceScript script) : script_(std::move(script)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(listenFd_, 8);
  // The bind left the port at 0, so the kernel chose a free one, which is read back here for
  // port().
  socklen_t len = sizeof a;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  // Started in the body, when all members are initialised: thread_ is declared ahead of some that
  // serve() uses.
  thread_ = std::thread([this] { serve(); });
}

FakeDevice::~FakeDevice() {
  stop_ = true;
  // Joined before the sockets are closed, so the thread never polls a descriptor that is gone. It
  // sees stop_ at its next 20 ms poll.
  thread_.join();
  ::close(listenFd_);
  std::lock_guard<std::mutex> lk(mu_);
  if (fd_ >= 0) ::close(fd_);
}

void FakeDevice::serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    int conn;
    {
      std::lock_guard<std::mutex> lk(mu_);
      // The previous link's descriptor is closed only here or in the destructor, not when handle()
      // ends, and under mu_, so send() and closeLink() never act on a number that now belongs to
      // something else.
      if (fd_ >= 0) ::close(fd_);
      fd_ = fd;
      closed_ = false;
      conn = ++conns_;
    }
    handle(fd, conn);
  }
}

// Fills the buffer whole or returns false: on stop, on a failed poll, on the link's end, or when
// another link waits to be accepted. Bytes read before a false are lost to the caller.
bool FakeDevice::readExact(int fd, uint8_t* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    if (stop_) return false;
    // Looked at before each piece, so a stall set in the middle of a message holds too. While it
    // lasts, only stop_ ends the wait.
    if (stall_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 20);
    if (r < 0) return false;
    if (r == 0) {
      // A new link replaces this one.
      pollfd l{listenFd_, POLLIN, 0};
      // Reached only after 20 ms of silence, so what the client already sent on the old link is
      // read before the new one takes over.
      if (poll(&l, 1, 0) > 0) return false;
      continue;
    }
    ssize_t n = ::recv(fd, buf + got, len - got, 0);
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

void FakeDevice::handle(int fd, int conn) {
  // Every way out of handle() passes here, so waitClosed() also returns for a refused length or a
  // replaced link, not just for a client that closed.
  auto finish = [&] {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    cv_.notify_all();
  };
  uint8_t opening[8];
  if (!readExact(fd, opening, 8)) return finish();
  {
    std::lock_guard<std::mutex> lk(mu_);
    openings_.emplace_back(opening, opening + 8);
  }
  cv_.notify_all();
  if (!script_.firstAnswer.empty()) ::send(fd, script_.firstAnswer.data(), script_.firstAnswer.size(), MSG_NOSIGNAL);
  while (!stop_) {
    uint8_t head[5];
    if (!readExact(fd, head, 5)) return finish();
    DeviceMsg m;
    m.type = head[0];
    m.connection = conn;
    // The password request has two lengths instead of one: the head's is the user's, the next four
    // bytes the password's. For lengths 5 and 4, nine bytes follow, and n = 5 tells a test where
    // to split them.
    if (m.type == 0x71) {
      uint8_t more[4];
      if (!readExact(fd, more, 4)) return finish();
      uint32_t u = get32(head + 1), p = get32(more);
      if (u > 255 || p > 255) return finish();
      m.payload.resize(u + p);
      if (!m.payload.empty() && !readExact(fd, m.payload.data(), m.payload.size())) return finish();
      m.n = int32_t(u);
      std::vector<uint8_t> reply = script_.passReply;
      if (script_.checkPassword) {
        std::string user(m.payload.begin(), m.payload.begin() + long(u));
        std::string pass(m.payload.begin() + long(u), m.payload.end());
        bool ok = user == script_.user && pass == script_.password;
        reply = PassAnswer(ok ? 1 : 0, true, ok ? 0 : script_.passValue);
      }
      {
        std::lock_guard<std::mutex> lk(mu_);
        record(std::move(m));
      }
      cv_.notify_all();
      if (!reply.empty()) ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      if (script_.stallAfterPassword) stall_ = true;
      continue;
    }
    m.n = int32_t(get32(head + 1));
    // A length with its top bit set turns negative and ends the link, as does one above 1048576,
    // before anything is allocated for it.
    if (m.n < 0 || m.n > 1 << 20) return finish();
    m.payload.resize(size_t(m.n));
    if (m.n > 0 && !readExact(fd, m.payload.data(), m.payload.size())) return finish();
    {
      std::lock_guard<std::mutex> lk(mu_);
      record(m);
    }
    cv_.notify_all();
    if (m.type == 0x13 && !script_.recheckReplies.empty()) {
      // Link 1 takes the first reply, and links past the list's end take the last: with two
      // replies, link 3 gives min(3, 2) - 1 = 1. An empty entry keeps the device silent on that
      // link.
      const auto& r = script_.recheckReplies[std::min(size_t(conn), script_.recheckReplies.size()) - 1];
      if (!r.empty()) ::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
    }
  }
  finish();
}

std::vector<DeviceMsg> DeviceLog::messages() {
  std::lock_guard<std::mutex> lk(mu_);
  return msgs_;
}

void DeviceLog::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> lk(mu_);
  keep_ = std::max<size_t>(n, 1);
}

// The caller notifies cv_. Halving the size, rather than doubling keep_, keeps the unbounded
// default of SIZE_MAX from overflowing. With keep_ at 100, the 200th message held lets the oldest
// 100 go.
void DeviceLog::record(DeviceMsg m) {
  msgs_.push_back(std::move(m));
  // Let go in batches, so a message costs no more than a copy on average.
  if (msgs_.size() / 2 < keep_) return;
  const size_t gone = msgs_.size() - keep_;
  msgs_.erase(msgs_.begin(), msgs_.begin() + long(gone));
  dropped_ += gone;
}

std::vector<DeviceMsg> DeviceLog::messagesFrom(size_t& next) {
  std::lock_guard<std::mutex> lk(mu_);
  if (next < dropped_) {
    missed_ += dropped_ - next;
    std::fprintf(stderr, "fake device: a reader of its log missed %zu messages let go before it looked (%zu kept)\n",
                 dropped_ - next, keep_);
  }
  // With 100 let go and 150 held, a reader at 40 has missed 60, gets all 150 and moves to 250; a
  // reader at 200 starts at index 100 and gets 50.
  const size_t from = std::max(next, dropped_) - dropped_;
  next = dropped_ + msgs_.size();
  if (from >= msgs_.size()) return {};
  return std::vector<DeviceMsg>(msgs_.begin() + long(from), msgs_.end());
}

size_t DeviceLog::missed() {
  std::lock_guard<std::mutex> lk(mu_);
  return missed_;
}

bool DeviceLog::waitPast(size_t next, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return dropped_ + msgs_.size() > next; });
}

std::vector<uint8_t> DeviceLog::types() {
  std::vector<uint8_t> t;
  for (auto& m : messages()) t.push_back(m.type);
  return t;
}

int DeviceLog::connections() {
  std::lock_guard<std::mutex> lk(mu_);
  return conns_;
}

// pred runs with mu_ held, so it must not call messages() or other locking methods of the log. It
// sees only the messages still kept.
bool DeviceLog::waitFor(const std::function<bool(const std::vector<DeviceMsg>&)>& pred,
                        std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return pred(msgs_); });
}

bool DeviceLog::waitForType(uint8_t type, std::chrono::milliseconds limit) {
  return waitFor(
      [type](const std::vector<DeviceMsg>& ms) {
        for (auto& m : ms)
          if (m.type == type) return true;
        return false;
      },
      limit);
}

std::vector<std::vector<uint8_t>> FakeDevice::openings() {
  std::lock_guard<std::mutex> lk(mu_);
  return openings_;
}

bool FakeDevice::waitClosed(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, limit, [&] { return closed_; });
}

bool FakeDevice::send(const std::vector<uint8_t>& bytes) {
  // One message at a time on the link, but the log's lock is held only for each piece that fits: a client that is
  // slow to read must not stall the device's reading of its messages, nor a test's look at them.
  std::lock_guard<std::mutex> sending(sendMu_);
  int link;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (fd_ < 0) return false;
    // The link is remembered by its count, since a later link may get the same descriptor number;
    // the rest of a message must not go out on another link.
    link = conns_;
  }
  auto giveUp = std::chrono::steady_clock::now() + kSendLimit;
  size_t off = 0;
  while (off < bytes.size()) {
    int fd;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (fd_ < 0 || conns_ != link) return false;  // the link ended or another replaced it
      fd = fd_;
      // MSG_DONTWAIT takes just what fits, so mu_ is held briefly, and holding it keeps serve()
      // from closing fd during the call.
      const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        off += size_t(n);
        // Each piece taken restarts the limit, so a slow client is given up on only after 30 s
        // without taking a byte.
        giveUp = std::chrono::steady_clock::now() + kSendLimit;
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    }
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    // A wake-up hint only: the link may change meanwhile, which the check above then sees.
    pollfd p{fd, POLLOUT, 0};
    (void)poll(&p, 1, 20);
  }
  return true;
}

void FakeDevice::closeLink() {
  std::lock_guard<std::mutex> lk(mu_);
  // Shut down, not closed, as the device's thread may be polling this descriptor; its next read
  // finds the end and handle() finishes.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace tk
