// The stand-alone gateway's frames as the ring screen writes and reads them: the request frame's bytes, and the
// device-list answer read from well-formed, truncated and lying bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/cateye/GatewayFrames.h"

namespace {

using cateye::GatewayDevice;

// Hand-builds protobuf bytes and checks both directions of the gateway codec: the frame that goes
// out and the device list that comes back. This helper makes one list entry, whose length is a
// single byte, so the body must stay under 128 bytes: 11 bytes plus 6 per endpoint, 23 for two
// endpoints. The tests join such entries behind a short header, then damage the result to see the
// parser refuse it.
std::vector<uint8_t> device(uint64_t ieee, const std::vector<uint8_t>& endpoints) {
  std::vector<uint8_t> d = {0x08, 0x01, 0x11};  // networkAddress 1, then ieeeAddress (fixed64)
  for (int i = 0; i < 8; ++i) d.push_back(uint8_t(ieee >> (8 * i)));
  for (uint8_t e : endpoints) d.insert(d.end(), {0x2A, 4, 0x08, e, 0x10, 0x04});  // endpointId, profileId
  std::vector<uint8_t> entry(2 + d.size());
  entry[0] = 0x1A;
  entry[1] = uint8_t(d.size());
  std::copy(d.begin(), d.end(), entry.begin() + 2);
  return entry;
}

TEST(GatewayFrames, TheRequestFrameCarriesNumberLengthSubsystemCommandAndMessage) {
  // The 5 counts the characters of "R0001", and 2, 0 is the message's length with the low byte
  // first.
  EXPECT_EQ(cateye::gatewayPushFrame("R0001", 18, 28, cateye::deviceListExRequest()),
            (std::vector<uint8_t>{5, 82, 48, 48, 48, 49, 2, 0, 18, 28, 8, 28}));
  EXPECT_TRUE(cateye::gatewayPushFrame(std::string(256, 'R'), 18, 28, {}).empty()) << "the number's length byte";
  EXPECT_EQ(cateye::ieeeText(0xABCDE), "00000000000abcde");
}

TEST(GatewayFrames, TheDeviceListReadsAddressesAndEndpointsAndRefusesBrokenMessages) {
  std::vector<uint8_t> cnf = {0x08, 29, 0x10, 0};
  for (auto& e : {device(0x00124B0001A2B3C4ull, {8, 9}), device(7, {})}) cnf.insert(cnf.end(), e.begin(), e.end());
  std::vector<GatewayDevice> out;
  ASSERT_TRUE(cateye::parseDeviceListExCnf(cnf.data(), cnf.size(), out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].ieeeAddress, 0x00124B0001A2B3C4ull);
  EXPECT_EQ(out[0].endpointIds, (std::vector<uint32_t>{8, 9}));
  EXPECT_TRUE(out[1].endpointIds.empty());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The second entry still announces 11 body bytes but only 8 remain, so the intact first device
  // must be dropped too.
  std::vector<uint8_t> cut(cnf.begin(), cnf.end() - 3);
  std::vector<uint8_t> lying = {0x1A, 0x7F, 0x11, 1, 2};
  std::vector<uint8_t> noAddress = {0x1A, 2, 0x08, 1};
  // 0x0B is field 1 with wire type 3, the start of a group.
  std::vector<uint8_t> group = {0x0B};
  std::vector<uint8_t> endlessVarint(12, 0xFF);
  for (const Case& c : {Case{"cut", cut}, Case{"a length past the end", lying}, Case{"no address", noAddress},
                        Case{"a group", group}, Case{"an endless varint", endlessVarint}}) {
    // Starts non-empty, so a refusal that left old devices behind would show.
    out = {GatewayDevice{}};
    EXPECT_FALSE(cateye::parseDeviceListExCnf(c.bytes.data(), c.bytes.size(), out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  // No bytes at all is a valid message with no devices, not an error.
  EXPECT_TRUE(cateye::parseDeviceListExCnf(nullptr, 0, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
