// The relay records, commands and messages of the older gateway server, against byte vectors written by hand
// from the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "app/gateway/client/GatewaySettings.h"
#include "app/gateway/client/GatewayWire.h"
#include "testkit/gateway/fake_gateway.h"

namespace {

using namespace gwclient;
using Bytes = std::vector<uint8_t>;

Bytes unitRecord(const Bytes& command) {
  // total n + 13, kind 12, payload n + 7, unit length n + 7, 0xFFFFFFFF, 0xFE, command.
  const uint8_t n = uint8_t(command.size());
  const uint8_t head[] = {
      uint8_t(n + 13), 0, 12, 0, uint8_t(n + 7), 0, uint8_t(n + 7), 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  Bytes r(sizeof head + command.size());
  std::copy(command.begin(), command.end(), std::copy(std::begin(head), std::end(head), r.begin()));
  return r;
}

TEST(GatewayWire, CommandsTravelInRecordsOfTheLayout) {
  EXPECT_EQ(*commandRecord(requestAllDevicesCommand()),
            (Bytes{15, 0, 12, 0, 9, 0, 9, 0, 255, 255, 255, 255, 254, 129, 0}));
  EXPECT_EQ(*commandRecord(requestGatewayInfoCommand()), unitRecord({0x9D, 0x00}));
  EXPECT_EQ(*commandRecord(permitJoiningCommand()), unitRecord({0x9F, 0x00}));
  EXPECT_EQ(*renameCommand(0x1234, 3, "ab"), (Bytes{0x94, 6, 0x34, 0x12, 3, 2, 'a', 'b'}));
  const Bytes del = deleteCommand({1, 2, 3, 4, 5, 6, 7, 8}, 0xA1B2, 9);
  EXPECT_EQ(del, (Bytes{0x95, 0x0C, 0x02, 0xB2, 0xA1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(del.size(), 20u);
  // uid 0x00020304: endpoint 2, network address 0x0304; open (1) with six password bytes: n + 16.
  const Bytes lock = *doorLockCommand(0x00020304, 1, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(lock, (Bytes{0x82, 20, 0x02, 0x04, 0x03, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 1, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(*loginAnswerRecord("user pass"), (Bytes{15, 0, 81, 0, 9, 0, 'u', 's', 'e', 'r', ' ', 'p', 'a', 's', 's'}));
}

TEST(GatewayWire, ARecordHoldsAtMost242CommandBytesAndTheLoginTextAtMost99) {
  const auto fits = commandRecord(Bytes(242, 0x11));
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), 255u);
  EXPECT_EQ((*fits)[0], 255);
  EXPECT_FALSE(commandRecord(Bytes(243, 0x11)));
  EXPECT_FALSE(commandRecord({}));
  EXPECT_TRUE(loginAnswerRecord(std::string(99, 'a')));
  EXPECT_FALSE(loginAnswerRecord(std::string(100, 'a')));
}

TEST(GatewayWire, ThePinIsScrambledExceptForTheOneLockModel) {
  const auto& k = pinScramble();
  EXPECT_EQ(k, tk::gw::buildPinScramble());  // the build setting reaches both sides
  const Bytes typed = {1, 2, 3, 4, 5, 6};
  Bytes scrambled(6);
  for (size_t i = 0; i < 6; ++i) scrambled[i] = typed[i] ^ k[i];
  EXPECT_EQ(*lockPassword(typed, "SN0001", k), scrambled);
  EXPECT_EQ(*lockPassword(typed, "464235362d444f5230324146312e31", k), typed);
  // Longer PINs reach the lock as their first six digits; shorter ones have no form on the wire.
  EXPECT_EQ(*lockPassword({1, 2, 3, 4, 5, 6, 7, 8}, "", k), scrambled);
  EXPECT_FALSE(lockPassword({1, 2, 3, 4, 5}, "", k));
  EXPECT_EQ(*lockPassword({1, 2, 3}, "464235362d444f5230324146312e31", k), (Bytes{1, 2, 3}));
}

TEST(GatewayWire, TheReaderKeepsSplitRecordsAndDropsWhatIsOutOfStep) {
  const Bytes a = {8, 0, 10, 0, 2, 0, 'O', 'K'};
  const Bytes b = {7, 0, 11, 0, 1, 0, 0x55};
  RecordReader r;
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  // One byte at a time: nothing until the record is whole.
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    r.feed(&both[i], 1);
    EXPECT_FALSE(r.next());
  }
  r.feed(&both[a.size() - 1], both.size() - a.size() + 1);
  auto first = r.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, 10);
  EXPECT_EQ(first->payload, (Bytes{'O', 'K'}));
  auto second = r.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, 11);
  EXPECT_FALSE(r.next());
  EXPECT_EQ(r.buffered(), 0u);

  // A total length of 0 ends what was sent; one below the header or beyond a chunk puts the stream out of step.
  for (const Bytes& bad : {Bytes{0, 0, 1, 2, 3}, Bytes{3, 0, 9, 9, 9, 9}, Bytes{0x01, 0x10, 11, 0, 0, 0}}) {
    RecordReader q;
    q.feed(bad.data(), bad.size());
    EXPECT_FALSE(q.next());
    EXPECT_EQ(q.buffered(), 0u);
    q.feed(a.data(), a.size());  // the next chunk reads again
    EXPECT_TRUE(q.next());
  }
  RecordReader q;
  const Bytes lying = {3, 0, 9, 9};
  q.feed(lying.data(), lying.size());
  EXPECT_FALSE(q.next());
  EXPECT_EQ(q.dropped(), 1u);
}

// A new device message by hand: address 0x1234, endpoint 2, profile 0x0104, device 0x000A, state 0, name "ab",
// status 1, IEEE 11..18, then `tail` (serial length, serial, zone, two skipped bytes, sensor data).
Bytes deviceMessage(const Bytes& tail, const std::string& name = "ab", uint16_t deviceId = 0x000A) {
  Bytes body = {0x34, 0x12, 2, 0x04, 0x01, uint8_t(deviceId), uint8_t(deviceId >> 8), 0, uint8_t(name.size())};
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(1);
  for (uint8_t i = 0x11; i <= 0x18; ++i) body.push_back(i);
  body.insert(body.end(), tail.begin(), tail.end());
  // Made at its full length and filled in: growing a two-byte vector by an insert is where GCC 12 at -O2
  // reports a copy out of bounds inside the standard library that cannot happen.
  Bytes m(2 + body.size());
  m[0] = 0x01;
  m[1] = uint8_t(body.size());
  std::copy(body.begin(), body.end(), m.begin() + 2);
  return m;
}

TEST(GatewayWire, NewDeviceMessagesFindTheZoneAfterTheSerialThatWasTaken) {
  struct Case {
    const char* what;
    Bytes tail;
    std::string serial;
    uint16_t zone;
    uint32_t data;
  };
  const Case cases[] = {
      {"a serial of four", {4, '1', '2', '3', '4', 0x15, 0x00, 0xEE, 0xEE, 1, 0, 0, 0}, "1234", 0x0015, 1},
      {"no serial length byte", {}, "", 0, 0},
      {"serial length 0", {0, 0x15, 0x00, 0xEE, 0xEE, 2, 0, 0, 0}, "", 0x0015, 2},
      {"serial length 64: not taken", {64, 0x15, 0x00, 0xEE, 0xEE, 3, 0, 0, 0}, "", 0x0015, 3},
      {"zone and data cut off", {2, 'x', 'y', 0x15}, "xy", 0, 0},
  };
  for (const auto& c : cases) {
    const Bytes m = deviceMessage(c.tail);
    auto r = parseNewDevice(m.data(), m.size());
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->serialText(), c.serial) << c.what;
    EXPECT_EQ(r->zoneType, c.zone) << c.what;
    EXPECT_EQ(r->sensorData, c.data) << c.what;
    EXPECT_EQ(r->networkAddress, 0x1234) << c.what;
    EXPECT_EQ(r->endpoint, 2) << c.what;
    EXPECT_EQ(r->uid, 2u * 65536u + 0x1234u) << c.what;
    EXPECT_EQ(r->ieeeText(), "1112131415161718") << c.what;
    EXPECT_EQ(r->type, "门锁") << c.what;
    EXPECT_EQ(r->name, "ab") << c.what;
    EXPECT_TRUE(r->online()) << c.what;
  }
  // Without a name the kind text names the device; a message cut inside the IEEE address is none.
  const Bytes unnamed = deviceMessage({}, "");
  EXPECT_EQ(parseNewDevice(unnamed.data(), unnamed.size())->name, "门锁");
  const Bytes cut(unnamed.begin(), unnamed.end() - 1);
  EXPECT_FALSE(parseNewDevice(cut.data(), cut.size()));
  // A serial longer than the message is no message.
  const Bytes lying = deviceMessage({9, 'a', 'b'});
  EXPECT_FALSE(parseNewDevice(lying.data(), lying.size()));
}

TEST(GatewayWire, TheIasZoneDeviceIsNamedByItsZoneAndTheCoordinatorEntryIsDropped) {
  tk::gw::FakeSubDevice d;
  d.deviceId = 0x0402;
  d.endpoint = 0;
  d.address = 0x0402;
  d.zone = 0;
  Bytes m = tk::gw::newDeviceMessage(d);
  EXPECT_FALSE(parseNewDevice(m.data(), m.size()));
  d.zone = 0x8001;
  m = tk::gw::newDeviceMessage(d);
  EXPECT_EQ(parseNewDevice(m.data(), m.size())->type, "一氧化碳传感器");
  d.endpoint = 1;
  d.zone = 0x0015;
  m = tk::gw::newDeviceMessage(d);
  EXPECT_EQ(parseNewDevice(m.data(), m.size())->type, "门磁");
}

TEST(GatewayWire, KindTextsByProfileDeviceAndZone) {
  struct Case {
    uint16_t profile, id;
    uint8_t ep;
    uint16_t zone;
    const char* text;
  };
  const Case cases[] = {
      {0x0104, 0x000A, 1, 0, "门锁"},           {0x0104, 0x0060, 1, 0, "门磁"},
      {0x0104, 0x0000, 3, 0, "开关 EP:3(UP)"},  {0x0104, 0x0000, 9, 0, "开关 EP:"},
      {0x0104, 0x0004, 7, 0, "场景开关7"},      {0x0104, 0x0053, 1, 0x0102, "智能水表"},
      {0x0104, 0x0053, 1, 0x0005, "未知设备"},  {0x0104, 0x0402, 1, 0x002A, "水位传感器"},
      {0x0104, 0x0402, 1, 0x1234, "未知设备2"}, {0x0104, 0x0318, 1, 0, "一氧化碳传感器"},
      {0x0104, 0x0503, 1, 0, "unKnown Device"}, {0x0104, 0x7777, 1, 0, "未知设备"},
      {0xC05E, 0x0210, 1, 0, "彩灯"},           {0xC05E, 0x9999, 1, 0, "未知设备"},
      {0x0109, 0x000A, 1, 0, "unKnown Device"},
  };
  for (const auto& c : cases) EXPECT_EQ(kindText(c.profile, c.id, c.ep, c.zone), c.text) << std::hex << c.id;
}

TEST(GatewayWire, GatewayInformationReadsItsSerialLastByteFirst) {
  const Bytes m = tk::gw::gatewayInfoMessage(7, "1.0.2", {1, 2, 3, 4}, "gwuser", "secret");
  auto r = parseGatewayInfo(m.data(), m.size());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->serial, "04030201");
  EXPECT_EQ(r->version, "1.0.2");
  EXPECT_EQ(r->userName, "gwuser");
  EXPECT_EQ(r->deviceCount, 7);
  // Texts without a zero byte end at their field's width; a cut message is none.
  Bytes full = m;
  std::fill(full.begin() + 11, full.begin() + 31, 'u');
  EXPECT_EQ(parseGatewayInfo(full.data(), full.size())->userName, std::string(20, 'u'));
  EXPECT_FALSE(parseGatewayInfo(m.data(), m.size() - 1));
}

TEST(GatewayWire, SensorReportsGiveOneEventPerEntryInOrder) {
  // 0x0101 door lock, endpoint 3, address 0x0010: three entries of different types.
  const Bytes m = {0x70, 21,   0x10, 0x00, 3,    0x01, 0x01, 3, 0x00, 0x00, 0x30, 0x01,  // lock state, enum8 1
                   0x20, 0x00, 0x21, 0x34, 0x12,                                         // uint16 0x1234
                   0xF5, 0xF0, 0x42, 0x02, 0x01, 0x00};  // string: operation 1, status 0
  auto events = parseSensorReport(m.data(), m.size());
  ASSERT_EQ(events.size(), 3u);
  for (const auto& e : events) {
    EXPECT_EQ(e.uid, 3u * 65536u + 0x10u);
    EXPECT_EQ(e.clusterId, 0x0101);
  }
  EXPECT_EQ(events[0].attributeId, 0);
  EXPECT_EQ(events[0].value.number, 1);
  EXPECT_EQ(events[1].value.number, 0x1234);
  EXPECT_EQ(events[2].attributeId, 0xF0F5);
  ASSERT_TRUE(events[2].value.hasData);
  EXPECT_EQ(events[2].value.data, (Bytes{2, 1, 0}));
  EXPECT_TRUE(parseSensorReport(tk::gw::sensorReport(1, 1, 6, {}).data(), 8).empty());
  // A count that lies ends with the entries there are.
  const Bytes lying = tk::gw::sensorReport(1, 1, 6, {{0x00, 0x00, 0x10, 0x01}}, 5);
  EXPECT_EQ(parseSensorReport(lying.data(), lying.size()).size(), 1u);
}

TEST(GatewayWire, SensorValuesByDataType) {
  struct Case {
    Bytes entry;  // type, value
    int64_t number;
  };
  const Case cases[] = {
      {{0x10, 0x01}, 1},
      {{0x28, 0xFF}, 255},
      {{0x21, 0x30, 0xF8}, 0xF830},
      {{0x22, 0x01, 0x02, 0x03}, 0x030201},
      {{0x23, 0xFE, 0xFF, 0xFF, 0xFF}, -2},
      {{0x25, 0x01, 0, 0, 0, 2, 3}, 1 + (int64_t(2) << 32) + (int64_t(3) << 40)},
      {{0x29, 0x30, 0xF8}, -2000},
      {{0x29, 0x30, 0x75}, 30000},
      {{0x29, 0x3C, 0xF6}, 30268},  // the top bit of the second byte is dropped: not -2500
      {{0x29, 0x00, 0x78}, 30720},  // the highest value read as it stands
      {{0x29, 0x01, 0x78}, -2047},
      {{0x18, 0x07}, 0},  // listed length, no number of its own
  };
  for (const auto& c : cases) {
    Bytes entry = {0x00, 0x00};
    entry.insert(entry.end(), c.entry.begin(), c.entry.end());
    const Bytes m = tk::gw::sensorReport(1, 1, 0x0402, {entry, {0x01, 0x00, 0x20, 0x2A}});
    auto events = parseSensorReport(m.data(), m.size());
    ASSERT_EQ(events.size(), 2u) << std::hex << int(c.entry[0]);
    EXPECT_TRUE(events[0].value.hasNumber);
    EXPECT_EQ(events[0].value.number, c.number) << std::hex << int(c.entry[0]);
    EXPECT_EQ(events[1].value.number, 0x2A);  // the next entry starts after the value's length
  }
  // A type the table does not list has no value bytes.
  const Bytes m = tk::gw::sensorReport(1, 1, 0x0402, {{0x00, 0x00, 0x48}, {0x01, 0x00, 0x20, 0x2A}});
  auto events = parseSensorReport(m.data(), m.size());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].value.number, 0);
  EXPECT_EQ(events[1].value.number, 0x2A);
}

