#include "app/gateway/client/GatewayClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/base/clock.h"
#include "platform/base/resolve.h"
#include "platform/foundation/dispatch.h"

namespace gwclient {

namespace {

int64_t nowMs() { return tv::defaultClock().steadyMs(); }

// Waits up to `ms` for `events` on `fd`: 1 ready, 0 not yet, -1 failed.
int waitFd(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  const int r = ::poll(&p, 1, std::max(ms, 0));
  if (r < 0) return errno == EINTR ? 0 : -1;
  return r > 0 ? 1 : 0;
}

}  // namespace

GatewayClient::GatewayClient(std::string host, uint32_t port, ClientSettings settings, Deliver deliver)
    : settings_(std::move(settings)), deliver_(std::move(deliver)), setHost_(std::move(host)), setPort_(port) {
  host_ = setHost_;
  port_ = setPort_;
}

GatewayClient::~GatewayClient() { release(); }

bool GatewayClient::alive(uint64_t epoch) {
  std::lock_guard lock(mu_);
  return epoch_ == epoch;
}

bool GatewayClient::pause(uint64_t epoch, int ms) {
  const int64_t deadline = tv::defaultClock().steadyUs() + int64_t(ms) * 1000;
  std::unique_lock lock(mu_);
  while (epoch_ == epoch && tv::defaultClock().steadyUs() < deadline)
    tv::defaultClock().waitUntil(cv_, lock, std::min(deadline, tv::defaultClock().steadyUs() + 50000));
  return epoch_ == epoch;
}

// ---- connecting ------------------------------------------------------------------------------------------------

bool GatewayClient::writeAll(int fd, const std::vector<uint8_t>& bytes, uint64_t epoch) {
  const int64_t deadline = nowMs() + settings_.ioTimeoutMs;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (!alive(epoch) || nowMs() >= deadline) return false;
    if (waitFd(fd, POLLOUT, settings_.pollMs) < 0) return false;
  }
  return true;
}

int GatewayClient::openAndLogin(int family, const std::string& host, uint32_t port, const std::string& text,
                                uint64_t epoch, Opened& out) {
  // Through the process's resolver, bounded like the connect, so a DNS server that never answers holds no stop.
  const tv::ResolvedAddresses found = tv::resolveHost(host, family, SOCK_STREAM, settings_.ioTimeoutMs);
  if (found.empty() || port > 65535) return family == AF_INET6 ? kNoAddress : -1;
  sockaddr_storage to = found[0].addr;
  const socklen_t toLength = found[0].length;
  if (to.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&to)->sin6_port = htons(uint16_t(port));
  else
    reinterpret_cast<sockaddr_in*>(&to)->sin_port = htons(uint16_t(port));
  const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result = 0;
  auto fail = [&](int r) {
    ::close(fd);
    return r;
  };
  // Connect, bounded by the send time-out.
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), toLength);
  if (connected != 0) {
    if (errno != EINPROGRESS) return fail(-1);
    const int64_t deadline = nowMs() + settings_.ioTimeoutMs;
    for (;;) {
      if (!alive(epoch)) return fail(-1);
      const int w = waitFd(fd, POLLOUT, int(std::min<int64_t>(settings_.pollMs, deadline - nowMs())));
      if (w < 0) return fail(-1);
      if (w > 0) break;
      if (nowMs() >= deadline) return fail(-3);
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return fail(err == ETIMEDOUT ? -3 : -1);
  }
  // Records until the status is settled, all within the answer time-out.
  const auto answer = loginAnswerRecord(text);
  if (!answer) return fail(-1);
  RecordReader reader;
  const int64_t deadline = nowMs() + settings_.ioTimeoutMs;
  uint8_t buf[kReadChunk];
  for (;;) {
    while (auto r = reader.next()) {
      if (r->kind == kKindLoginRequest) {
        if (!writeAll(fd, *answer, epoch)) return fail(-1);
      } else if (r->kind == kKindStatus) {
        result = loginStatus(std::string(r->payload.begin(), r->payload.end()));
        if (result == 1) {
          out.fd = fd;
          out.rest = std::move(reader);
          return 1;
        }
        if (result < 0) return fail(result);
      }
    }
    if (!alive(epoch)) return fail(-1);
    if (nowMs() >= deadline) return fail(-3);
    const int w = waitFd(fd, POLLIN, int(std::min<int64_t>(settings_.pollMs, deadline - nowMs())));
    if (w < 0) return fail(-3);
    if (w == 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return fail(-1);  // the server closed before it settled the login
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return fail(-3);
    }
    reader.feed(buf, size_t(n));
  }
}

