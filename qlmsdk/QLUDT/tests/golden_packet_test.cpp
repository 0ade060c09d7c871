// Wire bytes of the transport's packets, pinned as literal byte arrays. Each expected array is written from
// the protocol's record layouts by hand; none is produced by the transport's own encoder.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qlmsdk/QLUDT/channel.h"
#include "qlmsdk/QLUDT/list.h"
#include "qlmsdk/QLUDT/packet.h"
#include "testkit/net/udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A channel on loopback and a plain socket on the other end of the wire.
class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    sockaddr_in local = tk::loopbackAddr("127.0.0.1", 0);
    channel.open(reinterpret_cast<const sockaddr*>(&local));
    ASSERT_EQ(0, channel.getSockAddr(reinterpret_cast<sockaddr*>(&self)));
    ASSERT_TRUE(raw.ok());
  }
  void TearDown() override { channel.close(); }

  // Sends through the channel and returns the datagram as the far end got it.
  Bytes sendAndCapture(CPacket& p, const sockaddr_in* fwd = nullptr, int nbr = 0, const char* group = nullptr) {
    sockaddr_in to = raw.address();
    int sent =
        channel.sendto(reinterpret_cast<const sockaddr*>(&to), p, reinterpret_cast<const sockaddr*>(fwd), nbr, group);
    Bytes got;
    EXPECT_TRUE(raw.recvFrom(got, nullptr, 2000));
    EXPECT_EQ(sent, int(got.size()));
    return got;
  }

  // Sends raw bytes to the channel and receives them as a packet into `buf`.
  int receive(const Bytes& datagram, CPacket& p, std::vector<char>& buf) {
    EXPECT_TRUE(raw.sendTo(self, datagram));
    buf.assign(1500, 0);
    sockaddr_in from{};
    for (int tries = 0; tries < 200; ++tries) {  // each try waits at most 10 ms
      p.setData(buf.data());
      p.setLength(int(buf.size()));
      int n = channel.recvfrom(reinterpret_cast<sockaddr*>(&from), p);
      if (n >= 0) return n;
    }
    return -1;
  }

  CChannel channel{AF_INET, 0};
  sockaddr_in self{};
  tk::UdpSocket raw;
};

// A first request from the phone: socket 0x0ABC1234 asks 127.0.0.9 for channel 1 of device AB1234567,
// over a helper link (local channel 3), with its flag set.
const Bytes kHandshakeRequest = {
    0x80, 0x00, 0x00, 0x00,  // control, type 0 (handshake)
    0x00, 0x00, 0x00, 0x00,  // additional information
    0x00, 0x00, 0x00, 0x00,  // destination socket id: not known yet
    0x00, 0x00, 0x00, 0x04,  //   0 version 4
    0x00, 0x00, 0x00, 0x01,  //   4 socket type 1 (stream)
    0x12, 0x34, 0x56, 0x78,  //   8 initial sequence number
    0x00, 0x00, 0x05, 0x78,  //  12 segment size 1400
    0x00, 0x00, 0x20, 0x00,  //  16 flow window 8192
    0x00, 0x00, 0x00, 0x01,  //  20 request type 1
    0x0A, 0xBC, 0x12, 0x34,  //  24 socket id
    0x00, 0x00, 0x00, 0x00,  //  28 cookie
    0x09, 0x00, 0x00, 0x7F,  //  32 peer address 127.0.0.9 (address bytes least significant first)
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x01,                                                  //  48 channel 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  52 address B
    0x00, 0x00, 0x00, 0x00,                                                  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  68 address A
    0x00, 0x00, 0x00, 0x00,                                                  //
    0x00, 0x00, 0x00, 0x00,                                                  //  84 port B
    0x00, 0x00, 0x00, 0x00,                                                  //  88 port A
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  92 reserved words
    0x00, 0x00, 0x42, 0x41,                                                  // 104 device group "AB"
    0x00, 0x12, 0xD6, 0x87,                                                  // 108 device number 1234567
    0x01, 0x33, 0x29, 0x44,                                                  // 112 requester version 20130116
    0x00, 0x00, 0x00, 0x00,                                                  // 116 responder version
    0x00, 0x00, 0x00, 0x01,                                                  // 120 virtual link
    0x00, 0x00, 0x00, 0x03,                                                  // 124 local channel 3
    0x00, 0x00, 0x00, 0x01,                                                  // 128 flags: requester's at byte 131
    0x01, 0x33, 0xC7, 0x16,                                                  // 132 requester second version 20170518
    0x00, 0x00, 0x00, 0x00,                                                  // 136 responder second version
};

