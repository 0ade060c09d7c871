// Figures of the time page, each against its anchor measured in the same run:
//  - the time page pushed until its first frame with its rows (made, pushed, its table filled from the parameter
//    cache and the window rendered), against a plain controller with a four-row table pushed and rendered the
//    same way;
//  - a zone chosen until the redrawn zone row (the 1018 sent, the device's 1002 parameter set stored, the rows
//    rebuilt and the window rendered), against the same device port's round trip into the plain controller: the
//    1018 sent, the 1002 set delivered to it, its row showing the zone reloaded and the window rendered.
// Figure and anchor are sampled in turns, five rounds each, and each line gives the ratio's min / median / max.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/bench/settings_bench.h"
#include "app/devsettings/system/HVTimeViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::sample;
using bench::Stats;

// A classic camera that answers a zone at once with its whole parameter set; nothing leaves the process.
class InstantDevice : public DevSettingsSdk {
 public:
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { textData = d; }
  void RemoteOperationSendDataToDevice(int ch, int type, int value) override {
    if (type != 1018) return;
    Json::Value d(Json::objectValue);
    d["timezone"] = std::to_string(value);
    d["bSntp"] = "1";
    if (auto t = textData.lock()) t->nbrNetWorkHelpTextChatCallBack(ch, 1002, d);
  }
};

// A plain controller with a four-row table whose first row shows the zone of the last parameter set it was given.
class PlainTable : public settingsbench::PlainTable, public nbrNetWorkHelpTextDataDelegate {
 public:
  PlainTable() : settingsbench::PlainTable(4) {}
  std::string zone = "5";
  void nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value& d) override {
    zone = safe::text(d, "timezone").value_or("");
    if (table) table->reloadData();
  }

 protected:
  std::string rowText(long row) override { return row == 0 ? "Zone " + zone : settingsbench::PlainTable::rowText(row); }
};

settingsbench::Stage stage;

std::shared_ptr<HVTimeViewController> timePage() {
  auto page = std::make_shared<HVTimeViewController>();
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = "AB100001";
  m->constyle = '0';
  page->deviceModel = m;
  return page;
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-time");
  if (!settingsbench::startIn(folder.data())) return 1;
  // A run whose pictures are missing prints no figure, and leaves no sandbox behind either way.
  const auto noPictures = [&folder] {
    std::filesystem::remove_all(folder);
    std::_Exit(1);
  };
  auto device = std::make_shared<InstantDevice>();
  DevSettingsSdk::install(device);
  stage.show();
  Json::Value params(Json::objectValue);
  params["timezone"] = "5";
  params["bSntp"] = "0";
  devsettings::storeParams("AB100001", params);

  // Untimed first opens: the first pages draw their pictures and glyphs into the caches for all that follow.
  for (int i = 0; i < 20; ++i) {
    stage.showAndRender(timePage());
    stage.popAll();
    stage.showAndRender(std::make_shared<PlainTable>());
    stage.popAll();
  }
  const bench::Rounds open = bench::interleaved(
      5, 40,
      [] {
        stage.showAndRender(timePage());
        stage.popAll();
      },
      [] {
        stage.showAndRender(std::make_shared<PlainTable>());
        stage.popAll();
      });
  if (!tk::benchPicturesFound()) noPictures();
  bench::line("time page open to its first frame", open);

  std::shared_ptr<HVTimeViewController> shown;
  std::shared_ptr<PlainTable> plain;
  int position = 0;
  const bench::Rounds zone = bench::interleaved(
      5, 40,
      [&] {
        position = position == 20 ? 7 : 20;  // alternate, so every choice differs from the cached zone
        NSUserDefaults::standardUserDefaults().setInteger(position, "zone");
        NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(stage.window);
      },
      [&] {
        position = position == 20 ? 7 : 20;
        device->setNbrNWTDDelegate(plain);
        device->RemoteOperationSendDataToDevice(1, 1018, 12 - position);
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(stage.window);
      },
      [&] {
        plain.reset();
        stage.popAll();
        shown = timePage();
        stage.showAndRender(shown);
      },
      [&] {
        shown.reset();
        stage.popAll();
        plain = std::make_shared<PlainTable>();
        stage.showAndRender(plain);
      });
  if (!tk::benchPicturesFound()) noPictures();
  bench::line("zone chosen to its redrawn row", zone);

  plain.reset();
  stage.popAll();
  shown.reset();
  stage.release();
  DevSettingsSdk::install(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
