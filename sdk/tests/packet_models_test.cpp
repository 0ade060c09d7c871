// Text-chat packets between bytes, dictionaries and models.
#include <gtest/gtest.h>
#include <json/json.h>

#include <climits>

#include "sdk/QLKPacketModels.h"

namespace {

Json::Value parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
  return v;
}

std::vector<uint8_t> packet(uint32_t head, std::vector<int32_t> words, const std::string& text) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  put(head);
  for (int32_t w : words) put(uint32_t(w));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return b;
}

TEST(PacketModels, UnsetMembersStayOutAndNestedModelsRoundTrip) {
  auto empty = QLKPacketModel::modelWithDic(parse("{}"));
  for (int32_t v : {empty->packetType, empty->packetCount, empty->packetID, empty->packetLen})
    EXPECT_EQ(v, -1000000000);
  EXPECT_FALSE(empty->packetData);
  EXPECT_FALSE(empty->extendInfo);
  EXPECT_EQ(empty->dicWithModel(), Json::Value(Json::objectValue));
  EXPECT_EQ(QLKPacketModel::modelWithDic(Json::Value("not a dictionary"))->dicWithModel().size(), 0u);

  auto m = QLKPacketModel::modelWithDic(parse(R"({"packetType":6,"extendInfo":{"extendType":2},"other":1})"));
  EXPECT_EQ(m->packetType, 6);
  ASSERT_TRUE(m->extendInfo);
  EXPECT_EQ(m->extendInfo->extendType, 2);
  EXPECT_EQ(m->extendInfo->extendParam1, kQLKUnsetMarker);
  EXPECT_EQ(m->dicWithModel(), parse(R"({"packetType":6,"extendInfo":{"extendType":2}})"));

  // Values of the wrong kind leave their members as they were; a decimal text is a number.
  auto wrong = QLKPacketModel::modelWithDic(
      parse(R"({"packetType":"6","packetCount":"x6","packetID":[1],"packetData":5,"extendInfo":3})"));
  EXPECT_EQ(wrong->packetType, 6);
  EXPECT_EQ(wrong->packetCount, kQLKUnsetMarker);
  EXPECT_EQ(wrong->packetID, kQLKUnsetMarker);
  EXPECT_FALSE(wrong->packetData);
  ASSERT_TRUE(wrong->extendInfo);  // a nested model from a value that is no dictionary: preset, unfilled
  EXPECT_EQ(wrong->extendInfo->dicWithModel(), Json::Value(Json::objectValue));
  auto big = QLKPacketModel::modelWithDic(parse(R"({"packetType":1e12,"packetLen":" -7 ","packetID":null})"));
  EXPECT_EQ(big->packetType, INT32_MAX);
  EXPECT_EQ(big->packetLen, -7);
  EXPECT_EQ(big->packetID, kQLKUnsetMarker);

  auto accounts = QLKExtendModel::modelWithDic(
      parse(R"({"extendAccountInfo":[{"ID":"admin","POWER":7,"DESCRIPT":"boss"},3,{"ID":"guest","POWER":1}]})"));
  ASSERT_TRUE(accounts->extendAccountInfo);
  ASSERT_EQ(accounts->extendAccountInfo->size(), 2u);
  EXPECT_EQ(*accounts->extendAccountInfo->at(1)->ID, "guest");
  EXPECT_EQ(accounts->dicWithModel()["extendAccountInfo"][0]["DESCRIPT"].asString(), "boss");
}

