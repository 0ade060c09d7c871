#include "connectlib/hvplayer/hv_msg.h"

#include <cstring>

#include "connectlib/hv_log.h"

int hvmsg_pack_head(const hvmsg* m, hvbuf* b) {
  if (hvbuf_put_u8(b, m->type) != 0) return -1;
  if (hvbuf_put_u32(b, m->headWord) != 0) return -1;
  return hvbuf_put_u32(b, (m->bodyLen & 0xFFFFFu) | (static_cast<uint32_t>(m->flag) << 24));
}

int hvmsg_unpack_head(hvmsg* m, hvbuf* b) {
  uint32_t w = 0;
  if (hvbuf_get_u8(b, &m->type) != 0 || hvbuf_get_u32(b, &m->headWord) != 0 || hvbuf_get_u32(b, &w) != 0) return -1;
  m->flag = static_cast<uint8_t>(w >> 24);
  m->bodyLen = w & 0xFFFFFu;
  return 0;
}

hvmsg hvmsg_peek_head(const uint8_t* d) {
  hvmsg m;
  hvbuf b;
  hvbuf_init(&b, const_cast<uint8_t*>(d), HVMSG_HEAD);
  hvmsg_unpack_head(&m, &b);
  return m;
}

namespace {

// Packs one message: the exact size is computed first, then head and fields are written in order.
class Packer {
 public:
  Packer(uint8_t type, uint32_t headWord, size_t bodyLen, hvbytes* out) : out_(out) {
    out_->assign(HVMSG_HEAD + bodyLen, 0);
    hvbuf_init(&b_, out_->data(), static_cast<int32_t>(out_->size()));
    hvmsg m;
    m.type = type;
    m.headWord = headWord;
    m.bodyLen = static_cast<uint32_t>(bodyLen);
    // Bodies beyond the 20-bit length field cannot be described by the head.
    if (bodyLen > 0xFFFFFu || hvmsg_pack_head(&m, &b_) != 0) ok_ = false;
  }
  Packer& u8(uint8_t v) { return step(hvbuf_put_u8(&b_, v)); }
  Packer& u16(uint16_t v) { return step(hvbuf_put_u16(&b_, v)); }
  Packer& u32(uint32_t v) { return step(hvbuf_put_u32(&b_, v)); }
  Packer& u64(uint64_t v) { return step(hvbuf_put_u64(&b_, v)); }
  Packer& str(const std::string& s) { return step(s.size() > 65535 ? -1 : hvbuf_put_string(&b_, s)); }
  Packer& bytes(const void* d, int n) { return step(hvbuf_put_bytes(&b_, d, n)); }
  int done() const { return ok_ && b_.pos == b_.size ? 0 : -1; }

 private:
  Packer& step(int rc) {
    if (rc != 0) ok_ = false;
    return *this;
  }
  hvbytes* out_;
  hvbuf b_{};
  bool ok_ = true;
};

// Reads one message's body; every field is checked against what is left of the body.
class Reader {
 public:
  Reader(const uint8_t* msg, int len) {
    if (msg == nullptr || len < HVMSG_HEAD) {
      ok_ = false;
      return;
    }
    hvbuf_init(&b_, const_cast<uint8_t*>(msg), len);
    hvmsg m;
    hvmsg_unpack_head(&m, &b_);
    head_ = m;
    if (static_cast<int64_t>(m.bodyLen) + HVMSG_HEAD > len)
      ok_ = false;
    else
      b_.size = HVMSG_HEAD + static_cast<int32_t>(m.bodyLen);
  }
  Reader& u8(uint8_t* v) { return step(ok_ ? hvbuf_get_u8(&b_, v) : -1); }
  Reader& u16(uint16_t* v) { return step(ok_ ? hvbuf_get_u16(&b_, v) : -1); }
  Reader& u32(uint32_t* v) { return step(ok_ ? hvbuf_get_u32(&b_, v) : -1); }
  Reader& u64(uint64_t* v) { return step(ok_ ? hvbuf_get_u64(&b_, v) : -1); }
  Reader& str(std::string* s) { return step(ok_ ? hvbuf_get_string(&b_, s) : -1); }
  // A text into a fixed buffer of `room` bytes: at most room - 1 characters.
  Reader& str(std::string* s, size_t room) {
    step(ok_ ? hvbuf_get_string(&b_, s) : -1);
    if (ok_ && s->size() >= room) ok_ = false;
    return *this;
  }
  const uint8_t* rest(int* n) const {
    *n = b_.size - b_.pos;
    return b_.data + b_.pos;
  }
  int left() const { return b_.size - b_.pos; }
  bool ok() const { return ok_; }
  int done() const { return ok_ ? 0 : -1; }
  const hvmsg& head() const { return head_; }

