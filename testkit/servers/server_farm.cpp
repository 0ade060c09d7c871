/*
 * Runs small scripted servers on loopback sockets, each with one thread of its own. UdpServer's
 * loop records every non-empty datagram, asks the derived class's answer() for replies and sends
 * them; TcpListener's loop accepts a connection, lets serve() handle it and closes it.
 * RelayForwarder runs its own poll loop over one client-facing socket and one upstream socket per
 * client. The loops poll for 5 ms at a time so that they notice a stop request. Derived classes
 * start the thread in their constructor and stop it in their destructor, because the thread calls
 * their virtual methods. Scripts are plain members, made visible to the UDP threads through the
 * shared script lock.
 */
#include "testkit/servers/server_farm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tk {

namespace {

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Both byte orders are needed: index servers frame their messages big-endian, while online
// servers, the TCP exchange and the relay prefixes use little-endian words.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void putLe(Bytes& b, uint32_t v) {
  const size_t at = b.size();
  b.resize(at + 4);
  for (size_t i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void putBe(Bytes& b, uint32_t v) {
  const size_t at = b.size();
  b.resize(at + 4);
  for (size_t i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * (3 - i)));
}
// A group takes exactly four bytes: shorter names are padded with zeros, longer ones cut. "ab"
// gives 61 62 00 00.
void putGroup(Bytes& b, const std::string& g) {
  for (size_t i = 0; i < 4; ++i) b.push_back(i < g.size() ? uint8_t(g[i]) : 0);
}

// *port is both input and output: with 0 the kernel picks a free port, and getsockname reads back
// the one it chose. The caller owns the descriptor.
int bindSocket(int type, const std::string& host, int* port) {
  int fd = ::socket(AF_INET, type, 0);
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in a = LoopbackAddr(host, *port);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  if (type == SOCK_STREAM) ::listen(fd, 8);
  return fd;
}

// A TCP peer's orderly close also counts as readable; the recv that follows then returns 0, which
// the callers treat as the end.
bool readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

}  // namespace

std::string NextLoopbackHost() {
  static std::atomic<int> next{0};
  static const unsigned pid = unsigned(::getpid());
  const int n = next.fetch_add(1) % 240;
  return "127." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF) + "." + std::to_string(n + 2);
}

sockaddr_in LoopbackAddr(const std::string& host, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  return a;
}

Bytes ServerEntry(const sockaddr_in& a) {
  Bytes e(16, 0);
  e[0] = 16;
  e[1] = 2;
  std::memcpy(&e[2], &a.sin_port, 2);
  std::memcpy(&e[4], &a.sin_addr, 4);
  return e;
}

// One mutex for all UDP servers, so their answer() calls run one at a time. It is not recursive:
// answer() must not call SyncScripts().
std::mutex& UdpServer::ScriptLock() {
  static std::mutex mu;
  return mu;
}

// Taking and releasing the lock is the whole effect: what the caller wrote before is visible to
// any server thread that takes the lock afterwards.
void UdpServer::SyncScripts() { std::lock_guard<std::mutex> lk(ScriptLock()); }

// Only binds, so the port is known at once. The thread is left to the derived constructor, since
// answer() is still pure virtual while this one runs.
UdpServer::UdpServer(std::string host, int port) : host_(std::move(host)), port_(port) {
  fd_ = bindSocket(SOCK_DGRAM, host_, &port_);
}

UdpServer::~UdpServer() {
  // Derived destructors have to stop the thread earlier, while their answer() and members still
  // exist. This second call then finds nothing to join.
  stop();
  if (fd_ >= 0) ::close(fd_);
}

void UdpServer::start() {
  thread_ = std::thread([this] { loop(); });
}