TEST(GatewayWire, MessagesOfOtherCodesArePassedOverByTheirLength) {
  Bytes payload = {0x05, 3, 9, 9, 9};  // a code this system does not use
  const Bytes info = tk::gw::gatewayInfoMessage(2);
  payload.insert(payload.end(), info.begin(), info.end());
  payload.insert(payload.end(), {0x01, 40, 1});  // cut short by the payload
  auto events = parseMessages(payload);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<GatewayInfoRecord>(events[0]).deviceCount, 2);
}

TEST(GatewayWire, LoginStatusTexts) {
  EXPECT_EQ(loginStatus("OK, Control Mode"), 1);
  EXPECT_EQ(loginStatus("OK View Mode"), -1);
  EXPECT_EQ(loginStatus("OK Update Mode"), -1);
  EXPECT_EQ(loginStatus("Pass Error"), -2);
  EXPECT_EQ(loginStatus("OK Pass Error"), 0);
  EXPECT_EQ(loginStatus("Welcome"), 0);
}

TEST(GatewayWire, PeerTextIsMadeValidUtf8) {
  const Bytes good = {'a', 0xE9, 0x97, 0xA8};  // "a门"
  EXPECT_EQ(validUtf8(good.data(), good.size()), "a门");
  const Bytes bad = {'a', 0xFF, 0xE9, 0x97, 'b', 0xC0, 0x80};
  EXPECT_EQ(validUtf8(bad.data(), bad.size()),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