 private:
  Reader& step(int rc) {
    if (rc != 0) ok_ = false;
    return *this;
  }
  hvbuf b_{};
  hvmsg head_;
  bool ok_ = true;
};

}  // namespace

int hvmsg_pack_login(uint8_t type, const hv_login_body& b, hvbytes* out) {
  size_t body = 16 + b.userId.size() + b.nbrno.size() + b.loginText.size();
  return Packer(type, 100, body, out)
      .str(b.userId)
      .str(b.nbrno)
      .str(b.loginText)
      .u32(b.ip)
      .u16(b.port1)
      .u16(b.port2)
      .u16(b.port3)
      .done();
}

int hvmsg_unpack_login(const uint8_t* msg, int len, hv_login_body* b) {
  return Reader(msg, len)
      .str(&b->userId, 64)
      .str(&b->nbrno, 21)
      .str(&b->loginText, 2048)
      .u32(&b->ip)
      .u16(&b->port1)
      .u16(&b->port2)
      .u16(&b->port3)
      .done();
}

int hvmsg_pack_result_text(uint8_t type, uint32_t result, const std::string& text, hvbytes* out) {
  return Packer(type, 100, 6 + text.size(), out).u32(result).str(text).done();
}

int hvmsg_unpack_result_text(const uint8_t* msg, int len, uint32_t* result, std::string* text) {
  return Reader(msg, len).u32(result).str(text, 10240).done();
}

int hvmsg_pack_heartbeat(uint8_t num, hvbytes* out) { return Packer(MT_HEARTBEAT, 100, 1, out).u8(num).done(); }

int hvmsg_pack_heartbeat_res(uint8_t num, hvbytes* out) {
  return Packer(MT_DEVICE_HEARTBEAT_RES, 100, 3, out).u8(num).str("").done();
}

int hvmsg_pack_request(const hv_request_body& b, hvbytes* out) {
  size_t body = 15 + b.clientId.size() + b.userId.size() + b.nbrno.size() + b.user.size() + b.password.size();
  return Packer(MT_REQUEST, 100, body, out)
      .str(b.clientId)
      .str(b.userId)
      .str(b.nbrno)
      .u32(b.hplayer)
      .u8(b.needMedia)
      .str(b.user)
      .str(b.password)
      .done();
}

int hvmsg_unpack_request(const uint8_t* msg, int len, hv_request_body* b) {
  return Reader(msg, len)
      .str(&b->clientId)
      .str(&b->userId)
      .str(&b->nbrno)
      .u32(&b->hplayer)
      .u8(&b->needMedia)
      .str(&b->user)
      .str(&b->password)
      .done();
}

int hvmsg_pack_cancel(uint8_t type, const hv_cancel_body& b, hvbytes* out) {
  size_t body = 10 + b.clientId.size() + b.userId.size() + b.nbrno.size();
  return Packer(type, 100, body, out).str(b.clientId).str(b.userId).str(b.nbrno).u32(b.hplayer).done();
}

int hvmsg_unpack_cancel(const uint8_t* msg, int len, hv_cancel_body* b) {
  return Reader(msg, len).str(&b->clientId).str(&b->userId).str(&b->nbrno).u32(&b->hplayer).done();
}

int hvmsg_pack_listen_addr(const hv_listen_body& b, hvbytes* out) {
  size_t body = 10 + b.userId.size() + b.nbrno.size();
  return Packer(MT_LISTEN_ADDR, 100, body, out).str(b.userId).str(b.nbrno).u32(b.ip).u16(b.port).done();
}