void UdpServer::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void UdpServer::loop() {
  uint8_t buf[2048];
  while (!stop_) {
    if (!readable(fd_, 5)) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0) continue;
    Bytes in(buf, buf + n);
    {
      // Recorded before the silent check and before any reply, so a client that has its answer
      // will find its query in received(), and a silent server still shows what it was asked.
      std::lock_guard<std::mutex> lk(mu_);
      received_.push_back({from, in});
    }
    if (silent) continue;
    std::vector<Bytes> outs;
    {
      // Tests write a server's script before they open a channel; the script lock makes those writes
      // visible to this thread (a datagram through the kernel orders nothing for the race checker).
      std::lock_guard<std::mutex> lk(ScriptLock());
      outs = answer(in);
    }
    // Sent after the script lock is released, so sending does not hold up other servers.
    for (const Bytes& out : outs) sendTo(from, out);
  }
}

void UdpServer::sendTo(const sockaddr_in& to, const Bytes& b) {
  ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::vector<Datagram> UdpServer::received() {
  std::lock_guard<std::mutex> lk(mu_);
  // Returns a copy, so callers can walk it while the thread goes on recording.
  return received_;
}

int UdpServer::count(uint32_t t) {
  int n = 0;
  for (const auto& d : received())
    if (d.bytes.size() >= 4 && le32(d.bytes.data()) == t) ++n;
  return n;
}

int UdpServer::countFirstByte(uint8_t b) {
  int n = 0;
  for (const auto& d : received())
    if (!d.bytes.empty() && d.bytes[0] == b) ++n;
  return n;
}

std::vector<Bytes> IndexServer::answer(const Bytes& in) {
  // A number query is 'A', a big-endian length of 8 and eight more bytes. Those eight are not
  // examined: any such query gets the whole online list.
  if (in.size() == 13 && in[0] == 'A' && be32(&in[1]) == 8) {
    if (hostile) return {hostile(in)};
    Bytes out{'A'};
    // The length counts only the entries: two servers give 32, and a reply of 37 bytes.
    putBe(out, uint32_t(16 * online.size()));
    for (const auto& a : online) {
      Bytes e = ServerEntry(a);
      out.insert(out.end(), e.begin(), e.end());
    }
    return {out};
  }
  if (in.size() == 37 && in[0] == 'D') {
    // The name field is 32 bytes, zero-padded; a name that fills it has no terminator, hence the
    // bounded strnlen.
    std::string name(reinterpret_cast<const char*>(&in[5]), strnlen(reinterpret_cast<const char*>(&in[5]), 32));
    auto it = nicknames.find(name);
    Bytes out{'D'};
    size_t n = it == nicknames.end() ? 0 : online.size();
    // Nine fixed bytes are group (4), number (4) and NAT type (1). A known name with two servers
    // gives 41; an unknown one gives 9, with all nine bytes zero.
    putBe(out, uint32_t(9 + 16 * n));
    putGroup(out, it == nicknames.end() ? "" : it->second.group);
    putBe(out, it == nicknames.end() ? 0 : uint32_t(it->second.nbr));
    out.push_back(it == nicknames.end() ? 0 : it->second.nat);
    for (size_t i = 0; i < n; ++i) {
      Bytes e = ServerEntry(online[i]);
      out.insert(out.end(), e.begin(), e.end());
    }
    return {out};
  }
  return {};
}

std::vector<Bytes> OnlineServer::answer(const Bytes& in) {
  // Every request starts with two words, read below before the type is known.
  if (in.size() < 8) return {};
  const uint32_t type = le32(in.data());
  const uint32_t nbr = le32(&in[4]);
  Bytes out;
  switch (type) {
    case 172: {
      if (in.size() != 17 || !deviceOnline) return {};
      putLe(out, 172);
      // 14 is the size of what follows: 1 + 4 + 4 + 4 + 1. The two middle fields are the query's
      // last eight bytes, echoed back.
      putLe(out, 14);
      out.push_back(1);
      out.insert(out.end(), in.begin() + 9, in.begin() + 13);
      out.insert(out.end(), in.begin() + 13, in.begin() + 17);
      putLe(out, uint32_t(answerValue));
      out.push_back(1);
      return {out};
    }
    case 182: {
      if (silent182) return {};
      putLe(out, 182);
      out.push_back(natType);
      // Only NAT types 1 and 2 carry an address, so the route code sits at offset 11 for them and
      // at offset 5 for others.
      if (natType == 1 || natType == 2) {
        const auto own = devicePublicOf.find(nbr);
        // A device with an entry of its own gets that address; all others share devicePublic.
        const sockaddr_in& at = own != devicePublicOf.end() ? own->second : devicePublic;
        const auto* ip = reinterpret_cast<const uint8_t*>(&at.sin_addr);
        out.insert(out.end(), ip, ip + 4);  // most significant byte first, as network order is
        uint16_t port = ntohs(at.sin_port);
        // The port goes low byte first, unlike the address before it: 8000 is sent as 40 1F.
        out.push_back(uint8_t(port));
        out.push_back(uint8_t(port >> 8));
      }
      out.push_back(routeCode);
      return {out};
    }
    case 142:
    case 157:
    case 159: {
      if (in.size() != 10 || relay == Relay::kSilent) return {};
      if (relay == Relay::kRefuse) {
        putLe(out, 136);
        out.insert(out.end(), refusal.begin(), refusal.end());
        // This refusal text ends with a zero byte, while the refusal of the TCP exchange has none.
        out.push_back(0);
        return {out};
      }
      putLe(out, 141);
      putLe(out, nbr);
      Bytes e(16, 0);
      e[0] = 2;  // family as a little-endian 16-bit word
      // Port and address stay in network order, although the family before them is little-endian.
      std::memcpy(&e[2], &relayAddr.sin_port, 2);
      std::memcpy(&e[4], &relayAddr.sin_addr, 4);
      out.insert(out.end(), e.begin(), e.end());
      return {out};
    }
    case 515:
      if (in.size() != 8 || !knowsDevice) return {};
      putLe(out, 515);
      putLe(out, nbr);
      putLe(out, 0);
      out.push_back(0);
      return {out};
    case 516:
    case 517: {
      // An empty list means no reply at all, unlike 532, which answers with a count of 0.
      if (relayList.empty()) return {};
      putLe(out, type);
      putLe(out, nbr);
      putLe(out, 0);
      out.push_back(uint8_t(relayListPort));
      out.push_back(uint8_t(relayListPort >> 8));
      // The count is one byte, so the list must stay below 256 entries. Each entry adds five bytes
      // to the 15 before it: two relays give 25.
      out.push_back(uint8_t(relayList.size()));
      for (const auto& [ip, load] : relayList) {
        sockaddr_in a = LoopbackAddr(ip, 0);
        const auto* p = reinterpret_cast<const uint8_t*>(&a.sin_addr);
        out.insert(out.end(), p, p + 4);
        out.push_back(uint8_t(load));
      }
      return {out};
    }
    case 532: {
      // [532][4 unread bytes][count] then per relay its IPv4 address (network order), port (little-endian),
      // load and last-entry mark.
      if (in.size() != 9) return {};
      auto it = turnRelaysOf.find(nbr);
      const size_t count = it == turnRelaysOf.end() ? 0 : it->second.size();
      putLe(out, 532);
      putLe(out, 0);
      putLe(out, uint32_t(count));
      for (size_t i = 0; i < count; ++i) {
        const sockaddr_in& a = it->second[i];
        const auto* ip = reinterpret_cast<const uint8_t*>(&a.sin_addr.s_addr);
        out.insert(out.end(), ip, ip + 4);
        const uint16_t port = ntohs(a.sin_port);
        out.push_back(uint8_t(port));
        out.push_back(uint8_t(port >> 8));
        out.push_back(0);
        out.push_back(0);
      }
      return {out};
    }
    case 261: {
      // For this type the second word is the name's length, not a device number. It is capped at
      // the bytes present: a length of 500 in a 12-byte datagram takes four. The size check at the
      // top keeps the subtraction from wrapping.
      std::string name(in.begin() + 8, in.begin() + 8 + std::min<size_t>(nbr, in.size() - 8));
      auto it = nicknames.find(name);
      putLe(out, 261);
      putLe(out, 0);
      putGroup(out, it == nicknames.end() ? "" : it->second.first);
      putLe(out, it == nicknames.end() ? 0 : uint32_t(it->second.second));
      return {out};
    }
    default:
      return {};
  }
}

// Binds and listens at once, so clients can connect before the derived class has started the
// thread; they wait in the backlog.
TcpListener::TcpListener() : host_(NextLoopbackHost()) { fd_ = bindSocket(SOCK_STREAM, host_, &port_); }

TcpListener::~TcpListener() {
  stop();
  ::close(fd_);
}

void TcpListener::start() {
  thread_ = std::thread([this] {
    while (!stop_) {
      if (!readable(fd_, 5)) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Connections are served one after another, and a slow serve() delays the next client as
      // well as stop(). serve() must not close c, as that is done here.
      serve(c);
      ::close(c);
    }
  });
}

void TcpListener::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ServerTcp::serve(int c) {
  uint8_t req[8];
  size_t got = 0;
  // TCP may deliver the request in pieces, so reading goes on until all eight bytes are in, the
  // client closes or a second passes without data.
  while (got < 8 && readable(c, 1000)) {
    ssize_t n = ::recv(c, req + got, 8 - got, 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got != 8 || le32(req) != 135) return;
  // Counted before the reply goes out, so a client that has its answer also finds itself counted;
  // malformed requests are not.
  ++requests;
  Bytes out;
  if (!refusal.empty()) {
    putLe(out, 136);
    out.insert(out.end(), refusal.begin(), refusal.end());
  } else {
    putLe(out, 135);
    putLe(out, uint32_t(port_answer));
    // Two fixed 20-byte text fields, zero-padded. A text of 20 or more characters fills its field
    // without a terminator.
    Bytes t(40, 0);
    std::memcpy(t.data(), publicText.data(), std::min<size_t>(publicText.size(), 20));
    std::memcpy(t.data() + 20, localText.data(), std::min<size_t>(localText.size(), 20));
    out.insert(out.end(), t.begin(), t.end());
  }
  ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
  // Gives the client up to 200 ms to close or send something before the caller closes the
  // connection; the result does not matter.
  readable(c, 200);
}

void HttpListServer::serve(int c) {
  std::string req;
  char buf[512];
  // Ends at the blank line that closes the headers, at 4096 bytes or more, or after a second
  // without data; the request is then handled with what has arrived.
  while (req.find("\r\n\r\n") == std::string::npos && req.size() < 4096 && readable(c, 1000)) {
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    req.append(buf, size_t(n));
  }
  std::string path;
  // "GET /a HTTP/1.1" has its second space at index 6, so two characters are taken: "/a". Other
  // methods leave the path empty.
  if (req.compare(0, 4, "GET ") == 0) path = req.substr(4, req.find(' ', 4) - 4);
  // A request in absolute form names the host first: only the path selects the file.
  if (path.compare(0, 7, "http://") == 0) {
    size_t slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  std::string reply;
  bool hold = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Noted before the reply is sent, so a client that has its answer finds its request here.
    // Unknown paths are noted too.
    requested_.push_back(path);
    rawRequests_[path] = req;
    auto raw = raw_.find(path);
    auto it = files_.find(path);
    // A raw reply wins over a file put under the same path.
    if (raw != raw_.end()) {
      reply = raw->second.first;
      hold = raw->second.second;
    } else {
      reply = it == files_.end()
                  ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                  : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) + "\r\n\r\n" + it->second;
    }
  }
  ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
  // A held connection stays open until the client gives up (a server that never finishes its reply), at
  // most 10 s.
  for (int i = 0; hold && i < 100; ++i) {
    if (!readable(c, 100)) continue;
    // Whatever the client still sends is read and thrown away; only a close or an error ends the
    // wait early.
    if (::recv(c, buf, sizeof buf, 0) <= 0) break;
  }
}

std::string HttpListServer::requestFor(const std::string& path) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = rawRequests_.find(path);
  return it == rawRequests_.end() ? std::string() : it->second;
}