// The walk goes from the model's class up to the root, member by member, with names and types as declared.
TEST(Json2Model, MembersAreWalkedByClassWithTheirTypes) {
  auto m = QLKPacketModel::modelWithDic(parse(R"({"packetType":2})"));
  std::vector<std::string> classes;
  m->enumerateClassesWithBlock([&](const QLKClass& c, bool&) { classes.push_back(c.name); });
  EXPECT_EQ(classes, (std::vector<std::string>{"QLKPacketModel", "NSObject"}));
  std::vector<std::string> names;
  m->enumerateIvarsWithBlock([&](const QLKCustomMember& member, bool& stop) {
    names.push_back(member.propertyName + ":" + member.type.typeClass);
    EXPECT_EQ(member.memberInClass, &QLKPacketModel::classInfo());
    stop = names.size() == 6;
  });
  EXPECT_EQ(names, (std::vector<std::string>{"packetType:", "packetCount:", "packetID:", "packetLen:",
                                             "packetData:NSString", "extendInfo:QLKExtendModel"}));

  struct Case {
    const char* encoding;
    const char* typeClass;
    bool foundation, disabled;
  };
  for (const Case c :
       {Case{"i", "", false, false}, Case{"@", "", false, false}, Case{"", "", false, true}, Case{":", "", false, true},
        Case{"^{objc_ivar=}", "", false, true}, Case{"@\"NSMutableString\"", "NSMutableString", true, false},
        Case{"@\"QLKExtendModel\"", "QLKExtendModel", false, false}}) {
    QLKType t(c.encoding);
    EXPECT_EQ(t.typeClass, c.typeClass) << c.encoding;
    EXPECT_EQ(t.fromFoundation, c.foundation) << c.encoding;
    EXPECT_EQ(t.KVCDisabled, c.disabled) << c.encoding;
  }
  EXPECT_FALSE(QLKFoundation::isClassFromFoundation("QLKPacketModel"));
  EXPECT_TRUE(QLKFoundation::isClassFromFoundation("NSObject"));
}

TEST(PacketModels, AdminAuthorityNeedsTheExactNameAndRightsBitFour) {
  struct Case {
    const char* id;
    int power;
    bool admin;
  };
  for (const Case c : {Case{"admin", 3, false}, Case{"admin", 4, true}, Case{"admin", 7, true}, Case{"Admin", 7, false},
                       Case{"guest", 7, false}}) {
    Json::Value account;
    account["ID"] = c.id;
    account["POWER"] = c.power;
    account["DESCRIPT"] = "d";
    Json::Value d;
    d["extendInfo"]["extendAccountInfo"].append(account);
    auto m = QLKPacketModel::modelWithDic(d);
    EXPECT_EQ(m->checkoutAccountAuthority(), c.admin) << c.id << c.power;
    EXPECT_EQ(m->checkoutAccountDestribt(), c.admin ? "d" : "") << c.id << c.power;
  }
  EXPECT_FALSE(QLKPacketModel::modelWithDic(parse("{}"))->checkoutAccountAuthority());
}

TEST(PacketConverter, PacketsBecomeDictionariesByTypeAndFamily) {
  // Type 6, family 4, subtype 3: an account list.
  const std::string accounts = "ID=admin;POWER=7;DESCRIPT=boss;ID=guest;POWER=1;DESCRIPT=x;";
  auto d = QLKStruct2Dic::dicWithPacketStrcut(packet(6 | 4 << 5, {3, 1, 2, -3}, accounts).data(), 20 + 62, 0);
  EXPECT_EQ(d["packetType"].asInt(), 6);
  EXPECT_EQ(d["packetCount"].asInt(), 4);
  const Json::Value& e = d["extendInfo"];
  EXPECT_EQ(e["extendType"].asInt(), 3);
  EXPECT_EQ(e["extendParam3"].asInt(), -3);
  EXPECT_FALSE(e.isMember("extendData"));
  ASSERT_EQ(e["extendAccountInfo"].size(), 2u);
  EXPECT_EQ(e["extendAccountInfo"][0]["ID"].asString(), "admin");
  // The same text in family 3 is plain extend data.
  auto f3 = QLKStruct2Dic::dicWithPacketStrcut(packet(6 | 3 << 5, {3, 0, 0, 0}, accounts).data(), 82, 0);
  EXPECT_EQ(f3["extendInfo"]["extendData"].asString(), accounts);
  EXPECT_FALSE(f3["extendInfo"].isMember("extendAccountInfo"));

  // A plain packet: every header field, the text at 4 plus the offset; none gives an empty text.
  const uint32_t head = 2 | 9u << 5 | 200u << 13 | 1500u << 21;
  auto p = QLKStruct2Dic::dicWithPacketStrcut(packet(head, {}, "ab=1;").data(), 10, 0);
  EXPECT_EQ(p, parse(R"({"packetType":2,"packetCount":9,"packetID":200,"packetLen":1500,"packetData":"ab=1;"})"));
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(packet(head, {}, "ab=1;").data(), 10, 3)["packetData"], "1;");
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(packet(2, {}, "").data(), 5, 0)["packetData"], "");
  // Only the bytes given are read; an offset outside the packet reads nothing.
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(packet(2, {}, "abcdef").data(), 7, 0)["packetData"], "abc");
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(packet(2, {}, "abc").data(), 8, -100)["packetData"], "");
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(packet(2, {}, "abc").data(), 8, 1 << 30)["packetData"], "");
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(nullptr, 8, 0)["packetType"], 0);
}

