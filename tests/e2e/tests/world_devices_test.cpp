// The simulated world's cameras as the screens will meet them, through the facade, the real player adapter
// and the real libraries: the classic camera answers its text parameters and keeps what it is set to, takes
// talk and PTZ, gives a snapshot picture, lists its card recordings by day and plays one; the relay camera
// does the same over remote configuration, its record and day lists and a playback stream.
#include "testkit/world/world_devices.h"

#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "NPlayer/view/GlView.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "connectlib/hv_settings.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"
#include "testkit/connectlib/rig.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/world/world.h"
#include "tests/e2e/tests/world.h"

namespace {

class WorldDevices : public e2e::E2ETest {
 protected:
  static void SetUpTestSuite() {
    tk::WorldOptions o;
    o.dir = e2e::worldDir() + "/sim";
    world_ = new tk::World(o);
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }
  void SetUp() override {
    E2ETest::SetUp();
    ASSERT_TRUE(world_->ok()) << world_->error();
  }
  static const tk::WorldDevice& device(const std::string& library) {
    for (const auto& d : world_->devices())
      if (d.library == library && d.kind == "camera") return d;
    throw std::runtime_error("no " + library + " camera");
  }
  static int portOf(const tk::WorldDevice& d) { return std::stoi(d.address.substr(d.address.rfind(':') + 1)); }

  // The newest text-data answer of `type` after `after` earlier ones.
  Json::Value textAnswer(int type, size_t after) {
    Json::Value got;
    e2e::pumpUntil([&] {
      size_t n = 0;
      for (const auto& c : screen->named("nbrNetWorkHelpTextChatCallBack"))
        if (c.ints.at(1) == type && ++n > after) got = c.payload;
      return !got.isNull();
    });
    return got;
  }
  size_t answers(int type) {
    size_t n = 0;
    for (const auto& c : screen->named("nbrNetWorkHelpTextChatCallBack")) n += c.ints.at(1) == type;
    return n;
  }
  // The clip's picture is drawn in the channel's GL view.
  static void expectPicture(const std::shared_ptr<QLKNimbrelManagerHelper>& h) {
    ASSERT_TRUE(e2e::pumpUntil([&] { return h->glView() != nullptr; }));
    auto layer = h->glView()->kxOpenGLView()->layer();
    ASSERT_TRUE(e2e::pumpUntil([&] { return layer->presentCount() >= 1; }, e2e::kLoadedBoundMs)) << "no picture drawn";
    EXPECT_EQ(layer->contents().width, 640);
  }
  void expectSnapshot(const std::shared_ptr<QLKNimbrelManagerHelper>& h) {
    h->setQLKNimbrelSDKCaptureDelegate(screen);
    h->startWithCaptureImage();
    ASSERT_TRUE(e2e::pumpUntil([&] { return !screen->named("captureImageCallBack").empty(); }));
    ASSERT_TRUE(screen->lastImage());
    EXPECT_EQ(int(screen->lastImage()->size().width), 640);
  }

  static tk::World* world_;
};

tk::World* WorldDevices::world_ = nullptr;

constexpr int kClassicLocal = 1;
constexpr int kRelayLocal = 2;

std::string dashed(const std::string& day) {
  return day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2);
}