void HttpListServer::putRaw(const std::string& path, const std::string& bytes, bool holdOpen) {
  std::lock_guard<std::mutex> lk(mu_);
  raw_[path] = {bytes, holdOpen};
}

void HttpListServer::put(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lk(mu_);
  files_[path] = body;
}

std::vector<std::string> HttpListServer::requested() {
  std::lock_guard<std::mutex> lk(mu_);
  return requested_;
}

RelayForwarder::RelayForwarder() : host_(NextLoopbackHost()) {
  fd_ = bindSocket(SOCK_DGRAM, host_, &port_);
  // Started in the body, when all members are already constructed; this class has no virtual
  // methods that would need a derived constructor to finish first.
  thread_ = std::thread([this] { loop(); });
}

RelayForwarder::~RelayForwarder() {
  stop_ = true;
  // The thread must be gone before the sockets are closed; after that clients_ has no other user
  // and needs no lock.
  thread_.join();
  ::close(fd_);
  for (auto& c : clients_)
    if (c.up >= 0) ::close(c.up);
}

void RelayForwarder::registerDevice(int nbr, const sockaddr_in& device) {
  std::lock_guard<std::mutex> lk(mu_);
  // A client copies the address when it is first seen, so registering a number again affects only
  // clients that come later.
  devices_[nbr] = device;
}

