// The gateway's frames and schema bytes against vectors written by hand from their layouts, the delivery of
// replies through the real account session facade, and the sub-device record's identity and kind rule.
#include <gtest/gtest.h>

#include <thread>

#include "BizAccSDK/Account.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/gateway/tests/gateway_fixture.h"
#include "gateway.pb.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/foundation/foundation_fixture.h"

namespace gwtest {
namespace {

using Bytes = std::vector<uint8_t>;
// Each int is narrowed to one char, so values above 127 and embedded zeros survive, where a plain
// C string literal would stop at its first zero. str({8, 0, 200}) is three bytes long.
std::string str(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += char(x);
  return s;
}

TEST(GatewayFrame, TheListRequestForR0001IsTheTwelveBytesOfItsLayout) {
  // The identifier is set explicitly because a field left at its default is not written by this
  // schema's serializer. SerializePartialToString skips the check for required fields, so a
  // message can be encoded with just the fields the case sets.
  nw::NwkGetDeviceListExReq request;
  request.set_cmdid(nw::NWK_GET_DEVICE_LIST_EX_REQ);
  std::string payload;
  request.SerializePartialToString(&payload);
  // Read in order: 5 is the length of the name, 82 48 48 48 49 spells R0001, 2 0 is the payload
  // size with its low byte first, 18 and 28 are subsystem and command, and 8 28 is the payload,
  // field 1 holding 28. That is 1 + 5 + 2 + 1 + 1 + 2 = 12 bytes.
  EXPECT_EQ(gateway::requestFrame("R0001", 18, 28, payload), (Bytes{5, 82, 48, 48, 48, 49, 2, 0, 18, 28, 8, 28}));
  // The helpers: the low byte, and the low 16 bits little-endian.
  EXPECT_EQ(gateway::dataByOneInt(0x1234), Bytes{0x34});
  // 0x12345 loses its top digit and leaves 0x2345, written as 45 then 23. A value over 65535 is
  // therefore cut rather than refused by this helper.
  EXPECT_EQ(gateway::dataBySecondInt(0x12345), (Bytes{0x45, 0x23}));
}

TEST(GatewayFrame, AFrameThatCannotBeCarriedIsNotBuilt) {
  // The name's length travels in a single byte, so 255 is the longest name that can be described.
  // 256 would wrap to 0, and the builder answers with an empty frame instead.
  EXPECT_TRUE(gateway::requestFrame(std::string(256, 'R'), 18, 28, "").empty());
  EXPECT_FALSE(gateway::requestFrame(std::string(255, 'R'), 18, 28, "").empty());
  // The limit applies to the whole frame and not to the payload alone: 3072 payload bytes plus the
  // 10 bytes around them for a five-letter name make 3082, which is refused.
  EXPECT_TRUE(gateway::requestFrame("R0001", 19, 18, std::string(3072, 'x')).empty());
  // 3062 + 10 gives exactly 3072, which still passes, so the bound is inclusive.
  EXPECT_EQ(gateway::requestFrame("R0001", 19, 18, std::string(3062, 'x')).size(), 3072u);
}

TEST(GatewayFrame, AReplyIsCutIntoItsCommandAndPayload) {
  // Two leading bytes, then the subsystem, then the command: four bytes are the shortest complete
  // reply, and its payload is empty rather than missing. The result has to be tested before it is
  // dereferenced, since a short frame yields nothing.
  auto four = gateway::cutReply({0, 2, 18, 29});
  ASSERT_TRUE(four);
  EXPECT_EQ(four->command, 29);
  EXPECT_TRUE(four->payload.empty());
  // With three bytes there is no command byte to read, so the cut fails as a whole instead of
  // returning a partial result.
  EXPECT_FALSE(gateway::cutReply({0, 2, 18}));
  // The leading 9 9 does not describe the two payload bytes, yet the frame is accepted: the
  // payload is simply what follows the fourth byte.
  auto longer = gateway::cutReply({9, 9, 19, 44, 8, 44});
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->payload, str({8, 44}));
}

// Request payloads as the pages build them, byte for byte.
TEST(GatewaySchema, RequestsEncodeTheFieldsTheySetAndNothingElse) {
  // PERMIT_LOCAL has the value 0. Since the setter marks the field as present, the encoding still
  // carries it as 16 0, between the command (8 12) and the time (24 30).
  nw::NwkSetPermitJoinReq join;
  join.set_cmdid(nw::NWK_SET_PERMIT_JOIN_REQ);
  join.set_permitjoin(nw::PERMIT_LOCAL);
  join.set_permitjointime(30);

  gw::GwWriteDeviceAttributeReq rename;
  rename.set_cmdid(gw::GW_WRITE_DEVICE_ATTRIBUTE_REQ);
  rename.mutable_dstaddress()->set_addresstype(gw::UNICAST);
  // The address is a fixed 64-bit field, so it takes eight bytes with the lowest first, however
  // small the value is. The unlock case below sends address 1 as 1 followed by seven zeros.
  rename.mutable_dstaddress()->set_ieeeaddr(0x00124B0001020304ull);
  rename.mutable_dstaddress()->set_endpointid(8);
  rename.set_clusterid(0);
  // The message keeps ownership of the record it adds. The pointer is for filling it in and must
  // not be freed or used after the message is gone.
  auto* record = rename.add_attributerecordlist();
  record->set_attributeid(16);
  record->set_attributetype(gw::ZCL_DATATYPE_CHAR_STR);
  record->set_attributevalue("Hall");

  gw::DevSetDoorLockReq unlock;
  unlock.set_cmdid(gw::DEV_SET_DOOR_LOCK_REQ);
  unlock.mutable_dstaddress()->set_addresstype(gw::UNICAST);
  unlock.mutable_dstaddress()->set_ieeeaddr(1);
  unlock.mutable_dstaddress()->set_endpointid(1);
  unlock.set_lockmode(gw::LOCK_MODE_UNLOCK);
  unlock.set_pincodevalue(str({1, 2}));

  nw::NwkGatewaySystemResetReq reset;
  reset.set_cmdid(nw::NWK_GATEWAY_SYSTEM_RESET_REQ);
  reset.set_mode(nw::KEEP_CONFIG_UPGRADE);
  reset.set_extdata("http://f/1");

  nw::NwkGetGatewayInfoReq info;
  info.set_cmdid(nw::NWK_GET_GATEWAY_INFO_REQ);

  struct Case {
    const char* name;
    std::string actual;
    std::string expected;
  };
  // The nested address is 2 bytes of type, 9 of IEEE address (one tag and eight digits' worth of
  // data) and 2 of endpoint, which gives the 13 written before it in the rename case.
  const std::string address = str({0x08, 0x00, 0x11, 0x04, 0x03, 0x02, 0x01, 0x00, 0x4B, 0x12, 0x00, 0x28, 0x08});
  const Case cases[] = {
      {"permit join (the 0 is set, so it is written)", join.SerializePartialAsString(), str({8, 12, 16, 0, 24, 30})},
      {"rename to Hall: one record, attribute 16, type 66, four bytes", rename.SerializePartialAsString(),
       str({0x08, 18, 0x12, 13}) + address +
           str({0x18, 0x00, 0x22, 10, 0x08, 16, 0x10, 66, 0x1A, 4, 'H', 'a', 'l', 'l'})},
      {"unlock", unlock.SerializePartialAsString(),
       str({0x08, 54, 0x12, 13, 0x08, 0x00, 0x11, 1, 0, 0, 0, 0, 0, 0, 0, 0x28, 1, 0x18, 1, 0x22, 2, 1, 2})},
      {"upgrade keeping the configuration", reset.SerializePartialAsString(),
       str({0x08, 30, 0x10, 3, 0x1A, 10}) + "http://f/1"},
      {"gateway information", info.SerializePartialAsString(), str({0x08, 32})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// The schema has closed enums: a number that is not in the list goes to the unknown fields and
// leaves the real field unset. Callers that must tell a missing state from a genuine Off need the
// has_ method, because the getter returns the default for both.
TEST(GatewaySchema, ARepliesEnumValueOutsideItsListIsNotTakenAndMissingFieldsReadAsDefaults) {
  // DevGetOnOffStateRspInd with stateValue 5 (Off is 0, On is 1).
  const std::string five = str({0x08, 44, 0x10, 1, 0x18, 0, 0x22, 4, 0x08, 0, 0x28, 2, 0x28, 5});
  auto rsp = gateway::parseMessage<gw::DevGetOnOffStateRspInd>(five);
  EXPECT_FALSE(rsp.has_statevalue());
  EXPECT_EQ(rsp.statevalue(), gw::OFF);
  // One bad enum value does not spoil the rest of the message. The nested address, 0x22 with
  // length 4, is still read, and its field 5 gives endpoint 2.
  EXPECT_EQ(rsp.srcaddress().endpointid(), 2u);
  // One that lacks its required fields still parses, reading defaults.
  auto bare = gateway::parseMessage<gw::GwWriteDeviceAttributeRspInd>("");
  EXPECT_EQ(bare.cmdid(), gw::GW_WRITE_DEVICE_ATTRIBUTE_RSP_IND);
  EXPECT_EQ(bare.attributewriteerrorlist_size(), 0);
  // Bytes that are not the wire format give an empty message.
  auto broken = gateway::parseMessage<nw::NwkGetDeviceListExCnf>(str({0x1A, 200, 8}));
  // 0x1A opens a nested entry in field 3, and the length bytes 200 8 decode to 72 + 8 * 128 =
  // 1096. No data follows, so parsing fails, and the caller sees a message without devices rather
  // than an error.
  EXPECT_EQ(broken.devicelist_size(), 0);
  // A gateway information answer without its version reads an empty one.
  auto cnf = gateway::parseMessage<nw::NwkGetGatewayInfoCnf>(str({0x08, 33, 0x10, 0}));
  EXPECT_EQ(cnf.version(), "");
}

// Replies through the account session facade the application runs, as its network thread delivers them.
class Listener : public QLKAccountGatewayDelegate, public QLKSubsystemGatewayDelegate {
 public:
  // A member called gateway does not get in the way of gateway::deliverOnMain below, because a
  // name before :: is looked up only among namespaces and types.
  std::vector<std::pair<int, std::string>> network, gateway;  // main thread only
  void getDeviceListPushCallBack(int, const std::vector<uint8_t>& frame) override {
    // The handler captures a raw this, so the listener has to live until the handler has run. The
    // fixture's push drains the main loop before it returns, which keeps that true here.
    gateway::deliverOnMain(frame, [this](int c, const std::string& p) { network.emplace_back(c, p); });
  }
  void subsystemGatewayCallBack(int, const std::vector<uint8_t>& frame) override {
    gateway::deliverOnMain(frame, [this](int c, const std::string& p) { gateway.emplace_back(c, p); });
  }
};

// The members are built before the constructor body and destroyed after the destructor body, so
// the foundation scope is already up when the account is installed and still there when the loop
// is drained.
class GatewayDelivery : public ::testing::Test {
 protected:
  GatewayDelivery() { gateway::GatewayAccount::install(nullptr); }
  ~GatewayDelivery() override {
    // The account is shared beyond one test, so both roles are emptied here. Otherwise the next
    // case could start with a role set by this one.
    gateway::GatewayAccount::shared()->setGatewayDelegate({});
    gateway::GatewayAccount::shared()->setSubsystemGatewayDelegate({});
    scope.runUntilIdle();
  }
  // A type-7 push as the session hands it to the facade, from a thread of its own.
  void push(const std::string& text) {
    std::thread t([&] {
      // The length includes the terminating zero, which c_str guarantees to be there.
      Account::sharedAccountHelper().onServerPush(7, reinterpret_cast<const uint8_t*>(text.c_str()),
                                                  uint32_t(text.size() + 1));
    });
    // The thread borrows text by reference, so it must be joined before push returns. Joining
    // first also means that what the thread queued for the main loop is there when the loop is run
    // to idle.
    t.join();
    scope.runUntilIdle();
  }
  tk::FoundationScope scope;
};

TEST_F(GatewayDelivery, RepliesReachTheListenerOfTheirSubsystemWholeOrNotAtAll) {
  // The test holds the listener itself, since the facade takes a weak reference and a temporary
  // would be gone before the first push.
  auto listener = std::make_shared<Listener>();
  gateway::GatewayAccount::shared()->setGatewayDelegate(listener);
  // A reply of exactly four bytes reaches the handler with an empty payload.
  push(tk::world::base64(tk::world::replyFrame(18, 29, "")));
  ASSERT_EQ(listener->network.size(), 1u);
  EXPECT_EQ(listener->network[0], std::make_pair(29, std::string()));
  // Dropped: three bytes, a line break in the text, characters outside the alphabet, a subsystem-19 reply while
  // only the subsystem-18 role is held.
  const std::string good = tk::world::base64(tk::world::replyFrame(18, 29, str({8, 29})));
  // The explicit length 3 is needed because the string starts with a zero byte. The line break is
  // put after four Base64 characters, a group boundary, so what is rejected is the break itself
  // and not a damaged group.
  for (const std::string& text :
       {tk::world::base64(std::string("\x00\x02\x12", 3)), good.substr(0, 4) + "\n" + good.substr(4),
        std::string("AAIS*HQ="), tk::world::base64(tk::world::replyFrame(19, 24, str({8, 24})))})
    push(text);
  EXPECT_EQ(listener->network.size(), 1u);
  // The subsystem-19 reply must not fall through to the network role either, which the unchanged
  // count above shows.
  EXPECT_TRUE(listener->gateway.empty());
  // The same text without the line break is delivered, so the drops were due to the damage, and a
  // dropped push does not stop later ones.
  push(good);
  EXPECT_EQ(listener->network.size(), 2u);
}

TEST_F(GatewayDelivery, TheGatewaySubsystemRoleDoesNotKeepItsListenerAlive) {
  auto listener = std::make_shared<Listener>();
  std::weak_ptr<Listener> weak = listener;
  gateway::GatewayAccount::shared()->setSubsystemGatewayDelegate(listener);
  push(tk::world::base64(tk::world::replyFrame(19, 24, str({8, 24}))));
  ASSERT_EQ(listener->gateway.size(), 1u);
  // This releases the only strong reference. The earlier push has already run the loop to idle, so
  // no queued delivery can be holding another, and expired would be false only if the account kept
  // one.
  listener.reset();
  EXPECT_TRUE(weak.expired());
  push(tk::world::base64(tk::world::replyFrame(19, 24, str({8, 24}))));  // finds nobody
}

// --- The sub-device record -------------------------------------------------------------------------------------

class SubDeviceRecord : public ::testing::Test {
 protected:
  // The device takes the whole route: encoded as a one-entry list by the world's coder, parsed as
  // a reply, then turned into a record. The parsed message is local to this function, so the
  // returned record must not depend on it. Without an endpoint list the caller gets the record
  // alone.
  static OneSelfDeviceModelPtr fromList(const ListDevice& d, std::vector<OneSelfDeviceModelPtr>* endpoints = nullptr) {
    auto cnf = gateway::parseMessage<nw::NwkGetDeviceListExCnf>(deviceList({d}));
    EXPECT_EQ(cnf.devicelist_size(), 1);
    return OneSelfDeviceModel::fromDeviceList(cnf.devicelist(0), endpoints);
  }
  tk::FoundationScope scope;
};

TEST_F(SubDeviceRecord, TheIeeeTextIsSixteenUpperCaseDigits) {
  // 0xabc has three digits and is padded with thirteen zeros. The last value has its top bit set,
  // so it also shows that the number is handled as unsigned. Text and number are checked together
  // because one setter fills both.
  for (const auto& [value, text] : std::vector<std::pair<uint64_t, std::string>>{
           {0, "0000000000000000"}, {0xabc, "0000000000000ABC"}, {0xF0123456789ABCDEull, "F0123456789ABCDE"}}) {
    OneSelfDeviceModel r;
    r.setIEEE(value);
    EXPECT_EQ(r.IEEE, text);
    EXPECT_EQ(r.IEEE_t, value);
  }
}

TEST_F(SubDeviceRecord, TheKindComesFromTheFirstEndpoint) {
  const std::string L_unknown = NSLocalizedString("unknown");
  struct Case {
    const char* name;
    ListDevice device;
    std::string type, deviceName, icon;
  };
  // Each device is given as address, endpoints, device id, zone attributes as (cluster, value)
  // pairs, and location. For device id 1026 the kind comes from the value under cluster 1280: 13
  // is motion and 32769 is carbon monoxide. For device id 10 that attribute is ignored, so the
  // lock stays a lock in spite of its 13.
  const Case cases[] = {
      {"motion sensor", device(1, {1}, 1026, {{1280, 13}}), NSLocalizedString("ProductManagementHumanInfrared"),
       NSLocalizedString("ProductManagementHumanInfrared"), "HumanInfrared"},
      {"carbon monoxide from the list", device(1, {1}, 1026, {{6, 1}, {1280, 32769}}),
       NSLocalizedString("ProductManagementCarbonMonoxideAlarm"),
       NSLocalizedString("ProductManagementCarbonMonoxideAlarm"), "CarbonMonoxideAlarm"},
      {"zone device without a zone attribute", device(1, {1}, 1026), L_unknown, L_unknown, "InstancyBtnIcon"},
      {"zone type outside the table", device(1, {1}, 1026, {{1280, 99}}), L_unknown, L_unknown, "InstancyBtnIcon"},
      {"device 10 of profile 260 is a lock", device(1, {1}, 10, {{1280, 13}}), NSLocalizedString("smart_lock"),
       NSLocalizedString("smart_lock"), "icon-door"},
      {"switch: a kind, no name", device(1, {1}, 2), NSLocalizedString("智能开关"), L_unknown, "icon-switch"},
      {"socket", device(1, {1}, 9), NSLocalizedString("智能插座"), L_unknown, "icon-Socket"},
      {"no endpoints at all", device(1, {}, 0), L_unknown, L_unknown, "CombustibleGasAlarm"},
      {"a location description beats the kind's name", device(1, {1}, 10, {}, "Front door"),
       NSLocalizedString("smart_lock"), "Front door", "icon-door"},
      {"a description that is not UTF-8", device(1, {1}, 10, {}, std::string("\xC3\x28", 2)),
       NSLocalizedString("smart_lock"), L_unknown, "icon-door"},
  };
  for (const auto& c : cases) {
    auto r = fromList(c.device);
    // The fallback text differs from the localized unknown, so a type that was not set at all
    // cannot pass for one that was set to unknown.
    EXPECT_EQ(r->type.value_or("<none>"), c.type) << c.name;
    EXPECT_EQ(r->deviceName.value_or("<none>"), c.deviceName) << c.name;
    EXPECT_EQ(r->kindIcon(), c.icon) << c.name;
  }
}

TEST_F(SubDeviceRecord, AMultiEndpointSwitchGivesOneRecordAndAnEndpointListStartingWithIt) {
  std::vector<OneSelfDeviceModelPtr> endpoints;
  auto r = fromList(device(kSwitch, {1, 2, 3}, 2), &endpoints);
  ASSERT_EQ(endpoints.size(), 3u);
  // This compares pointers: the first entry is the returned record itself, so a change made
  // through one is seen through the other.
  EXPECT_EQ(endpoints[0], r);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(endpoints[i]->endpointId, i + 1);
    EXPECT_EQ(endpoints[i]->IEEE, "00124B0005D6E7F8");
  }
  // Only the first endpoint's record carries the kind. Code that walks the list has to expect an
  // empty type on the others.
  EXPECT_FALSE(endpoints[1]->type);
  std::vector<OneSelfDeviceModelPtr> none;
  // A single endpoint adds nothing to the list, so an empty list means that the record stands for
  // the whole device.
  fromList(device(kSocket, {1}, 9), &none);
  EXPECT_TRUE(none.empty());
}

TEST_F(SubDeviceRecord, AttributeReportsNameZoneSensorsByOneByte) {
  struct Case {
    const char* name;
    uint32_t cluster;
    std::string value;
    std::string kind;
    bool attribute;
  };
  // A report decides by the first byte alone. 13 0 is motion, while carbon monoxide, 32769 or
  // 0x8001, arrives as 01 80 and its first byte 1 names no kind. The device list has no such
  // limit, because there the full number is compared.
  const Case cases[] = {
      {"motion", 1280, str({13, 0}), NSLocalizedString("ProductManagementHumanInfrared"), true},
      {"carbon monoxide does not fit one byte", 1280, str({0x01, 0x80}), "", true},
      {"a zone byte outside the table", 1280, str({7}), "", true},
      {"an empty value", 1280, "", "", false},
      {"another cluster", 6, str({1}), "", false},
  };
  for (const auto& c : cases) {
    const std::string payload = Wire()
                                    .varint(1, 61)
                                    .message(2, address(kMotion, 3))
                                    .varint(3, c.cluster)
                                    .message(4, Wire().varint(1, 1).varint(2, 49).bytes(3, c.value))
                                    .str();
    // A new record for each case keeps a kind found by an earlier report from showing up in a
    // later one.
    OneSelfDeviceModel r;
    r.takeAttributeReport(gateway::parseMessage<gw::GwDeviceAttributeInd>(payload));
    EXPECT_EQ(r.IEEE_t, kMotion) << c.name;
    EXPECT_EQ(r.endpointId, 3u) << c.name;
    EXPECT_EQ(r.clusterId, c.cluster) << c.name;
    EXPECT_EQ(r.type.value_or(""), c.kind) << c.name;
    // The payload carries 1 in the record's first field in all cases, so a 0 here shows that the
    // report was not taken: the value was empty or the cluster was not 1280. Address, endpoint and
    // cluster are stored even then.
    EXPECT_EQ(r.attribID, c.attribute ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace gwtest

namespace gwtest {
namespace {

// Requests that carry a device password go over HTTPS unless the settings say NO to it in so many words.
TEST(GatewayWeb, PasswordRequestsGoOverHttpsUnlessTheSettingsRefuseItOutright) {
  tk::FoundationScope scope;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("third.example:8080", "ThirdService");
  // The setting has not been stored yet, and its absence counts as yes. A plain boolean read would
  // give false for both a missing and a refused setting, so the code has to tell these two apart.
  EXPECT_EQ(gateway::secureServiceURL("ThirdService", "/gateWay/deviceBind"),
            "https://third.example:8080/gateWay/deviceBind");
  d.setBool(true, "webServiceHTTPS");
  EXPECT_EQ(gateway::secureServiceURL("ThirdService", "/x"), "https://third.example:8080/x");
  // Only a stored false changes the scheme. Host, port and path stay as they were.
  d.setBool(false, "webServiceHTTPS");
  EXPECT_EQ(gateway::secureServiceURL("ThirdService", "/x"), "http://third.example:8080/x");
}

}  // namespace
}  // namespace gwtest