// A device's final answer to socket 0x0ABC1234: responder socket 0x00ABCDEF, cookie, seen the requester at
// 127.0.0.1, forwarding pair B 10.0.0.2:8080 and A 192.168.1.20:9000, responder flag set.
const Bytes kHandshakeAnswer = {
    0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0xBC, 0x12, 0x34,  // header to socket 0x0ABC1234
    0x00, 0x00, 0x00, 0x04,                                                  //   0 version
    0x00, 0x00, 0x00, 0x01,                                                  //   4 socket type
    0x12, 0x34, 0x56, 0x78,                                                  //   8 initial sequence number
    0x00, 0x00, 0x04, 0xD8,                                                  //  12 segment size 1240
    0x00, 0x00, 0x10, 0x00,                                                  //  16 flow window 4096
    0xFF, 0xFF, 0xFF, 0xFF,                                                  //  20 request type -1
    0x00, 0xAB, 0xCD, 0xEF,                                                  //  24 socket id
    0x5E, 0xC0, 0xC1, 0xE5,                                                  //  28 cookie
    0x01, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  32 peer address 127.0.0.1
    0x00, 0x00, 0x00, 0x00,                                                  //
    0x00, 0x00, 0x00, 0x01,                                                  //  48 channel
    0x02, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  52 address B 10.0.0.2
    0x00, 0x00, 0x00, 0x00,                                                  //
    0x14, 0x01, 0xA8, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  68 address A 192.168.1.20
    0x00, 0x00, 0x00, 0x00,                                                  //
    0x00, 0x00, 0x1F, 0x90,                                                  //  84 port B 8080
    0x00, 0x00, 0x23, 0x28,                                                  //  88 port A 9000
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  92 reserved words
    0x00, 0x00, 0x42, 0x41,                                                  // 104 device group "AB"
    0x00, 0x12, 0xD6, 0x87,                                                  // 108 device number
    0x01, 0x33, 0x29, 0x44,                                                  // 112 requester version
    0x01, 0x33, 0x29, 0x44,                                                  // 116 responder version 20130116
    0x00, 0x00, 0x00, 0x00,                                                  // 120 virtual link
    0x00, 0x00, 0x00, 0x00,                                                  // 124 local channel
    0x00, 0x00, 0x01, 0x01,                                                  // 128 flags: responder 130, requester 131
    0x01, 0x33, 0xC7, 0x16,                                                  // 132 requester second version
    0x01, 0x33, 0xC7, 0x17,                                                  // 136 responder second version 20170519
};

TEST_F(Wire, HandshakeRequestBytes) {
  CHandShake hs;
  hs.m_iVersion = 4;
  hs.m_iType = 1;
  hs.m_iISN = 0x12345678;
  hs.m_iMSS = 1400;
  hs.m_iFlightFlagSize = 8192;
  hs.m_iReqType = 1;
  hs.m_iID = 0x0ABC1234;
  hs.m_iCookie = 0;
  sockaddr_in peer = tk::loopbackAddr("127.0.0.9", 0);
  std::memcpy(&hs.m_piPeerIP[0], &peer.sin_addr.s_addr, 4);  // the address bytes as one word of memory
  hs.m_iChannel = 1;
  std::memcpy(hs.m_chGroup, "AB\0\0", 4);
  hs.m_iNbr = 1234567;
  hs.m_iReqVersion = 20130116;
  hs.m_uchVirtual = 1;
  hs.m_iLocalChannel = 3;
  hs.m_uchReqFlag = 1;
  hs.m_iReqVersion2 = 20170518;

  char rec[CHandShake::m_iContentSize];
  int size = sizeof rec;
  ASSERT_EQ(0, hs.serialize(rec, size));
  ASSERT_EQ(140, size);
  CPacket p;
  p.pack(0, nullptr, rec, size);
  p.m_iID = 0;
  Bytes got = sendAndCapture(p);
  ASSERT_EQ(got.size(), 152u);
  EXPECT_EQ(got, kHandshakeRequest);
  EXPECT_EQ(Bytes(got.begin() + 12 + 104, got.begin() + 12 + 108), (Bytes{0x00, 0x00, 0x42, 0x41}));
  EXPECT_EQ(got[12 + 131], 0x01);

  // The packet the caller handed in is left as it was.
  EXPECT_EQ(p.m_nHeader[0], 0x80000000u);
  CHandShake again;
  ASSERT_EQ(0, again.deserialize(p.data(), p.getLength()));
  EXPECT_EQ(again.m_iISN, 0x12345678);
  EXPECT_EQ(again.m_iNbr, 1234567);
}

