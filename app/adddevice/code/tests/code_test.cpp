// The code texts: kinds, fields, the two checks and the refusals, with test check constants.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "app/adddevice/code/AddDeviceCode.h"
#include "app/adddevice/code/tests/adddev_fixture.h"

namespace {
using addcode::Kind;
using addtest::numberCode;
using addtest::product;

// Classifies a text with the network up unless told otherwise, and with a callback that answers -1
// to every text. The checks hash with the constants in addcode::settings(), so a test that expects
// a product or number code to pass must hold a SettingsScope while it both builds and parses the
// code.
addcode::Code parse(const std::string& text, bool netCon = true) {
  return addcode::classify(text, netCon, [](const std::string&) { return -1; });
}

TEST(AddDeviceCode, KindsAndFieldsOfEachLayout) {
  addtest::SettingsScope checks;
  const std::string cat = product("000C12345678", "003", '2', '1');
  // The fields lie at fixed positions: twelve characters for the padded number, three for the
  // type, one for the add method and one for deviceConstly. The check is the last six, from index
  // 18.
  ASSERT_EQ(cat.size(), 24u);
  auto c = parse(cat);
  EXPECT_EQ(c.kind, Kind::Product);
  // The padding zeros go: "000C12345678" gives "C12345678", and the type "003" is read as the
  // number 3.
  EXPECT_EQ(c.number, "C12345678");
  EXPECT_EQ(c.deviceType, 3);
  EXPECT_EQ(c.addDeviceType, 2);
  EXPECT_EQ(c.deviceConstly, 1);

  c = parse("NW12345");
  EXPECT_EQ(c.kind, Kind::NetworkOnly);
  EXPECT_EQ(c.number, "12345");
  EXPECT_EQ(c.addDeviceType, 8);
  EXPECT_EQ(c.deviceType, 104);
  EXPECT_EQ(c.deviceConstly, -1);
  EXPECT_EQ(parse("nw12345").kind, Kind::Refused);

  c = parse("xyGTacc1pass9876");
  EXPECT_EQ(c.kind, Kind::GatewayAccount);
  // The account is what stands between "GT" and "pass", the password what follows "pass". The
  // number stays the whole text.
  EXPECT_EQ(c.account, "acc1");
  EXPECT_EQ(c.password, "9876");
  EXPECT_EQ(c.number, "xyGTacc1pass9876");
  EXPECT_NE(parse("xyGTacc1pass98pass76").kind, Kind::GatewayAccount) << "two \"pass\" are no gateway code";

  // An "R" number that passes the check is a stand-alone gateway, even at 24 characters.
  const std::string head = std::string("0000R1234567") + "012" + "3" + "4" + "5678";
  // The check after the hyphen is the first six hex digits of the MD5 of the head with the suffix
  // appended.
  const std::string gw = head + "-" + tv::md5Hex(head + addtest::kSuffix).substr(0, 6);
  c = parse(gw);
  EXPECT_EQ(c.kind, Kind::Gateway);
  EXPECT_EQ(c.number, "R1234567");
  EXPECT_EQ(c.type, "012");
  EXPECT_EQ(c.configType, "3");
  EXPECT_EQ(c.webConfigType, "4");
  EXPECT_EQ(c.password, "5678");
  const std::string r24 = product("0000R1234567", "001", '1', '0');
  c = parse(r24);
  EXPECT_EQ(c.kind, Kind::Gateway);
  // A gateway's password is read from indexes 17 to 20. In a 24-character code these reach three
  // characters into the check, so the expected value is cut from the text itself.
  EXPECT_EQ(c.password, r24.substr(17, 4));

  c = parse(numberCode("C12345678"));
  EXPECT_EQ(c.kind, Kind::NumberCode);
  EXPECT_EQ(c.number, "C12345678");

  c = parse("x?deviceGuid=A361&k=v");
  EXPECT_EQ(c.kind, Kind::Share);
  EXPECT_EQ(c.share["deviceGuid"].asString(), "A361");
  EXPECT_EQ(c.share["k"].asString(), "v");
  EXPECT_EQ(c.share.size(), 2u);
}

TEST(AddDeviceCode, ChecksAndNumbersThatAreRefused) {
  addtest::SettingsScope checks;
  const std::string cat = product("000C12345678", "003", '2', '1');
  std::string changed = cat;
  // Index 23 is the last character of the check. The swap always yields a different character, so
  // exactly one is wrong.
  changed[23] = changed[23] == '0' ? '1' : '0';
  EXPECT_EQ(parse(changed).kind, Kind::Refused);
  std::string upper = cat.substr(0, 18) + addcode::upper(cat.substr(18));
  // A check made of digits alone has no upper case and would still pass, so the comparison is made
  // only when the text really changed.
  if (upper != cat) {
    EXPECT_EQ(parse(upper).kind, Kind::Refused) << "the check's letters are compared as written";
  }
  EXPECT_EQ(parse(product("000000000000", "003", '2', '1')).kind, Kind::Refused) << "no number";

  // C20000000 and C20000001 sit on the two sides of the border between an old cat-eye and a bare
  // number. A small "c" is accepted, a small "h" is not.
  const struct {
    const char* text;
    Kind kind;
  } bare[] = {
      {"C20000000", Kind::OldCat}, {"C20000001", Kind::BareC},      {"c20000001", Kind::BareC},
      {"C0123", Kind::Refused},    {"C12345678901", Kind::Refused}, {"H12345", Kind::BareH},
      {"h12345", Kind::Refused},   {"hello", Kind::Refused},        {"", Kind::Refused},
  };
  for (const auto& b : bare) EXPECT_EQ(parse(b.text).kind, b.kind) << b.text;

  // A device-number code with a wrong digest, and texts too short for their fixed positions.
  std::string wrong = numberCode("C12345678");
  wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
  EXPECT_EQ(parse(wrong).kind, Kind::Refused);
  const std::string shortHead = "R12";
  // The digest is right for its head, so the refusal comes from the length alone.
  const std::string shortGw = shortHead + "-" + tv::md5Hex(shortHead + addtest::kSuffix).substr(0, 6);
  EXPECT_EQ(parse(shortGw).kind, Kind::Refused);
  EXPECT_EQ(addcode::getCloudCode("0001"), "");
  // Sixteen characters end just before index 16, where deviceConstly stands, so the answer is 0.
  // The other two readers fall back to an empty text and to -1.
  EXPECT_EQ(addcode::getDeviceConstly("0123456789012345"), 0);
  EXPECT_EQ(addcode::getAddType("01234"), -1);
}

TEST(AddDeviceCode, WithoutNetworkOnlyAHotspotProductCodeGoesOn) {
  addtest::SettingsScope checks;
  // The third argument is the add method: '0', the hotspot, goes on without a network and '1' does
  // not. A bare number names no method and is stopped as well.
  EXPECT_EQ(parse(product("0000H1234567", "001", '0', '0'), false).kind, Kind::Product);
  EXPECT_EQ(parse(product("0000H1234567", "001", '1', '0'), false).kind, Kind::NoNetwork);
  EXPECT_EQ(parse("H12345", false).kind, Kind::NoNetwork);
}

TEST(AddDeviceCode, UnsetCheckConstantsPassNothing) {
  const addcode::Settings saved = addcode::settings();
  std::string cat;
  {
    addtest::SettingsScope checks;
    // The code is built while the test constants are in force, so it is a valid one; it is refused
    // below only because the constants are unset by then.
    cat = product("000C12345678", "003", '2', '1');
  }
  addcode::settings() = addcode::Settings{};
  EXPECT_EQ(parse(cat).kind, Kind::Refused);
  EXPECT_EQ(parse(numberCode("C12345678")).kind, Kind::Refused);
  addcode::settings() = saved;
}

TEST(AddDeviceCode, ShareQueriesAreReadAsTheyStand) {
  bool held = false;
  // The query runs from the first "?" to the second. Percent signs are not decoded, a part without
  // "=" is left out, and "k=v=w" keeps only what stands between its first two "=".
  auto p = addcode::getParameter("pre?deviceGuid=A%20B&=x&novalue&k=v=w?ignored=1", &held);
  EXPECT_TRUE(held);
  EXPECT_EQ(p["deviceGuid"].asString(), "A%20B");
  EXPECT_FALSE(p.isMember("")) << "an empty key is dropped";
  EXPECT_FALSE(p.isMember("novalue"));
  EXPECT_EQ(p["k"].asString(), "v");
  EXPECT_FALSE(p.isMember("ignored"));
  // The flag still holds true from the call above, so this also shows that it is set to false and
  // not merely left alone.
  addcode::getParameter("no query", &held);
  EXPECT_FALSE(held);
}

TEST(AddDeviceCode, SettingsComeFromTheServersFile) {
  // settings() hands out one shared object, so a copy is kept and put back at the end; otherwise
  // the values read here would reach later tests.
  const addcode::Settings saved = addcode::settings();
  // The process id in the name keeps test processes running side by side from writing each other's
  // file.
  const std::string path = ::testing::TempDir() + "/adddev-servers-" + std::to_string(::getpid()) + ".json";
  { std::ofstream(path) << R"({"addDeviceChecks": {"productSuffix": "abcdefg", "catEyeUser": "u"}})"; }
  std::string error;
  EXPECT_TRUE(addcode::applySettingsFile(path, error)) << error;
  EXPECT_EQ(addcode::settings().productSuffix, "abcdefg");
  EXPECT_EQ(addcode::settings().catEyeUser, "u");
  { std::ofstream(path) << R"({"addDeviceChecks": {"productSuffix": 5}})"; }
  EXPECT_FALSE(addcode::applySettingsFile(path, error));
  EXPECT_EQ(addcode::settings().productSuffix, "abcdefg") << "a bad file changes nothing";
  std::remove(path.c_str());
  addcode::settings() = saved;
}

}  // namespace