TEST_F(WorldDevices, ClassicCameraKeepsItsParametersTakesTalkAndPtzAndPlaysItsCard) {
  const tk::WorldDevice& cam = device("classic");
  ASSERT_EQ(cam.card.size(), 5u);
  tk::world::ClassicDeviceSide& side = *world_->classicSide();

  ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(
      e2e::classicByAddress(kClassicLocal, portOf(cam), std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)))));
  auto h = sdk().returnCurrentChannelBynLocalChannel(kClassicLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2; })) << "status " << h->connectStatus;
  ASSERT_NO_FATAL_FAILURE(expectPicture(h));

  // Parameters: text chat opens, the basic information answers the camera's state, a set is kept.
  sdk().RemoteOperationSendDataToDevice(kClassicLocal, 4, 0x50);
  ASSERT_TRUE(screen->waitFor("RequestTextChatStatusCallBack"));
  EXPECT_EQ(screen->named("RequestTextChatStatusCallBack").at(0).ints.at(1), 0x52);
  sdk().getBasicInfoRemoteOperation(kClassicLocal, 1027);
  Json::Value basic = textAnswer(1002, 0);
  ASSERT_TRUE(basic.isObject());
  EXPECT_EQ(basic["bAlarmEnable"].asString(), "1");
  EXPECT_EQ(basic["bMDEnable"].asString(), "0");
  EXPECT_EQ(basic["deviceName"].asString(), cam.name);
  struct Set {
    int operation, command;
    const char* key;
    const char* value;
  } sets[] = {{1016, 1, "bMDEnable", "1"}, {1015, 0, "bAlarmEnable", "0"}, {1018, 9, "timezone", "9"}};
  for (const Set& s : sets) {
    const size_t before = answers(1002);
    sdk().RemoteOperationSendDataToDevice(kClassicLocal, s.operation, s.command);
    const Json::Value after = textAnswer(1002, before);
    EXPECT_EQ(after[s.key].asString(), s.value) << s.operation;
    EXPECT_EQ(side.param(s.key), s.value) << s.operation;
  }
  sdk().getBasicInfoRemoteOperation(kClassicLocal, 1027);
  EXPECT_EQ(textAnswer(1002, answers(1002) - 1)["bMDEnable"].asString(), "1");
  sdk().RemoteGetSDInfo(kClassicLocal);
  EXPECT_EQ(textAnswer(1048, 0)["nTotalSize"].asString(), "29806");
  sdk().remoteOperationDeviceInfoCat(kClassicLocal, 1051, "");
  EXPECT_FALSE(textAnswer(1051, 0)["Version"].asString().empty());

  // Talk: the camera accepts, and the tone handed over as the microphone's capture reaches it.
  sdk().RemoteOperationSendDataToDevice(kClassicLocal, 4, 0x40);
  ASSERT_TRUE(screen->waitFor("VoiceInterComCallBack"));
  sdk().RemoteOperationSendDataToDevice(kClassicLocal, 1007, 1);
  const std::vector<uint8_t> tone = tk::toBytes(tk::tone(440, 500, 8000));
  for (size_t off = 0; off + 640 <= tone.size(); off += 640) QLKNimbrelSDK::talkAudioCallback(tone.data() + off, 640);
  // A-law: one byte a sample, less the block still in the coder.
  EXPECT_TRUE(e2e::pumpUntil([&] { return side.talkBytes() >= tone.size() / 2 - 640; })) << side.talkBytes();
  sdk().RemoteOperationSendDataToDevice(kClassicLocal, 1007, 0);
  // Closed by the phone, the talk is closed back: the phone hears its end.
  EXPECT_EQ(screen->named("VoiceInterComCallBack").back().ints.front(), 0);
  sdk().RemoteOperationSendDataToDevice(kClassicLocal, 4, 0x43);
  ASSERT_TRUE(screen->waitFor("VoiceInterComCallBack", 2));
  EXPECT_EQ(screen->named("VoiceInterComCallBack").back().ints.front(), 2);

  // PTZ: command 2 at speed 4.
  sdk().RemotePTZ(kClassicLocal, 2, 4);
  EXPECT_TRUE(e2e::pumpUntil([&] { return side.lastPtz() == ((4 << 24) | 2); })) << side.lastPtz();

  ASSERT_NO_FATAL_FAILURE(expectSnapshot(h));

  // Card: the day's search lists today's three recordings (one an alarm recording), the day before has two,
  // a day without recordings none.
  auto search = [&](const std::string& day) {
    screen->clear();
    const std::string q = day + "000000" + day + "000000";
    sdk().RemoteOperationSendDataToDeviceRepeated(kClassicLocal, 16, q, 1);
    EXPECT_TRUE(screen->waitFor("remoteplaybackSearchFileListInfoCallBack")) << day;
    auto calls = screen->named("remoteplaybackSearchFileListInfoCallBack");
    return calls.empty() ? Json::Value() : calls.back().payload;
  };
  const std::string today = cam.card.back().day, yesterday = cam.card.front().day;
  const Json::Value list = search(today);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["time"].asString(), "000500");
  EXPECT_EQ(list[1]["Type"].asString(), "M");
  EXPECT_EQ(list[0]["remoteChannel"].asString(), "01");
  EXPECT_EQ(search(yesterday).size(), 2u);
  EXPECT_EQ(search("20000101").size(), 0u);
  search(today);  // the list the playback below indexes

  // Playback of the first: the camera plays it and the picture reaches the playback view. (The screen turns
  // the listed "HHmmss" into the "HH:mm:ss" the path is made from.)
  Json::Value record = list[0];
  const std::string t = record["time"].asString();
  record["time"] = t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2);
  sdk().setPlayBackVideoView(std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)), kClassicLocal);
  screen->clear();
  sdk().RemoteRequestSendPlaybackVideo(kClassicLocal, record, std::stoi(today.substr(0, 4)),
                                       std::stoi(today.substr(4, 2)), std::stoi(today.substr(6, 2)), 0);
  ASSERT_TRUE(e2e::pumpUntil([&] { return side.playbacks() == 1; })) << "the camera did not find the recording";
  EXPECT_TRUE(e2e::pumpUntil([&] { return h->playBackViewAttached(); }, e2e::kLoadedBoundMs)) << "no playback picture";
  sdk().RemoteOperationSendDataToDeviceCommand(kClassicLocal, 54);
  // The camera tells the playback it was asked for and its stop, in order, as words the explorer reads.
  EXPECT_TRUE(e2e::pumpUntil([&] { return side.playbackWords().size() >= 2; })) << "the stop was not told";
  const auto words = side.playbackWords();
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].what, "start");
  EXPECT_NE(words[0].detail.find(today), std::string::npos) << words[0].detail;
  EXPECT_EQ(words[1].what, "stop");
  EXPECT_EQ(world_->playbackWords()[cam.number].size(), 2u);

  EXPECT_TRUE(sdk().disconnect(kClassicLocal));
}

