/*
 * Builds and reads the two packet kinds, and runs a peer whose thread receives datagrams, records
 * each one and answers those it is set to answer. Probe requests go back as a copy with the type
 * changed; connect-test requests get a freshly packed result. The test thread sends through the
 * same socket and changes the settings while the receive thread runs, so the eid and the list of
 * seen datagrams share one mutex and the simple switches are atomics.
 */
#include "testkit/vtlp2p/probe_peer.h"

#include <algorithm>
#include <cstring>

namespace tk::vtlp2p {

namespace {

void be16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
void be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
uint32_t rd32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Seven bits a byte, lowest group first, with the top bit set on all but the last: 300 becomes AC
// 02.
void varint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v | 0x80));
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

bool readVarint(const uint8_t*& p, const uint8_t* end, uint64_t* v) {
  *v = 0;
  // Ends after ten bytes at the latest (shifts 0 to 63), so a run of continuation bytes fails
  // instead of shifting past 64 bits.
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    uint8_t b = *p++;
    *v |= uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> probePacket(uint16_t type, uint32_t session, const std::string& eid, uint8_t role, size_t len) {
  // Built with at least 52 bytes so that the fixed offsets below exist even for a short `len`; the
  // cut comes at the end.
  std::vector<uint8_t> p(len > 52 ? len : 52, 0);
  p[0] = 1;
  p[1] = 9;
  p[2] = 3;
  p[3] = 0;
  be32(p, 4, 44);
  be16(p, 8, 10000);
  be16(p, 10, type);
  be32(p, 12, session);
  // A longer eid loses what is past 32 bytes; a shorter one keeps the zeros the vector started
  // with.
  memcpy(p.data() + 16, eid.data(), eid.size() < 32 ? eid.size() : 32);
  p[48] = role;
  if (len < 52) p.resize(len);
  return p;
}

std::vector<uint8_t> connectTestPacket(uint8_t direction, const std::string& eid, uint32_t session) {
  std::vector<uint8_t> body;
  body.push_back(0x0A);  // field 1, length-delimited
  varint(body, eid.size());
  body.insert(body.end(), eid.begin(), eid.end());
  body.push_back(0x10);  // field 2, varint
  varint(body, session);
  std::vector<uint8_t> out(8 + body.size(), 0);
  out[0] = 1;
  out[1] = 7;
  out[2] = 3;
  out[3] = direction;
  be32(out, 4, uint32_t(body.size()));
  std::copy(body.begin(), body.end(), out.begin() + 8);
  return out;
}

bool readConnectTest(const std::vector<uint8_t>& dg, uint8_t* direction, std::string* eid, uint32_t* session) {
  if (dg.size() < 8 || dg[0] != 1 || dg[1] != 7 || dg[2] != 3) return false;
  if (rd32(dg.data() + 4) != dg.size() - 8) return false;
  *direction = dg[3];
  eid->clear();
  *session = 0;
  const uint8_t* p = dg.data() + 8;
  const uint8_t* end = dg.data() + dg.size();
  while (p < end) {
    uint64_t key, v;
    if (!readVarint(p, end, &key)) return false;
    // The low three bits of a key are the wire type and the rest the field number: 0x0A is field 1
    // with a length, 0x10 is field 2 as a varint. Unknown fields of these two types are skipped,
    // and another type makes the message unreadable.
    if ((key & 7) == 2) {
      // The length is checked against the bytes left before it is used, so `p` cannot step past
      // `end`.
      if (!readVarint(p, end, &v) || v > uint64_t(end - p)) return false;
      if ((key >> 3) == 1) eid->assign(reinterpret_cast<const char*>(p), size_t(v));
      p += v;
    } else if ((key & 7) == 0) {
      if (!readVarint(p, end, &v)) return false;
      if ((key >> 3) == 2) *session = uint32_t(v);
    } else {
      return false;
    }
  }
  return true;
}

ProbePeer::ProbePeer(const std::string& ip) : sock_(ip) {
  // Started in the body, when all members the thread uses have been initialised.
  thread_ = std::thread([this] { run(); });
}

ProbePeer::~ProbePeer() {
  stop_ = true;
  thread_.join();
}

void ProbePeer::setConnectTestEid(const std::string& eid) {
  std::lock_guard<std::mutex> g(mu_);
  testEid_ = eid;
}

void ProbePeer::sendRequest(const sockaddr_in& to, uint32_t session, const std::string& eid, uint8_t role) {
  sock_.sendTo(to, probePacket(kProbeRequest, session, eid, role));
}

void ProbePeer::sendRaw(const sockaddr_in& to, const std::vector<uint8_t>& bytes) { sock_.sendTo(to, bytes); }

std::vector<Seen> ProbePeer::seen() {
  std::lock_guard<std::mutex> g(mu_);
  return seen_;
}

size_t ProbePeer::count(bool probe, uint16_t typeOrDirection) {
  std::lock_guard<std::mutex> g(mu_);
  size_t n = 0;
  // For probes the number is compared with the type, for anything else with the direction byte at
  // offset 3, which needs a datagram of at least four bytes.
  for (const auto& s : seen_)
    if (s.probe == probe && (probe ? s.type == typeOrDirection : s.bytes.size() > 3 && s.bytes[3] == typeOrDirection))
      ++n;
  return n;
}

void ProbePeer::run() {
  while (!stop_) {
    std::vector<uint8_t> dg;
    sockaddr_in from{};
    if (!sock_.recvFrom(dg, &from, 20)) continue;
    Seen s;
    s.bytes = dg;
    s.from = from;
    // What the peer answers goes out only once the datagram it answers is among those seen: the answer may
    // bring the other side's result, and a test that reads the datagrams then must find this one there.
    std::vector<uint8_t> answer;
    UdpSocket* answerFrom = &sock_;
    // 48 bytes reach just to the end of the eid, so a probe cut before its role still counts as
    // one and is read with role 0.
    if (dg.size() >= 48 && dg[0] == 1 && dg[1] == 9 && dg[2] == 3 && dg[3] == 0) {
      s.probe = true;
      s.type = uint16_t((dg[10] << 8) | dg[11]);
      s.session = rd32(dg.data() + 12);
      // The eid ends at its first zero byte, or after 32 bytes when it fills the field.
      size_t n = 0;
      while (n < 32 && dg[16 + n]) ++n;
      s.eid.assign(reinterpret_cast<const char*>(dg.data() + 16), n);
      s.role = dg.size() > 48 ? dg[48] : 0;
      if (s.type == kProbeRequest && answer_) {
        // Session, eid, role and length come back as they arrived; only bytes 10 and 11 change,
        // from 60 01 to 60 02.
        answer = dg;
        answer[10] = kProbeResponse >> 8;
        answer[11] = kProbeResponse & 0xFF;
      }
    } else {
      uint8_t dir;
      std::string eid;
      uint32_t session;
      std::string mine;
      {
        std::lock_guard<std::mutex> g(mu_);
        mine = testEid_;
      }
      if (readConnectTest(dg, &dir, &eid, &session) && dir == 1 && !mine.empty() && eid == mine) {
        answer = connectTestPacket(2, eid, session);
        if (UdpSocket* other = answerFrom_.load()) answerFrom = other;
      }
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      seen_.push_back(std::move(s));
    }
    // Sent after the lock is released, to the address the datagram came from.
    if (!answer.empty()) answerFrom->sendTo(from, answer);
  }
}

}  // namespace tk::vtlp2p
