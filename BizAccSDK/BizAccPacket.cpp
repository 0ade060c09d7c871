#include "BizAccSDK/BizAccPacket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/crypto.h"

CBizCpStream::~CBizCpStream() { free(buf_); }

bool CBizCpStream::Reserve(size_t count) {
  if (!buf_) {
    size_t cap = 256;
    while (cap < count) cap *= 2;
    buf_ = static_cast<uint8_t*>(malloc(cap));
    if (!buf_) return false;
    cap_ = cap;
    read_ = write_ = 0;
    return true;
  }
  if (cap_ - write_ >= count) return true;
  size_t freeBytes = (cap_ - write_) + read_;
  size_t used = write_ - read_;
  if (freeBytes < count || 4 * freeBytes < used) {
    size_t cap = cap_ * 2;
    while (cap - used < count) cap *= 2;
    auto* nb = static_cast<uint8_t*>(malloc(cap));
    if (!nb) return false;
    if (used) memcpy(nb, buf_ + read_, used);
    free(buf_);
    buf_ = nb;
    cap_ = cap;
  } else if (used) {
    memmove(buf_, buf_ + read_, used);
  }
  read_ = 0;
  write_ = used;
  return true;
}

bool CBizCpStream::PutBytes(const void* bytes, size_t count) {
  if (!Reserve(count)) return false;
  if (count) memcpy(buf_ + write_, bytes, count);
  write_ += count;
  return true;
}

bool CBizCpStream::PutU8(uint8_t v) { return PutBytes(&v, 1); }
bool CBizCpStream::PutU16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  return PutBytes(b, 2);
}
bool CBizCpStream::PutU32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v)};
  return PutBytes(b, 4);
}
bool CBizCpStream::PutU64(uint64_t v) {
  return PutU32(static_cast<uint32_t>(v >> 32)) && PutU32(static_cast<uint32_t>(v));
}

void CBizCpStream::PatchLen() {
  if (Size() < 4) return;
  uint32_t n = static_cast<uint32_t>(Size());
  buf_[read_] = static_cast<uint8_t>(n >> 24);
  buf_[read_ + 1] = static_cast<uint8_t>(n >> 16);
  buf_[read_ + 2] = static_cast<uint8_t>(n >> 8);
  buf_[read_ + 3] = static_cast<uint8_t>(n);
}

bool CBizCpStream::GetBytes(void* buffer, size_t count) {
  if (Size() < count) return false;
  if (count) memcpy(buffer, buf_ + read_, count);
  read_ += count;
  return true;
}

bool CBizCpStream::GetU8(uint8_t& v) { return GetBytes(&v, 1); }
bool CBizCpStream::GetU16(uint16_t& v) {
  uint8_t b[2];
  if (!GetBytes(b, 2)) return false;
  v = static_cast<uint16_t>(b[0] << 8 | b[1]);
  return true;
}
bool CBizCpStream::GetU32(uint32_t& v) {
  uint8_t b[4];
  if (!GetBytes(b, 4)) return false;
  v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
  return true;
}

void CBizCpStream::DrainData(size_t count) {
  read_ += count;
  if (read_ >= write_) Reset();
}

size_t Str2Hex(const char* text, uint8_t* buffer, size_t count) {
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
  };
  for (size_t k = 0; k < count / 2; ++k)
    buffer[k] = static_cast<uint8_t>(nibble(text[2 * k]) << 4 | nibble(text[2 * k + 1]));
  return count / 2;
}

size_t Hex2Str(const uint8_t* bytes, char* text, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 15];
  }
  return 2 * count;
}

namespace {
std::mutex g_keyMu;
std::string g_sessionBlockKey;  // guarded by g_keyMu

// Reads body fields without passing the end of the packet's body.
struct BodyReader {
  CBizCpStream& s;
  size_t left;
  bool u8(uint8_t& v) { return left >= 1 && s.GetU8(v) && (--left, true); }
  bool u16(uint16_t& v) { return left >= 2 && s.GetU16(v) && (left -= 2, true); }
  bool bytes(void* out, size_t n) { return left >= n && s.GetBytes(out, n) && (left -= n, true); }
  // 0 read, 1 invalid length byte (top bit), 2 text not wholly present.
  int shortString(std::string& out, bool topBitRule) {
    if (left < 1) return 2;
    uint8_t n = s.ReadPointer()[0];
    if (topBitRule && (n & 0x80)) return 1;
    if (left < 1u + n) return 2;
    s.DrainData(1);
    --left;
    out.assign(reinterpret_cast<const char*>(s.ReadPointer()), n);
    s.DrainData(n);
    left -= n;
    return 0;
  }
};

bool PutShortString(CBizCpStream& s, const std::string& text, size_t max = 127) {
  if (text.size() > max) return false;
  return s.PutU8(static_cast<uint8_t>(text.size())) && s.PutBytes(text.data(), text.size());
}
}  // namespace

