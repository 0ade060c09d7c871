// Figures of the time page, each against its anchor measured in the same run:
//  - the time page pushed until its first frame with its rows (made, pushed, its table filled from the parameter
//    cache and the window rendered), against a plain controller with a four-row table pushed and rendered the
//    same way;
//  - a zone chosen until the redrawn zone row (the 1018 sent, the device's 1002 parameter set stored, the rows
//    rebuilt and the window rendered), against the same device port's round trip alone (the 1018 sent and the
//    1002 set delivered to a receiver that only keeps it).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/system/HVTimeViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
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

class Keeper : public nbrNetWorkHelpTextDataDelegate {
 public:
  Json::Value last;
  void nbrNetWorkHelpTextChatCallBack(int, int, const Json::Value& d) override { last = d; }
};

class PlainTable : public UIViewController, public UITableViewDataSource {
 public:
  std::shared_ptr<UITableView> table;
  void viewDidLoad() override {
    table = std::make_shared<UITableView>(view()->bounds(), UITableViewStyleGrouped);
    table->dataSource = std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this());
    view()->addSubview(table);
  }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 4; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
    auto c = t.dequeueReusableCellWithIdentifier("c");
    if (!c) c = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    c->textLabel()->setText("Row " + std::to_string(p.row));
    return c;
  }
};

std::shared_ptr<UIWindow> window;
std::shared_ptr<DEMONavigationController> nav;

void showAndRender(const std::shared_ptr<UIViewController>& vc) {
  nav->pushViewController(vc, false);
  tv::RunLoop::main().runUntilIdle();
  tv::renderView(window);
}

void popAll() {
  nav->popToRootViewControllerAnimated(false);
  tv::RunLoop::main().runUntilIdle();
}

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
  char folder[] = "/tmp/tollivane-bench-time-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("TOLLIVANE_HOME", folder, 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  auto device = std::make_shared<InstantDevice>();
  DevSettingsSdk::install(device);
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  tv::RunLoop::main().runUntilIdle();
  Json::Value params(Json::objectValue);
  params["timezone"] = "5";
  params["bSntp"] = "0";
  devsettings::storeParams("AB100001", params);

  const Stats page = sample(200, [] {
    showAndRender(timePage());
    popAll();
  });
  const Stats plain = sample(200, [] {
    showAndRender(std::make_shared<PlainTable>());
    popAll();
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("time page open to its first frame", page, plain);

  auto shown = timePage();
  showAndRender(shown);
  int position = 0;
  const Stats zone = sample(200, [&] {
    position = position == 20 ? 7 : 20;  // alternate, so every choice differs from the cached zone
    NSUserDefaults::standardUserDefaults().setInteger(position, "zone");
    NSNotificationCenter::defaultCenter().postNotificationName("changeZone");
    tv::RunLoop::main().runUntilIdle();
    tv::renderView(window);
  });
  auto keeper = std::make_shared<Keeper>();
  const Stats trip = sample(200, [&] {
    device->setNbrNWTDDelegate(keeper);
    device->RemoteOperationSendDataToDevice(1, 1018, -8);
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("zone chosen to its redrawn row", zone, trip);

  shown.reset();
  nav.reset();
  window.reset();
  DevSettingsSdk::install(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