TEST_F(Wire, HandshakeAnswerFields) {
  CPacket p;
  std::vector<char> buf;
  ASSERT_EQ(140, receive(kHandshakeAnswer, p, buf));
  EXPECT_EQ(p.getFlag(), 1);
  EXPECT_EQ(p.getType(), 0);
  EXPECT_EQ(p.m_iID, 0x0ABC1234);
  CHandShake hs;
  ASSERT_EQ(0, hs.deserialize(p.data(), p.getLength()));
  EXPECT_EQ(hs.m_iVersion, 4);
  EXPECT_EQ(hs.m_iISN, 0x12345678);
  EXPECT_EQ(hs.m_iMSS, 1240);
  EXPECT_EQ(hs.m_iFlightFlagSize, 4096);
  EXPECT_EQ(hs.m_iReqType, -1);
  EXPECT_EQ(hs.m_iID, 0x00ABCDEF);
  EXPECT_EQ(hs.m_iCookie, 0x5EC0C1E5);
  auto dotted = [](uint32_t word) {
    in_addr a;
    std::memcpy(&a.s_addr, &word, 4);
    return std::string(inet_ntoa(a));
  };
  EXPECT_EQ(dotted(hs.m_piPeerIP[0]), "127.0.0.1");
  EXPECT_EQ(dotted(hs.m_piAddrB[0]), "10.0.0.2");
  EXPECT_EQ(dotted(hs.m_piAddrA[0]), "192.168.1.20");
  EXPECT_EQ(hs.m_piAddrA[0], 0x1401A8C0u);  // p + q<<8 + r<<16 + s<<24
  EXPECT_EQ(hs.m_iPortB, 8080);
  EXPECT_EQ(hs.m_iPortA, 9000);
  EXPECT_EQ(std::string(hs.m_chGroup, 2), "AB");
  EXPECT_EQ(hs.m_chGroup[2], 0);
  EXPECT_EQ(hs.m_iNbr, 1234567);
  EXPECT_EQ(hs.m_iRspVersion, 20130116);
  EXPECT_EQ(hs.m_iRspVersion2, 20170519);
  EXPECT_EQ(hs.m_uchRspFlag, 1);
  EXPECT_EQ(hs.m_uchReqFlag, 1);
  EXPECT_EQ(hs.m_uchVirtual, 0);
}

struct ControlCase {
  const char* name;
  int type;
  int32_t addInfo;  // -1: none given
  std::vector<uint32_t> words;
  Bytes wire;
};

