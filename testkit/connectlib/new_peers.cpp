#include "testkit/connectlib/new_peers.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace tk::hv {

Bytes nmsg(uint8_t type, const Bytes& body, uint32_t headValue) {
  Out o;
  o.u8(type).u32(headValue).u32(static_cast<uint32_t>(body.size())).raw(body);
  return o.b;
}

std::vector<Msg> cutNew(Bytes& buf) {
  std::vector<Msg> out;
  size_t at = 0;
  while (buf.size() - at >= 9) {
    In h(Bytes(buf.begin() + static_cast<long>(at), buf.begin() + static_cast<long>(at) + 9));
    Msg m;
    m.type = h.u8();
    m.headWord = h.u32();
    uint32_t len = h.u32();
    if (buf.size() - at - 9 < len) break;
    m.body.assign(buf.begin() + static_cast<long>(at) + 9, buf.begin() + static_cast<long>(at + 9 + len));
    out.push_back(std::move(m));
    at += 9 + len;
  }
  buf.erase(buf.begin(), buf.begin() + static_cast<long>(at));
  return out;
}

// ---- look-up server ----

NewLookupServer::~NewLookupServer() { stop(); }

void NewLookupServer::setType(const std::string& n, uint32_t t) {
  std::lock_guard<std::mutex> g(mu_);
  types_[n] = t;
}
void NewLookupServer::setRelay(const std::string& n, const std::string& t) {
  std::lock_guard<std::mutex> g(mu_);
  relays_[n] = t;
}
void NewLookupServer::setSilent(bool s) {
  std::lock_guard<std::mutex> g(mu_);
  silent_ = s;
}

std::vector<NewLookupServer::Request> NewLookupServer::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}

size_t NewLookupServer::count(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  size_t n = 0;
  for (auto& r : requests_) n += r.type == type;
  return n;
}

void NewLookupServer::setSilentFor(const std::string& nbrno) {
  std::lock_guard<std::mutex> g(mu_);
  silentFor_ = nbrno;
}

void NewLookupServer::onBytes(int conn, Bytes& buf) {
  for (auto& m : cutNew(buf)) {
    if (m.type != 'e' && m.type != 'g') continue;
    In in(m.body);
    Request r;
    r.type = m.type;
    r.user = in.text();
    r.text = in.text();
    uint16_t n = in.u16();
    for (int i = 0; i < n && in.ok; ++i) r.numbers.push_back(in.text());
    Out o;
    bool silent;
    {
      std::lock_guard<std::mutex> g(mu_);
      requests_.push_back(r);
      silent = silent_ ||
               (!silentFor_.empty() && std::find(r.numbers.begin(), r.numbers.end(), silentFor_) != r.numbers.end());
      o.u8(result);
      if (m.type == 'e') {
        o.u16(static_cast<uint16_t>(r.numbers.size()));
        for (auto& x : r.numbers) o.text(x).u32(types_.count(x) ? types_[x] : 0);
      } else {
        o.u8(static_cast<uint8_t>(r.numbers.size()));
        for (auto& x : r.numbers) o.text(x).text(relays_.count(x) ? relays_[x] : "unknown");
      }
    }
    if (!silent) send(nmsg(m.type + 1, o.b), conn);
  }
}

// ---- device ----

NewDevice::~NewDevice() { stop(); }

void NewDevice::setLogin(uint8_t result, const std::string& info) {
  std::lock_guard<std::mutex> g(mu_);
  loginResult_ = result;
  info_ = info;
}
void NewDevice::setLoginSilent(bool s) {
  std::lock_guard<std::mutex> g(mu_);
  loginSilent_ = s;
}
void NewDevice::setPlayResult(int r) {
  std::lock_guard<std::mutex> g(mu_);
  playResult_ = r;
}
void NewDevice::setRequestResult(int r, const Bytes& a) {
  std::lock_guard<std::mutex> g(mu_);
  requestResult_ = r;
  requestAnswer_ = a;
}
void NewDevice::setTransmitScript(std::function<Bytes(const Bytes& data)> script) {
  std::lock_guard<std::mutex> g(mu_);
  transmitScript_ = std::move(script);
}

std::vector<NewDevice::Got> NewDevice::received() {
  std::lock_guard<std::mutex> g(mu_);
  return got_.kept();
}
void NewDevice::keepAtMost(size_t n) {
  std::lock_guard<std::mutex> g(mu_);
  got_.keepAtMost(n);
}
std::vector<NewDevice::Got> NewDevice::receivedFrom(size_t& next) {
  std::lock_guard<std::mutex> g(mu_);
  return got_.from(next);
}
size_t NewDevice::count(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  return counts_[type];
}
Bytes NewDevice::last(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = got_.kept().rbegin(); it != got_.kept().rend(); ++it)
    if (it->m.type == type) return it->m.body;
  return {};
}
int NewDevice::lastConn(uint8_t type) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto it = got_.kept().rbegin(); it != got_.kept().rend(); ++it)
    if (it->m.type == type) return it->conn;
  return -1;
}
uint32_t NewDevice::lastHplayer() {
  std::lock_guard<std::mutex> g(mu_);
  return lastHplayer_;
}
std::string NewDevice::clientId() {
  std::lock_guard<std::mutex> g(mu_);
  return clientId_;
}

