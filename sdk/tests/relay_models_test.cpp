// Relay-service results read into their models, and the model each relay event hands to its screen.
#include <gtest/gtest.h>
#include <json/json.h>

#include "sdk/QLKLANScanDeviceHelper.h"
#include "sdk/QLKVTLModels.h"
#include "sdk/tests/facade_rig.h"

namespace {

Json::Value parse(const std::string& text) {
  Json::Value v;
  EXPECT_TRUE(Json::Reader().parse(text, v)) << text;
  return v;
}

TEST(RelayModels, SearchEntriesPreferTheirNewerKeysAndReadTheirDetails) {
  auto m = QLKVTLSearchDeviceInfoModel::initWith(
      parse(R"({"ip":"10.0.0.7","name":"old","dev_name":"cam","eid":"e1","uoid_eid":"U2","dev_type":"3",
                "trans_port":6000,"channel_num":4,"dev_sub_type":1,"sub_stream_num":2,"result":1,
                "props":"{\"type\"=2,\"name\"=\"door\"}","extra":[1]})"));
  EXPECT_EQ(m->ip, "10.0.0.7");
  EXPECT_EQ(m->deviceName, "cam");
  EXPECT_EQ(m->eid, "U2");
  EXPECT_EQ(m->deviceType, 3);  // a decimal text reads as its number
  EXPECT_EQ(m->transPort, 6000);
  EXPECT_EQ(m->channelNum, 4);
  EXPECT_EQ(m->deviceSubType, 1);
  EXPECT_EQ(m->subStreamNum, 2);
  EXPECT_EQ(m->result, 1);
  EXPECT_EQ(m->online, 0);  // absent
  ASSERT_TRUE(m->props);
  EXPECT_EQ(m->props->type, 2);
  EXPECT_EQ(m->props->name, "door");

  struct Case {
    const char* json;
    const char* name;
    const char* eid;
    bool props;
  };
  for (const Case c : {Case{R"({"name":"n","eid":"e","online":1,"props":"not json"})", "n", "e", false},
                       Case{R"({"props":"[1,2]"})", "", "", false}, Case{R"({"props":7})", "", "", false},
                       Case{R"([1,2])", "", "", false}}) {
    auto e = QLKVTLSearchDeviceInfoModel::initWith(parse(c.json));
    EXPECT_EQ(e->deviceName, c.name) << c.json;
    EXPECT_EQ(e->eid, c.eid) << c.json;
    EXPECT_EQ(bool(e->props), c.props) << c.json;
  }
}

TEST(RelayModels, ListsKeepTheirOrderSkipNonObjectsAndCountsStayAsSent) {
  auto info = QLKVTLGetDeviceInfoModel::initWith(
      parse(R"({"dev_num":5,"dev_list":[{"eid":"A"},3,{"uoid_eid":"B","online":1}]})"));
  EXPECT_EQ(info->deviceNum, 5);
  ASSERT_EQ(info->deviceList.size(), 2u);
  EXPECT_EQ(info->deviceList[0]->eid, "A");
  EXPECT_EQ(info->deviceList[1]->eid, "B");
  EXPECT_EQ(info->deviceList[1]->online, 1);
  EXPECT_TRUE(QLKVTLGetDeviceInfoModel::initWith(parse("{}"))->deviceList.empty());

  auto files = QLKVTLGetDeviceRecFileModel::initWith(parse(
      R"({"file_num":2,"file_list":[{"duration":60,"file_name":"a.mp4","file_path":"/r/a.mp4","file_size":"1024",
          "rec_type":2,"start_time":"2019-12-01 08:00:00"}]})"));
  EXPECT_EQ(files->fileNum, 2);
  ASSERT_EQ(files->fileList.size(), 1u);
  const auto& f = *files->fileList[0];
  EXPECT_EQ(f.duration, 60);
  EXPECT_EQ(f.fileName, "a.mp4");
  EXPECT_EQ(f.filePath, "/r/a.mp4");
  EXPECT_EQ(f.fileSize, 1024);
  EXPECT_EQ(f.recType, 2);
  EXPECT_EQ(f.startTime, "2019-12-01 08:00:00");
  auto none = QLKVTLGetDeviceRecFileModel::initWith(parse(R"({"file_num":3,"file_list":null})"));
  EXPECT_EQ(none->fileNum, 3);
  EXPECT_TRUE(none->fileList.empty());
}

TEST(RelayModels, ProgressCountsFramesOrBytes) {
  struct Case {
    const char* json;
    long cur, total;
    bool sv7;
  };
  for (const Case c : {Case{R"({"curFrame":0,"totalFrames":0,"pos":512,"file_size":4096})", 512, 4096, true},
                       Case{R"({"curFrame":0,"totalFrames":100})", 0, 100, false},
                       Case{R"({"curFrame":7,"totalFrames":0,"pos":1})", 7, 0, false}, Case{"{}", 0, 0, true}}) {
    auto p = QLKVTLDeviceRecDownLoadGetProgressInfoModel::initWith(parse(c.json));
    EXPECT_EQ(p->curFrame, c.cur) << c.json;
    EXPECT_EQ(p->totalFrames, c.total) << c.json;
    EXPECT_EQ(p->isSV7, c.sv7) << c.json;
    EXPECT_EQ(p->status, 0);
  }
}

using RelayEvents = ftest::FacadeTest;

