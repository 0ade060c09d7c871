#include "testkit/connectlib/udp_peers.h"

#include <arpa/inet.h>

#include <cstring>

namespace tk::hv {

namespace {

void session40(Out& o, const std::string& session) {
  uint8_t f[40] = {0};
  memcpy(f, session.data(), session.size() < 40 ? session.size() : 40);
  o.put(f, 40);
}

void pad(Out& o, int n) {
  o.u8(static_cast<uint8_t>(n));
  for (int i = 0; i < n; ++i) o.u32(0x5EED0000u + static_cast<uint32_t>(i));
}

}  // namespace

Bytes addrRequest(const std::string& session, int n) {
  Out o;
  session40(o, session);
  o.u8(151);
  pad(o, n);
  return o.b;
}

Bytes addrAnswer(const std::string& session, uint32_t netIp, uint16_t port, int n) {
  Out o;
  session40(o, session);
  o.u8(152);
  o.put(&netIp, 4);  // as it stands in a socket address
  o.u16(port);
  pad(o, n);
  return o.b;
}

Bytes punchProbe(const std::string& session, const std::string& nbrno, uint32_t kind, uint32_t value, int n) {
  Out o;
  session40(o, session);
  o.u8(153);
  uint8_t f[20] = {0};
  memcpy(f, nbrno.data(), nbrno.size() < 20 ? nbrno.size() : 20);
  o.put(f, 20);
  o.u32(kind).u32(value);
  pad(o, n);
  return o.b;
}

bool parseAddrRequest(const Bytes& d, Request151* r) {
  if (d.size() < 46 || (d.size() - 42) % 4 != 0 || d[40] != 151) return false;
  size_t n = d[41];
  if (n < 1 || n > 6 || d.size() != 42 + 4 * n) return false;
  r->session.assign(reinterpret_cast<const char*>(d.data()), strnlen(reinterpret_cast<const char*>(d.data()), 40));
  return true;
}

AddrServer::AddrServer(const std::string& ip, uint16_t port) : sock_(ip, port) {
  if (sock_.ok()) thread_ = std::thread([this] { run(); });
}

AddrServer::~AddrServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::vector<Request151> AddrServer::requests() {
  std::lock_guard<std::mutex> g(mu_);
  return got_;
}

void AddrServer::run() {
  while (!stop_) {
    Bytes d;
    sockaddr_in from{};
    if (!sock_.recvFrom(d, &from, 50)) continue;
    Request151 r;
    if (!parseAddrRequest(d, &r)) continue;
    r.from = from;
    {
      std::lock_guard<std::mutex> g(mu_);
      got_.push_back(r);
    }
    if (!silent) sock_.sendTo(from, addrAnswer(r.session, from.sin_addr.s_addr, ntohs(from.sin_port)));
  }
}

KcpDevice::KcpDevice(const std::string& ip) : sock_(ip) {}

bool KcpDevice::learnExternal(const sockaddr_in& server, const std::string& session, sockaddr_in* external,
                              int waitMs) {
  if (!sock_.sendTo(server, addrRequest(session))) return false;
  Bytes d;
  sockaddr_in from{};
  while (sock_.recvFrom(d, &from, waitMs)) {
    // Session (40), 152, IPv4 as in a socket address, port (little-endian).
    if (d.size() < 47 || d[40] != 152 || from.sin_addr.s_addr != server.sin_addr.s_addr) continue;
    *external = sockaddr_in{};
    external->sin_family = AF_INET;
    memcpy(&external->sin_addr.s_addr, &d[41], 4);
    external->sin_port = htons(static_cast<uint16_t>(d[45] | d[46] << 8));
    return true;
  }
  return false;
}

bool KcpDevice::sendProbe(const std::string& session, const std::string& nbrno, uint32_t cv, uint32_t kind) {
  return sock_.sendTo(phone_, punchProbe(session, nbrno, kind, cv));
}

void KcpDevice::serve(int waitMs) {
  Bytes d;
  sockaddr_in from{};
  int wait = waitMs;
  while (sock_.recvFrom(d, &from, wait)) {
    wait = 0;
    if (!d.empty() && d.size() <= 8) {
      ++junk_;
      continue;
    }
    if (d.size() >= 74 && d[40] == 153) {
      ++probes_;
      probeFrom_ = from;
      continue;
    }
    Bytes reply;
    if (!kcp_.input(d, &reply)) continue;
    if (!reply.empty()) sock_.sendTo(phone_, reply);
    for (Msg& m : cutMessages(kcp_.stream())) got_.push_back(std::move(m));
  }
}

bool KcpDevice::sendMsg(uint8_t type, const Bytes& body, uint32_t headWord) {
  for (const Bytes& d : kcp_.output(msg(type, body, headWord)))
    if (!sock_.sendTo(phone_, d)) return false;
  return true;
}

bool KcpEnd::input(const Bytes& d, Bytes* reply) {
  reply->clear();
  auto segs = kcp::decode(d);
  if (!segs) return false;
  std::vector<kcp::Segment> acks;
  bool ours = false;
  for (const kcp::Segment& s : *segs) {
    if (s.conv != conv) continue;
    ours = true;
    if (s.cmd == kcp::kWindowAsk) {
      kcp::Segment t;
      t.conv = conv;
      t.cmd = kcp::kWindowTell;
      t.wnd = 1024;
      t.una = rcvNext_;
      acks.push_back(t);
    }
    if (s.cmd != kcp::kPush) continue;
    kcp::Segment a;
    a.conv = conv;
    a.cmd = kcp::kAck;
    a.wnd = 1024;
    a.ts = s.ts;
    a.sn = s.sn;
    if (s.sn == rcvNext_) {
      ++rcvNext_;
      partial_.insert(partial_.end(), s.data.begin(), s.data.end());
      if (s.frg == 0) {
        stream_.insert(stream_.end(), partial_.begin(), partial_.end());
        partial_.clear();
      }
    }
    a.una = rcvNext_;
    acks.push_back(a);
  }
  if (!acks.empty()) *reply = kcp::encode(acks);
  return ours;
}

std::vector<Bytes> KcpEnd::output(const Bytes& whole, size_t mss) {
  std::vector<Bytes> out;
  size_t count = (whole.size() + mss - 1) / mss;
  if (count == 0) count = 1;
  for (size_t i = 0; i < count; ++i) {
    kcp::Segment s;
    s.conv = conv;
    s.cmd = kcp::kPush;
    s.frg = static_cast<uint8_t>(count - 1 - i);
    s.wnd = 1024;
    s.sn = nextSn_++;
    s.una = rcvNext_;
    size_t from = i * mss, to = from + mss < whole.size() ? from + mss : whole.size();
    s.data.assign(whole.begin() + static_cast<long>(from), whole.begin() + static_cast<long>(to));
    out.push_back(kcp::encode({s}));
  }
  return out;
}

std::vector<Msg> KcpDevice::received() { return got_; }

size_t KcpDevice::count(uint8_t type) {
  size_t n = 0;
  for (const Msg& m : got_) n += m.type == type;
  return n;
}

}  // namespace tk::hv