int hvmsg_unpack_listen_addr(const uint8_t* msg, int len, hv_listen_body* b) {
  return Reader(msg, len).str(&b->userId).str(&b->nbrno).u32(&b->ip).u16(&b->port).done();
}

int hvmsg_pack_external_addr(const hv_external_addr& b, hvbytes* out) {
  size_t body = 22 + b.userId.size() + b.nbrno.size() + b.session.size();
  return Packer(MT_EXTERNAL_ADDR, 100, body, out)
      .u8(b.poleType)
      .str(b.userId)
      .str(b.nbrno)
      .u32(b.ip)
      .u16(b.port)
      .u8(b.pad)
      .str(b.session)
      .u32(b.conv)
      .u32(b.extra)
      .done();
}

int hvmsg_unpack_external_addr(const uint8_t* msg, int len, hv_external_addr* b) {
  return Reader(msg, len)
      .u8(&b->poleType)
      .str(&b->userId, 64)
      .str(&b->nbrno, 20)
      .u32(&b->ip)
      .u16(&b->port)
      .u8(&b->pad)
      .str(&b->session, 40)
      .u32(&b->conv)
      .u32(&b->extra)
      .done();
}

int hvmsg_pack_np2p(const hv_np2p& b, hvbytes* out) {
  if (b.form == 0) {
    size_t body = 18 + b.nbrno.size() + b.session.size();
    return Packer(MT_NP2P, 1, body, out)
        .u32(0)
        .u32(b.natType)
        .u32(b.ip)
        .u16(b.port1)
        .str(b.nbrno)
        .str(b.session)
        .done();
  }
  size_t body = 24 + b.nbrno.size() + b.session.size();
  return Packer(MT_NP2P, 1, body, out)
      .u32(b.form)
      .u32(b.natType)
      .u32(b.ip)
      .u16(b.port1)
      .u16(b.port2)
      .u32(b.conv)
      .str(b.nbrno)
      .str(b.session)
      .done();
}

int hvmsg_unpack_np2p(const uint8_t* msg, int len, hv_np2p* b) {
  return Reader(msg, len)
      .u32(&b->form)
      .u32(&b->natType)
      .u32(&b->ip)
      .u16(&b->port1)
      .u16(&b->port2)
      .u32(&b->conv)
      .str(&b->nbrno, 20)
      .str(&b->session, 40)
      .done();
}

int hvmsg_pack_byte(uint8_t type, uint8_t v, hvbytes* out) { return Packer(type, 100, 1, out).u8(v).done(); }

int hvmsg_pack_transmit(uint8_t type, const hv_transmit_body& b, hvbytes* out) {
  size_t body =
      14 + b.clientId.size() + b.userId.size() + b.nbrno.size() + b.user.size() + b.password.size() + b.data.size();
  return Packer(type, 1, body, out)
      .str(b.clientId)
      .str(b.userId)
      .str(b.nbrno)
      .str(b.user)
      .str(b.password)
      .u32(b.id)
      .bytes(b.data.data(), static_cast<int>(b.data.size()))
      .done();
}

int hvmsg_unpack_transmit(const uint8_t* msg, int len, hv_transmit_body* b) {
  Reader r(msg, len);
  r.str(&b->clientId).str(&b->userId).str(&b->nbrno).str(&b->user).str(&b->password).u32(&b->id);
  if (!r.ok()) return -1;
  int n = 0;
  const uint8_t* p = r.rest(&n);
  b->data.assign(p, p + n);
  return 0;
}

int hvmsg_pack_audio(uint64_t ts, const uint8_t* data, int len, uint32_t headWord, hvbytes* out) {
  return Packer(MT_A_FRAME, headWord, 8 + static_cast<size_t>(len), out).u64(ts).bytes(data, len).done();
}

int hvmsg_pack_normal(const uint8_t* data, int len, uint32_t headWord, hvbytes* out) {
  return Packer(MT_NORMAL_DATA, headWord, static_cast<size_t>(len), out).bytes(data, len).done();
}

