/*
 * Turns DNS queries into bytes and received bytes into records. parseMessage walks the header, the
 * questions and the records with one Reader that only moves forward, and opens a second Reader
 * over the same bytes for a name inside rdata, because compression pointers count from the start
 * of the message. A failed read anywhere gives up the whole message. The encoder writes its names
 * uncompressed.
 */
#include "platform/services/dns_message.h"

#include <cctype>
#include <cstdio>

namespace tv::dnssd {
namespace {

constexpr size_t kMaxName = 255;
constexpr size_t kMaxRecords = 256;

// A cursor over borrowed bytes, which must outlive it. at_ never passes n_; skip relies on that,
// as its subtraction would wrap otherwise.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool u8(uint8_t& v) {
    if (at_ + 1 > n_) return false;
    v = d_[at_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (at_ + 2 > n_) return false;
    v = uint16_t(d_[at_] << 8 | d_[at_ + 1]);
    at_ += 2;
    return true;
  }
  bool u32(uint32_t& v) {
    uint16_t hi, lo;
    if (!u16(hi) || !u16(lo)) return false;
    v = uint32_t(hi) << 16 | lo;
    return true;
  }
  // A name at the current place, following compression pointers (each to an earlier place).
  bool name(Name& out) { return nameAt(at_, out, true); }
  bool skip(size_t k) {
    if (k > n_ - at_) return false;
    at_ += k;
    return true;
  }
  size_t at() const { return at_; }
  const uint8_t* data() const { return d_; }
  // Reads a name at `pos` without moving (for names inside rdata).
  bool nameAt(size_t pos, Name& out, bool advance) {
    out.clear();
    size_t total = 0, p = pos;
    bool jumped = false;
    // Each label, each pointer and the closing zero takes one turn, so 127 one-letter labels and
    // their zero just fit when there is no pointer.
    for (int hops = 0; hops < 128; ++hops) {
      if (p >= n_) return false;
      uint8_t len = d_[p];
      if ((len & 0xC0) == 0xC0) {
        if (p + 1 >= n_) return false;
        // The low 14 bits are an offset into the message: 0xC0 0x0C gives 12, the first byte after
        // the header.
        size_t to = size_t(len & 0x3F) << 8 | d_[p + 1];
        if (to >= p) return false;  // only backwards; the hop count ends any cycle
        // For the caller the name ends right after its first pointer; later jumps, and the zero
        // found at their end, must not move the place again.
        if (!jumped && advance) at_ = p + 2;
        jumped = true;
        p = to;
        continue;
      }
      if (len & 0xC0) return false;  // reserved label kinds
      if (len == 0) {
        if (!jumped && advance) at_ = p + 1;
        return true;
      }
      if (p + 1 + len > n_) return false;
      total += len + 1u;
      if (total > kMaxName) return false;
      out.emplace_back(reinterpret_cast<const char*>(d_ + p + 1), len);
      p += 1 + len;
    }
    return false;
  }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
};

void putName(std::vector<uint8_t>& out, const Name& name) {
  for (const auto& label : name) {
    // The top two bits of a length byte mark a pointer, which leaves six for the length, so a
    // longer label is cut to 63 bytes.
    size_t len = std::min<size_t>(label.size(), 63);
    out.push_back(uint8_t(len));
    out.insert(out.end(), label.begin(), label.begin() + long(len));
  }
  out.push_back(0);
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

bool sameName(const Name& a, const Name& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    // The casts keep tolower defined for bytes above 127, which would be negative where char is
    // signed.
    for (size_t k = 0; k < a[i].size(); ++k)
      if (std::tolower(static_cast<unsigned char>(a[i][k])) != std::tolower(static_cast<unsigned char>(b[i][k])))
        return false;
  }
  return true;
}

Name nameFromDotted(const std::string& dotted) {
  Name out;
  std::string label;
  // Each dot splits, so a label that itself holds a dot cannot come through here; NSNetService
  // puts its instance name into a Name directly.
  for (char c : dotted) {
    if (c == '.') {
      if (!label.empty()) out.push_back(label);
      label.clear();
    } else {
      label += c;
    }
  }
  if (!label.empty()) out.push_back(label);
  return out;
}

std::vector<uint8_t> encodeQuery(const Name& name, const std::vector<uint16_t>& types, bool unicast) {
  std::vector<uint8_t> out;
  put16(out, 0);  // id: 0 in multicast DNS
  put16(out, 0);  // flags: a standard query
  put16(out, uint16_t(types.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (uint16_t type : types) {
    putName(out, name);
    put16(out, type);
    put16(out, uint16_t(unicast ? 0x8001 : 0x0001));  // class IN, with the unicast-response bit
  }
  return out;
}

std::optional<Message> parseMessage(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  Reader r(data, size);
  Message m;
  uint16_t flags, qd, an, ns, ar;
  if (!r.u16(m.id) || !r.u16(flags) || !r.u16(qd) || !r.u16(an) || !r.u16(ns) || !r.u16(ar)) return std::nullopt;
  m.response = flags & 0x8000;
  // Questions are left out of this limit, but each takes at least five bytes, so the size of the
  // data bounds that loop.
  if (size_t(an) + ns + ar > kMaxRecords) return std::nullopt;
  for (int i = 0; i < qd; ++i) {
    Name n;
    if (!r.name(n) || !r.skip(4)) return std::nullopt;
  }
  for (int i = 0; i < an + ns + ar; ++i) {
    Record rec;
    uint16_t cls, len;
    if (!r.name(rec.name) || !r.u16(rec.type) || !r.u16(cls) || !r.u32(rec.ttl) || !r.u16(len)) return std::nullopt;
    const size_t start = r.at();
    // Moving past the rdata before decoding it makes the next record start where the stated length
    // says, whatever a name inside takes up.
    if (!r.skip(len)) return std::nullopt;
    const uint8_t* rd = data + start;
    switch (rec.type) {
      case kTypePTR: {
        // This Reader ends with the rdata, so a label cannot run into the next record, yet it
        // starts at the message's first byte, so pointers to earlier names still resolve.
        Reader inner(data, start + len);
        if (!inner.nameAt(start, rec.target, false)) return std::nullopt;
        break;
      }
      case kTypeSRV: {
        // Six bytes of numbers and at least one byte of name.
        if (len < 7) return std::nullopt;
        rec.priority = uint16_t(rd[0] << 8 | rd[1]);
        rec.weight = uint16_t(rd[2] << 8 | rd[3]);
        rec.port = uint16_t(rd[4] << 8 | rd[5]);
        Reader inner(data, start + len);
        if (!inner.nameAt(start + 6, rec.target, false)) return std::nullopt;
        break;
      }
      case kTypeA: {
        if (len != 4) return std::nullopt;
        char b[16];
        std::snprintf(b, sizeof b, "%u.%u.%u.%u", rd[0], rd[1], rd[2], rd[3]);
        rec.address = b;
        break;
      }
      default:
        rec.rdata.assign(rd, rd + len);
        break;
    }
    m.answers.push_back(std::move(rec));
  }
  return m;
}

}  // namespace tv::dnssd
