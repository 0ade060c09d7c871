/*
 * Runs a small TCP server on one background thread and builds the byte records it sends. loop()
 * polls the listening socket, a wake pipe and at most one open connection, cuts what arrives into
 * length-prefixed records and hands them to onRecord(), which logs logins and commands and, with
 * the model on, lets answerCommand() reply. Test threads read copies of that log under mu_ and may
 * send on the same connection, so sendMu_ keeps two writers' bytes apart. Where both mutexes are
 * held, sendMu_ is taken first; mu_ is released before anything is sent, as writeTo() locks it
 * again.
 */
#include "testkit/gateway/fake_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace tk::gw {

namespace {

// Low byte first: 0x0104 goes out as 04 01.
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] + 256 * p[1]); }

// Takes a hex digit and does not check it. The `| 0x20` folds upper case into lower, so 'A' and
// 'a' both give 10.
int nibble(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// A gateway message: its type, the body's length (one byte) and the body.
std::vector<uint8_t> message(uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> m(2 + body.size());
  m[0] = type;
  // One byte holds the length, so a body has to stay within 255 bytes.
  m[1] = uint8_t(body.size());
  std::copy(body.begin(), body.end(), m.begin() + 2);
  return m;
}

}  // namespace

// Reads the first 12 hex digits of the build setting, two per byte: "1F" gives 1 * 16 + 15 = 31.
std::array<uint8_t, 6> buildPinScramble() {
  const char* hex = TK_GATEWAY_PIN_SCRAMBLE;
  std::array<uint8_t, 6> out{};
  for (int i = 0; i < 6; ++i) out[size_t(i)] = uint8_t(nibble(hex[2 * i]) * 16 + nibble(hex[2 * i + 1]));
  return out;
}

// The first field counts the whole record, its own two bytes included; the third counts the
// payload alone. "login" under kind 80 becomes 0B 00 50 00 05 00 and the five letters. Both are 16
// bits wide, so a payload can have at most 65529 bytes.
std::vector<uint8_t> record(uint16_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> r;
  put16(r, uint16_t(payload.size() + 6));
  put16(r, kind);
  put16(r, uint16_t(payload.size()));
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

std::vector<uint8_t> newDeviceMessage(const FakeSubDevice& d) {
  std::vector<uint8_t> body;  // everything after the code and length bytes
  put16(body, d.address);
  body.push_back(d.endpoint);
  put16(body, d.profile);
  put16(body, d.deviceId);
  body.push_back(d.state);
  // The name's length byte is written for an empty name too, as 0. The serial differs: with
  // serialLength off, neither its length byte nor its bytes are sent, whatever `serial` holds.
  body.push_back(uint8_t(d.name.size()));
  body.insert(body.end(), d.name.begin(), d.name.end());
  body.push_back(d.status);
  body.insert(body.end(), d.ieee.begin(), d.ieee.end());
  if (d.serialLength) {
    body.push_back(uint8_t(d.serial.size()));
    body.insert(body.end(), d.serial.begin(), d.serial.end());
  }
  put16(body, d.zone);
  put16(body, 0);  // two bytes the phone skips
  put32(body, d.sensorData);
  return message(0x01, body);
}

std::vector<uint8_t> gatewayInfoMessage(uint8_t deviceCount, const std::string& version,
                                        const std::array<uint8_t, 4>& serial, const std::string& user,
                                        const std::string& password) {
  // The body has a fixed size: 5 + 4 + 20 + 20 + 1 + 4 = 54. The loops below keep it so by cutting
  // longer texts and filling shorter ones with zeros.
  std::vector<uint8_t> m = {0x15, 54};
  for (size_t i = 0; i < 5; ++i) m.push_back(i < version.size() ? uint8_t(version[i]) : 0);
  m.insert(m.end(), serial.begin(), serial.end());
  for (size_t i = 0; i < 20; ++i) m.push_back(i < user.size() ? uint8_t(user[i]) : 0);
  for (size_t i = 0; i < 20; ++i) m.push_back(i < password.size() ? uint8_t(password[i]) : 0);
  m.push_back(deviceCount);
  m.insert(m.end(), {0, 0, 0, 0});  // groups, timers, scenes, tasks
  return m;
}

std::vector<uint8_t> sensorReport(uint16_t address, uint8_t endpoint, uint16_t cluster,
                                  const std::vector<std::vector<uint8_t>>& entries, int count) {
  std::vector<uint8_t> body;
  put16(body, address);
  body.push_back(endpoint);
  put16(body, cluster);
  // A negative count means the real number of entries. Any other value is sent as given, so a
  // report can announce three entries and carry one.
  body.push_back(uint8_t(count < 0 ? int(entries.size()) : count));
  for (const auto& e : entries) body.insert(body.end(), e.begin(), e.end());
  return message(0x70, body);
}

std::vector<uint8_t> lockResultEntry(uint8_t operation, uint8_t status) {
  // Attribute id 0xF0F5 low byte first, type 0x42 (character string), string length 2, then the
  // two bytes of the string.
  return {0xF5, 0xF0, 0x42, 0x02, operation, status};
}

// ---- the server ----------------------------------------------------------------------------------------------------

FakeGatewayServer::FakeGatewayServer(const std::string& host) : host_(host) {
  // On every early return from here listenFd_ stays -1, so ok() is false and no thread runs.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  if (::inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) ||
      ::listen(fd, 8)) {
    ::close(fd);
    return;
  }
  // Port 0 was bound, so the real number can only be asked for afterwards.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  listenFd_ = fd;
  // Started last, because loop() reads listenFd_ and wake_ without a lock.
  thread_ = std::thread([this] { loop(); });
}