// The relay camera connected on its local channel by its address, its live picture drawn.
void connectRelay(const tk::WorldDevice& cam, std::shared_ptr<QLKNimbrelManagerHelper>& h) {
  QLKConnectArgs a;
  a.devType = 2;
  a.nLocalChannel = kRelayLocal;
  a.nRemoteChannel = 1;
  a.isWithoutIp = 0;
  a.deviceIp = "127.0.0.1";
  a.devicePort = cam.address.substr(cam.address.rfind(':') + 1);
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = "134351234564";
  a.subStream = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
  QLKNimbrelSDK& facade = *QLKNimbrelSDK::shareQLKNimbrelSDK();
  ASSERT_TRUE(facade.deviceConnectVideobyDeviceInfoDevType(a));
  h = facade.returnCurrentChannelBynLocalChannel(kRelayLocal);
  ASSERT_TRUE(h);
  ASSERT_TRUE(e2e::pumpUntil([&] { return h->connectStatus == 2 && h->glView() != nullptr; }))
      << "status " << h->connectStatus;
}

TEST_F(WorldDevices, RelayCameraKeepsItsConfigurationTakesTalkAndPtzAndPlaysItsCard) {
  const tk::WorldDevice& cam = device("relay");
  ASSERT_EQ(cam.card.size(), 5u);
  tk::world::RelayDeviceSide& side = *world_->relaySide();

  std::shared_ptr<QLKNimbrelManagerHelper> h;
  ASSERT_NO_FATAL_FAILURE(connectRelay(cam, h));
  ASSERT_NO_FATAL_FAILURE(expectPicture(h));

  // Remote configuration: a read answers the camera's state, a set is kept and read back; a wrong password
  // is refused.
  auto config = [&](const std::string& method, Json::Value* given, const std::string& password = "pw") {
    screen->clear();
    // Through the facade's named builder of each method, as the settings pages call it.
    Json::Value none(Json::objectValue);
    Json::Value& dic = given ? *given : none;
    auto& f = sdk();
    if (method == "dev_get_hwinfo")
      f.VTLGetDeviceInfo(kRelayLocal, "admin", password);
    else if (method == "dev_gtime")
      f.VTLGetTime(kRelayLocal, "admin", password);
    else if (method == "mdetect_get_param")
      f.VTLGetMdetect(kRelayLocal, "admin", password);
    else if (method == "mdetect_set_param")
      f.VTLSetMdetect(kRelayLocal, dic, "admin", password);
    else if (method == "image_get_dncut_param")
      f.VTLGetDncutImage(kRelayLocal, "admin", password);
    else if (method == "image_set_dncut_param")
      f.VTLSetDncutImage(kRelayLocal, dic, "admin", password);
    else if (method == "privacy_hide_get_param")
      f.VTLPrivacyHideGetParam(kRelayLocal, "admin", password);
    else if (method == "privacy_hide_set_param")
      f.VTLPrivacyHideSetParam(kRelayLocal, dic, "admin", password);
    else
      ADD_FAILURE() << "no builder for " << method;
    // Asked from the facade's worker; the answer comes back on the main loop.
    EXPECT_TRUE(e2e::pumpUntil([&] { return !screen->named("VTLSetDevcieCallBack").empty(); })) << method;
    auto calls = screen->named("VTLSetDevcieCallBack");
    return calls.empty() ? Json::Value() : calls.back().payload;
  };
  Json::Value info = config("dev_get_hwinfo", nullptr);
  EXPECT_EQ(info["error"]["errorcode"].asInt(), 0);
  EXPECT_EQ(info["result"]["devName"].asString(), cam.name);
  EXPECT_TRUE(info["result"]["bPtzSupport"].asBool());
  Json::Value md = config("mdetect_get_param", nullptr);
  EXPECT_EQ(md["method"].asString(), "mdetect_get_param");
  EXPECT_TRUE(md["result"]["bEnable"].asBool());
  // Sets kept and read back: a nested one (motion detection's "md") and two flat ones.
  struct Kept {
    const char* set;
    const char* get;
    const char* given;  // JSON
    const char* key;
  } kept[] = {{"mdetect_set_param", "mdetect_get_param", R"({"bEnable":false,"task":{"bsos":false}})", "bEnable"},
              {"image_set_dncut_param", "image_get_dncut_param", R"({"LightMode":"AutoWhite"})", "LightMode"},
              {"privacy_hide_set_param", "privacy_hide_get_param", R"({"bEnable":true})", "bEnable"}};
  for (const Kept& k : kept) {
    Json::Value given;
    ASSERT_TRUE(Json::Reader().parse(k.given, given));
    const Json::Value want = given[k.key];
    EXPECT_EQ(config(k.set, &given)["error"]["errorcode"].asInt(), 0) << k.set;
    EXPECT_EQ(config(k.get, nullptr)["result"][k.key], want) << k.get;
  }
  EXPECT_FALSE(config("mdetect_get_param", nullptr)["result"]["task"]["bsos"].asBool());
  EXPECT_FALSE(side.config("mdetect")["bEnable"].asBool());
  EXPECT_NE(config("dev_gtime", nullptr, "wrong")["error"]["errorcode"].asInt(), 0);
  EXPECT_GT(config("dev_gtime", nullptr)["result"]["tmsec"].asInt64(), 0);

  // Talk stream and PTZ.
  ASSERT_GE(sdk().VTLOpenChatStreamWithChannel(kRelayLocal), 0);
  EXPECT_TRUE(e2e::pumpUntil([&] { return !screen->named("VTLVoiceInterComCallBack").empty(); }));
  EXPECT_EQ(sdk().VTLCloseChatStreamWithChannel(kRelayLocal), 0);
  sdk().LTVStartPTZ(kRelayLocal, "admin", "pw", 1, 0, 0);
  EXPECT_TRUE(e2e::pumpUntil([&] { return side.config("ptz")["method"].asString() == "ptz_move_start"; }));

  ASSERT_NO_FATAL_FAILURE(expectSnapshot(h));

  // Card: today's record list and the month's day list, then playback by time of the first recording.
  const std::string today = cam.card.back().day;
  screen->clear();
  sdk().VTLGetRecFileListWithChannel(kRelayLocal, dashed(today) + " 00:00:00", dashed(today) + " 23:59:59");
  ASSERT_TRUE(screen->waitFor("VTLGetDeviceRecFileListCallBack"));
  EXPECT_EQ(screen->named("VTLGetDeviceRecFileListCallBack").back().ints,
            (std::vector<long long>{3, 3}));  // count and entries
  sdk().VTLGetDateListWithChannel(kRelayLocal, dashed(today) + " 00:00:00");
  ASSERT_TRUE(screen->waitFor("VTLGetDeviceDateFileListCallBack"));
  const Json::Value days = screen->named("VTLGetDeviceDateFileListCallBack").back().payload;
  bool listsToday = false;
  for (const auto& d : days) listsToday = listsToday || d["time_info"].asString() == dashed(today);
  EXPECT_TRUE(listsToday) << days.toStyledString();

  sdk().setPlayBackVideoView(std::make_shared<UIView>(CGRectMake(0, 0, 640, 360)), kRelayLocal);
  const std::string start = cam.card[2].start;
  Json::Value when(Json::objectValue);
  when["year"] = std::stoi(today.substr(0, 4));
  when["month"] = std::stoi(today.substr(4, 2));
  when["day"] = std::stoi(today.substr(6, 2));
  when["hour"] = std::stoi(start.substr(0, 2));
  when["minute"] = std::stoi(start.substr(2, 2));
  when["second"] = std::stoi(start.substr(4, 2)) + 2;
  sdk().VTLC_VOD2_openPlayerBackChannel(kRelayLocal, when);
  ASSERT_TRUE(e2e::pumpUntil([&] { return side.playbacks() == 1; })) << "the camera did not find the recording";
  EXPECT_TRUE(e2e::pumpUntil([&] { return h->playBackViewAttached(); }, e2e::kLoadedBoundMs)) << "no playback picture";
  sdk().VTLC_VOD2_closePlayerBackChannel(kRelayLocal);
  // The stream it opened for the playback is a start, the phone's close of it a stop.
  EXPECT_TRUE(e2e::pumpUntil([&] {
    const auto w = side.playbackWords();
    return !w.empty() && w.back().what == "stop";
  })) << "the close was not told";
  const auto words = side.playbackWords();
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words.front().what, "start");
  EXPECT_EQ(words.front().detail.rfind("vod2 ", 0), 0u) << words.front().detail;

  EXPECT_TRUE(sdk().disconnect(kRelayLocal));
}

