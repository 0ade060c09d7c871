#include "BizAccSDK/BizAccNet.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "BizAccSDK/BizAccRandom.h"

CBizAccNet::CBizAccNet() {
  reconnectCond_.Init();
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  SetConnectLimits(kConnectTimeoutMs, stopFd_);
}

CBizAccNet::~CBizAccNet() {
  log_.Printf(3, "[NET]~CBizAccNet[%s][%d]", CurrentServer().c_str(), GetPort());
  NetTerm();
  reconnectCond_.Destroy();
  CBizCpAutoLock g(queueLock_);
  for (auto* p : queue_) delete p;
  queue_.clear();
  if (pipe_.readFd >= 0) close(pipe_.readFd);
  if (pipe_.writeFd >= 0) close(pipe_.writeFd);
  if (stopFd_ >= 0) close(stopFd_);
}

bool CBizAccNet::NetInit() {
  if (running_.load()) return true;
  if (pipe_.readFd < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      log_.Printf(3, "[NET]NetInit pipe error");
      return false;
    }
    // A full pipe must never block a poster; the network thread drains it.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    pipe_.readFd = fds[0];
    pipe_.writeFd = fds[1];
  }
  thread_.Join();  // a thread of an earlier NetInit that already ended
  uint64_t stops = 0;
  if (stopFd_ >= 0) [[maybe_unused]]
    ssize_t n = read(stopFd_, &stops, sizeof stops);  // forget an earlier NetTerm's stop
  running_.store(true);
  if (!thread_.Create(&CBizAccNet::NetThreadLoop, this)) {
    log_.Printf(3, "[NET]NetInit thread create error");
    NetTerm();
    return false;
  }
  log_.Printf(3, "[NET]NetInit OK");
  return true;
}

bool CBizAccNet::NetTerm() {
  running_.store(false);
  WritePipe('t');
  if (stopFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stopFd_, &one, sizeof one);
  }
  log_.Printf(3, "[NET]NetTerm[%s][%d]", CurrentServer().c_str(), GetPort());
  {
    CBizCpAutoLock g(reconnectLock_);
    reconnectCond_.Broadcast();
  }
  // The socket is closed once the network thread has stopped using it, so its descriptor number can never
  // be reused under a wait of that thread.
  thread_.Join();
  Close();
  return true;
}

void CBizAccNet::SetPort(uint16_t port) {
  std::lock_guard<std::mutex> g(serverMu_);
  port_ = port;
}

uint16_t CBizAccNet::GetPort() {
  std::lock_guard<std::mutex> g(serverMu_);
  return port_;
}

std::string CBizAccNet::CurrentServer() {
  std::lock_guard<std::mutex> g(serverMu_);
  return currentServer_;
}

void CBizAccNet::NetAddServerIp(const std::string& address) {
  log_.Printf(3, "[Net]NetAddServerIp(%s)", address.c_str());
  std::lock_guard<std::mutex> g(serverMu_);
  servers_.push_back(address);
}

void CBizAccNet::ClearServers() {
  std::lock_guard<std::mutex> g(serverMu_);
  servers_.clear();
}

void CBizAccNet::WritePipe(char command) {
  if (pipe_.writeFd < 0) return;
  ssize_t r;
  do {
    r = write(pipe_.writeFd, &command, 1);
  } while (r < 0 && errno == EINTR);
}

bool CBizAccNet::NetPostPacket(CBizAccPacket* packet) {
  log_.Printf(3, "[NET]NetPostPacket OK");
  CBizCpAutoLock g(queueLock_);
  queue_.push_back(packet);
  WritePipe('p');
  return true;
}

bool CBizAccNet::NetClose() {
  WritePipe('c');
  return true;
}

void CBizAccNet::NetKick() { WritePipe('k'); }

bool CBizAccNet::NetTriggerReconnect() {
  CBizCpAutoLock g(reconnectLock_);
  reconnectCond_.Broadcast();
  return true;
}

void* CBizAccNet::NetThreadLoop(void* self) {
  static_cast<CBizAccNet*>(self)->Loop();
  return nullptr;
}

void CBizAccNet::Loop() {
  log_.Printf(3, "[NET]NetThreadLoop");
  std::vector<uint8_t> buf(4096, 0);
  while (running_.load()) {
    OnNetTick();
    ticks_.fetch_add(1);
    int r = NetWaitRead(5);
    if (r < 0) {
      log_.Printf(3, "[NET]loop wait read error");
    } else if (r == 2) {
      NetProcessPipe();
    } else if (r == 1) {
      int n = Recv(buf.data(), buf.size());
      if (n > 0) {
        log_.Printf(3, "[NET]Recv socket[%d] ret=%d", GetSocket(), n);
        recvStream_.PutBytes(buf.data(), static_cast<size_t>(n));
        ProcessData();
      } else {
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        log_.Printf(3, "[NET]Recv socket[%d] ret=%d", GetSocket(), n);
        Close();
        OnNetClosed();
      }
    }
  }
}