int hvmsg_pack_recv_notice(uint32_t headWord, uint32_t bytes, hvbytes* out) {
  return Packer(MT_RECV_DATA_NOTICE, headWord, 7, out).u8(MT_FILE_DATA).u32(bytes).str("").done();
}

int hvmsg_pack_switch1(hvbytes* out) { return Packer(MT_SWITCH_CONN_1, 1, 2, out).str("").done(); }

int hvmsg_pack_report(const hv_report_body& b, hvbytes* out) {
  size_t body = 10 + b.userId.size() + b.nbrno.size() + b.text.size();
  return Packer(MT_REPORT, 100, body, out).str(b.userId).str(b.nbrno).u32(1).str(b.text).done();
}

int hvmsg_unpack_report(const uint8_t* msg, int len, hv_report_body* b) {
  uint32_t one = 0;
  return Reader(msg, len).str(&b->userId).str(&b->nbrno).u32(&one).str(&b->text).done();
}

int hvmsg_pack_addr_request(const std::string& userId, const std::vector<std::string>& numbers, hvbytes* out) {
  if (numbers.size() > 255) return -1;  // the count is one byte: callers split longer lists
  size_t body = 3 + userId.size();
  for (const auto& n : numbers) body += 2 + n.size();
  Packer p(MT_DEVICE_ADDR, 1, body, out);
  p.str(userId).u8(static_cast<uint8_t>(numbers.size()));
  for (const auto& n : numbers) p.str(n);
  return p.done();
}

int hvmsg_unpack_addr_request(const uint8_t* msg, int len, std::string* userId, std::vector<std::string>* numbers) {
  Reader r(msg, len);
  uint8_t count = 0;
  r.str(userId).u8(&count);
  numbers->clear();
  for (int i = 0; i < count && r.ok(); ++i) {
    std::string n;
    r.str(&n);
    numbers->push_back(n);
  }
  return r.done();
}

int hvmsg_unpack_request_res(const uint8_t* msg, int len, hv_request_res* r) {
  return Reader(msg, len).u8(&r->result).u8(&r->extra).u32(&r->hplayer).u32(&r->extra2).done();
}

int hvmsg_pack_request_res(const hv_request_res& r, hvbytes* out) {
  return Packer(MT_REQUEST_RES, 100, 10, out).u8(r.result).u8(r.extra).u32(r.hplayer).u32(r.extra2).done();
}

int hvmsg_unpack_text(const uint8_t* msg, int len, std::string* text) { return Reader(msg, len).str(text).done(); }

int hvmsg_unpack_frame(const uint8_t* msg, int len, uint64_t* ts, const uint8_t** payload, int* payloadLen) {
  Reader r(msg, len);
  if (!r.ok()) return -1;
  if (r.head().type == MT_I_FRAME) {
    if (r.left() < 13) return -1;
    uint32_t skip = 0;
    r.u32(&skip);
  } else if (r.left() < 9) {
    return -1;
  }
  r.u64(ts);
  if (!r.ok()) return -1;
  *payload = r.rest(payloadLen);
  return 0;
}

int hvmsg_pack_frame(uint8_t type, uint64_t ts, const uint8_t* data, int len, hvbytes* out) {
  if (type == MT_I_FRAME)
    return Packer(type, 100, 12 + static_cast<size_t>(len), out).u32(0).u64(ts).bytes(data, len).done();
  return Packer(type, 100, 8 + static_cast<size_t>(len), out).u64(ts).bytes(data, len).done();
}

int hvmsg_unpack_record(const uint8_t* msg, int len, uint8_t* inner, uint64_t* ts, const uint8_t** payload,
                        int* payloadLen) {
  Reader r(msg, len);
  if (!r.ok() || r.left() <= 9) return -1;
  r.u8(inner).u64(ts);
  if (!r.ok()) return -1;
  *payload = r.rest(payloadLen);
  return 0;
}

int hvmsg_unpack_file_head(const uint8_t* msg, int len, hv_file_head* f) {
  return Reader(msg, len).str(&f->name).u32(&f->length).u32(&f->a).u32(&f->b).done();
}