// The relay camera sends a card recording by its path as the card keeps it: packages whose progress counts up to
// the file's size, the stream closed after the last, the file whole. A close from the phone stops the sending, and
// the same recording asked again comes whole; a path it does not hold and a position past the file's end are
// refused, and nothing arrives for them.
TEST_F(WorldDevices, RelayCameraSendsARecordingAsAFileAndStopsAtThePhonesClose) {
  const tk::WorldDevice& cam = device("relay");
  ASSERT_EQ(cam.card.size(), 5u);
  tk::world::RelayDeviceSide& side = *world_->relaySide();
  std::ifstream in(cam.clip + ".mp4", std::ios::binary);
  const std::string recording((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(recording.size(), 10000u);
  std::shared_ptr<QLKNimbrelManagerHelper> h;
  ASSERT_NO_FATAL_FAILURE(connectRelay(cam, h));
  auto pathOf = [&](size_t i) { return "/mnt/sd/rec/" + cam.card[i].day + "/" + cam.card[i].start + ".mp4"; };
  auto told = [&] {
    std::vector<std::string> out;
    const Json::Value all = side.playbackTold();
    for (const auto& d : all["downloads"]) out.push_back(d.asString());
    return out;
  };
  auto progress = [&] { return screen->named("VTLGetDeviceRecDownloadProgressCallBack"); };
  auto ends = [&] {
    size_t n = 0;
    for (const auto& c : progress()) n += c.ints.at(0) == 34;
    return n;
  };
  const std::string dir = tv::sandbox::tmp();
  auto readFile = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  };
  // Whole, as the page asks it and closes it once it has ended.
  auto downloadWhole = [&](size_t i, const std::string& save) {
    const size_t before = ends();
    ASSERT_GE(sdk().VTLDeviceDownOpenWithChannel(kRelayLocal, pathOf(i), 0, save), 0);
    ASSERT_TRUE(e2e::pumpUntil([&] { return ends() > before; }, e2e::kLoadedBoundMs))
        << "the download did not end: " << side.playbackTold()["downloads"].toStyledString() << [&] {
             std::string t;
             for (const auto& c : progress())
               t += std::to_string(c.ints.at(0)) + ":" + std::to_string(c.ints.at(1)) + " ";
             return t;
           }();
    sdk().VTLDeviceDownCloseWithChannel(kRelayLocal);
    EXPECT_EQ(readFile(save), recording) << "not the recording as the card keeps it";
  };

  screen->clear();
  // Refused: a day it does not hold, and a position past the end (-1 goes out widened to 64 bits).
  ASSERT_GE(sdk().VTLDeviceDownOpenWithChannel(kRelayLocal, "/mnt/sd/rec/19990101/000000.mp4", 0, dir + "/none.mp4"),
            0);
  ASSERT_TRUE(e2e::pumpUntil([&] { return told().size() == 1; })) << "the camera was not asked";
  sdk().VTLDeviceDownCloseWithChannel(kRelayLocal);
  ASSERT_GE(sdk().VTLDeviceDownOpenWithChannel(kRelayLocal, pathOf(1), -1, dir + "/past.mp4"), 0);
  ASSERT_TRUE(e2e::pumpUntil([&] { return told().size() == 2; }));
  sdk().VTLDeviceDownCloseWithChannel(kRelayLocal);
  EXPECT_EQ(told(), (std::vector<std::string>{"refused /mnt/sd/rec/19990101/000000.mp4", "refused " + pathOf(1)}));

  ASSERT_NO_FATAL_FAILURE(downloadWhole(1, dir + "/first.mp4"));
  EXPECT_EQ(ends(), 1u) << "a refused download was reported as ended";
  // The progress counts the packages' places up to the file's size.
  std::vector<long long> places;
  for (const auto& c : progress())
    if (c.ints.at(0) == 33) {
      EXPECT_EQ(c.ints.at(2), static_cast<long long>(recording.size()));
      places.push_back(c.ints.at(1));
    }
  ASSERT_EQ(places.size(), size_t(tk::world::RelayDeviceSide::kDownloadPackages));
  EXPECT_EQ(places.front(), 0);
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
  EXPECT_LT(places.back(), static_cast<long long>(recording.size()));

  // Closed by the phone after its first package: the camera stops; asked again it sends the recording whole.
  screen->clear();
  ASSERT_GE(sdk().VTLDeviceDownOpenWithChannel(kRelayLocal, pathOf(2), 0, dir + "/cut.mp4"), 0);
  ASSERT_TRUE(e2e::pumpUntil([&] { return !progress().empty(); }));
  sdk().VTLDeviceDownCloseWithChannel(kRelayLocal);
  ASSERT_TRUE(e2e::pumpUntil([&] { return told().back() == "cancel"; })) << "the close was not told";
  ASSERT_NO_FATAL_FAILURE(downloadWhole(2, dir + "/again.mp4"));
  const std::vector<std::string> all = told();
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(all.begin() + 2, all.end()),
            (std::vector<std::string>{"open " + pathOf(1), "end", "open " + pathOf(2), "cancel", "open " + pathOf(2),
                                      "end"}));
  EXPECT_TRUE(sdk().disconnect(kRelayLocal));
}

