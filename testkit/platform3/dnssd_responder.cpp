#include "testkit/platform3/dnssd_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace tk {
namespace {

// Writes names label by label; with compression, a name (or its tail) written before becomes a pointer.
class Writer {
 public:
  explicit Writer(bool compress) : compress_(compress) {}
  std::vector<uint8_t> bytes;
  void u16(uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v & 0xFF));
  }
  void u32(uint32_t v) {
    u16(uint16_t(v >> 16));
    u16(uint16_t(v & 0xFFFF));
  }
  void name(const std::vector<std::string>& labels) {
    for (size_t i = 0; i < labels.size(); ++i) {
      std::string key;
      for (size_t k = i; k < labels.size(); ++k) key += labels[k] + '\x01';
      auto it = seen_.find(key);
      if (compress_ && it != seen_.end()) {
        u16(uint16_t(0xC000 | it->second));
        return;
      }
      if (bytes.size() < 0x3FFF) seen_[key] = uint16_t(bytes.size());
      bytes.push_back(uint8_t(labels[i].size()));
      bytes.insert(bytes.end(), labels[i].begin(), labels[i].end());
    }
    bytes.push_back(0);
  }
  // A record whose rdata `fill` writes; the length is patched in after.
  template <class F>
  void record(const std::vector<std::string>& owner, uint16_t type, uint32_t ttl, F fill) {
    name(owner);
    u16(type);
    u16(0x0001);
    u32(ttl);
    size_t lenAt = bytes.size();
    u16(0);
    size_t start = bytes.size();
    fill();
    uint16_t len = uint16_t(bytes.size() - start);
    bytes[lenAt] = uint8_t(len >> 8);
    bytes[lenAt + 1] = uint8_t(len & 0xFF);
  }

 private:
  bool compress_;
  std::map<std::string, uint16_t> seen_;
};

std::vector<std::string> split(const std::string& dotted) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= dotted.size()) {
    size_t dot = dotted.find('.', at);
    if (dot == std::string::npos) dot = dotted.size();
    if (dot > at) out.push_back(dotted.substr(at, dot - at));
    at = dot + 1;
  }
  return out;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

DnsSdResponder::DnsSdResponder() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

DnsSdResponder::~DnsSdResponder() {
  quit_ = true;
  thread_.join();
  ::close(fd_);
}

void DnsSdResponder::addService(const Service& s) {
  std::lock_guard lock(mu_);
  services_.push_back(s);
}

std::vector<uint8_t> DnsSdResponder::build(const std::vector<Service>& services, bool withPtr, uint32_t ttl) {
  Writer w(compress_);
  w.u16(0);       // id
  w.u16(0x8400);  // a response, authoritative
  w.u16(0);
  size_t answers = services.size() * (withPtr ? 4 : 3);
  w.u16(uint16_t(answers));
  w.u16(0);
  w.u16(0);
  for (const auto& s : services) {
    auto type = plus(split(s.type), {"local"});
    auto instance = plus({s.instance}, type);
    auto host = plus(split(s.host), {"local"});
    if (withPtr) w.record(type, 12, ttl, [&] { w.name(instance); });
    w.record(instance, 33, ttl, [&] {
      w.u16(0);
      w.u16(0);
      w.u16(s.port);
      w.name(host);
    });
    w.record(instance, 16, ttl, [&] {
      for (const auto& e : s.txt) {
        w.bytes.push_back(uint8_t(e.size()));
        w.bytes.insert(w.bytes.end(), e.begin(), e.end());
      }
    });
    w.record(host, 1, ttl, [&] {
      in_addr a{};
      inet_pton(AF_INET, s.address.c_str(), &a);
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&a.s_addr);
      w.bytes.insert(w.bytes.end(), p, p + 4);
    });
  }
  return w.bytes;
}

std::vector<uint8_t> DnsSdResponder::answerFor(const std::string& type, uint32_t ttl) {
  std::vector<Service> match;
  {
    std::lock_guard lock(mu_);
    for (const auto& s : services_)
      if (lower(s.type) == lower(type)) match.push_back(s);
  }
  return build(match, true, ttl);
}

void DnsSdResponder::sayGoodbye(const Service& s) {
  Writer w(false);
  w.u16(0);
  w.u16(0x8400);
  w.u16(0);
  w.u16(1);
  w.u16(0);
  w.u16(0);
  auto type = plus(split(s.type), {"local"});
  w.record(type, 12, 0, [&] { w.name(plus({s.instance}, type)); });
  sendRaw(w.bytes);
}

void DnsSdResponder::sendRaw(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> askers;
  {
    std::lock_guard lock(mu_);
    askers = askers_;
  }
  for (const auto& to : askers)
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(to.data()), sizeof(sockaddr_in));
}

std::vector<std::string> DnsSdResponder::questions() {
  std::lock_guard lock(mu_);
  return questions_;
}

bool DnsSdResponder::waitForQuestions(size_t n, int limitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (std::chrono::steady_clock::now() < end) {
    if (questions().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return questions().size() >= n;
}

void DnsSdResponder::run() {
  std::vector<uint8_t> buf(9000);
  while (!quit_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 12) continue;
    {
      std::lock_guard lock(mu_);
      std::vector<uint8_t> asker(reinterpret_cast<uint8_t*>(&from), reinterpret_cast<uint8_t*>(&from) + sizeof from);
      if (std::find(askers_.begin(), askers_.end(), asker) == askers_.end()) askers_.push_back(asker);
    }
    // Questions: plain labels only (queriers do not compress questions).
    size_t qd = size_t(buf[4] << 8 | buf[5]);
    size_t at = 12;
    for (size_t q = 0; q < qd; ++q) {
      std::vector<std::string> labels;
      while (at < size_t(n) && buf[at] != 0 && buf[at] < 64 && at + 1 + buf[at] <= size_t(n)) {
        labels.emplace_back(reinterpret_cast<char*>(&buf[at + 1]), buf[at]);
        at += 1 + buf[at];
      }
      at += 1;
      if (at + 4 > size_t(n)) break;
      uint16_t type = uint16_t(buf[at] << 8 | buf[at + 1]);
      at += 4;
      std::string dotted;
      for (const auto& l : labels) dotted += (dotted.empty() ? "" : ".") + l;
      {
        std::lock_guard lock(mu_);
        questions_.push_back(dotted + " " + std::to_string(type));
      }
      if (silent_) continue;
      std::vector<Service> match;
      bool withPtr = type == 12;
      {
        std::lock_guard lock(mu_);
        for (const auto& s : services_) {
          std::string t = lower(s.type + ".local");
          if (withPtr && lower(dotted) == t) match.push_back(s);
          if (!withPtr && lower(dotted) == lower(s.instance) + "." + t) match.push_back(s);
        }
      }
      if (match.empty()) continue;
      auto answer = build(match, withPtr, 120);
      ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
  }
}

}  // namespace tk
