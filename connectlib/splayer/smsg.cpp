#include "connectlib/splayer/smsg.h"

#include <cstring>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"

namespace sp {

namespace {
constexpr char kClassTable[] = "hijkxyzabcdefgopqrstulkn";

int classIndex(uint8_t c) {
  if (c == 0) return -1;
  const char* p = std::strchr(kClassTable, c);
  return p != nullptr ? static_cast<int>(p - kClassTable) : -1;
}

// Builds one message: the head is written first with a zero length, patched by finish().
class Packer {
 public:
  Packer(uint8_t type, size_t bodyCap) : bytes_(kHeadSize + bodyCap) {
    hvbuf_init(&b_, bytes_.data(), static_cast<int32_t>(bytes_.size()));
    hvbuf_put_u8(&b_, type);
    hvbuf_put_u32(&b_, kHeadValue);
    hvbuf_put_u32(&b_, 0);
  }
  // A body without a head of its own (the route bodies carried inside '~').
  struct Headless {};
  Packer(Headless, size_t cap) : bytes_(cap), head_(false) {
    hvbuf_init(&b_, bytes_.data(), static_cast<int32_t>(bytes_.size()));
  }
  hvbuf* b() { return &b_; }
  void u8(uint8_t v) { ok_ &= hvbuf_put_u8(&b_, v) == 0; }
  void u16(uint16_t v) { ok_ &= hvbuf_put_u16(&b_, v) == 0; }
  void u32(uint32_t v) { ok_ &= hvbuf_put_u32(&b_, v) == 0; }
  void u64(uint64_t v) { ok_ &= hvbuf_put_u64(&b_, v) == 0; }
  void text(const std::string& s) { ok_ &= s.size() <= 0xFFFF && hvbuf_put_string(&b_, s) == 0; }
  void raw(const void* p, uint32_t n) { ok_ &= n == 0 || hvbuf_put_bytes(&b_, p, static_cast<int32_t>(n)) == 0; }
  void block(const uint8_t* p, uint32_t n) {
    u32(n);
    raw(p, n);
  }
  void addr(const SAddr& a) {
    raw(&a.ip, 4);  // already in network order
    u16(a.port);
    u8(a.kind);
    u8(a.net);
  }
  void nets(const std::vector<NatEntry>& v) {
    u8(static_cast<uint8_t>(v.size()));
    for (const auto& e : v) {
      raw(&e.ip, 4);
      u8(e.net);
    }
  }
  Bytes finish() {
    if (!ok_) return {};
    bytes_.resize(static_cast<size_t>(b_.pos));
    if (head_) {
      uint32_t body = static_cast<uint32_t>(b_.pos - kHeadSize);
      std::memcpy(bytes_.data() + 5, &body, 4);
    }
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
  hvbuf b_{};
  bool ok_ = true;
  bool head_ = true;
};

// Reads one message body; `ok` turns false on the first failed field.
class Reader {
 public:
  Reader(const uint8_t* m, int size, int start = kHeadSize) {
    hvbuf_init(&b_, const_cast<uint8_t*>(m), size);
    ok_ = m != nullptr && size >= start;
    b_.pos = start;
  }
  uint8_t u8() {
    uint8_t v = 0;
    ok_ &= hvbuf_get_u8(&b_, &v) == 0;
    return v;
  }
  uint16_t u16() {
    uint16_t v = 0;
    ok_ &= hvbuf_get_u16(&b_, &v) == 0;
    return v;
  }
  uint32_t u32() {
    uint32_t v = 0;
    ok_ &= hvbuf_get_u32(&b_, &v) == 0;
    return v;
  }
  uint64_t u64() {
    uint64_t v = 0;
    ok_ &= hvbuf_get_u64(&b_, &v) == 0;
    return v;
  }
  // A text must be shorter than its capacity.
  std::string text(size_t cap) {
    std::string s;
    if (!ok_) return s;
    ok_ &= hvbuf_get_string(&b_, &s) == 0 && s.size() < cap;
    return s;
  }
  const uint8_t* block(uint32_t cap, uint32_t* n) {
    *n = u32();
    if (!ok_ || *n > cap || static_cast<int64_t>(*n) > b_.size - b_.pos) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = b_.data + b_.pos;
    b_.pos += static_cast<int32_t>(*n);
    return p;
  }
  SAddr addr() {
    uint32_t ip = 0;
    ok_ &= hvbuf_get_bytes(&b_, &ip, 4) == 0;
    uint16_t port = u16();
    uint8_t kind = u8();
    uint8_t net = u8();
    return makeAddr(ip, port, kind, net);
  }
  std::vector<SAddr> addrs() {
    std::vector<SAddr> v;
    uint8_t n = u8();
    for (int i = 0; i < n && ok_; ++i) v.push_back(addr());
    return v;
  }
  std::vector<NatEntry> nets() {
    std::vector<NatEntry> v;
    uint8_t n = u8();
    for (int i = 0; i < n && ok_; ++i) {
      NatEntry e;
      ok_ &= hvbuf_get_bytes(&b_, &e.ip, 4) == 0;
      e.net = u8();
      v.push_back(e);
    }
    return v;
  }
  int result() const { return ok_ ? 0 : -1; }