TEST_F(Wire, ControlPacketBytes) {
  const ControlCase cases[] = {
      {"light ACK",
       2,
       -1,
       {0x01020304},
       {0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39,  //
        0x01, 0x02, 0x03, 0x04}},
      {"full ACK", 2, 7, {0x01020304, 100000, 50000, 8190}, {0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07,
                                                             0x00, 0x00, 0x30, 0x39,  //
                                                             0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x86, 0xA0,
                                                             0x00, 0x00, 0xC3, 0x50, 0x00, 0x00, 0x1F, 0xFE}},
      {"full ACK with speed and capacity",
       2,
       0x7FFFFFFF,
       {0x01020304, 100000, 50000, 2, 4000, 90000},
       {0x80, 0x02, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x30, 0x39,                          //
        0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x86, 0xA0, 0x00, 0x00, 0xC3, 0x50, 0x00, 0x00, 0x00, 0x02,  //
        0x00, 0x00, 0x0F, 0xA0, 0x00, 0x01, 0x5F, 0x90}},
      {"loss report, one packet",
       3,
       -1,
       {0x00000065},
       {0x80, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39,  //
        0x00, 0x00, 0x00, 0x65}},
      {"loss report, two adjacent packets", 3, -1, {0x80000065, 0x00000066}, {0x80, 0x03, 0x00, 0x00, 0x00, 0x00,
                                                                              0x00, 0x00, 0x00, 0x00, 0x30, 0x39,  //
                                                                              0x80, 0x00, 0x00, 0x65, 0x00, 0x00,
                                                                              0x00, 0x66}},
      {"keep-alive",
       1,
       -1,
       {},
       {0x80, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39, 0x00, 0x00, 0x00, 0x00}},
      {"shutdown",
       5,
       -1,
       {},
       {0x80, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39, 0x00, 0x00, 0x00, 0x00}},
      {"ACK-of-ACK",
       6,
       7,
       {},
       {0x80, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x30, 0x39, 0x00, 0x00, 0x00, 0x00}},
      {"message drop request", 7, int32_t(0xC0000009), {100, 102}, {0x80, 0x07, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x09,
                                                                    0x00, 0x00, 0x30, 0x39,  //
                                                                    0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x66}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words = c.words;
    int32_t add = c.addInfo;
    CPacket p;
    p.pack(c.type, add == -1 ? nullptr : &add, words.empty() ? nullptr : words.data(), int(4 * words.size()));
    p.m_iID = 12345;
    Bytes got = sendAndCapture(p);
    EXPECT_EQ(got, c.wire);
    // The payload words are back in host order for the caller.
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], c.words[i]);
  }
}

TEST_F(Wire, ReceivedControlWordsAreInHostOrder) {
  // A full ACK of the 24-byte form, then a loss report with one range and one single number.
  CPacket p;
  std::vector<char> buf;
  ASSERT_EQ(24, receive({0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x30, 0x39,  //
                         0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x27, 0x10, 0x00, 0x00, 0x13, 0x88,  //
                         0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x07, 0xD0},
                        p, buf));
  EXPECT_EQ(p.getType(), 2);
  EXPECT_EQ(p.getAckSeqNo(), 5);
  EXPECT_EQ(p.m_iID, 12345);
  const auto* w = reinterpret_cast<const uint32_t*>(p.data());
  EXPECT_EQ(w[0], 256u);
  EXPECT_EQ(w[1], 10000u);
  EXPECT_EQ(w[2], 5000u);
  EXPECT_EQ(w[3], 64u);
  EXPECT_EQ(w[4], 1000u);
  EXPECT_EQ(w[5], 2000u);

  ASSERT_EQ(12, receive({0x80, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39,  //
                         0x80, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x10},
                        p, buf));
  EXPECT_EQ(p.getType(), 3);
  w = reinterpret_cast<const uint32_t*>(p.data());
  EXPECT_EQ(w[0], 0x8000000Au);
  EXPECT_EQ(w[1], 12u);
  EXPECT_EQ(w[2], 16u);

  // User-defined control type: bits 16-30 only, so 0xFFFF and 0x7FFF read alike.
  ASSERT_EQ(4, receive({0xFF, 0xFF, 0x00, 0x03, 0, 0, 0, 0, 0x00, 0x00, 0x30, 0x39, 1, 2, 3, 4}, p, buf));
  EXPECT_EQ(p.getFlag(), 1);
  EXPECT_EQ(p.getType(), 0x7FFF);
}

