/*
 * Encodes and decodes the LAN datagrams in memory, with no socket or shared state. Writers build
 * the innermost message first, because each length prefix and the head need the finished size,
 * then put lanHead() in front. Parsers let splitHead() check the frame and then walk the body with
 * Reader, setting `ok` only when the whole body has decoded.
 */
#include "testkit/vtllan/lan_wire.h"

namespace tk {

Bytes lanHead(uint8_t version, uint8_t kind, uint8_t number, uint8_t direction, uint32_t bodyLen) {
  return {
      version,         kind, number, direction, uint8_t(bodyLen >> 24), uint8_t(bodyLen >> 16), uint8_t(bodyLen >> 8),
      uint8_t(bodyLen)};
}

namespace {

// Low seven bits go first, and the top bit marks that more bytes follow. 300 becomes AC 02: 300 |
// 0x80 cut to a byte is AC, and 300 >> 7 is 2.
void rawVarint(Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

// A bounded protobuf reader: each call returns false at the end or on malformed input.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool varint(uint64_t* v) {
    *v = 0;
    // Shifts run from 0 to 63, so at most ten bytes are read; a tenth byte that still has its top
    // bit set makes the value malformed.
    for (int shift = 0; shift < 64; shift += 7) {
      if (p >= end) return false;
      uint8_t b = *p++;
      *v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  // Next field: number, wire type, and the value (varint) or the bytes (length-delimited).
  bool next(uint32_t* field, uint64_t* v, const uint8_t** data, size_t* len) {
    if (p >= end) return false;
    uint64_t key;
    if (!varint(&key)) return false;
    *field = uint32_t(key >> 3);
    switch (key & 7) {
      case 0:
        return varint(v);
      case 2: {
        uint64_t n;
        // The length is compared with what is left before the pointer moves, so `p` cannot pass
        // `end`. The bytes returned point into the caller's buffer and are not copied.
        if (!varint(&n) || n > uint64_t(end - p)) return false;
        *data = p;
        *len = size_t(n);
        p += n;
        *v = n;
        return true;
      }
      default:
        return false;
    }
  }
};

bool splitHead(const uint8_t* data, size_t len, uint8_t kind, uint8_t number, const uint8_t** body, size_t* bodyLen,
               uint8_t* direction) {
  if (len < 8 || data[1] != kind || data[2] != number) return false;
  uint32_t n = (uint32_t(data[4]) << 24) | (uint32_t(data[5]) << 16) | (uint32_t(data[6]) << 8) | data[7];
  // The datagram must be exactly head plus body. Length bytes 00 00 01 02 mean 258, so only a
  // total of 266 passes. The sum is done in 64 bits so that a huge length cannot wrap.
  if (uint64_t(n) + 8 != len) return false;
  *body = data + 8;
  *bodyLen = n;
  *direction = data[3];
  return true;
}

}  // namespace

void pbVarint(Bytes& out, uint32_t field, uint64_t v) {
  // The key is the field number shifted by three plus the wire type: field 1 as a varint is 08,
  // field 2 as bytes is 12 (hex).
  rawVarint(out, uint64_t(field) << 3);
  rawVarint(out, v);
}
void pbBytes(Bytes& out, uint32_t field, const Bytes& v) {
  rawVarint(out, (uint64_t(field) << 3) | 2);
  rawVarint(out, v.size());
  out.insert(out.end(), v.begin(), v.end());
}
void pbBytes(Bytes& out, uint32_t field, const std::string& v) { pbBytes(out, field, Bytes(v.begin(), v.end())); }

Bytes searchReplyBody(const LanDeviceInfo& d) {
  Bytes info;
  pbBytes(info, 1, d.name);
  pbVarint(info, 2, d.devType);
  pbVarint(info, 3, d.subType);
  pbVarint(info, 4, d.channels);
  pbVarint(info, 5, d.subStreams);
  if (!d.props.empty()) pbBytes(info, 6, d.props);
  if (!d.uoidEid.empty()) pbBytes(info, 7, d.uoidEid);
  Bytes body;
  if (!d.eid.empty()) pbBytes(body, 1, d.eid);
  pbBytes(body, 2, info);
  // Numeric fields are written even when zero (a transPort of 0 gives 18 00), while the empty
  // optional strings are left out.
  pbVarint(body, 3, d.transPort);
  pbVarint(body, 4, d.encryptType);
  return body;
}

Bytes searchReply(const LanDeviceInfo& d) {
  Bytes body = searchReplyBody(d);
  Bytes out = lanHead(1, 7, 1, 2, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

SearchRequest parseSearchRequest(const uint8_t* data, size_t len) {
  SearchRequest r;
  const uint8_t* body;
  size_t n;
  uint8_t dir;
  if (!splitHead(data, len, 7, 1, &body, &n, &dir) || data[0] != 1 || dir != 1) return r;
  Reader rd{body, body + n};
  uint32_t f = 0;
  uint64_t v = 0;
  const uint8_t* d = nullptr;
  size_t dl = 0;
  // An empty body skips the loop and is a valid request with neither field set. On a decode error,
  // fields already read stay set, so check `ok` first.
  while (rd.p < rd.end) {
    if (!rd.next(&f, &v, &d, &dl)) return r;
    if (f == 1) {
      r.hasType = true;
      r.devType = uint32_t(v);
    } else if (f == 2) {
      r.hasEid = true;
    }
  }
  r.ok = true;
  return r;
}

Bytes logRegister(uint32_t level) {
  Bytes reg;
  pbVarint(reg, 1, level);
  Bytes msg;
  pbBytes(msg, 1, reg);
  // For level 3 the inner message is 08 03, the body 0A 02 08 03, and the head carries length 4.
  Bytes out = lanHead(1, 7, 2, 1, uint32_t(msg.size()));
  out.insert(out.end(), msg.begin(), msg.end());
  return out;
}

LogLine parseLogLine(const uint8_t* data, size_t len) {
  LogLine l;
  const uint8_t* body;
  size_t n;
  // splitHead() stores the direction before the version is compared, so a line with another
  // version has `direction` set although `ok` is false.
  if (!splitHead(data, len, 7, 2, &body, &n, &l.direction) || data[0] != 1) return l;
  Reader outer{body, body + n};
  uint32_t f = 0;
  uint64_t v = 0;
  const uint8_t* d = nullptr;
  size_t dl = 0;
  bool seen = false;
  while (outer.p < outer.end) {
    if (!outer.next(&f, &v, &d, &dl)) return l;
    if (f != 2) return l;  // only a log line is expected from the service
    Reader inner{d, d + dl};
    const uint8_t* s = nullptr;
    size_t sl = 0;
    while (inner.p < inner.end) {
      if (!inner.next(&f, &v, &s, &sl)) return l;
      if (f == 1) {
        l.hasId = true;
        l.id = uint32_t(v);
      } else if (f == 2) {
        l.text.assign(reinterpret_cast<const char*>(s), sl);
      }
    }
    seen = true;
  }
  // An empty body decodes without error but holds no line, so it is not ok. If several lines are
  // present, later fields overwrite earlier ones.
  l.ok = seen;
  return l;
}

}  // namespace tk
