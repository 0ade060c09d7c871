// Datagrams from the network into the transport's channel: the header, the control types and the
// handshake record. Any bytes must be taken apart or refused without a fault.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qlmsdk/QLUDT/channel.h"
#include "qlmsdk/QLUDT/packet.h"
#include "testkit/fuzz/fuzz_driver.h"
#include "testkit/net/udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

void putWord(Bytes& b, uint32_t w) {
  for (int i = 3; i >= 0; --i) b.push_back(uint8_t(w >> (8 * i)));
}

// A packet as the wire carries it: header words, then payload words, all big-endian.
Bytes packet(std::initializer_list<uint32_t> header, std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : header) putWord(b, w);
  for (uint32_t w : words) putWord(b, w);
  return b;
}

// The channel on loopback and the plain socket that plays the peer, for the whole run.
struct Wire {
  Wire() {
    sockaddr_in local = tk::loopbackAddr("127.0.0.1", 0);
    channel.open(reinterpret_cast<const sockaddr*>(&local));
    channel.getSockAddr(reinterpret_cast<sockaddr*>(&self));
  }
  ~Wire() { channel.close(); }
  CChannel channel{AF_INET, 0};
  sockaddr_in self{};
  tk::UdpSocket raw;
};

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<Bytes>& seeds) {
  // The golden packet tests' handshake request and answer, control packets and a data packet.
  Bytes request = packet({0x80000000, 0, 0}, {4, 1, 0x12345678, 1400, 8192, 1, 0x0ABC1234, 0, 0x0900007F, 0, 0, 0, 1});
  request.resize(12 + 140, 0);
  Bytes answer = packet({0x80000000, 0, 0x0ABC1234},
                        {4, 1, 0x12345678, 1240, 4096, 0xFFFFFFFF, 0x00ABCDEF, 0x5EC0C1E5, 0x0100007F, 0, 0, 0, 1});
  answer.resize(12 + 140, 0);
  seeds = {
      request,
      answer,
      packet({0x80020000, 0, 0x3039}, {0x01020304}),
      packet({0x80020000, 7, 0x3039}, {0x01020304, 100000, 50000, 8190}),
      packet({0x80020000, 0x7FFFFFFF, 0x3039}, {0x01020304, 100000, 50000, 2, 4000, 90000}),
      packet({0x80030000, 0, 0x3039}, {0x00000065}),
      packet({0x80030000, 0, 0x3039}, {0x80000065, 0x00000066}),
      packet({0x80010000, 0, 0x3039}, {}),
      packet({0x80050000, 0, 0x3039}, {}),
      packet({0x80060000, 5, 0x3039}, {}),
      packet({0xFFFF0003, 0, 0x3039}, {0x01020304}),
      packet({0x00000001, 0xE0000003, 0x3039}, {0x01020304, 0x05060708}),
  };
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"data packet", "control packet", "handshake"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Wire* wire = new Wire;  // kept to the end of the process; the port closes with it
  // A keep-alive to a socket id no seed uses follows the input: once it arrives, the input was either taken
  // apart or refused, without waiting out the channel's receive time.
  constexpr int32_t kEndId = 0x5E471E1;
  static const Bytes end = packet({0x80010000, 0, uint32_t(kEndId)}, {});
  if (size > 1500 || !wire->raw.sendTo(wire->self, Bytes(data, data + size)) || !wire->raw.sendTo(wire->self, end))
    return 0;
  std::vector<char> buf(1500, 0);
  for (int tries = 0; tries < 200; ++tries) {  // each try waits at most 10 ms
    CPacket p;
    sockaddr_in from{};
    p.setData(buf.data());
    p.setLength(int(buf.size()));
    if (wire->channel.recvfrom(reinterpret_cast<sockaddr*>(&from), p) < 0) continue;
    if (p.getFlag() == 1 && p.getType() == 1 && p.m_iID == kEndId) break;
    if (p.getFlag() == 0) {
      TollivaneFuzzReached("data packet");
      continue;
    }
    TollivaneFuzzReached("control packet");
    if (p.getType() == 0) {
      CHandShake hs;
      if (hs.deserialize(p.data(), p.getLength()) == 0) TollivaneFuzzReached("handshake");
    }
  }
  return 0;
}