int GatewayClient::remoteLogin(const std::string& userName, const std::string& password) {
  std::lock_guard login(loginMu_);
  release();
  const std::string text = userName + " " + password;
  if (!loginAnswerRecord(text)) return -1;  // longer than the server reads
  uint64_t epoch = 0;
  std::string host;
  uint32_t port = 0;
  {
    std::lock_guard lock(mu_);
    loginText_ = text;
    // The vendor's English-language accounts live on its second server, whatever server was set.
    const bool second = !userName.empty() && userName[0] == 'e';
    host_ = second ? settings_.secondHost : setHost_;
    port_ = second ? settings_.secondPort : setPort_;
    host = host_;
    port = port_;
    epoch = epoch_;
  }
  Opened opened;
  int result = openAndLogin(AF_INET, host, port, text, epoch, opened);
  // A wrong user name or password is final; another failure tries the server's IPv6 address once.
  if (result <= 0 && result != -2) {
    Opened six;
    const int r6 = openAndLogin(AF_INET6, host, port, text, epoch, six);
    if (r6 != kNoAddress) {
      result = r6;
      opened = std::move(six);
    }
  }
  if (result <= 0) return result;
  {
    std::lock_guard send(sendMu_);
    std::lock_guard lock(mu_);
    if (epoch_ != epoch) {  // released while logging in
      ::close(opened.fd);
      return -1;
    }
    fd_ = opened.fd;
    state_ = ConnectionState::Connected;
    queue_.clear();
  }
  idle_ = 0;
  std::lock_guard threads(threadsMu_);
  const bool started = writer_.start("tv-gw-writer", 0, [this, epoch] { writerLoop(epoch); }) &&
                       receiver_.start("tv-gw-receiver", 0, [this, epoch, rest = std::move(opened.rest)]() mutable {
                         receiverLoop(epoch, std::move(rest));
                       });
  if (!started) {
    int fd = -1;
    {
      std::lock_guard send(sendMu_);
      std::lock_guard lock(mu_);
      bumpEpoch();
      state_ = ConnectionState::Disconnected;
      fd = fd_;
      fd_ = -1;
    }
    cv_.notify_all();
    writer_.join();
    receiver_.join();
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return 1;
}

void GatewayClient::release() {
  tv::Thread writer, receiver;
  {
    std::lock_guard lock(mu_);
    bumpEpoch();
    state_ = ConnectionState::Disconnected;
    queue_.clear();
  }
  cv_.notify_all();
  {
    std::lock_guard threads(threadsMu_);
    writer = std::move(writer_);
    receiver = std::move(receiver_);
  }
  writer.join();
  receiver.join();
  int fd = -1;
  {
    std::lock_guard send(sendMu_);
    std::lock_guard lock(mu_);
    fd = fd_;
    fd_ = -1;
  }
  if (fd >= 0) ::close(fd);
}

// ---- the two threads -------------------------------------------------------------------------------------------

void GatewayClient::writerLoop(uint64_t epoch) {
  for (;;) {
    std::vector<uint8_t> record;
    {
      std::unique_lock lock(mu_);
      if (epoch_ != epoch) return;
      if (queue_.empty() || state_ != ConnectionState::Connected) {
        cv_.wait_for(lock, std::chrono::milliseconds(settings_.pollMs));
        continue;
      }
      record = std::move(queue_.front());
      queue_.pop_front();
    }
    std::lock_guard send(sendMu_);
    int fd = -1;
    {
      std::lock_guard lock(mu_);
      if (epoch_ != epoch) return;
      if (state_ != ConnectionState::Connected) continue;  // lost meanwhile: the command goes with it
      fd = fd_;
    }
    const bool ok = writeAll(fd, record, epoch);
    idle_ = 0;
    if (!ok) {
      std::lock_guard lock(mu_);
      if (epoch_ == epoch && fd_ == fd && state_ == ConnectionState::Connected) state_ = ConnectionState::Lost;
    }
  }
}

void GatewayClient::markLost(uint64_t epoch, int fd) {
  std::lock_guard lock(mu_);
  if (epoch_ == epoch && fd_ == fd) state_ = ConnectionState::Lost;
}

void GatewayClient::drain(uint64_t epoch, RecordReader& reader) {
  while (auto r = reader.next()) {
    if (r->kind != kKindMessage) continue;  // status texts count only while logging in
    for (auto& event : parseMessages(r->payload)) {
      if (auto* d = std::get_if<GatewayDeviceRecord>(&event)) {
        post(epoch, [rec = std::move(*d)](GatewayClientDelegate& l) { l.newDeviceEvent(rec); });
      } else if (auto* i = std::get_if<GatewayInfoRecord>(&event)) {
        post(epoch, [info = std::move(*i)](GatewayClientDelegate& l) { l.gatewayInfoEvent(info); });
      } else if (auto* s = std::get_if<GatewaySensorEvent>(&event)) {
        post(epoch, [e = std::move(*s)](GatewayClientDelegate& l) {
          l.sensorDataUpdatedEvent(e.uid, e.value, e.clusterId, e.attributeId);
        });
      }
    }
  }
}

void GatewayClient::receiverLoop(uint64_t epoch, RecordReader reader) {
  drain(epoch, reader);
  std::vector<uint8_t> buf(kReadChunk);
  for (;;) {
    int fd = -1;
    ConnectionState st;
    {
      std::lock_guard lock(mu_);
      if (epoch_ != epoch) return;
      st = state_;
      fd = fd_;
    }
    if (st != ConnectionState::Connected || fd < 0) {
      if (!reconnect(epoch, reader)) return;
      continue;
    }
    const int w = waitFd(fd, POLLIN, settings_.pollMs);
    if (w == 0) {
      if (++idle_ >= settings_.keepAliveWaits) {
        idle_ = 0;
        enqueue(requestGatewayInfoCommand());
      }
      continue;
    }
    if (w < 0) {
      markLost(epoch, fd);
      continue;
    }
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n <= 0) {  // the server closed the connection, or reading failed
      markLost(epoch, fd);
      continue;
    }
    reader.feed(buf.data(), size_t(n));
    drain(epoch, reader);
  }
}