// The connect-library cameras (old engine, and the new engine's IP camera) found through the world's look-up
// servers: the parameter read answers the camera's state, a set is kept, talk opens and PTZ is kept.
class WorldConnectCameras : public WorldDevices, public testing::WithParamInterface<bool> {};

TEST_P(WorldConnectCameras, KeepTheirParametersAndTakeTalkAndPtz) {
  const bool newEngine = GetParam();
  const tk::WorldDevice& cam = device(newEngine ? "connect-new" : "connect-old");
  tk::world::ConnectDeviceSide& side = *world_->connectSide(newEngine);
  constexpr int kLocal = 3;

  const hv_settings saved = hv_get_settings();
  struct Restore {
    hv_settings s;
    ~Restore() { hv_set_settings(s); }
  } restore{saved};
  hv_settings hs = saved;
  hs.lookupHost = world_->servers()["connectLookupHost"].asString();
  hs.lookupPort = uint16_t(world_->servers()["connectLookupPort"].asInt());
  hs.newLookupPort = uint16_t(world_->servers()["connectNewLookupPort"].asInt());
  hv_set_settings(hs);
  std::vector<char> numbers = rig::slots({cam.number});
  ASSERT_EQ(HVPlayer_CallStaticFun(102, numbers.data(), 1), 0);

  QLKConnectArgs a;
  a.devType = 3;
  a.nLocalChannel = kLocal;
  a.deviceUserName = "admin";
  a.devicePassword = "pw";
  a.deviceNbrNumber = cam.number;
  a.isPlayDirectly = 1;
  a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 640, 360));
  // The library connects once it has looked the number's type up (and, on the old engine, logged in to the
  // play server): until then a connect fails and is tried again.
  std::shared_ptr<QLKNimbrelManagerHelper> h;
  for (int attempt = 0; attempt < 30; ++attempt) {
    ASSERT_TRUE(sdk().deviceConnectVideobyDeviceInfoDevType(a));
    h = sdk().returnCurrentChannelBynLocalChannel(kLocal);
    ASSERT_TRUE(h);
    e2e::pumpUntil([&] { return h->connectStatus == 2 || h->connectStatus == 3; }, 10000);
    if (h->connectStatus == 2) break;
    sdk().disconnect(kLocal);
    e2e::pumpUntil([] { return false; }, 300);
  }
  ASSERT_EQ(h->connectStatus, 2);
  ASSERT_NO_FATAL_FAILURE(expectPicture(h));

  auto answer = [&](int type) {
    Json::Value got;
    e2e::pumpUntil([&] {
      for (const auto& c : screen->named("turnNetWorkHelpTextChatCallBack"))
        if (c.ints.at(1) == type) got = c.payload;
      return !got.isNull();
    });
    return got;
  };
  auto operation = [&](int type, int command) {
    screen->clear();
    sdk().QLKNoNeedConnectSendIPCOperation(kLocal, type, command, 1, cam.number, "admin", "pw");
  };
  operation(1001, 0);
  Json::Value all = answer(1001);
  EXPECT_EQ(all["data"]["bAlarmEnable"].asString(), "1") << all.toStyledString();
  EXPECT_EQ(all["data"]["deviceName"].asString(), cam.name);
  operation(1050, 0);
  EXPECT_EQ(answer(1050)["data"]["bAlarmEnable"].asString(), "0");
  EXPECT_EQ(side.param("bAlarmEnable"), "0");
  operation(1001, 0);
  EXPECT_EQ(answer(1001)["data"]["bAlarmEnable"].asString(), "0");

  operation(1059, 5);
  EXPECT_TRUE(e2e::pumpUntil([&] { return side.lastPtz() == "1:PtzSpeed=5"; })) << side.lastPtz();
  screen->clear();
  sdk().QLKSendOperation(kLocal, 1100, 1);
  EXPECT_TRUE(e2e::pumpUntil([&] { return side.talking(); }));
  EXPECT_FALSE(answer(1100).isNull());
  sdk().QLKSendOperation(kLocal, 1101, 1);
  EXPECT_TRUE(e2e::pumpUntil([&] { return !side.talking(); }));

  ASSERT_NO_FATAL_FAILURE(expectSnapshot(h));
  EXPECT_TRUE(sdk().disconnect(kLocal));
}

INSTANTIATE_TEST_SUITE_P(Engines, WorldConnectCameras, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "NewEngine" : "OldEngine"); });

}  // namespace