Bytes NewDevice::frame(uint32_t value, uint64_t ts, const Bytes& data) {
  Out o;
  o.u32(value).u64(ts).u32(static_cast<uint32_t>(data.size())).raw(data);
  return o.b;
}
Bytes NewDevice::normal(const Bytes& data) {
  Out o;
  o.u32(static_cast<uint32_t>(data.size())).raw(data);
  return o.b;
}

int NewDevice::connOf(const std::string& nbrno) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto& [c, n] : loginNumbers_)
    if (n == nbrno) return c;
  return -1;
}

std::string NewDevice::playNumber(int conn) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = playNumbers_.find(conn);
  return it != playNumbers_.end() ? it->second : std::string();
}

void NewDevice::onBytes(int conn, Bytes& buf) {
  for (auto& m : cutNew(buf)) {
    std::vector<Bytes> replies;
    {
      std::lock_guard<std::mutex> g(mu_);
      got_.add({conn, m});
      ++counts_[m.type];
      In in(m.body);
      switch (m.type) {
        case 'i': {
          {
            In who(m.body);
            who.text();  // user id
            loginNumbers_[conn] = who.text();
          }
          if (loginSilent_) break;
          Out j;
          j.u8(loginResult_).text("prop").text(info_).text("");
          j.u8(127).u8(0).u8(0).u8(1).u16(40000).u8('x');  // the phone as seen from here
          j.u8(0).u8(0);                                   // no NAT test servers, no network letters
          replies.push_back(nmsg('j', j.b));
          break;
        }
        case 'u': {
          clientId_ = in.text();
          in.text();
          playNumbers_[conn] = in.text();
          lastHplayer_ = in.u32();
          if (playResult_ >= 0) {
            Out v;
            v.u8(static_cast<uint8_t>(playResult_)).u8(0).u32(lastHplayer_).u32(0);
            replies.push_back(nmsg('v', v.b));
          }
          break;
        }
        case 'k':
          replies.push_back(nmsg('l', {}));
          break;
        case 'y':
        case '{': {
          std::string cid = in.text();
          in.text();
          std::string nbrno = in.text();
          in.text();
          in.text();
          uint32_t id = in.u32();
          Bytes answer = requestAnswer_;
          if (m.type == '{' && transmitScript_) {
            // The data block: its length, then as many bytes as there are of it.
            const uint32_t n = in.u32();
            Bytes data = in.rest();
            if (data.size() > n) data.resize(n);
            answer = transmitScript_(data);
          }
          if (requestResult_ >= 0) {
            Out a;
            a.text(cid).text(nbrno).u32(id).u32(static_cast<uint32_t>(requestResult_));
            a.u32(static_cast<uint32_t>(answer.size())).raw(answer);
            replies.push_back(nmsg(m.type == 'y' ? 'z' : '|', a.b));
          }
          break;
        }
        default:
          break;
      }
    }
    for (auto& r : replies) send(r, conn);
  }
}

// ---- listener device ----

NewListenerDevice::NewListenerDevice(const std::string& fromIp, uint16_t phonePort) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, fromIp.c_str(), &a.sin_addr);
  bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(phonePort);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

NewListenerDevice::~NewListenerDevice() {
  if (fd_ >= 0) close(fd_);
}

Bytes NewListenerDevice::login(const std::string& nbrno, size_t textLen) {
  Out o;
  o.text(nbrno).text(std::string(textLen, 't'));
  for (int i = 0; i < 2; ++i) o.u8(127).u8(0).u8(0).u8(1).u16(5000).u8('l').u8('l');
  o.u8(0);
  return nmsg('A', o.b);
}

bool NewListenerDevice::sendRaw(const Bytes& b) {
  return fd_ >= 0 && ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
}

bool NewListenerDevice::closedByPhone(int limitMs) {
  if (fd_ < 0) return true;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      uint8_t tmp[4096];
      ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
      if (n <= 0) return true;
      buf_.insert(buf_.end(), tmp, tmp + n);
      for (auto& m : cutNew(buf_)) got_.push_back(m);
    }
  }
  return false;
}

std::vector<Msg> NewListenerDevice::received(int waitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  do {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ >= 0 && poll(&p, 1, 20) > 0) {
      uint8_t tmp[4096];
      ssize_t n = recv(fd_, tmp, sizeof tmp, 0);
      if (n > 0) buf_.insert(buf_.end(), tmp, tmp + n);
      for (auto& m : cutNew(buf_)) got_.push_back(m);
    }
  } while (got_.empty() && std::chrono::steady_clock::now() < end);
  return got_;
}

}  // namespace tk::hv