bool GatewayClient::reconnect(uint64_t epoch, RecordReader& reader) {
  std::string text, host;
  uint32_t port = 0;
  int lost = -1;
  {
    std::lock_guard send(sendMu_);
    std::lock_guard lock(mu_);
    if (epoch_ != epoch) return false;
    lost = fd_;
    fd_ = -1;
    state_ = ConnectionState::Reconnecting;
    text = loginText_;
    host = host_;
    port = port_;
  }
  if (lost >= 0) ::close(lost);
  // A failed attempt is followed at once by the next. What bounds a dead or refusing gateway is the count of
  // attempts over the client's life: the last one gives up instead (below), so the loop never spins.
  for (;;) {
    uint64_t gaveUp = 0;
    {
      std::lock_guard lock(mu_);
      if (epoch_ != epoch) return false;
      if (++attempts_ >= settings_.reconnectLimit) {
        // The client gives up: released, the count starts again, and the listener hears of the loss.
        attempts_ = 0;
        gaveUp = bumpEpoch();
        state_ = ConnectionState::Disconnected;
        queue_.clear();
      }
    }
    if (gaveUp) {
      cv_.notify_all();
      if (pause(gaveUp, settings_.lossDelayMs)) post(gaveUp, [](GatewayClientDelegate& l) { l.lostConnectionEvent(); });
      return false;
    }
    Opened opened;
    if (openAndLogin(AF_INET, host, port, text, epoch, opened) > 0) {
      {
        std::lock_guard send(sendMu_);
        std::lock_guard lock(mu_);
        if (epoch_ != epoch) {
          ::close(opened.fd);
          return false;
        }
        fd_ = opened.fd;
        state_ = ConnectionState::Connected;
      }
      idle_ = 0;
      reader = std::move(opened.rest);
      drain(epoch, reader);
      return true;
    }
  }
}

// ---- operations ------------------------------------------------------------------------------------------------

uint64_t GatewayClient::bumpEpoch() {
  ++epoch_;
  std::lock_guard lock(slot_->mu);
  slot_->epoch = epoch_;
  return epoch_;
}