std::vector<std::pair<int, std::string>> RelayForwarder::prefixes() {
  std::lock_guard<std::mutex> lk(mu_);
  return prefixes_;
}

void RelayForwarder::loop() {
  uint8_t buf[2048];
  while (!stop_) {
    // Rebuilt on each pass so that new clients' sockets are included. Index 0 is the client-facing
    // socket, the rest are upstream sockets.
    std::vector<pollfd> fds{{fd_, POLLIN, 0}};
    {
      std::lock_guard<std::mutex> lk(mu_);
      for (const auto& c : clients_) fds.push_back({c.up, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      // The datagram was already read, so while dead is set traffic is lost and not queued for
      // later.
      if (n > 0 && !dead) {
        const uint8_t* p = buf;
        size_t len = size_t(n);
        int nbr = -1;
        // A transport control packet (network byte order) has the top bit of its first byte set.
        if (len >= 12 + 4 && le32(p) == 141 && (p[12] & 0x80)) {
          nbr = int(le32(p + 4));
          // Released at the end of this branch, before mu_ is taken again below; one thread cannot
          // lock a std::mutex twice.
          std::lock_guard<std::mutex> lk(mu_);
          prefixes_.push_back({nbr, std::string(reinterpret_cast<const char*>(p + 8),
                                                strnlen(reinterpret_cast<const char*>(p + 8), 4))});
          p += 12;
          len -= 12;
        } else if (len >= 20 + 4 && le32(p) == 144) {
          // This prefix names no device number, so nbr stays -1: the datagram is forwarded only if
          // its sender is already a client.
          p += 20;
          len -= 20;
        }
        std::lock_guard<std::mutex> lk(mu_);
        Client* cl = nullptr;
        for (auto& c : clients_)
          if (c.addr.sin_port == from.sin_port && c.addr.sin_addr.s_addr == from.sin_addr.s_addr) cl = &c;
        // The first datagram with a registered number ties this sender to that device. Later ones
        // go to the same device, even with another number in the prefix; unknown senders without
        // one are dropped.
        if (!cl && nbr >= 0 && devices_.count(nbr)) {
          int port = 0;
          Client c;
          c.addr = from;
          c.up = bindSocket(SOCK_DGRAM, host_, &port);
          c.device = devices_[nbr];
          clients_.push_back(c);
          // Taken after push_back, which may move the elements and would leave an earlier pointer
          // dangling.
          cl = &clients_.back();
        }
        if (cl) {
          ::sendto(cl->up, p, len, 0, reinterpret_cast<const sockaddr*>(&cl->device), sizeof cl->device);
          ++forwarded_;
        }
      }
    }
    // Walks the sockets polled in this pass; a client added just above has its turn in the next
    // one.
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0 || dead) continue;
      sockaddr_in to{};
      {
        std::lock_guard<std::mutex> lk(mu_);
        // Clients are never removed while the loop runs, so the socket's owner is found. The
        // answer then leaves through fd_, the address the client wrote to.
        for (const auto& c : clients_)
          if (c.up == fds[i].fd) to = c.addr;
      }
      ::sendto(fd_, buf, size_t(n), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }
}

}  // namespace tk
