// The device service's add-device requests as sent, the replies as read, and the owner display.
#include <gtest/gtest.h>

#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/code/tests/adddev_fixture.h"

namespace {
using namespace addtest;

TEST(AddDeviceOwner, PhoneAndMailAreMasked) {
  const struct {
    const char* in;
    const char* out;
  } text[] = {{"13812345678", "138****5678"},
              {"12345", "12345"},
              {"abcdef@mail.com", "ab**ef@mail.com"},
              {"ab@x.org", "**@x.org"},
              {"@x.org", "@x.org"}};
  for (const auto& t : text) EXPECT_EQ(adddev::ownerFromText(t.in), t.out) << t.in;

  Json::Value o(Json::objectValue);
  o["phone"] = "13812345678";
  EXPECT_EQ(adddev::ownerFromObject(o), "138****5678");
  EXPECT_EQ(adddev::ownerFromObject(o, 2), "13****5678");
  o["phone"] = "12345";  // too short to mask: shown as it is, never read past its end
  EXPECT_EQ(adddev::ownerFromObject(o, 2), "12345");
  o["phone"] = "";
  o["mail"] = "abcdefg@m.cn";
  EXPECT_EQ(adddev::ownerFromObject(o, 2), "ab***fg@m.cn");
  o["mail"] = "";
  o["username"] = "neighbour";
  EXPECT_EQ(adddev::ownerFromObject(o), "neighbour");
  EXPECT_EQ(adddev::ownerFromObject(Json::Value("text")), "");
}

TEST(AddDeviceReplies, NetConfAndOnlineAreReadSafely) {
  auto c = adddev::readNetConf(Json::Value(Json::objectValue));
  EXPECT_EQ(c.confStyle, 1);
  EXPECT_EQ(c.netStyle, 0);
  EXPECT_EQ(c.type, 999);
  Json::Value d(Json::objectValue);
  d["confStyle"] = "2";
  d["netStyle"] = 1;
  d["type"] = Json::Value(Json::arrayValue);
  c = adddev::readNetConf(d);
  EXPECT_EQ(c.confStyle, 2);
  EXPECT_EQ(c.netStyle, 1);
  EXPECT_EQ(c.type, 0);
  Json::Value list(Json::arrayValue);
  EXPECT_FALSE(adddev::firstOnline(list));
  Json::Value r(Json::objectValue);
  r["online"] = "1";
  list.append(r);
  EXPECT_TRUE(adddev::firstOnline(list));
  list[0]["online"] = false;
  EXPECT_FALSE(adddev::firstOnline(list));
  EXPECT_FALSE(adddev::firstOnline(Json::Value("x")));
}

class AddDeviceRequests : public AddDevTest {};

TEST_F(AddDeviceRequests, ParametersAsTheServiceWantsThem) {
  serve(adddev::kDeviceConfNet, tk::webOk("{}"));
  serve(adddev::kDeviceShareAdd, tk::webOk("{}"));
  serve(adddev::kDeviceOnlineList, tk::webOk("[]"));
  int done = 0;
  auto ok = [&](const Json::Value&) { ++done; };
  auto fail = [&](const HVNetError&) { ++done; };
  adddev::deviceConfNet("c30000002", ok, fail);
  Json::Value share(Json::objectValue);
  share["deviceGuid"] = "A361";
  share["k"] = "v w&x";
  share["sid"] = "someone-else";
  adddev::deviceShareAdd(share, ok, fail);
  adddev::deviceOnlineList("C1", ok, fail);
  foundation().runUntil([&] { return done == 3; }, 5000);
  ASSERT_EQ(done, 3);
  EXPECT_EQ(asked(adddev::kDeviceConfNet).at(0).at("deviceGuid"), "C30000002");
  const auto s = asked(adddev::kDeviceShareAdd).at(0);
  EXPECT_EQ(s.at("deviceGuid"), "A361");
  EXPECT_EQ(s.at("k"), "v w&x") << "values travel encoded and arrive whole";
  EXPECT_EQ(s.at("sid"), "sid-1") << "the user's own session wins";
  EXPECT_EQ(asked(adddev::kDeviceOnlineList).at(0).at("deviceGuidArr"), "C1");
}

}  // namespace