int CBizAccNet::NetWaitRead(int seconds) {
  pollfd fds[2];
  int n = 0;
  int sock = GetSocket();
  fds[n++] = pollfd{pipe_.readFd, POLLIN, 0};
  if (sock > 0) fds[n++] = pollfd{sock, POLLIN, 0};
  int r = poll(fds, static_cast<nfds_t>(n), seconds * 1000);
  if (r < 0) {
    log_.Printf(3, "[NET]NetWaitRead ret < 0");
    return -1;
  }
  if (r == 0) {
    log_.Printf(3, "[NET]NetWaitRead ret = 0");
    return 0;
  }
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    log_.Printf(3, "[NET]NetWaitRead ret = 2");
    return 2;
  }
  if (n > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
    log_.Printf(3, "[NET]NetWaitRead ret = 1");
    return 1;
  }
  return -1;
}

void CBizAccNet::NetProcessPipe() {
  char c = 0;
  if (read(pipe_.readFd, &c, 1) != 1) return;
  switch (c) {
    case 'c':
      NetCloseAndClear();
      break;
    case 'p':
      NetSendQueued();
      break;
    case 't':
      running_.store(false);
      break;
    default:
      break;
  }
}

void CBizAccNet::NetCloseAndClear() {
  Close();
  OnNetClosed();
  CBizCpAutoLock g(queueLock_);
  while (!queue_.empty()) {
    delete queue_.front();
    queue_.pop_front();
  }
}

bool CBizAccNet::NetSendQueued() {
  if (IsClosed() && !NetReConnectServer()) {
    OnNetConnectFail();
    return false;
  }
  CBizAccPacket* p = nullptr;
  {
    // Taken off the queue under its lock; the send (up to its wait) and the result callback run without it,
    // so a caller posting meanwhile is never held.
    CBizCpAutoLock g(queueLock_);
    if (queue_.empty()) return true;
    p = queue_.front();
    queue_.pop_front();
  }
  bool sent = SendPacket(p);
  OnNetSendResult(p, sent);
  delete p;
  return sent;
}

bool CBizAccNet::SendPacket(CBizAccPacket* packet) {
  unsigned rid = packet->GetRid();
  log_.Printf(3, "[NET]SendPacket rid[%02x]", rid);
  if (IsClosed()) return false;
  int w = WaitSend(5);
  if (w != 1) {
    log_.Printf(3, "[NET]SendPacket rid[%02x] WaitSend[%d] error", rid, w);
    return false;
  }
  CBizCpStream s;
  if (!packet->Encode(s)) {
    log_.Printf(3, "[NET]SendPacket rid[%02x] encode error", rid);
    return false;
  }
  log_.Printf(3, "[NET]SendPacket rid[%02x] WaitSend OK", rid);
  size_t off = 0;
  while (off < s.Size()) {
    int n = Send(s.ReadPointer() + off, s.Size() - off);
    if (n < 1) {
      log_.Printf(3, "[NET]SendPacket rid[%02x] Send[%d] error", rid, n);
      OnNetClosed();
      return false;
    }
    off += static_cast<size_t>(n);
  }
  log_.Printf(3, "[NET]SendPacket rid[%02x] OK", rid);
  return true;
}

bool CBizAccNet::NetSelectServer() {
  int64_t delay = reconnectInitial_;
  while (true) {
    {
      std::lock_guard<std::mutex> g(serverMu_);
      if (!servers_.empty()) {
        size_t i = BizAccRandom() % servers_.size();
        currentServer_ = servers_[i];
        servers_.erase(servers_.begin() + static_cast<long>(i));
        return true;
      }
    }
    if (!running_.load()) return false;
    if (OnNetServerListEmpty() == 0) {
      std::lock_guard<std::mutex> g(serverMu_);
      if (!servers_.empty()) continue;
    }
    if (!running_.load()) return false;
    NetWait(delay * 1000);
    delay = std::min<int64_t>(delay * 2, reconnectMax_);
  }
}

bool CBizAccNet::NetReConnectServer() {
  int64_t delay = reconnectInitial_;
  int attempts = 0;
  if (CurrentServer().empty() && !NetSelectServer()) return false;
  while (running_.load()) {
    std::string host = CurrentServer();
    uint16_t port = GetPort();
    log_.Printf(3, "[NET]NetReConnectServer[%s][%d]", host.c_str(), port);
    if (Connect(host, port)) {
      log_.Printf(3, "[NET]NetReConnectServer[%s][%d] OK", host.c_str(), port);
      OnNetConnected();
      return true;
    }
    log_.Printf(3, "[NET]NetReConnectServer[%s][%d] ERROR, errno=%d", host.c_str(), port, errno);
    NetWait(delay * 1000);
    delay = std::min<int64_t>(delay * 2, reconnectMax_);
    if (++attempts > switchThreshold_) {
      if (!NetSelectServer()) return false;
      attempts = 0;
    }
  }
  return false;
}

void CBizAccNet::NetWait(int64_t ms) {
  CBizCpAutoLock g(reconnectLock_);
  if (!running_.load()) return;
  reconnectCond_.TimedWait(reconnectLock_, ms);
}