// Devices send their account lists as texts, so the rights arrive as decimal texts and must still count.
TEST(PacketModels, AccountRightsFromDeviceBytesCount) {
  struct Case {
    const char* text;
    bool admin;
  };
  for (const Case c : {Case{"ID=guest;POWER=7;DESCRIPT=g;ID=admin;POWER=4;DESCRIPT=boss;", true},
                       Case{"ID=admin;POWER=3;DESCRIPT=boss;", false}, Case{"ID=admin;POWER=;DESCRIPT=boss;", false},
                       Case{"ID=admin;POWER=x4;DESCRIPT=boss;", false}}) {
    const std::string text = c.text;
    auto bytes = packet(6 | 4 << 5, {3, 0, 0, 0}, text);
    auto m = QLKPacketModel::modelWithDic(QLKStruct2Dic::dicWithPacketStrcut(bytes.data(), bytes.size(), 0));
    EXPECT_EQ(m->checkoutAccountAuthority(), c.admin) << text;
    EXPECT_EQ(m->checkoutAccountDestribt(), c.admin ? "boss" : "") << text;
  }
}

TEST(PacketConverter, DictionariesWriteTheirFieldsIntoPacketStorage) {
  std::vector<uint8_t> s(QLKStruct2Dic::kPacketBytes, 0);
  s[0] = 0xff;  // header bits the dictionary does not name keep their value
  const Json::Value plain = parse(R"({"packetType":2,"packetData":"k=v;"})");
  ASSERT_TRUE(QLKStruct2Dic::packetStrcutWithDic(&plain, &s));
  EXPECT_EQ(s[0], 0xe2);
  EXPECT_EQ(std::string(s.begin() + 4, s.begin() + 9), std::string("k=v;\0", 5));

  std::vector<uint8_t> x(QLKStruct2Dic::kPacketBytes, 0);
  const Json::Value ext = parse(
      R"({"packetType":6,"packetCount":3,"packetID":258,"packetLen":3,"extendInfo":{"extendType":1,"extendParam2":-2,"extendData":"a"}})");
  ASSERT_TRUE(QLKStruct2Dic::packetStrcutWithDic(&ext, &x));
  EXPECT_EQ(QLKStruct2Dic::dicWithPacketStrcut(x.data(), x.size(), 0),
            parse(R"({"packetType":6,"packetCount":3,"packetID":2,"packetLen":3,
                      "extendInfo":{"extendType":1,"extendParam1":0,"extendParam2":-2,"extendParam3":0,"extendData":"a"}})"));

  // A text that fills its area ends at the area's end; missing arguments write nothing.
  std::vector<uint8_t> full;
  const Json::Value big = [] {
    Json::Value v;
    v["packetType"] = 1;
    v["packetData"] = std::string(QLKStruct2Dic::kPacketBytes, 'z');
    return v;
  }();
  ASSERT_TRUE(QLKStruct2Dic::packetStrcutWithDic(&big, &full));
  ASSERT_EQ(full.size(), QLKStruct2Dic::kPacketBytes);
  EXPECT_EQ(full.back(), 0);
  EXPECT_EQ(full[full.size() - 2], 'z');
  EXPECT_FALSE(QLKStruct2Dic::packetStrcutWithDic(nullptr, &full));
  EXPECT_FALSE(QLKStruct2Dic::packetStrcutWithDic(&big, nullptr));
  EXPECT_TRUE(QLKStruct2Dic::checkValueWithKey(big, "packetType"));
  EXPECT_FALSE(QLKStruct2Dic::checkValueWithKey(big, "packetID"));
}

TEST(PacketConverter, EscapesBecomeCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c : {Case{R"(\u4e2d\u6587)", "中文"}, Case{R"(a\"b)", "a\"b"}, Case{R"(x\\r\\ny)", "x\ny"},
                       Case{R"(\ud83d\ude00)", "😀"}, Case{R"(tab\tend)", "tab\tend"}, Case{"plain", "plain"},
                       Case{R"(bad\u12)", R"(bad\u12)"}, Case{"end\\", "end\\"}})
    EXPECT_EQ(QLKStruct2Dic::replaceUnicodeChar(c.in), c.out) << c.in;
}

}  // namespace
