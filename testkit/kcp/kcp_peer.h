// The far side of a KCP conversation, scripted by a test: it writes and reads segments byte by byte
// from the wire layout (24-byte little-endian header: conversation u32, command u8, fragment u8,
// window u16, timestamp u32, sequence number u32, una u32, data length u32, then the data), over its own
// loopback UDP socket. It shares no code with the engine it talks to, so a fault in the engine's
// encoding cannot hide behind the same fault here. Any header field can be set to a hostile value.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/net/udp.h"

namespace tk::kcp {

enum Cmd : uint8_t { kPush = 81, kAck = 82, kWindowAsk = 83, kWindowTell = 84 };

struct Segment {
  uint32_t conv = 0;
  uint8_t cmd = kPush;
  uint8_t frg = 0;
  uint16_t wnd = 0;
  uint32_t ts = 0;
  uint32_t sn = 0;
  uint32_t una = 0;
  std::vector<uint8_t> data;
  // Written instead of data.size() when set: a length that lies about the data that follows.
  std::optional<uint32_t> lengthField;
};

// One datagram holding `segs` back to back.
std::vector<uint8_t> encode(const std::vector<Segment>& segs);
// Splits a datagram into segments; nullopt when a header or the data it announces runs past the end.
std::optional<std::vector<Segment>> decode(const std::vector<uint8_t>& datagram);
std::vector<uint8_t> bytesOf(const std::string& s);

class ScriptedPeer {
 public:
  explicit ScriptedPeer(const std::string& ip = "127.0.0.1");
  bool ok() const { return sock_.ok(); }
  sockaddr_in address() const { return sock_.address(); }

  // Where the peer sends to (the engine's socket).
  void setTarget(const sockaddr_in& to) { target_ = to; }
  bool send(const std::vector<Segment>& segs) { return sendRaw(encode(segs)); }
  bool sendRaw(const std::vector<uint8_t>& bytes) { return sock_.sendTo(target_, bytes); }

  // Waits (real time, bounded) for one datagram; its raw bytes go to `raw` when given.
  std::optional<std::vector<Segment>> receive(int timeoutMs = 2000, std::vector<uint8_t>* raw = nullptr);
  // Every segment of the datagrams that are already waiting (none expected: a short bounded look).
  std::vector<Segment> drain(int timeoutMs = 50);

 private:
  UdpSocket sock_;
  sockaddr_in target_{};
};

}  // namespace tk::kcp