FakeGatewayServer::~FakeGatewayServer() {
  {
    // stop_ is set before the wake byte is written, so the woken loop finds it. If the write
    // fails, the loop still sees it after poll's 50 ms. The descriptors are closed only after the
    // join, since the thread uses them until then.
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  if (conn_ >= 0) ::close(conn_);
  if (listenFd_ >= 0) ::close(listenFd_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

// Takes effect on an open connection too: the settings are read afresh at each accept, login,
// command and write.
void FakeGatewayServer::setBehaviour(const Behaviour& b) {
  std::lock_guard lock(mu_);
  behaviour_ = b;
}

void FakeGatewayServer::setDevices(std::vector<FakeSubDevice> devices) {
  std::lock_guard lock(mu_);
  devices_ = std::move(devices);
}

std::vector<FakeSubDevice> FakeGatewayServer::devices() const {
  std::lock_guard lock(mu_);
  return devices_;
}

void FakeGatewayServer::setJoining(std::vector<FakeSubDevice> devices) {
  std::lock_guard lock(mu_);
  joining_ = std::move(devices);
}

std::vector<std::string> FakeGatewayServer::logins() const {
  std::lock_guard lock(mu_);
  return logins_;
}

std::vector<ReceivedCommand> FakeGatewayServer::commands() const {
  std::lock_guard lock(mu_);
  return commands_;
}

size_t FakeGatewayServer::count(uint8_t code) const {
  std::lock_guard lock(mu_);
  // A command too short for its unit header is logged with empty `bytes`; it shows in commands()
  // but is not counted here.
  return size_t(std::count_if(commands_.begin(), commands_.end(),
                              [code](const ReceivedCommand& c) { return !c.bytes.empty() && c.bytes[0] == code; }));
}

std::vector<std::chrono::steady_clock::time_point> FakeGatewayServer::acceptTimes() const {
  std::lock_guard lock(mu_);
  return accepts_;
}

size_t FakeGatewayServer::connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

bool FakeGatewayServer::connected() const {
  std::lock_guard lock(mu_);
  return conn_ >= 0;
}

bool FakeGatewayServer::waitUntil(const std::function<bool()>& done, int limitMs) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::unique_lock lock(mu_);
  while (true) {
    // done() runs without mu_, because it usually calls commands(), logins() or the like, which
    // lock this non-recursive mutex. It is tested before the deadline, so a limit of 0 still gives
    // it one try.
    lock.unlock();
    if (done()) return true;
    lock.lock();
    if (std::chrono::steady_clock::now() >= end) return false;
    // A notification may fall between done() and this wait; the 20 ms cap makes sure the condition
    // is looked at again.
    cv_.wait_for(lock, std::chrono::milliseconds(20));
  }
}

bool FakeGatewayServer::writeTo(int fd, const std::vector<uint8_t>& bytes) {
  size_t step = 0;
  int delay = 0;
  {
    std::lock_guard lock(mu_);
    step = behaviour_.splitBytes;
    delay = behaviour_.splitDelayMs;
  }
  // With a step of 4, an 11-byte record leaves as 4, 4 and 3 bytes with two pauses between them.
  if (step == 0) step = bytes.size();
  // Held across all pieces and pauses, so a record from a test thread cannot land inside one from
  // the server's thread.
  std::lock_guard send(sendMu_);
  for (size_t at = 0; at < bytes.size();) {
    const size_t n = std::min(step, bytes.size() - at);
    size_t done = 0;
    while (done < n) {
      // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
      // SIGPIPE. send() may take fewer bytes than asked, hence the inner loop.
      const ssize_t w = ::send(fd, bytes.data() + at + done, n - done, MSG_NOSIGNAL);
      if (w <= 0) return false;
      done += size_t(w);
    }
    at += n;
    if (at < bytes.size() && delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  }
  return true;
}

bool FakeGatewayServer::sendRecordTo(int fd, uint16_t kind, const std::vector<uint8_t>& payload) {
  return writeTo(fd, record(kind, payload));
}

bool FakeGatewayServer::sendRecord(uint16_t kind, const std::vector<uint8_t>& payload) {
  return sendRaw(record(kind, payload));
}

bool FakeGatewayServer::sendRaw(const std::vector<uint8_t>& bytes) {
  int fd = -1;
  {
    std::lock_guard lock(mu_);
    fd = conn_;
  }
  return fd >= 0 && writeTo(fd, bytes);
}

void FakeGatewayServer::closeConnection() {
  std::lock_guard send(sendMu_);
  std::lock_guard lock(mu_);
  // Only shuts the socket down. The loop then reads the end of the stream, closes the descriptor
  // and resets conn_, so connected() may stay true for a moment. Taking sendMu_ first lets a
  // record being written finish.
  if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
}

void FakeGatewayServer::loop() {
  std::vector<uint8_t> inbox;
  uint8_t buf[4096];
  for (;;) {
    int conn = -1;
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
      conn = conn_;
    }
    pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}, {conn, POLLIN, 0}};
    // The connection's entry is passed only when there is one. After a timeout the loop starts
    // over and reads stop_ and conn_ again.
    if (::poll(fds, conn >= 0 ? 3 : 2, 50) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        Behaviour b;
        {
          // Waits for a running write, so the old descriptor is not closed, and its number reused,
          // in the middle of a record.
          std::lock_guard send(sendMu_);
          std::lock_guard lock(mu_);
          if (conn_ >= 0) ::close(conn_);
          conn_ = c;
          ++connections_;
          accepts_.push_back(std::chrono::steady_clock::now());
          b = behaviour_;
        }
        cv_.notify_all();
        // Half a record left by the previous connection must not be joined to the new one's first
        // bytes.
        inbox.clear();
        if (b.closeOnAccept) {
          closeConnection();
        } else if (b.askLogin) {
          sendRecordTo(c, 80, {'l', 'o', 'g', 'i', 'n'});
        }
        // conn and its poll result may belong to the connection just replaced, so the poll set is
        // built anew.
        continue;
      }
    }
    // Hang-ups and errors go to recv() as well, which reports them as n <= 0 and leads to the
    // close below.
    if (conn < 0 || !(fds[2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
    if (n <= 0) {
      std::lock_guard send(sendMu_);
      std::lock_guard lock(mu_);
      if (conn_ == conn) {
        ::close(conn_);
        conn_ = -1;
      }
      cv_.notify_all();
      continue;
    }
    inbox.insert(inbox.end(), buf, buf + n);
    // Whole records only; a record split across reads waits for its rest.
    size_t at = 0;
    // Six bytes are the record header. If an 11-byte record arrives as 4 and then 7 bytes, the
    // first pass leaves the 4 in the inbox and the second finds all 11.
    while (inbox.size() - at >= 6) {
      const uint16_t total = get16(inbox.data() + at);
      // A total of 0 would never move `at` forward, and onRecord() relies on at least six bytes.
      if (total < 6) {  // out of step: forget what came
        at = inbox.size();
        break;
      }
      if (inbox.size() - at < total) break;
      const uint16_t kind = get16(inbox.data() + at + 2);
      std::vector<uint8_t> whole(inbox.begin() + long(at), inbox.begin() + long(at + total));
      at += total;
      onRecord(conn, kind, whole);
    }
    inbox.erase(inbox.begin(), inbox.begin() + long(at));
    cv_.notify_all();
  }
}

void FakeGatewayServer::onRecord(int fd, uint16_t kind, const std::vector<uint8_t>& whole) {
  // The payload is whatever the record's total length covers; the header's own payload length is
  // only compared, for unitOk.
  const std::vector<uint8_t> payload(whole.begin() + 6, whole.end());
  if (kind == 81) {
    Behaviour b;
    {
      std::lock_guard lock(mu_);
      // Logged before any answer is chosen, so refused logins appear in logins() too.
      logins_.emplace_back(payload.begin(), payload.end());
      b = behaviour_;
    }
    if (b.closeAfterLoginAnswer) {
      closeConnection();
      return;
    }
    // Changes the local copy only; the configured texts remain for the next login.
    if (!b.acceptedLogin.empty() && std::string(payload.begin(), payload.end()) != b.acceptedLogin)
      b.statusTexts = {"Pass Error"};
    for (const auto& t : b.statusTexts) sendRecordTo(fd, 10, std::vector<uint8_t>(t.begin(), t.end()));
    return;
  }
  if (kind != 12) return;
  ReceivedCommand c;
  c.record = whole;
  // The unit header takes 7 bytes: length (2), serial (4) and 0xFE. A 9-byte payload thus holds a
  // 2-byte command, and its length field must say 9.
  if (payload.size() >= 7) {
    const uint32_t serial =
        uint32_t(payload[2]) | uint32_t(payload[3]) << 8 | uint32_t(payload[4]) << 16 | uint32_t(payload[5]) << 24;
    c.unitOk = get16(payload.data()) == payload.size() && serial == 0xFFFFFFFFu && payload[6] == 0xFE &&
               get16(whole.data() + 4) == payload.size();
    // Taken even when unitOk is false, so the model answers such a command as well.
    c.bytes.assign(payload.begin() + 7, payload.end());
  }
  bool model = false;
  {
    std::lock_guard lock(mu_);
    // Logged before the reply goes out, so a test that has received the answer finds the command
    // in commands().
    commands_.push_back(c);
    model = behaviour_.model;
  }
  if (model && !c.bytes.empty()) answerCommand(fd, c.bytes);
}

// The gateway behind the server, as far as the phone's commands need it.
void FakeGatewayServer::answerCommand(int fd, const std::vector<uint8_t>& c) {
  // Replies are gathered under mu_ and sent after it is released, since writeTo() takes it too.
  std::vector<std::vector<uint8_t>> out;
  {
    std::lock_guard lock(mu_);
    switch (c[0]) {
      case 0x9D:
        out.push_back(gatewayInfoMessage(uint8_t(devices_.size())));
        break;
      case 0x81:
        for (const auto& d : devices_) out.push_back(newDeviceMessage(d));
        break;
      case 0x9F:
        // Joining devices move into the device list, so a second 0x9F announces nothing until
        // setJoining() is called again.
        for (auto& d : joining_) {
          out.push_back(newDeviceMessage(d));
          devices_.push_back(d);
        }
        joining_.clear();
        break;
      case 0x94:
        // Address at 2, endpoint at 4, name length at 5, name from 6: a 4-letter name needs 10
        // bytes. The first test has to come first, as c[5] is read in the second. A rename gets no
        // reply.
        if (c.size() >= 6 && c.size() >= 6u + c[5]) {
          const uint16_t address = get16(c.data() + 2);
          for (auto& d : devices_)
            if (d.address == address && d.endpoint == c[4]) d.name.assign(c.begin() + 6, c.begin() + 6 + c[5]);
        }
        break;
      case 0x95:
        // The device is found by its 8-byte ieee at offset 5, not by address, so all its endpoints
        // go at once.
        if (c.size() == 20)
          devices_.erase(std::remove_if(devices_.begin(), devices_.end(),
                                        [&](const FakeSubDevice& d) {
                                          return std::equal(d.ieee.begin(), d.ieee.end(), c.begin() + 5);
                                        }),
                         devices_.end());
        break;
      case 0x82:
        // The PIN's length is at 15 and its bytes follow; six of them make exactly 22 bytes.
        if (c.size() >= 16 && c.size() == 16u + c[15]) {
          const uint16_t address = uint16_t(c[3] + 256 * c[4]);
          const uint8_t endpoint = c[11];
          const std::vector<uint8_t> sent(c.begin() + 16, c.end());
          for (const auto& d : devices_) {
            if (d.address != address || d.endpoint != endpoint) continue;
            // The lock model with that serial reads its PIN as typed; every other lock scrambled.
            const std::string serial(d.serial.begin(), d.serial.end());
            std::vector<uint8_t> expected = d.pin;
            if (serial != "464235362d444f5230324146312e31") {
              const auto k = buildPinScramble();
              expected.resize(6);
              // Always six bytes: a 4-digit PIN is filled with zeros before the XOR, and digits
              // after the sixth are left out.
              for (size_t i = 0; i < 6; ++i) expected[i] = uint8_t((i < d.pin.size() ? d.pin[i] : 0) ^ k[i]);
            }
            // The vectors are compared with their lengths, so a PIN of the wrong length also gets
            // status 1. No device with this address and endpoint means no report.
            out.push_back(sensorReport(d.address, d.endpoint, 0x0101, {lockResultEntry(1, sent == expected ? 0 : 1)}));
          }
        }
        break;
      default:
        break;
    }
  }
  for (const auto& m : out) sendRecordTo(fd, 11, m);
}

}  // namespace tk::gw