TEST_F(Wire, DataPacketBytesAndMessageWord) {
  // Data payloads travel as they stand, header words in network order.
  char payload[5] = {'h', 'e', 'l', 'l', 'o'};
  CPacket p;
  p.m_iSeqNo = 0x7FFFFFFF;
  p.m_iMsgNo = int32_t(0xE0000003u);  // only packet of message 3, in order
  p.m_iID = 0x01020304;
  p.setData(payload);
  p.setLength(5);
  Bytes got = sendAndCapture(p);
  EXPECT_EQ(got, (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x04,  //
                        'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(p.getFlag(), 0);
  EXPECT_EQ(p.getMsgBoundary(), 3);
  EXPECT_TRUE(p.getMsgOrderFlag());
  EXPECT_EQ(p.getMsgSeq(), 3);
  p.m_iMsgNo = int32_t(0x80000010u);  // first packet, not in order
  EXPECT_EQ(p.getMsgBoundary(), 2);
  EXPECT_FALSE(p.getMsgOrderFlag());
  p.m_iMsgNo = 0x40000010;  // last packet
  EXPECT_EQ(p.getMsgBoundary(), 1);
  p.m_iMsgNo = 0x1FFFFFFF;  // middle packet, largest message number
  EXPECT_EQ(p.getMsgBoundary(), 0);
  EXPECT_EQ(p.getMsgSeq(), 0x1FFFFFFF);
}

TEST_F(Wire, ForwardingPrefixes) {
  int32_t seq = 0x01020304;
  const Bytes lightAck = {0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x39,  //
                          0x01, 0x02, 0x03, 0x04};
  {
    SCOPED_TRACE("address prefix");
    CPacket p;
    p.pack(2, nullptr, &seq, 4);
    p.m_iID = 12345;
    sockaddr_in fwd = tk::loopbackAddr("192.168.1.20", 9000);
    Bytes want = {0x90, 0x00, 0x00, 0x00,  // 144, little-endian
                  0x00, 0x00,              // length and family bytes: 0
                  0x23, 0x28,              // port 9000
                  0xC0, 0xA8, 0x01, 0x14,  // 192.168.1.20
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    want.insert(want.end(), lightAck.begin(), lightAck.end());
    EXPECT_EQ(sendAndCapture(p, &fwd), want);
  }
  {
    SCOPED_TRACE("number prefix");
    CPacket p;
    p.pack(2, nullptr, &seq, 4);
    p.m_iID = 12345;
    Bytes want = {0x8D, 0x00, 0x00, 0x00,   // 141, little-endian
                  0x87, 0xD6, 0x12, 0x00,   // device number 1234567, little-endian
                  'A',  'B',  0x00, 0x00};  // group letters as they stand
    want.insert(want.end(), lightAck.begin(), lightAck.end());
    EXPECT_EQ(sendAndCapture(p, nullptr, 1234567, "AB\0\0"), want);
    // The next send without a prefix carries none.
    EXPECT_EQ(sendAndCapture(p), lightAck);
  }
  {
    SCOPED_TRACE("the address prefix wins over the number");
    CPacket p;
    p.pack(1);
    p.m_iID = 12345;
    sockaddr_in fwd = tk::loopbackAddr("10.0.0.2", 80);
    Bytes got = sendAndCapture(p, &fwd, 1234567, "AB\0\0");
    ASSERT_EQ(got.size(), 36u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 12),
              (Bytes{0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x0A, 0x00, 0x00, 0x02}));
  }
}

TEST(LossReportWords, SingleNumbersAndRanges) {
  // The receiver's periodic report: a lone gap is one word, adjacent gaps a range of two words, the first
  // with bit 31 set; also across the wrap of the sequence numbers.
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> gaps;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {{{100, 100}, {102, 103}, {110, 114}}, {100, 0x80000066u, 103, 0x8000006Eu, 114}},
      {{{0x7FFFFFFF, 0x7FFFFFFF}, {1, 2}}, {0x7FFFFFFFu, 0x80000001u, 2}},
      {{{0x7FFFFFFE, 1}}, {0xFFFFFFFEu, 1}},
  };
  for (const auto& c : cases) {
    CRcvLossList list(64);
    for (const auto& g : c.gaps) list.insert(g.first, g.second);
    int32_t words[16] = {};
    int len = 0;
    list.getLossArray(words, len, 16, 0);
    ASSERT_EQ(len, int(c.words.size()));
    for (int i = 0; i < len; ++i) EXPECT_EQ(uint32_t(words[i]), c.words[i]) << i;
  }
}

}  // namespace