void BizAccSetSessionBlockKey(const std::string& key) {
  std::lock_guard<std::mutex> g(g_keyMu);
  g_sessionBlockKey = key;
}

std::string BizAccSessionBlockKey() {
  std::lock_guard<std::mutex> g(g_keyMu);
  return g_sessionBlockKey;
}

int64_t CBizAccPacket::Compare(const CBizMinHeapElem& other) const {
  auto* p = dynamic_cast<const CBizAccPacket*>(&other);
  return p ? static_cast<int64_t>(order_ - p->order_) : 0;
}

bool CBizAccPacket::Encode(CBizCpStream& stream) {
  if (stream.Size() != 0) return false;
  if (!stream.PutU32(0) || !stream.PutU16(rid_) || !stream.PutU16(sid_) || !EncodeBody(stream)) {
    stream.Reset();
    return false;
  }
  stream.PatchLen();
  len_ = static_cast<uint32_t>(stream.Size());
  return true;
}

bool CBizAccPacket::Decode(CBizCpStream& stream, const BizAccHeader* header) {
  BizAccHeader h;
  if (header) {
    h = *header;
  } else if (!(stream.GetU32(h.len) && stream.GetU16(h.rid) && stream.GetU16(h.sid))) {
    return false;
  }
  if (h.len < 8 || h.len > kBizAccMaxPacketLen) return false;
  len_ = h.len;
  rid_ = h.rid;
  sid_ = h.sid;
  size_t body = h.len - 8;
  if (stream.Size() < body) return false;
  size_t before = stream.Size();
  bool ok = DecodeBody(stream, body);
  // Bytes of the body beyond the fields read are skipped, so the next packet starts where it should.
  size_t used = before - stream.Size();
  if (used < body) stream.DrainData(body - used);
  return ok;
}

bool CBizAccPacketOnline::EncodeBody(CBizCpStream& s) {
  return s.PutU8(mode_) && PutShortString(s, user_) && s.PutU8(platform_) && s.PutU16(appid_) &&
         PutShortString(s, password_) && PutShortString(s, token_) && PutShortString(s, bundleId_);
}

bool CBizAccPacketOnline::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  if (!r.u8(mode_) || r.shortString(user_, true) != 0) return false;
  if (r.left < 22) return false;
  if (!r.u8(platform_) || !r.u16(appid_) || r.shortString(password_, true) != 0) return false;
  if (r.shortString(token_, true) != 0) return true;
  r.shortString(bundleId_, true);
  return true;
}

bool BizAccSessionBlock::Encode(CBizCpStream& s) const {
  if (token.size() > 32) return false;
  std::string key = BizAccSessionBlockKey();
  if (key.size() != 16) return false;
  uint8_t plain[32] = {0};
  Str2Hex(token.data(), plain, token.size());
  uint64_t ms = static_cast<uint64_t>(tv::defaultClock().nowMs());
  for (int i = 0; i < 8; ++i) plain[16 + i] = static_cast<uint8_t>(ms >> (56 - 8 * i));
  plain[24] = static_cast<uint8_t>(blockValue >> 8);
  plain[25] = static_cast<uint8_t>(blockValue);
  uint8_t out[32];
  if (!tv::aesEcb(true, reinterpret_cast<const uint8_t*>(key.data()), 16, plain, 32, out)) return false;
  return s.PutBytes(out, 32);
}

bool BizAccSessionBlock::Decode(CBizCpStream& s) {
  uint8_t b[32];
  if (!s.GetBytes(b, 32)) return false;
  char text[64];
  Hex2Str(b, text, 32);
  session.assign(text, 64);
  return true;
}

bool CBizAccPacketOnlineResp::EncodeBody(CBizCpStream& s) {
  if (block_.token.size() > 32) return false;
  if (!s.PutU8(mode_) || !s.PutU8(result_)) return false;
  if (result_ != 0) return true;
  return PutShortString(s, brandSession_) && block_.Encode(s);
}

bool CBizAccPacketOnlineResp::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  if (!r.u8(mode_) || !r.u8(result_)) return false;
  if (r.left > 1 && r.shortString(brandSession_, true) != 0) return false;
  if (r.left >= 32) {
    if (!block_.Decode(s)) return false;
    r.left -= 32;
  }
  return true;
}

bool CBizAccPacketResult::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  return r.u8(result_);
}

bool CBizAccPacketPush::SetData(const void* bytes, size_t count) {
  if (count > kBizAccMaxPushData) return false;
  if (count) memcpy(data_, bytes, count);
  data_[count] = 0;
  length_ = count;
  return true;
}

