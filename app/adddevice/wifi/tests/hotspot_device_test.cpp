// The world's hotspot camera, held to the byte layouts from the phone's side: the near access-point list and the
// Wi-Fi setting it answers, and the hostile values it refuses without changing what it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/world/world_hotspot.h"

namespace {

using tk::world::HotspotDevice;

uint32_t word(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A text message of the phone: head word, extend type, three zero words, then the text.
std::vector<uint8_t> request(uint32_t head, uint32_t extendType, const std::string& text = "") {
  std::vector<uint8_t> b(20 + text.size(), 0);
  for (int i = 0; i < 4; ++i)
    b[size_t(i)] = uint8_t(head >> (8 * i)), b[size_t(4 + i)] = uint8_t(extendType >> (8 * i));
  std::copy(text.begin(), text.end(), b.begin() + 20);
  return b;
}

// The payload of one answer, after its transport frame: the frame is the message type and length before it,
// so the test reads it from the end, where the 20-byte head and the entries sit.
std::vector<uint8_t> tail(const std::vector<uint8_t>& frame, size_t bytes) {
  EXPECT_GE(frame.size(), bytes);
  return std::vector<uint8_t>(frame.end() - long(bytes), frame.end());
}

HotspotDevice device() { return HotspotDevice("HomeNet", "secret12", tk::world::hotspotNeighbourhood()); }

TEST(HotspotDevice, ListsTheNetworksItSeesInSixtyFourByteEntries) {
  HotspotDevice h = device();
  const auto out = h.answer(0x51, request(0x46, 3));
  ASSERT_EQ(out.size(), 1u);
  const size_t n = tk::world::hotspotNeighbourhood().size();
  const auto p = tail(out[0], 20 + 64 * n);
  EXPECT_EQ(word(p, 0) & 0x1F, 6u);         // extended
  EXPECT_EQ((word(p, 0) >> 5) & 0xFF, 2u);  // packet count 2
  EXPECT_EQ(word(p, 0) >> 21, 64 * n);      // length of what follows
  EXPECT_EQ(word(p, 4), 3u);                // near access points
  EXPECT_EQ(word(p, 8), n);                 // number of entries
  const uint8_t* first = p.data() + 20;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first)), "HomeNet");
  EXPECT_EQ(first[31], 0);                   // the name ends within its 32 bytes
  EXPECT_EQ(int32_t(word(p, 20 + 48)), 86);  // quality
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first + 64)), "Neighbour");
  EXPECT_FALSE(h.holdsWifi());
}

TEST(HotspotDevice, TakesTheHomeWifiAndAcknowledgesEveryWellFormedSetting) {
  struct Case {
    const char* text;
    bool holds;
  } cases[] = {
      {"wifi_ssid=Neighbour;wifi_pwd=secret12;", false},  // acknowledged, but it cannot join
      {"wifi_ssid=HomeNet;wifi_pwd=wrong;", false},
      {"wifi_ssid=HomeNet;wifi_pwd=secret12;", true},
  };
  HotspotDevice h = device();
  for (const auto& c : cases) {
    const auto out = h.answer(0x51, request(0x46, 11, c.text));
    ASSERT_EQ(out.size(), 1u) << c.text;
    const auto p = tail(out[0], 20);
    EXPECT_EQ(word(p, 0), 6u | 2u << 5) << c.text;
    EXPECT_EQ(word(p, 4), 11u) << c.text;
    EXPECT_EQ(h.holdsWifi(), c.holds) << c.text;
  }
  EXPECT_EQ(h.toldSsid(), "HomeNet");
}

TEST(HotspotDevice, RefusesHostileValuesWithoutAnswering) {
  const std::string longName(33, 'n'), longPassword(65, 'p');
  const std::vector<std::vector<uint8_t>> hostile = {
      {},
      {0x46, 0, 0},                                                        // shorter than the head
      request(0x45, 11, "wifi_ssid=HomeNet;wifi_pwd=secret12;"),           // not an extended packet
      request(0x46, 99, "wifi_ssid=HomeNet;wifi_pwd=secret12;"),           // unknown extend type
      request(0x46, 11, ""),                                               // no text
      request(0x46, 11, "wifi_pwd=secret12;wifi_ssid=HomeNet;"),           // fields out of order
      request(0x46, 11, "wifi_ssid=HomeNet;"),                             // no password field
      request(0x46, 11, "wifi_ssid=;wifi_pwd=secret12;"),                  // empty name
      request(0x46, 11, "wifi_ssid=HomeNet;wifi_pwd=secret12"),            // not ended
      request(0x46, 11, "wifi_ssid=" + longName + ";wifi_pwd=secret12;"),  // name past 32 bytes
      request(0x46, 11, "wifi_ssid=HomeNet;wifi_pwd=" + longPassword + ";"),
      request(0x46, 11, "wifi_ssid=HomeNet;wifi_pwd=secret12;x;"),  // a third field
      request(0xFFFFFFFF, 0xFFFFFFFF, std::string(4000, '\xff')),
  };
  HotspotDevice h = device();
  for (size_t i = 0; i < hostile.size(); ++i) {
    EXPECT_TRUE(h.answer(0x51, hostile[i]).empty()) << i;
    EXPECT_FALSE(h.holdsWifi()) << i;
  }
  EXPECT_EQ(h.toldSsid(), "");
  // A zero byte ends the text: what follows it is not read.
  std::vector<uint8_t> zero = request(0x46, 11, "wifi_ssid=HomeNet;wifi_pwd=secret12;");
  zero.insert(zero.begin() + 30, uint8_t(0));
  EXPECT_TRUE(h.answer(0x51, zero).empty());
  EXPECT_FALSE(h.holdsWifi());
  // Another message type is not H's to answer; the text chat is.
  EXPECT_TRUE(h.answer(0x33, request(0x46, 3)).empty());
  EXPECT_EQ(h.answer(0x50, {}).size(), 1u);
}

}  // namespace