int hvmsg_unpack_file_tail(const uint8_t* msg, int len, uint32_t* a, uint32_t* status) {
  return Reader(msg, len).u32(a).u32(status).done();
}

int hvmsg_unpack_new_relay(const uint8_t* msg, int len, std::string* text, std::vector<hv_relay_entry>* entries) {
  Reader r(msg, len);
  uint8_t count = 0;
  r.str(text).u8(&count);
  if (!r.ok()) return -1;
  if (count == 0 || count > 2) return -2;
  std::vector<hv_relay_entry> got;
  for (int i = 0; i < count && r.ok(); ++i) {
    hv_relay_entry e;
    uint8_t n = 0, m = 0;
    r.str(&e.host).u8(&n);
    for (int j = 0; j < n && r.ok(); ++j) {
      std::string p;
      r.str(&p);
      e.ports.push_back(p);
    }
    r.u8(&m);
    for (int j = 0; j < m && r.ok(); ++j) {
      std::string x;
      r.str(&x);
      e.extra.push_back(x);
    }
    r.str(&e.letter);
    got.push_back(std::move(e));
  }
  if (!r.ok()) return -1;
  *entries = std::move(got);
  return 0;
}

int hvmsg_unpack_upnp(const uint8_t* msg, int len, hv_upnp_addr* u) {
  return Reader(msg, len).str(&u->text).u32(&u->ip).u16(&u->port).u8(&u->usable).done();
}

int hvmsg_unpack_transmit_res(const uint8_t* msg, int len, hv_transmit_res* t) {
  Reader r(msg, len);
  r.str(&t->clientId).str(&t->nbrno).u32(&t->id).u32(&t->result);
  if (!r.ok()) return -1;
  t->payload = r.rest(&t->payloadLen);
  return 0;
}

int hvmsg_unpack_switch2(const uint8_t* msg, int len, hv_switch2* s) {
  return Reader(msg, len).u8(&s->result).u32(&s->hplayer).str(&s->text, 2048).done();
}

int hvmsg_unpack_function_property(const uint8_t* msg, int len, hv_function_property* p) {
  return Reader(msg, len).u32(&p->w[0]).u32(&p->w[1]).u32(&p->w[2]).u32(&p->w[3]).str(&p->text, 10240).done();
}

int hvmsg_unpack_addr_answer(const uint8_t* msg, int len, std::vector<std::string>* numbers,
                             std::vector<std::string>* texts) {
  Reader r(msg, len);
  uint8_t count = 0;
  r.u8(&count);
  numbers->clear();
  texts->clear();
  for (int i = 0; i < count && r.ok(); ++i) {
    std::string n, t;
    r.str(&n).str(&t);
    if (r.ok()) {
      numbers->push_back(n);
      texts->push_back(t);
    }
  }
  return r.done();
}

void hvmsg_take_next(std::deque<hvbytes>& control, std::deque<hvbytes>& normal, std::deque<hvbytes>& media,
                     uint8_t* buffer, int* length) {
  std::deque<hvbytes>* q = !control.empty() ? &control : !normal.empty() ? &normal : !media.empty() ? &media : nullptr;
  if (q == nullptr) return;
  memcpy(buffer, q->front().data(), q->front().size());
  *length = static_cast<int>(q->front().size());
  q->pop_front();
}

int hvmsg_split(const uint8_t* data, int length, uint32_t connectId,
                const std::function<int(const hvmsg& head, const uint8_t* msg, int total)>& handle) {
  int used = 0;
  while (length - used >= HVMSG_HEAD) {
    hvmsg h = hvmsg_peek_head(data + used);
    if (h.bodyLen > HVMSG_MAX_BODY) {
      hv_log(HV_LOG_WARN, "connect=%d, read len=%d, too longer", static_cast<int>(connectId),
             static_cast<int>(h.bodyLen));
      return -1;
    }
    int total = HVMSG_HEAD + static_cast<int>(h.bodyLen);
    if (length - used < total) break;
    const uint8_t* msg = data + used;
    used += total;
    int rc = handle(h, msg, total);
    if (rc < 0) return -1;
    if (rc > 0) break;
  }
  return used;
}