 private:
  hvbuf b_{};
  bool ok_ = true;
};
}  // namespace

std::string addrText(const SAddr& a) {
  if (a.ip == 0 || a.port == 0) return "0";
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s:%d:%c:%c", a.text.c_str(), a.port, a.kind != 0 ? a.kind : '0',
                a.net != 0 ? a.net : '0');
  return buf;
}

SAddr makeAddr(uint32_t ip, uint16_t port, uint8_t kind, uint8_t net) {
  SAddr a;
  a.ip = ip;
  a.port = port;
  a.kind = kind;
  a.net = net;
  a.text = hv_ip_to_string(ip);
  return a;
}

bool isRelay(const SAddr& a) {
  int i = classIndex(a.net);
  return a.kind == 's' && i >= 0 && i <= 6;
}
bool isNormal(const SAddr& a) {
  int i = classIndex(a.net);
  return a.kind == 's' && i >= 7 && i <= 19;
}
bool isDirect(const SAddr& a) {
  int i = classIndex(a.kind);
  return i >= 20 && i <= 23;
}

Bytes packLookup(uint8_t type, const std::string& user, const std::string& text,
                 const std::vector<std::string>& nbrnos) {
  size_t cap = 6 + user.size() + text.size();
  for (const auto& n : nbrnos) cap += 2 + n.size();
  Packer p(type, cap);
  p.text(user);
  p.text(text);
  p.u16(static_cast<uint16_t>(nbrnos.size()));
  for (const auto& n : nbrnos) p.text(n);
  return p.finish();
}

Bytes packLogin(const std::string& user, const std::string& nbrno, const std::string& text, const SAddr& local,
                const std::vector<NatEntry>& nets) {
  Packer p('i', 27 + user.size() + nbrno.size() + text.size() + 5 * nets.size());
  p.text(user);
  p.text(nbrno);
  p.text(text);
  p.addr(local);
  p.addr(SAddr{});  // no UPnP mapping
  p.nets(nets);
  p.u32(0);  // the login counts four bytes more than its fields; peers expect them as zeros
  return p.finish();
}

Bytes packByte(uint8_t type, uint8_t v) {
  Packer p(type, 1);
  p.u8(v);
  return p.finish();
}

Bytes packTextAnswer(uint8_t type, const std::string& text) {
  Packer p(type, 3 + text.size());
  p.u8(0);
  p.text(text);
  return p.finish();
}

Bytes packOrder(uint16_t cancel, const std::string& nbrno) {
  Packer p('G', 8 + nbrno.size());
  p.text(nbrno);
  p.u16(cancel);
  p.u32(0);
  return p.finish();
}

Bytes packFrame(uint8_t type, uint32_t value, uint64_t ts, const uint8_t* data, uint32_t n) {
  Packer p(type, 16 + n);
  p.u32(value);
  p.u64(ts);
  p.block(data, n);
  return p.finish();
}

Bytes packNormal(const uint8_t* data, uint32_t n) {
  Packer p('W', 4 + n);
  p.block(data, n);
  return p.finish();
}

Bytes packPlay(const std::string& clientId, const std::string& user, const std::string& nbrno, uint32_t hplayer,
               uint8_t media, const std::string& devUser, const std::string& devPass) {
  Packer p('u', 15 + clientId.size() + user.size() + nbrno.size() + devUser.size() + devPass.size());
  p.text(clientId);
  p.text(user);
  p.text(nbrno);
  p.u32(hplayer);
  p.u8(media);
  p.text(devUser);
  p.text(devPass);
  return p.finish();
}

Bytes packCancel(const std::string& clientId, const std::string& user, const std::string& nbrno, uint32_t hplayer) {
  Packer p('w', 10 + clientId.size() + user.size() + nbrno.size());
  p.text(clientId);
  p.text(user);
  p.text(nbrno);
  p.u32(hplayer);
  return p.finish();
}

Bytes packRequest(uint8_t type, const std::string& clientId, const std::string& user, const std::string& nbrno,
                  const std::string& devUser, const std::string& devPass, uint32_t id, const uint8_t* data,
                  uint32_t n) {
  Packer p(type, 18 + clientId.size() + user.size() + nbrno.size() + devUser.size() + devPass.size() + n);
  p.text(clientId);
  p.text(user);
  p.text(nbrno);
  p.text(devUser);
  p.text(devPass);
  p.u32(id);
  p.block(data, n);
  return p.finish();
}

Bytes packSwitch(uint8_t step, const std::string& clientId, uint32_t hplayer, uint32_t value, const uint8_t* data,
                 uint32_t n) {
  Packer p('}', 15 + clientId.size() + n);
  p.u8(step);
  p.text(clientId);
  p.u32(hplayer);
  p.u32(value);
  p.block(data, n);
  return p.finish();
}

Bytes packReport(uint8_t kind, const uint8_t* data, uint32_t n) {
  Packer p('m', 5 + n);
  p.u8(kind);
  p.block(data, n);
  return p.finish();
}

Bytes packFileAnswer(uint8_t v, uint32_t received, uint32_t value, const std::string& text) {
  Packer p('\\', 11 + text.size());
  p.u8(v);
  p.u32(received);
  p.u32(value);
  p.text(text);
  return p.finish();
}

Bytes packDeviceLoginAnswer(uint32_t peerIp, uint8_t net, const std::vector<NatEntry>& nets) {
  Packer p('B', 12 + 5 * nets.size());
  p.u8(0);
  p.text("");
  p.raw(&peerIp, 4);
  p.u16(0);
  p.u8(net);
  p.u8(0);  // no addresses
  p.nets(nets);
  return p.finish();
}

int readLoginAnswer(const uint8_t* m, int size, LoginAnswer* o) {
  Reader r(m, size);
  o->result = r.u8();
  o->property = r.text(2048);
  o->info = r.text(2048);
  o->third = r.text(2048);
  uint8_t ip[4] = {r.u8(), r.u8(), r.u8(), r.u8()};
  std::memcpy(&o->ip, ip, 4);
  o->port = r.u16();
  o->net = r.u8();
  o->natServers = r.addrs();
  o->nets = r.nets();
  return r.result();
}

int readDeviceLogin(const uint8_t* m, int size, DeviceLogin* o) {
  Reader r(m, size);
  o->nbrno = r.text(20);
  o->text = r.text(2048);
  o->first = r.addr();
  o->second = r.addr();
  o->nets = r.nets();
  return r.result();
}

int readFrame(const uint8_t* m, int size, Frame* o) {
  Reader r(m, size);
  o->value = r.u32();
  o->ts = r.u64();
  o->data = r.block(kMaxBody, &o->n);
  return r.result();
}

int readNormal(const uint8_t* m, int size, Frame* o) {
  Reader r(m, size);
  o->data = r.block(kMaxBody, &o->n);
  return r.result();
}

int readRecord(const uint8_t* m, int size, Frame* o) {
  Reader r(m, size);
  o->inner = r.u8();
  o->ts = r.u64();
  o->data = r.block(kMaxBody, &o->n);
  return r.result();
}

int readPlayAnswer(const uint8_t* m, int size, PlayAnswer* o) {
  Reader r(m, size);
  o->result = r.u8();
  o->second = r.u8();
  o->hplayer = r.u32();
  o->value = r.u32();
  return r.result();
}

int readOnline(const uint8_t* m, int size, Online* o) {
  Reader r(m, size);
  o->nbrno = r.text(20);
  o->addrs = r.addrs();
  o->info = r.text(2048);
  return r.result();
}

int readAddresses(const uint8_t* m, int size, Online* o) {
  Reader r(m, size);
  o->nbrno = r.text(20);
  o->addrs = r.addrs();
  return r.result();
}

int readCommand(const uint8_t* m, int size, Command* o) {
  Reader r(m, size);
  o->text = r.text(64);
  o->cmd = r.u16();
  uint32_t n = 0;
  r.block(kMaxBody, &n);
  return r.result();
}

int readRequestAnswer(const uint8_t* m, int size, RequestAnswer* o) {
  Reader r(m, size);
  o->clientId = r.text(40);
  o->nbrno = r.text(20);
  o->id = r.u32();
  o->result = r.u32();
  o->data = r.block(kMaxBody, &o->n);
  return r.result();
}

int readSwitch(const uint8_t* m, int size, Switch* o) {
  Reader r(m, size);
  o->step = r.u8();
  o->clientId = r.text(40);
  o->hplayer = r.u32();
  o->value = r.u32();
  uint32_t n = 0;
  r.block(10240, &n);
  return r.result();
}

Bytes packRoute(uint8_t routeType, const Bytes& body) {
  Packer p('~', 5 + body.size());
  p.u8(routeType);
  p.block(body.data(), static_cast<uint32_t>(body.size()));
  return p.finish();
}

int readRoute(const uint8_t* m, int size, Route* o) {
  Reader r(m, size);
  o->type = r.u8();
  o->data = r.block(kMaxBody, &o->n);
  return r.result();
}

Bytes packRouteBody0(const RouteBody0& b) {
  Packer p(Packer::Headless{}, 23 + b.pid.size() + 4 * b.handles.size());
  p.text(b.pid);
  p.addr(b.addr);
  p.u64(b.nat);
  p.u16(b.kind);
  p.u8(static_cast<uint8_t>(b.handles.size()));
  for (uint32_t h : b.handles) p.u32(h);
  p.u16(0);  // counted by the sender's size rule; peers expect the two bytes as zeros
  return p.finish();
}

int readRouteBody0(const uint8_t* d, int n, RouteBody0* o) {
  Reader r(d, n, 0);
  o->pid = r.text(40);
  o->addr = r.addr();
  o->nat = r.u64();
  o->kind = r.u16();
  uint8_t count = r.u8();
  o->handles.clear();
  for (int i = 0; i < count && r.result() == 0; ++i) o->handles.push_back(r.u32());
  return r.result();
}

Bytes packRouteBody2(const RouteBody2& b) {
  Packer p(Packer::Headless{}, 3 + b.pid.size() + 4 * b.handles.size());
  p.text(b.pid);
  p.u8(static_cast<uint8_t>(b.handles.size()));
  for (uint32_t h : b.handles) p.u32(h);
  return p.finish();
}

int readRouteBody2(const uint8_t* d, int n, RouteBody2* o) {
  Reader r(d, n, 0);
  o->pid = r.text(40);
  uint8_t count = r.u8();
  o->handles.clear();
  for (int i = 0; i < count && r.result() == 0; ++i) o->handles.push_back(r.u32());
  return r.result();
}

int readFileHead(const uint8_t* m, int size, FileHead* o) {
  Reader r(m, size);
  o->name = r.text(128);
  o->length = r.u32();
  o->v2 = r.u32();
  o->v3 = r.u32();
  return r.result();
}

int readFileData(const uint8_t* m, int size, uint32_t* value, Frame* o) {
  Reader r(m, size);
  *value = r.u32();
  o->data = r.block(kMaxBody, &o->n);
  return r.result();
}

int readFileTail(const uint8_t* m, int size, uint32_t* first, uint32_t* status) {
  Reader r(m, size);
  *first = r.u32();
  *status = r.u32();
  return r.result();
}

int readTypeAnswer(const uint8_t* m, int size, TypeAnswer* o) {
  Reader r(m, size);
  o->result = r.u8();
  uint16_t n = r.u16();
  for (int i = 0; i < n && r.result() == 0; ++i) {
    o->nbrnos.push_back(r.text(20));
    o->types.push_back(r.u32());
  }
  return r.result();
}

int readRelayAnswer(const uint8_t* m, int size, RelayAnswer* o) {
  Reader r(m, size);
  o->result = r.u8();
  uint8_t n = r.u8();
  for (int i = 0; i < n && r.result() == 0; ++i) {
    o->nbrnos.push_back(r.text(20));
    o->texts.push_back(r.text(128));
  }
  return r.result();
}

int splitMessages(const uint8_t* data, int n, uint32_t maxBody,
                  const std::function<int(uint8_t type, const uint8_t* m, int size)>& handle) {
  int at = 0;
  while (n - at > 8) {
    uint32_t len = 0;
    std::memcpy(&len, data + at + 5, 4);
    if (len > maxBody) {
      hv_log(HV_LOG_WARN, "read len=%u, too longer, msg_type=%d", len, data[at]);
      return -1;
    }
    if (static_cast<uint32_t>(n - at) < len + kHeadSize) break;
    int size = static_cast<int>(len) + kHeadSize;
    if (handle(data[at], data + at, size) < 0) return -1;
    at += size;
  }
  return at;
}

}  // namespace sp