// A relay search entry names its device by "uoid_eid" when it has one, so duplicates are found by that id.
TEST_F(RelayEvents, LanSearchEntriesAreOneDevicePerIdTheModelReads) {
  auto& lan = QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper();
  lan.VTLSerachLANAllDeviceType(0, 1000);
  auto list = lan.QLKVTLLANScanDeviceWithQueryDevce(parse(R"({"eid":"e1","uoid_eid":"dev-9","ip":"127.0.0.2"})"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["eid"].asString(), "dev-9");
  // Same device, another old id: a duplicate.
  EXPECT_TRUE(lan.QLKVTLLANScanDeviceWithQueryDevce(parse(R"({"eid":"e2","uoid_eid":"DEV-9"})")).isNull());
  EXPECT_TRUE(lan.QLKVTLLANScanDeviceWithQueryDevce(parse(R"({"eid":"dev-9"})")).isNull());
  // Same old id, another device: a new entry.
  EXPECT_EQ(lan.QLKVTLLANScanDeviceWithQueryDevce(parse(R"({"eid":"e1","uoid_eid":"dev-10"})")).size(), 2u);
  EXPECT_EQ(lan.QLKVTLLANScanDeviceWithQueryDevce(parse(R"({"result":1,"eid":"x"})")).size(), 2u);
  lan.VTLSerachLANAllDeviceType(0, 1000);  // the next search starts empty
}

// A LAN flooded with distinct replies: the search lists keep their first devices only. (The replies come as
// search results, not start answers: the broadcast list is left as it was.)
TEST_F(RelayEvents, SearchListsKeepTheirFirstDevicesUnderAFlood) {
  auto& lan = QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper();
  lan.VTLSerachLANAllDeviceType(0, 1000);
  lan.SerachLANAllDevicesAsynchronousRequestWithDeviceListDataWith(0);
  const Json::ArrayIndex broadcastBefore = lan.broadcastList().size();
  constexpr int kFlood = 400;
  Json::Value lastLan, lastRelay;
  for (int i = 1; i <= kFlood; ++i) {
    Json::Value reply;
    reply["no"] = i;
    reply["gid"] = "F";
    reply["ip"] = "127.0.0.9";
    if (auto l = lan.QLKLANScanDeviceWithQueryDevce(reply, false); !l.isNull()) lastLan = l;
    Json::Value relay;
    relay["eid"] = "flood-" + std::to_string(i);
    if (auto l = lan.QLKVTLLANScanDeviceWithQueryDevce(relay); !l.isNull()) lastRelay = l;
  }
  ASSERT_EQ(lastLan.size(), QLKLANScanDeviceHelper::kMaxListed);
  EXPECT_EQ(lastLan[0]["dguid"].asString(), "F1");
  EXPECT_EQ(lastRelay.size(), QLKLANScanDeviceHelper::kMaxListed);
  EXPECT_EQ(lastRelay[0]["eid"].asString(), "flood-1");
  EXPECT_EQ(lan.broadcastList().size(), broadcastBefore);
  lan.VTLSerachLANAllDeviceType(0, 1000);
  lan.SerachLANAllDevicesAsynchronousRequestWithDeviceListDataWith(0);
}

// The LAN search server's answers fill the broadcast list up to its bound; the server's next start empties it, so
// the devices of a later run are listed again instead of being turned away by a list that only grew.
TEST_F(RelayEvents, TheBroadcastListStartsEmptyWithEachRunOfTheSearchServer) {
  auto& lan = QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper();
  auto answer = [&](const std::string& gid, int no) {
    Json::Value reply;
    reply["no"] = no;
    reply["gid"] = gid;
    reply["ip"] = "127.0.0.9";
    return lan.QLKLANScanDeviceWithQueryDevce(reply, true);
  };
  lan.startLanSerch();
  EXPECT_EQ(lan.broadcastList().size(), 0u);
  for (int i = 1; i <= 300; ++i) answer("TMP", i);  // unlisted devices: the broadcast list alone takes them
  ASSERT_EQ(lan.broadcastList().size(), QLKLANScanDeviceHelper::kMaxListed);
  EXPECT_TRUE(answer("TMP", 301).isNull()) << "a device the full lists turn away is not news";

  lan.startLanSerch();
  EXPECT_EQ(lan.broadcastList().size(), 0u);
  answer("TMP", 302);
  const Json::Value list = lan.broadcastList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["dguid"].asString(), "TMP302");
  lan.startLanSerch();
}

TEST_F(RelayEvents, RecordListsAndDeviceListsReachTheirScreensAsModels) {
  auto raise = [&](int type, const std::string& text) {
    sdk().frameText(type, 0, 0, reinterpret_cast<const uint8_t*>(text.c_str()), int(text.size()));
  };
  raise(21, R"({"file_num":1,"file_list":[{"file_name":"a.mp4"}]})");
  raise(22, R"({"dev_num":2,"dev_list":[{"eid":"A"},{"eid":"B"}]})");
  raise(23, R"({"dev_num":1,"dev_list":[{"eid":"C","online":1}]})");
  EXPECT_EQ(screen->named("VTLGetDeviceRecFileListCallBack").at(0).ints, (std::vector<long long>{1, 1}));
  EXPECT_EQ(screen->lastRecFiles()->fileList.at(0)->fileName, "a.mp4");
  EXPECT_EQ(screen->named("VTLGetDeviceInfoCallBack").at(0).ints, (std::vector<long long>{2, 2}));
  EXPECT_EQ(screen->named("VTLGetDeviceOnLionCallBack").at(0).ints, (std::vector<long long>{1, 1}));
  EXPECT_EQ(screen->lastDeviceInfo()->deviceList.at(0)->eid, "C");
}

}  // namespace
