// The provisioning signals as a device hears them: addresses, lengths and tones decoded from the other side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "NPlayer/src/sound_wave.h"
#include "app/adddevice/wifi/QLKSmartRouteHelper.h"
#include "app/adddevice/wifi/signals/address_sender.h"
#include "app/adddevice/wifi/signals/broadcast_sender.h"
#include "app/adddevice/wifi/signals/length_sender.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/signals/smart_connection.h"
#include "app/adddevice/wifi/tests/signal_recorder.h"
#include "testkit/wifi/air_decoders.h"

namespace {

// Plays the receiving device for signals carried in multicast addresses, datagram lengths and
// sound. The network tests mostly follow one path: install a recorder as the outlet, start a
// sender, wait for a known number of datagrams, stop it, and rebuild the settings from the hosts
// and payload sizes caught. The sound test collects samples through a callback and decodes those.
// Keys, outlet and the shared sender objects belong to the whole process, so scoped helpers put
// keys back and remove the recorder.
const std::string kTestSmartKey = "TestSmartKey0123";
const std::vector<uint8_t> kTestAddressKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                              0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// Installs the two test keys for one scope. The old keys must be saved before the new ones are
// set, or the destructor would restore the test keys. The other settings take their defaults
// meanwhile.
struct TestKeys {
  TestKeys() {
    wifisig::SignalKeys k;
    k.smartConnectionKey = kTestSmartKey;
    k.addressSenderKey = kTestAddressKey;
    saved = wifisig::signalKeys();
    wifisig::setSignalKeys(k);
  }
  ~TestKeys() { wifisig::setSignalKeys(saved); }
  wifisig::SignalKeys saved;
};

uint32_t parseV4(const std::string& host) {
  unsigned a, b, c, d;
  if (std::sscanf(host.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

std::string hex(const std::vector<uint8_t>& v) {
  std::string s;
  char b[4];
  for (uint8_t x : v) {
    std::snprintf(b, sizeof b, "%02x", x);
    s += b;
  }
  return s;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(SmartConnection, PreSharedKeyFollowsTheStandardVector) {
  // The passphrase comes first and the SSID, which salts the derivation, second; the result is 32
  // bytes, here 64 hex digits.
  EXPECT_EQ(hex(SmartConnection_Psk(bytes("password"), bytes("IEEE"))),
            "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
}

TEST(SmartConnection, ElementLimits) {
  SmartConnectionContext* c = SmartConnection_Create(nullptr, 0, nullptr, 3);
  ASSERT_NE(c, nullptr);
  // Sizes on both sides of each limit: 32 and 33 bytes for element 2, the SSID, and 63 and 64 for
  // element 3, the password.
  const std::vector<uint8_t> s32(32, 'a'), s33(33, 'a'), p63(63, 'p'), p64(64, 'p');
  EXPECT_EQ(SmartConnection_SetElement(c, 2, s32.data(), 32), 0);
  EXPECT_EQ(SmartConnection_SetElement(c, 2, s33.data(), 33), -1);
  EXPECT_EQ(c->ssid.size(), 32u);  // the refused value left the earlier one
  EXPECT_EQ(SmartConnection_SetElement(c, 3, p63.data(), 63), 0);
  EXPECT_EQ(SmartConnection_SetElement(c, 3, p64.data(), 64), -1);
  const uint8_t two[2] = {1, 2};
  // Element 1 is a single byte, so two are refused; the next line shows that number 4 is not
  // settable at all.
  EXPECT_EQ(SmartConnection_SetElement(c, 1, two, 2), -1);
  EXPECT_EQ(SmartConnection_SetElement(c, 4, two, 1), -1);
  SmartConnection_Free(c);
  SmartConnection_Free(nullptr);
  int proto = 0, lib = 0;
  SmartConnection_GetVersion(&proto, &lib);
  EXPECT_EQ(proto, 4);
  EXPECT_EQ(lib, 10);
  uint8_t out[16];
  // The last argument carries the room in the output buffer; 8 bytes cannot take a 16-byte block.
  int room = 8;
  const uint8_t block[16] = {};
  EXPECT_EQ(RT_AES_Encrypt(block, 16, block, 16, out, &room), -1);
  // With enough room again, the wrong lengths alone can cause the next two refusals.
  room = 16;
  EXPECT_EQ(RT_AES_Encrypt(block, 15, block, 16, out, &room), -1);
  EXPECT_EQ(RT_AES_Encrypt(block, 16, block, 20, out, &room), -1);
}

TEST(SmartConnection, TheHelperSendsWhatADeviceDeciphers) {
  TestKeys keys;
  ScopedSignalRecorder air;
  auto& helper = QLKSmartRouteHelper::shareSmartRouteHelp();
  // The helper is shared, so a context left from earlier use has to go before the start without
  // one can be checked.
  helper.stopSmartConnection();
  EXPECT_EQ(helper.startSmartConnection("HomeNet", "secret12", "default", 7), -1);  // no context yet
  EXPECT_EQ(helper.getSmartRouteProtoVersion(), 4);
  EXPECT_EQ(helper.getSmartRouteLibVersion(), 10);
  ASSERT_EQ(helper.initSmartConnection(1, 2), 0);
  ASSERT_EQ(helper.initSmartConnection(1, 2), 0);  // the first context goes, none sends yet
  EXPECT_TRUE(air.rec->sent().empty());
  ASSERT_EQ(helper.startSmartConnection("HomeNet", "secret12", "default", 7), 0);
  // Four datagrams a round; the longest list (method-2 data) needs its own length in rounds.
  const auto sent = air.rec->waitFor(4 * 50);
  EXPECT_EQ(helper.stopSmartConnection(), 0);
  EXPECT_EQ(helper.stopSmartConnection(), 0);
  EXPECT_FALSE(helper.hasContext());

  // Rounds send m1 header, m1 data, m2 header, m2 data in turn.
  std::vector<uint32_t> m1h, m1d, m2h, m2d;
  // Stepping by four and testing i + 3 leaves out a last round that was caught incomplete.
  for (size_t i = 0; i + 3 < sent.size(); i += 4) {
    m1h.push_back(parseV4(sent[i].host));
    m1d.push_back(parseV4(sent[i + 1].host));
    m2h.push_back(parseV4(sent[i + 2].host));
    m2d.push_back(parseV4(sent[i + 3].host));
    EXPECT_EQ(sent[i].payload.size(), 18u);
    EXPECT_EQ(sent[i + 1].payload.size(), 18u);
    // The method-2 header list has six entries, one per round of four datagrams, so its first
    // entry returns at i = 0, 24, 48 and is one byte shorter than the others.
    EXPECT_EQ(sent[i + 2].payload.size(), i % 24 == 0 ? 18u : 19u);
    EXPECT_EQ(sent[i + 3].payload.size(), 19u);
  }
  for (const auto& d : sent) {
    EXPECT_EQ(d.port, 8888);
    for (uint8_t b : d.payload) EXPECT_LT(b, 128);
  }
  // The last three entries carry the target's hardware address two bytes at a time. No target is
  // given here, so they read 255.255; in the next test the target 1, 2, 3... gives 234.21.1.2.
  const std::vector<uint32_t> header = {parseV4("234.18.18.18"),   parseV4("234.19.19.19"),
                                        parseV4("234.20.20.20"),   parseV4("234.21.255.255"),
                                        parseV4("234.22.255.255"), parseV4("234.23.255.255")};
  EXPECT_EQ(std::vector<uint32_t>(m1h.begin(), m1h.begin() + 6), header);
  EXPECT_EQ(std::vector<uint32_t>(m2h.begin(), m2h.begin() + 6), header);
  EXPECT_EQ(m2d[3], parseV4("234.24.4.0"));
  // The low byte is masked off because it holds n, the encrypted length, which the test reads from
  // the signal as a device would.
  EXPECT_EQ(m2d[4] & 0xFFFFFF00u, parseV4("234.25.12.0"));
  const size_t n = m2d[4] & 0xFF;
  EXPECT_EQ(n % 16, 0u);
  // Method 1: 234.24.L.auth, 234.25.ssid-length.password-length.
  EXPECT_EQ(m1d[3], parseV4("234.24.49.7"));  // 7 + 8 + 34
  EXPECT_EQ(m1d[4], parseV4("234.25.7.8"));

  // An address carries two frame bytes, so the 12 bytes ahead of the encrypted part take 6
  // addresses and the rest n / 2: for n = 80 that is 46 addresses for 92 bytes. The 50 recorded
  // rounds cover this up to n = 88.
  const size_t frameAddrs = 6 + n / 2;
  // The sender repeats its list, so the decoder gets exactly one pass of it.
  const std::vector<uint32_t> oneFrame(m2d.begin(), m2d.begin() + long(frameAddrs));
  const auto frame = tk::wifi::smartFrameFromAddresses(oneFrame);
  ASSERT_EQ(frame.size(), 12 + n) << hex(frame);
  const auto tlv = tk::wifi::readSmartTlvFrame(tk::wifi::smartFrameFromAddresses(oneFrame), kTestSmartKey);
  ASSERT_TRUE(tlv.ok);
  EXPECT_EQ(tlv.authMode, 7);
  EXPECT_EQ(tlv.ssid, "HomeNet");
  EXPECT_EQ(tlv.password, "secret12");
  EXPECT_EQ(tlv.custom, "default");
  // The frame also carries the derived key, made from the password and the SSID.
  EXPECT_EQ(tlv.psk, SmartConnection_Psk(bytes("secret12"), bytes("HomeNet")));
  // A device with another key reads nothing sensible.
  EXPECT_NE(tk::wifi::readSmartTlvFrame(tk::wifi::smartFrameFromAddresses(oneFrame), "OtherKey01234567").ssid,
            "HomeNet");
}

TEST(SmartConnection, NoPasswordAndEmptyFrames) {
  TestKeys keys;
  ScopedSignalRecorder air;
  const uint8_t target[6] = {1, 2, 3, 4, 5, 6};
  SmartConnectionContext* c = SmartConnection_Create(nullptr, 0, target, 1);
  const uint8_t auth = 0;
  SmartConnection_SetElement(c, 1, &auth, 1);
  ASSERT_EQ(SmartConnection_Start(c), 0);
  air.rec->waitFor(4);
  // Sending is stopped before the context's lists are read, and the context is freed after the
  // last look at them.
  SmartConnection_Stop(c);
  EXPECT_EQ(c->fixedFrame.size(), 10u);  // the header alone
  EXPECT_EQ(c->m1Data.size(), 5u);
  EXPECT_EQ(c->tlvFrame.size(), 12u + 16u);  // the auth mode element alone, one block
  EXPECT_EQ(c->m1Data[0], parseV4("234.21.1.2"));
  for (const auto& d : air.rec->sent()) EXPECT_EQ(d.payload.size(), 18u);  // method set 1: no method-2 lists
  SmartConnection_Free(c);
}

TEST(AddressSender, LongestMessageDecryptsWithTheKey) {
  TestKeys keys;
  HiSiliconNetworkRecord r;
  r.ssid = std::string(32, 's');
  r.password = std::string(64, 'p');
  r.security = 2;
  r.deviceName = "050e";
  r.ip = "192.168.1.23";
  auto& sender = HiSiliconAddressSender::shared();
  // Built twice from the same record, so that the two messages can be compared: the bytes differ
  // while both decrypt to the same plain text.
  ASSERT_TRUE(sender.buildMessage(r));
  const auto first = sender.message();
  ASSERT_TRUE(sender.buildMessage(r));
  const auto msg = sender.message();
  // 196 bytes in all: the first 66 travel in 33 addresses as part A, the other 130 in 65 addresses
  // as part B.
  ASSERT_EQ(msg.size(), 66u + 112u + 18u);
  EXPECT_NE(first, msg);  // new key and vectors every time
  for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(msg[i] != 0 && msg[i] != 255);

  const auto heard = tk::wifi::readAddressMessage(msg, kTestAddressKey);
  ASSERT_TRUE(heard.checksumsOk);
  ASSERT_EQ(heard.plain.size(), 112u);
  std::vector<uint8_t> expect{32, 64};
  expect.insert(expect.end(), 32, 's');
  expect.insert(expect.end(), 64, 'p');
  // After the lengths and the two texts come nine bytes, among them the four parts of the ip and,
  // at the end, the name "050e" as 0x05 0x0e. That makes 2 + 32 + 64 + 9 = 107, filled with zeros
  // to 112, seven AES blocks.
  for (uint8_t b : {0x21, 192, 168, 1, 23, 0x35, 0x16, 0x05, 0x0e}) expect.push_back(b);
  ASSERT_EQ(expect.size(), 107u);
  expect.resize(112, 0);
  EXPECT_EQ(heard.plain, expect);
  EXPECT_EQ(tk::wifi::readAddressMessage(first, kTestAddressKey).plain, expect);

  ScopedSignalRecorder air;
  // startSending returns only after stopSending, so it needs a thread of its own; the test stops
  // the loop before joining, or the join would wait for good.
  std::thread t([&] { EXPECT_EQ(sender.startSending(true, 3516), 1); });
  // Ten lead-in datagrams, both parts, and one more to show that the loop goes on after part B.
  const auto sent = air.rec->waitFor(10 + 33 + 65 + 1);
  sender.stopSending();
  t.join();
  ASSERT_GE(sent.size(), 109u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(sent[size_t(i)].host, "239.65.0.0");
    EXPECT_EQ(sent[size_t(i)].payload, std::vector<uint8_t>(12, 0xFF));
  }
  // Part A then part B, rebuilt from the addresses alone, is the message.
  std::vector<uint8_t> rebuilt;
  for (size_t i = 10; i < 10 + 33 + 65; ++i) {
    const uint32_t a = parseV4(sent[i].host);
    EXPECT_EQ(a >> 24, 239u);
    // The second part of the address is the position and starts again at 0 with part B: i = 42 is
    // position 32 of part A, i = 43 position 0 of part B. The payload size, 6 or 12, tells the
    // parts apart.
    EXPECT_EQ((a >> 16) & 0xFF, i < 43 ? i - 10 : i - 43);
    EXPECT_EQ(sent[i].payload.size(), i < 43 ? 6u : 12u);
    EXPECT_EQ(sent[i].port, 3516);
    rebuilt.push_back(uint8_t(a >> 8));
    rebuilt.push_back(uint8_t(a));
  }
  EXPECT_EQ(rebuilt, msg);
  EXPECT_TRUE(sender.message().empty());  // discarded when the loop ends
}

TEST(AddressSender, RefusedRecordsBuildNothing) {
  TestKeys keys;
  auto& sender = HiSiliconAddressSender::shared();
  HiSiliconNetworkRecord ok;
  ok.ssid = "abc";
  ok.password = "12345678";
  ok.deviceName = "5:e0";
  ok.ip = "10.0.0.2";
  struct Case {
    const char* what;
    std::function<void(HiSiliconNetworkRecord&)> change;
    bool built;
  } cases[] = {
      {"8-character key", [](auto&) {}, true},
      {"7-character WPA key", [](auto& r) { r.password = "1234567"; }, false},
      {"open with a password", [](auto& r) { r.security = 0; }, false},
      {"open without", [](auto& r) { r.security = 0, r.password = ""; }, true},
      {"33-byte SSID", [](auto& r) { r.ssid = std::string(33, 'x'); }, false},
      {"empty SSID", [](auto& r) { r.ssid = ""; }, false},
      {"security 5", [](auto& r) { r.security = 5; }, false},
      {"three-part ip", [](auto& r) { r.ip = "10.0.2"; }, false},
      {"five-part ip", [](auto& r) { r.ip = "10.0.0.2.7"; }, false},
      {"ip part past 255", [](auto& r) { r.ip = "10.0.0.258"; }, false},
      {"ip with an empty part", [](auto& r) { r.ip = "10..0.2"; }, false},
      {"ip with a letter", [](auto& r) { r.ip = "10.0.0.2x"; }, false},
      {"highest ip", [](auto& r) { r.ip = "255.255.255.255"; }, true},
      {"name of three", [](auto& r) { r.deviceName = "abc"; }, false},
      {"WEP of 5", [](auto& r) { r.security = 1, r.password = "abcde"; }, true},
      {"WEP of 6", [](auto& r) { r.security = 1, r.password = "abcdef"; }, false},
  };
  for (auto& c : cases) {
    // A fresh copy for each case, so that it differs from the good record in its own change alone.
    HiSiliconNetworkRecord r = ok;
    c.change(r);
    // Clear the last message by sending it nowhere.
    EXPECT_EQ(sender.buildMessage(r), c.built) << c.what;
  }
  // A WEP key of 5 goes inside quotes and counts them.
  HiSiliconNetworkRecord wep = ok;
  wep.security = 1;
  wep.password = "abcde";
  const auto p = HiSiliconAddressSender::plainBlock(wep);
  // Five characters and two quotes make 7. The key starts at byte 5, after two length bytes and
  // the three of "abc".
  EXPECT_EQ(p[1], 7);
  EXPECT_EQ(std::string(p.begin() + 5, p.begin() + 12), "\"abcde\"");
  // A refused record after a good one: nothing goes on the air for it.
  ScopedSignalRecorder air;
  sender.stopSending();
  HiSiliconNetworkRecord bad = ok;
  bad.password = "1234567";
  ASSERT_TRUE(sender.buildMessage(ok));
  sender.startSending(false, 3516);  // discards the good one
  EXPECT_FALSE(sender.buildMessage(bad));
  // The refused build left no message, so there is nothing to send and the call returns 0 at once,
  // without needing a thread.
  EXPECT_EQ(sender.startSending(true, 3516), 0);
  EXPECT_TRUE(air.rec->sent().empty());
}

TEST(LengthSender, RecordsLengthsAndAddressPairs) {
  MontageLengthSender s("wlan-test", "127.0.0.1");
  s.setInterval(15);
  s.setSsid("abc", "", 9);
  s.setVersion(2);
  // The first byte counts the 7 that follow. Then come the 9 passed in, the SSID length 3, "abc",
  // the empty password's length 0 and a CRC-8 over the seven bytes before it, here 0x49.
  EXPECT_EQ(hex(s.recordB()), "0709036162630049");
  EXPECT_EQ(hex(s.recordA()), "0609036162630096");
  const auto lengths = s.contentLengths();
  ASSERT_EQ(lengths.size(), 52u);
  EXPECT_EQ(std::vector<int>(lengths.begin(), lengths.begin() + 10),
            (std::vector<int>{500, 500, 500, 500, 564, 564, 564, 716, 716, 716}));
  const uint8_t digits[] = "123456789";
  // 0xF4 is the well-known check value of CRC-8 with polynomial 0x07 for this digit string.
  EXPECT_EQ(montageCrc8(digits, 9), 0xF4);

  ScopedSignalRecorder air;
  s.apply();
  // Lead-in (200) then per pass two lengths, and an address step every fourth pass.
  const auto sent = air.rec->waitFor(200 + 2 * 9 + 2 * 3);
  s.stop();
  std::vector<wifisig::Datagram> lock, content, v4, v6;
  for (const auto& d : sent) {
    EXPECT_EQ(d.port, 9);
    // The two length streams are told apart by their type-of-service byte; what has neither value
    // is an address step, and a colon in the host marks IPv6.
    if (d.tos == 0x20)
      lock.push_back(d);
    else if (d.tos == 0xA0)
      content.push_back(d);
    else if (d.host.find(':') != std::string::npos)
      v6.push_back(d);
    else
      v4.push_back(d);
  }
  ASSERT_GE(lock.size(), 104u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(lock[size_t(i)].payload.size(), 10u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lock[size_t(100 + i)].payload.size(), size_t(420 + 16 * i));
  EXPECT_EQ(lock[100].host, "127.0.0.1");
  ASSERT_GE(content.size(), 104u);
  // The content stream has 100 lead-in datagrams of its own, so its list starts at index 100.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(int(content[100 + i].payload.size()), lengths[i]);
  EXPECT_EQ(content[100].payload, std::vector<uint8_t>(500, 0x01));
  ASSERT_GE(v4.size(), 3u);
  // The second part is the pair's index and the last two are bytes of record B: 7 and 9, then 3
  // and 'a' (97), then 'b' and 'c'.
  EXPECT_EQ(v4[0].host, "224.0.7.9");
  EXPECT_EQ(v4[1].host, "224.1.3.97");
  EXPECT_EQ(v4[2].host, "224.2.98.99");
  EXPECT_EQ(v4[0].payload.size(), 10u);
  // IPv6 goes through the pairs from the last to the first: 6603 is pair 3 with the bytes 00 49,
  // then 6602 is pair 2 with 62 63. The bytes are in hex here, in decimal for IPv4.
  EXPECT_EQ(v6[0].host, "ff02::6603:0049");
  EXPECT_EQ(v6[0].interface, "wlan-test");
  EXPECT_EQ(v6[1].host, "ff02::6602:6263");
  EXPECT_EQ(v6[0].payload.size(), 13u);
}

TEST(LengthSender, NoGatewaySendsOnlyAddresses) {
  MontageLengthSender s("wlan-test", "");
  std::string ssid(32, 'n'), pwd(64, 'w');
  s.setSsid(ssid, pwd, 9);
  EXPECT_EQ(s.recordA().size(), 104u);
  // 101 bytes make 51 pairs, the last holding a single record byte; its index 50 is the hex 32 in
  // the address below.
  EXPECT_EQ(s.recordB().size(), 101u);
  ScopedSignalRecorder air;
  s.apply();
  const auto sent = air.rec->waitFor(4);
  s.stop();
  // Without a gateway there are no length streams, so no datagram has a type-of-service value set.
  for (const auto& d : sent) EXPECT_EQ(d.tos, -1);
  EXPECT_EQ(sent[0].host, "224.0.100.9");
  EXPECT_EQ(sent[1].host.substr(0, 10), "ff02::6632");  // pair 50, the last
}

TEST(BroadcastLengthCode, SendListOfTheExample) {
  const auto list = lengthCodeSendList(bytes("abc"), {}, lengthCodeInfoBlock({}, 0x04030201));
  std::vector<int> lengths;
  for (const auto& e : list) lengths.push_back(e.length);
  // After 170, 171, 172 a data byte is sent as 256 times its place in a group of four, 1 to 4,
  // plus its value: 'a' in fourth place is 1024 + 97 = 1121, 'b' in first place 256 + 98 = 354. An
  // index code, 177 and up, stands between groups.
  EXPECT_EQ(lengths, (std::vector<int>{170, 171, 172, 269, 515, 768, 1121, 177, 354, 611, 803, 1025, 178, 258, 515, 772,
                                       1025, 179, 355}));
  for (size_t i = 0; i < list.size(); ++i) {
    // Data codes start at 256, so a next length from 177 to 255 is an index code, and the longer
    // pause comes before it. The last entry has no successor and keeps the short one.
    const bool beforeIndex = i + 1 < list.size() && list[i + 1].length >= 177 && list[i + 1].length < 256;
    EXPECT_DOUBLE_EQ(list[i].delay, beforeIndex ? 0.06 : 0.005) << i;
  }
  // The longest settings stay within one length code.
  const auto big = lengthCodeSendList(std::vector<uint8_t>(32, 0xFF), std::vector<uint8_t>(64, 0xFF),
                                      lengthCodeInfoBlock({}, 0xFFFFFFFF));
  // The largest code is fourth place with value 255: 1024 + 255 = 1279.
  for (const auto& e : big) EXPECT_LE(e.length, 1279);
}

TEST(BroadcastLengthCode, SenderGoesRoundTheList) {
  ScopedSignalRecorder air;
  BroadcastLengthSender s("127.0.0.1", 50000);
  s.prepare("abc", "", {});
  const auto list = s.sendList();
  s.transmit();
  // Three more than the list holds, so the recording must contain the wrap to its start, which the
  // modulo below checks.
  const auto sent = air.rec->waitFor(list.size() + 3);
  s.stopTransmitting();
  ASSERT_GE(sent.size(), list.size() + 3);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].payload.size(), size_t(list[i % list.size()].length));
    EXPECT_EQ(sent[i].port, 50000);
    EXPECT_EQ(sent[i].payload[0], 0);
  }
  // The identifier is in the info block's bytes.
  const uint32_t id = s.identifier();
  // First place, 256, plus the number of data bytes: 3 for the SSID, 0 for the password, 5 for the
  // info block and 5 others.
  EXPECT_EQ(list[3].length, 256 + 3 + 0 + 5 + 5);
  EXPECT_EQ(list[11].length, 256 * 4 + int(id & 0xFF));  // q = 7, the identifier's low byte
}

namespace {
// The generator takes a plain function without a context argument, so the collector finds its
// buffer here. It must point to a live vector while sound is generated and is cleared afterwards.
std::vector<int16_t>* g_pcm = nullptr;
int collect(const int16_t* s, uint64_t bytes) {
  // The size arrives in bytes, and a sample has two.
  g_pcm->insert(g_pcm->end(), s, s + bytes / 2);
  return 0;
}
struct TestSoundKey {
  TestSoundKey() : saved(sound_config_key()) { sound_config_set_key({769, 16777259}); }
  ~TestSoundKey() { sound_config_set_key(saved); }
  SoundConfigKey saved;
};
}  // namespace

TEST(SoundWave, ADeviceHearsTheText) {
  TestSoundKey key;
  struct Case {
    std::string text;
    size_t symbols;
  } cases[] = {
      {"a", 18}, {"HomeNet;secret12;", 4 * 6 + 4 + 10}, {std::string(32, 'N') + ";" + std::string(64, 'p') + ";", 0}};
  // A symbol count of 0 means that the length checks are skipped and just the decoded text and its
  // checksum count.
  for (const auto& c : cases) {
    std::vector<int16_t> pcm;
    g_pcm = &pcm;
    ASSERT_TRUE(sound_config_generate(c.text.c_str(), &collect));
    g_pcm = nullptr;
    const auto heard = tk::wifi::hearSoundWave(pcm, 769, 16777259);
    EXPECT_TRUE(heard.crcOk) << c.text;
    EXPECT_EQ(heard.text, c.text);
    if (c.symbols) {
      EXPECT_EQ(heard.rows.size(), c.symbols);
      // 200 ms plus 30 ms per symbol at 44100 samples a second: "a" with 18 symbols lasts 740 ms,
      // which is 32634 samples.
      EXPECT_EQ(pcm.size(), size_t(44100) * (200 + 30 * c.symbols) / 1000);
    }
    if (c.text == "a") {
      EXPECT_EQ(std::vector<int>(heard.rows.begin(), heard.rows.begin() + 8),
                (std::vector<int>{294, 294, 48, 49, 56, 48, 49, 56}));
    }
  }
  // A device with another modulus does not recover the text.
  std::vector<int16_t> pcm;
  g_pcm = &pcm;
  sound_config_generate("HomeNet;secret12;", &collect);
  g_pcm = nullptr;
  // The sound was made with modulus 16777259 and is decoded with 16777289, the exponent being the
  // same.
  EXPECT_NE(tk::wifi::hearSoundWave(pcm, 769, 16777289).text, "HomeNet;secret12;");
}
