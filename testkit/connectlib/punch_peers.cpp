#include "testkit/connectlib/punch_peers.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cstring>

#include "testkit/connectlib/new_peers.h"

namespace tk::hv {

Bytes eipAnswer(uint32_t netIp, uint16_t port, uint8_t letter) {
  Out o;
  o.u8('3').put("\0\0\0\0\0", 5).put(&netIp, 4).u16(port).u8(letter);
  return o.b;
}

Bytes poleOf(uint8_t sub, const std::string& pid, const std::vector<uint32_t>& values) {
  Out o;
  o.u8('<').u8(sub);
  uint8_t f[40] = {0};
  std::memcpy(f, pid.data(), pid.size() < 39 ? pid.size() : 39);
  o.put(f, 40).u8(static_cast<uint8_t>(values.size()));
  for (uint32_t v : values) o.u32(v);
  return o.b;
}

Bytes routeMsg(uint8_t type, const Bytes& body) {
  Out o;
  o.u8(type).u32(static_cast<uint32_t>(body.size())).raw(body);
  return nmsg('~', o.b);
}

Bytes routeBody0(const RouteBody& r) {
  Out o;
  o.text(r.pid).put(&r.ip, 4).u16(r.port).u8(r.kind).u8(r.net).u64(r.nat).u16(r.connKind);
  o.u8(static_cast<uint8_t>(r.handles.size()));
  for (uint32_t h : r.handles) o.u32(h);
  return o.u16(0).b;  // the two bytes the size rule counts beyond the fields
}

bool parseRoute0(const Bytes& whole, uint8_t* type, RouteBody* r) {
  In in(whole);
  if (in.u8() != '~') return false;
  in.u32();
  const uint32_t len = in.u32();
  *type = in.u8();
  const uint32_t n = in.u32();
  if (!in.ok || len != whole.size() - 9 || n != whole.size() - 14) return false;
  r->pid = in.text();
  in.ok = in.ok && in.n - in.at >= 4;
  if (!in.ok) return false;
  std::memcpy(&r->ip, in.p + in.at, 4);
  in.at += 4;
  r->port = in.u16();
  r->kind = in.u8();
  r->net = in.u8();
  r->nat = in.u64();
  r->connKind = in.u16();
  const uint8_t count = in.u8();
  r->handles.clear();
  for (int i = 0; i < count; ++i) r->handles.push_back(in.u32());
  return in.ok;
}

// ---- external-address server ----

EipServer::EipServer(const std::string& ip, uint8_t letter) : letter_(letter) {
  for (int tries = 0; tries < 50 && !ok_; ++tries) {
    main_ = std::make_unique<UdpSocket>(ip);
    if (!main_->ok()) return;
    next_ = std::make_unique<UdpSocket>(ip, static_cast<uint16_t>(main_->port() + 1));
    ok_ = next_->ok() && main_->port() < 65535;
  }
  if (ok_) thread_ = std::thread([this] { run(); });
}

EipServer::~EipServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void EipServer::run() {
  pollfd p[2] = {{main_->fd(), POLLIN, 0}, {next_->fd(), POLLIN, 0}};
  UdpSocket* socks[2] = {main_.get(), next_.get()};
  while (!stop_) {
    if (::poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      Bytes d;
      sockaddr_in from{};
      if (!socks[i]->recvFrom(d, &from, 0)) continue;
      if (d.size() != 6 || d[0] != '2') continue;
      ++requests_;
      socks[i]->sendTo(from, eipAnswer(from.sin_addr.s_addr, ntohs(from.sin_port), letter_));
    }
  }
}

// ---- device ----

PunchDevice::PunchDevice(const std::string& ip, uint64_t nat) : sock_(ip), nat_(nat) { external_ = sock_.address(); }

bool PunchDevice::send(const sockaddr_in& to, const Bytes& d) {
  ++sent_;
  return sock_.sendTo(to, d);
}

bool PunchDevice::learnExternal(const sockaddr_in& server, int waitMs) {
  if (!send(server, Bytes{'2', 0, 0, 0, 0, 0})) return false;
  Bytes d;
  sockaddr_in from{};
  while (sock_.recvFrom(d, &from, waitMs)) {
    if (d.size() != 13 || d[0] != '3' || from.sin_addr.s_addr != server.sin_addr.s_addr) continue;
    std::memcpy(&external_.sin_addr.s_addr, &d[6], 4);
    external_.sin_port = htons(static_cast<uint16_t>(d[10] | d[11] << 8));
    return true;
  }
  return false;
}

std::vector<Bytes> PunchDevice::onRoute(const Bytes& whole) {
  uint8_t type = 0;
  RouteBody r;
  // Route 2 (the phone has poled this side): its body starts with the process id, as body 0 does.
  if (whole.size() >= 16 && whole[9] == 2) {
    In in(whole, 14);
    auto it = procs_.find(in.text());
    if (!in.ok || it == procs_.end() || it->second.to.sin_port == 0) return {};
    // Only now: the phone has poled this side, so its NAT holds the mapping this pole needs.
    send(it->second.to, poleOf(0, it->first, {it->second.handle}));
    return {};
  }
  if (!parseRoute0(whole, &type, &r) || type != 0 || r.pid.empty() || r.handles.empty()) return {};
  auto [it, fresh] = procs_.try_emplace(r.pid);
  Process& p = it->second;
  p.handle = (r.handles[0] & 0xFFFF0000u) | lowHandle;
  // The phone's address. A counting NAT's process announces it only in a second route 0, once it has
  // guessed it, and sends no route 2: that second announcement is the signal to pole.
  const bool known = p.to.sin_port != 0;
  if (r.ip != 0 && r.port != 0) {
    p.to.sin_family = AF_INET;
    p.to.sin_addr.s_addr = r.ip;
    p.to.sin_port = htons(r.port);
  }
  if (!fresh) {
    if (!known && p.to.sin_port != 0) send(p.to, poleOf(0, r.pid, {p.handle}));
    return {};
  }
  RouteBody a;
  a.pid = r.pid;
  a.ip = external_.sin_addr.s_addr;
  a.port = ntohs(external_.sin_port);
  a.nat = nat_;
  a.handles = {p.handle};
  return {routeMsg(1, routeBody0(a))};
}

void PunchDevice::onPole(const Bytes& d, const sockaddr_in& from) {
  if (d.size() < 43 || d.size() < 43 + 4 * size_t(d[42]) || d[42] == 0) return;
  const std::string pid(reinterpret_cast<const char*>(&d[2]), strnlen(reinterpret_cast<const char*>(&d[2]), 40));
  auto it = procs_.find(pid);
  if (it == procs_.end() || it->second.done) return;
  Process& p = it->second;
  const uint32_t h = In(d, 43).u32();
  if ((h & 0xFFFF0000u) != (p.handle & 0xFFFF0000u)) return;
  ++polesIn_;
  p.to = from;  // answers go where the phone's poles really come from
  switch (d[1]) {
    case 0:
      send(from, poleOf(0, pid, {p.handle}));
      send(from, poleOf(2, pid, {p.handle, mtu}));
      break;
    case 1:
      send(from, poleOf(2, pid, {p.handle, mtu}));
      break;
    case 2:  // the phone took the MTU: the conversation runs on this path
      p.done = true;
      phone_ = from;
      kcp_.conv = p.handle;
      break;
    default:
      break;
  }
}

void PunchDevice::serve(int waitMs) {
  Bytes d;
  sockaddr_in from{};
  int wait = waitMs;
  while (sock_.recvFrom(d, &from, wait)) {
    wait = 0;
    if (!d.empty() && d[0] == '<') {
      onPole(d, from);
      continue;
    }
    Bytes reply;
    if (!linked() || !kcp_.input(d, &reply)) continue;
    if (!reply.empty()) send(phone_, reply);
    for (Msg& m : cutNew(kcp_.stream())) got_.push_back(std::move(m));
  }
}

bool PunchDevice::sendMsg(uint8_t type, const Bytes& body) {
  if (!linked()) return false;
  for (const Bytes& d : kcp_.output(nmsg(type, body), mtu - 24))
    if (!send(phone_, d)) return false;
  return true;
}

bool PunchDevice::sendMsgsInOneDatagram(const std::vector<std::pair<uint8_t, Bytes>>& msgs) {
  if (!linked()) return false;
  Bytes all;
  for (const auto& [type, body] : msgs)
    for (const Bytes& d : kcp_.output(nmsg(type, body), mtu - 24)) all.insert(all.end(), d.begin(), d.end());
  return send(phone_, all);
}

size_t PunchDevice::count(uint8_t type) const {
  size_t n = 0;
  for (const Msg& m : got_) n += m.type == type;
  return n;
}

}  // namespace tk::hv