void GatewayClient::post(uint64_t epoch, std::function<void(GatewayClientDelegate&)> call) {
  // The call holds the listener slot, not the client: the client is never released from a delivery.
  auto task = [slot = slot_, epoch, call = std::move(call)] {
    std::shared_ptr<GatewayClientDelegate> listener;
    {
      std::lock_guard lock(slot->mu);
      if (slot->epoch != epoch) return;  // released since: the event belongs to no connection
      listener = slot->delegate.lock();
    }
    if (listener) call(*listener);
  };
  if (deliver_)
    deliver_(std::move(task));
  else
    dispatch_async(dispatch_get_main_queue(), std::move(task));
}

void GatewayClient::setDelegate(std::weak_ptr<GatewayClientDelegate> delegate) {
  std::lock_guard lock(slot_->mu);
  slot_->delegate = std::move(delegate);
}

int GatewayClient::enqueue(const std::vector<uint8_t>& command) {
  const auto record = commandRecord(command);
  std::lock_guard lock(mu_);
  if (state_ != ConnectionState::Connected) return -1;
  if (!record) return 0;
  queue_.push_back(*record);
  cv_.notify_all();
  return 1;
}

void GatewayClient::requestGatewayInfo() { enqueue(requestGatewayInfoCommand()); }
void GatewayClient::requestAllDevices() { enqueue(requestAllDevicesCommand()); }

int GatewayClient::permitJoining() { return enqueue(permitJoiningCommand()) > 0 ? 41 : -1; }

int GatewayClient::deleteDevice(const std::array<uint8_t, 8>& ieee, uint16_t networkAddress, uint8_t endpoint) {
  return enqueue(deleteCommand(ieee, networkAddress, endpoint)) > 0 ? 41 : -1;
}

int GatewayClient::renameDevice(uint16_t networkAddress, uint8_t endpoint, const std::string& name) {
  if (state() != ConnectionState::Connected) return -1;
  const auto command = renameCommand(networkAddress, endpoint, name);
  if (!command) return 0;
  const int r = enqueue(*command);
  return r > 0 ? 41 : r;
}

int GatewayClient::setDoorLockState(uint32_t uid, uint8_t state, const std::vector<uint8_t>& password,
                                    const std::string& serial) {
  if (this->state() != ConnectionState::Connected) return -1;
  const auto pin = lockPassword(password, serial, pinScramble());
  if (!pin) return 0;
  const auto command = doorLockCommand(uid, state, *pin);
  if (!command) return 0;
  return enqueue(*command);
}

ConnectionState GatewayClient::state() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::string GatewayClient::currentHost() const {
  std::lock_guard lock(mu_);
  return host_;
}

uint32_t GatewayClient::currentPort() const {
  std::lock_guard lock(mu_);
  return port_;
}

int GatewayClient::reconnectAttempts() const {
  std::lock_guard lock(mu_);
  return attempts_;
}

// ---- the process's client --------------------------------------------------------------------------------------

namespace {
std::mutex g_sharedMu;
std::shared_ptr<GatewayClient> g_real;         // guarded by g_sharedMu
std::shared_ptr<GatewayClientIf> g_installed;  // guarded by g_sharedMu
}  // namespace

std::shared_ptr<GatewayClientIf> setServer(const std::string& host, uint32_t port) {
  std::lock_guard lock(g_sharedMu);
  if (g_installed) return g_installed;
  if (!g_real) g_real = std::make_shared<GatewayClient>(host, port);
  return g_real;
}

std::shared_ptr<GatewayClientIf> sharedClient() {
  std::lock_guard lock(g_sharedMu);
  if (g_installed) return g_installed;
  if (!g_real) {
    const ClientSettings s = clientSettings();
    g_real = std::make_shared<GatewayClient>(s.defaultHost, s.defaultPort);
  }
  return g_real;
}

void install(std::shared_ptr<GatewayClientIf> client) {
  std::lock_guard lock(g_sharedMu);
  g_installed = std::move(client);
}

void resetShared() {
  std::shared_ptr<GatewayClient> old;
  {
    std::lock_guard lock(g_sharedMu);
    old = std::move(g_real);
  }
  if (old) old->release();
}

}  // namespace gwclient
