// The facade's handlers of device JSON: every frame-and-text event whose text is JSON (LAN and relay search
// results, record lists, text chat, download and playback reports, relay answers), the connect library's normal
// data (Wi-Fi status, device texts, direct answers) and the relay models and packet dictionaries built from them.
// Each input is a device reply with hostile values (testkit/fuzz/json_fuzz.h): the facade must hand something to
// its screens or drop it, never fault. Seeds: the world's device replies (corpus) and one reply of each handler.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sdk/QLKLANScanDeviceHelper.h"
#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKPacketModels.h"
#include "sdk/QLKVTLModels.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/fuzz/json_fuzz.h"
#include "testkit/player/fake_qlk.h"

namespace {

// The frame-and-text events that carry JSON, with the parameter each is raised with.
struct Event {
  int type;
  int param;
};
constexpr Event kFrameText[] = {{3, 0},  {5, 0},  {6, 0},  {8, 0x51}, {9, 33}, {9, 37}, {10, 0},
                                {12, 0}, {13, 3}, {13, 4}, {19, 0},   {20, 0}, {21, 0}, {22, 0},
                                {23, 0}, {27, 0}, {35, 0}, {36, 0},   {13, 18}};
constexpr int kNormal[] = {15, 17, 18};

std::shared_ptr<tk::RecordingScreen> screen() {
  static const std::shared_ptr<tk::RecordingScreen> s = [] {
    tk::FakeQlk::instance().reset();
    auto r = std::make_shared<tk::RecordingScreen>();
    tk::RecordingScreen::takeAllRoles(r, *QLKNimbrelSDK::shareQLKNimbrelSDK());
    return r;
  }();
  return s;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto s = screen();
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  // The text as the adapter hands it over: with its terminator (a copy of the input's bytes).
  std::vector<uint8_t> text(data, data + size);
  text.push_back(0);
  const int length = int(size);
  for (const Event& e : kFrameText) {
    s->clear();
    sdk->frameText(e.type, 0, e.param, text.data(), length);
    // Reached: the reply was taken apart and something of it handed to a screen.
    for (const auto& c : s->calls())
      if (!c.payload.isNull() && !c.payload.empty()) TollivaneFuzzReached("frame-and-text JSON");
  }
  for (int type : kNormal) {
    s->clear();
    sdk->normalData(type, 0, 0, text.data(), length);
    for (const auto& c : s->calls())
      if (!c.payload.isNull() && !c.payload.empty()) TollivaneFuzzReached("normal data JSON");
  }
  // The relay search and LAN lists start empty for each input, so they do not grow over a run.
  auto& lan = QLKLANScanDeviceHelper::sharedQLKLANScanDeviceHelper();
  lan.SerachLANAllDevicesAsynchronousRequestWithDeviceListDataWith(0);
  lan.VTLSerachLANAllDeviceType(0, 0);

  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  if (!QLKVTLSearchDeviceInfoModel::initWith(v)->eid.empty() ||
      !QLKVTLGetDeviceInfoModel::initWith(v)->deviceList.empty())
    TollivaneFuzzReached("relay models");
  QLKVTLGetDeviceRecFileModel::initWith(v);
  QLKVTLDeviceRecDownLoadGetProgressInfoModel::initWith(v);
  std::vector<uint8_t> storage;
  if (QLKStruct2Dic::packetStrcutWithDic(&v, &storage)) TollivaneFuzzReached("packet dictionary");
  QLKPacketModel::modelWithDic(v);
  sdk->getDeviceNearApList(0, v);
  sdk->getOldHomeIPCStreamType(v);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"frame-and-text JSON", "normal data JSON", "relay models", "packet dictionary"};
}

// One reply of each handler, as the devices send them; the corpus adds the world's own.
extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (
      const char* s : {
          R"({"no":100001,"gid":"AB","ip":"127.0.0.1","port":9101,"variety":1,"count":1,"curmod":1,"netmod":0,
               "privatesize":5,"privateinfo":"timer_count=2;","timeout":1})",
          R"({"packet_type":6,"packet_count":23,"extend_type":1,"msg":"[CH1]a=1;[CH2][CH1]b=2;"})",
          R"({"packet_type":6,"packet_count":2,"extend_type":3,"extend_arg1":1,"wifi":[{"name":"n","pwd":"p",
               "quality":80,"keystat":1,"auth":2,"enc":3}]})",
          R"({"size":1,"length":2,"curFrame":3,"totalFrames":9,"file_length":3,"data_len":4,"result":1})",
          R"({"time":1700000000000,"total":5,"fps":25,"device_type":1,"is_vuz":1,"video_encType":1})",
          R"({"list":[{"date":"20240101"},{"date":"20240102"}],"file_date_list":["20240101"]})",
          R"({"eid":"E1","uoid_eid":"U1","ip":"10.0.0.7","dev_name":"cam","result":0,"online":1,"dev_type":3,
               "props":"{\"type\"=2,\"name\"=\"door\"}","dev_num":1,"dev_list":[{"eid":"A","online":1}]})",
          R"({"nCmd":20,"nPacketType":4,"nParam":0,"result":1,"data":"{\"ap_list\":[{\"name\":\"home\"}]}"})",
          R"({"nCmd":17,"nPacketType":1,"nParam":-5,"result":0,"data":"NULL"})",
          R"({"nCmd":18,"nPacketType":16,"result":1,"data":"{\"method\":\"remoteRecordDate\",\"list\":[{\"date\":\"x\"}]}"})",
          R"({"packetType":6,"packetCount":4,"packetID":1,"packetLen":100,"extendInfo":{"extendType":3,
               "extendParam1":1,"extendData":"ID=admin;POWER=7;"}})",
          R"({"nbrno":"C100","privateinfo":"a=1;","timeout":0,"width":640})",
      })
    seeds.push_back(bytes(s));
}
