// Figures of the relay camera's alarm page, each against its anchor measured in the same run:
//  - the page pushed until its rows are drawn, the camera answering every read at once, against a plain
//    controller whose table has the same number of plain rows, pushed and rendered the same way;
//  - the rows rebuilt and drawn after a motion detection reply, against a plain reload of that plain table.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/HVSecondAlarmSettingViewController.h"
#include "app/devsettings/bench/settings_bench.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::settle;

using bench::sample;
using bench::Stats;

Json::Value reply(const std::string& method, const Json::Value& result) {
  Json::Value r(Json::objectValue);
  r["method"] = method;
  r["error"]["errorcode"] = 0;
  r["error"]["message"] = "";
  r["result"] = result;
  return r;
}

Json::Value motion() {
  Json::Value md(Json::objectValue);
  md["bEnable"] = true;
  md["bEnableSMD"] = false;
  md["sensitivity"] = 50;
  md["task"]["bsos"] = true;
  md["task"]["bAllTime"] = false;
  Json::Value window(Json::objectValue);
  window["begin_hour"] = 8;
  window["end_hour"] = 20;
  md["task"]["time"].append(window);
  return md;
}

// A relay camera that answers every read at once with motion detection on; nothing leaves the process.
class InstantRelay : public AlarmSettingsSdk {
 public:
  std::weak_ptr<VTLSETDEVICEDelegate> relay;
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override { relay = d; }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) override {}
  int secondGetNRemoteChannel(int) override { return 1; }
  void VTLGetMdetect(int ch, const std::string&, const std::string&) override {
    send(reply("mdetect_get_param", motion()), ch);
  }
  void VTLGetIvpSupport(int ch, const std::string&, const std::string&) override {
    Json::Value s(Json::objectValue);
    s["bFaceDetectSupport"] = true;
    s["bRLSupport"] = true;
    s["bHideSupport"] = true;
    send(reply("ivp_support_get", s), ch);
  }
  void VTLGetAlarmMoveTrack(int ch, const std::string&, const std::string&) override {
    Json::Value t(Json::objectValue);
    t["track_enable"] = 0;
    t["track_sens"] = 50;
    send(reply("get_move_track", t), ch);
  }
  void VTLSoundfileLevelGet(int ch, const std::string&, const std::string&) override {
    Json::Value l(Json::objectValue);
    l["soundfile_level"] = 31;
    send(reply("soundfile_level_get", l), ch);
  }
  void VTLGetAlarmIvphide(int ch, const std::string&, const std::string&) override { off("ivp_hide_get_param", ch); }
  void VTLGetAlarmIvprl(int ch, const std::string&, const std::string&) override { off("ivp_rl_get_param", ch); }
  void VTLGetAlarmFace(int ch, const std::string&, const std::string&) override {
    Json::Value f(Json::objectValue);
    f["bIVPFaceRCGEn"] = false;
    send(reply("ivp_facercg_get_param", f), ch);
  }

 private:
  void off(const char* method, int ch) {
    Json::Value v(Json::objectValue);
    v["bEnable"] = false;
    send(reply(method, v), ch);
  }
  void send(const Json::Value& r, int ch) {
    if (auto d = relay.lock()) d->VTLSetDevcieCallBack(r, ch);
  }
};

settingsbench::Stage stage;

std::shared_ptr<HVSecondAlarmSettingViewController> relayPage() {
  auto page = std::make_shared<HVSecondAlarmSettingViewController>();
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = "VT1";
  m->constyle = '3';
  m->setDeviceUsername(std::string("admin"));
  m->setDevicePassword(std::string("pw"));
  page->deviceModel = m;
  page->type = 0;
  return page;
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-alarm");
  if (!settingsbench::startIn(folder.data())) return 1;
  auto& d = NSUserDefaults::standardUserDefaults();
  // The cloud and accessory checks go to a closed loopback port.
  d.setObject("127.0.0.1:9", "otherService");
  d.setObject("127.0.0.1:9", devsettings::kDeviceService);
  Json::Value hw(Json::objectValue);
  hw["bSupportSmartMotionDetection"] = true;
  hw["bSupportSmartMotionTrack"] = true;
  hw["bSupportSetSoundfilelevel"] = true;
  d.setObject(hw, devsettings::secondDeviceInfoKey("VT1"));
  auto relay = std::make_shared<InstantRelay>();
  AlarmSettingsSdk::install(relay);
  // Each step runs the main loop until the page's sends (made from a background queue) and their replies are
  // handled.
  stage.idle = settle;
  stage.show();

  long rowCount = 0;
  {
    auto page = relayPage();
    stage.showAndRender(page);
    rowCount = long(page->rows().size());
    stage.popAll();
  }
  if (!tk::benchPicturesFound()) std::_Exit(1);
  std::printf("relay page rows after the replies: %ld\n", rowCount);

  const Stats open = sample(200, [] {
    stage.showAndRender(relayPage());
    stage.popAll();
  });
  const Stats plainOpen = sample(200, [rowCount] {
    stage.showAndRender(std::make_shared<settingsbench::PlainTable>(rowCount));
    stage.popAll();
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("relay page open to rows drawn", open, plainOpen);

  auto page = relayPage();
  stage.showAndRender(page);
  const Stats rebuild = sample(500, [&page] {
    page->VTLSetDevcieCallBack(reply("mdetect_get_param", motion()), 1);
    settle();
    tv::renderView(stage.window);
  });
  stage.popAll();
  page.reset();
  auto plain = std::make_shared<settingsbench::PlainTable>(rowCount);
  stage.showAndRender(plain);
  const Stats reload = sample(500, [&plain] {
    plain->table->reloadData();
    settle();
    tv::renderView(stage.window);
  });
  stage.popAll();
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("row rebuild after a reply", rebuild, reload);

  plain.reset();
  stage.release();
  AlarmSettingsSdk::install(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