bool CBizAccPacketPush::CopyData(uint8_t* buffer, size_t capacity, size_t* count) const {
  if (capacity < kBizAccMaxPushData) return false;
  memcpy(buffer, data_, length_);
  if (count) *count = length_;
  return true;
}

bool CBizAccPacketPush::EncodeBody(CBizCpStream& s) {
  return s.PutU8(type_) && s.PutU16(static_cast<uint16_t>(length_)) && s.PutBytes(data_, length_);
}

bool CBizAccPacketPush::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  uint16_t n = 0;
  if (!r.u8(type_) || !r.u16(n) || r.left < n) return false;
  if (n > kBizAccMaxPushData) {
    // Too long to hold: skipped, delivered with an empty payload.
    s.DrainData(n);
    length_ = 0;
    data_[0] = 0;
    return true;
  }
  if (!r.bytes(data_, n)) return false;
  data_[n] = 0;
  length_ = n;
  return true;
}

bool CBizAccPacketPushSwitch::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  return r.u8(mode_) && r.u8(switchValue_);
}

bool CBizAccPacketPushSwitchResp::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  return r.u8(result_) && r.u8(value_);
}

bool CBizAccPacketSessionUpdate::DecodeBody(CBizCpStream& s, size_t limit) { return limit >= 32 && block_.Decode(s); }

bool CBizAccPacketRemoteLogin::EncodeBody(CBizCpStream& s) {
  return s.PutU8(kind_) && PutShortString(s, text_, 255) && s.PutU16(value_);
}

bool CBizAccPacketRemoteLogin::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  return r.u8(kind_) && r.shortString(text_, false) == 0 && r.u16(value_);
}

bool CBizAccPacketToken::EncodeBody(CBizCpStream& s) { return PutShortString(s, token_); }

bool CBizAccPacketToken::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  return r.shortString(token_, true) == 0;
}

bool CBizAccTimeControlResp::DecodeBody(CBizCpStream& s, size_t limit) {
  BodyReader r{s, limit};
  return r.u8(result_) && r.u16(keepalive_) && r.u16(expires_);
}

CBizAccPacket* CBizAccPacketFactory::Create(uint16_t rid) {
  switch (rid) {
    case BIZ_ACC_RID_ONLINE:
      return new CBizAccPacketOnline();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_ONLINE:
      return new CBizAccPacketOnlineResp();
    case BIZ_ACC_RID_ALIVE:
      return new CBizAccPacketAlive();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_ALIVE:
      return new CBizAccPacketAliveResp();
    case BIZ_ACC_RID_PUSH:
      return new CBizAccPacketPush();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH:
      return new CBizAccPacketPushResp();
    case BIZ_ACC_RID_PUSH_SWITCH:
      return new CBizAccPacketPushSwitch();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_PUSH_SWITCH:
      return new CBizAccPacketPushSwitchResp();
    case BIZ_ACC_RID_SESSION_UPDATE:
      return new CBizAccPacketSessionUpdate();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_SESSION_UPDATE:
      return new CBizAccPacketSessionUpdateResp();
    case BIZ_ACC_RID_REMOTE_LOGIN:
      return new CBizAccPacketRemoteLogin();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_REMOTE_LOGIN:
      return new CBizAccPacketRemoteLoginResp();
    case BIZ_ACC_RID_TOKEN:
      return new CBizAccPacketToken();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_TOKEN:
      return new CBizAccPacketTokenResp();
    case BIZ_ACC_RID_TIME_CONTROL:
      return new CBizAccTimeControl();
    case BIZ_ACC_RID_RESP | BIZ_ACC_RID_TIME_CONTROL:
      return new CBizAccTimeControlResp();
    default:
      return nullptr;
  }
}

bool CBizAccPacketStreamer::GetPacketInfo(CBizCpStream& stream, BizAccHeader& header) {
  if (!(stream.GetU32(header.len) && stream.GetU16(header.rid) && stream.GetU16(header.sid))) return false;
  return header.len >= 8 && header.len <= kBizAccMaxPacketLen;
}

CBizAccPacket* CBizAccPacketStreamer::Decode(CBizCpStream& stream, const BizAccHeader& header) {
  CBizAccPacket* p = factory_.Create(header.rid);
  if (!p) {
    size_t body = header.len >= 8 ? header.len - 8 : 0;
    stream.DrainData(body < stream.Size() ? body : stream.Size());
    return nullptr;
  }
  if (!p->Decode(stream, &header)) {
    printf("CBizAccPacketStreamer %p Decode error\r\n", static_cast<void*>(p));
    delete p;
    return nullptr;
  }
  return p;
}
