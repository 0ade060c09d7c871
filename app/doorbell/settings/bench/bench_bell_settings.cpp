// Figures of the door-bell settings, each against its anchor measured in the same run:
//  - a confirmed ring tone until its row shows the bell's answer, drawn (the record to the loopback service, the
//    operation to a bell that answers at once), against the bare configuration request through the web helper
//    followed by the same bell answer handed back to the main loop;
//  - the settings root pushed until its first frame is drawn, against a plain controller whose table has the
//    same four plain rows, pushed and drawn the same way.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/doorbell/settings/BellSetTableViewController.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "app/doorbell/settings/HVBellSettingViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/bench/bench_args.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/bench_loop.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::runUntil;
using bench::sampleStep;
using bench::settle;

using bench::sample;
using bench::Stats;

// A bell that answers every operation at once with result 1, on the sending thread as a device library does.
class InstantBell : public BellSettingsFacade {
 public:
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> receiver;
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate>) override {}
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { receiver = d; }
  bool disconnect(int) override { return true; }
  void QLKSendOperation(int, int type, int) override {
    Json::Value r(Json::objectValue);
    r["result"] = 1;
    if (auto d = receiver.lock()) d->turnNetWorkHelpTextChatCallBack(1, type, r);
  }
  void RemoteOperationSendDataToDevice(int, int, int) override {}
  void remoteOperationDeviceInfoCat(int, int, const std::string&) override {}
  void setOutFrameStaus(bool, int) override {}
};

class PlainTable : public UIViewController, public UITableViewDataSource {
 public:
  std::shared_ptr<UITableView> table;
  void viewDidLoad() override {
    table = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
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

void popAll() {
  nav->popToRootViewControllerAnimated(false);
  settle();
}

Json::Value serviceRecord() {
  Json::Value r(Json::objectValue);
  r["nBellRing"] = 1;
  r["nBellVolume"] = 60;
  r["bDismantleAlarmEnable"] = 0;
  r["nLedPattern"] = 3;
  return r;
}

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-bellsettings");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();

  tk::HttpServer web;
  web.route("GET", bellset::kModifyConfigPath, tk::webOk("{}"));
  web.route("GET", bellset::kConfigPath, tk::webOk(serviceRecord().toStyledString()));
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  auto& d = NSUserDefaults::standardUserDefaults();
  AccountSessionStore::setUserSession("sid-1");
  d.setObject(host, bellset::kThirdService);
  d.setBool(true, bellset::kBellIsConnect);
  auto app = std::make_shared<AppDelegate>();
  app->settings().bellConfigHost = host;
  AppDelegate::setShared(app);
  auto bell = std::make_shared<InstantBell>();
  BellSettingsFacade::install(bell);
  auto model = std::make_shared<DeviceInfoModel>();
  model->deviceGuid = "M100001";
  window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  settle();

  // --- Confirm to row updated -------------------------------------------------------------------------------
  auto record = std::make_shared<BellConfigRecord>();
  record->values = serviceRecord();
  record->loaded = true;
  auto page = std::make_shared<BellSetTableViewController>();
  page->paramMuDic = record;
  page->deviceModel = model;
  nav->pushViewController(page, false);
  settle();
  tv::renderView(window);
  int tone = 1;
  // The list is open before each sample; the step runs from its confirmation to the row laid out anew.
  auto openList = [&] {
    page->tableViewDidSelectRowAtIndexPath(*page->tableView(), NSIndexPath{0, 0});
    settle();
  };
  openList();
  const Stats confirm = sampleStep(
      200,
      [&] {
        tone = tone == 1 ? 2 : 1;
        page->alertViewClickedButtonAtIndex(*page->commonAlert, 1, "", tone, "", 0);
        const std::string want = BellSetTableViewController::ringNames()[size_t(tone)];
        runUntil([&] { return page->arrayList()[0]->detailText == want; });
        page->tableView()->layoutIfNeeded();
      },
      [&] {
        settle();
        openList();
      });
  popAll();
  page.reset();
  const Stats bare = sample(200, [&] {
    Json::Value p = record->values;
    p["nBellRing"] = tone;
    p["sid"] = "sid-1";
    p["deviceGuid"] = "M100001";
    auto answered = std::make_shared<std::atomic<bool>>(false);
    HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(bellset::kThirdService, bellset::kModifyConfigPath), bellset::kModifyConfigPath,
        p,
        [answered](const Json::Value&) {
          // The bell's answer comes on another thread and goes back to the main loop.
          dispatch_async(dispatch_get_global_queue(0, 0),
                         [answered] { dispatch_async(dispatch_get_main_queue(), [answered] { *answered = true; }); });
        },
        [answered](const HVNetError&) { *answered = true; });
    runUntil([&] { return answered->load(); });
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("confirm to row updated", confirm, bare);

  // --- Root open to first frame -----------------------------------------------------------------------------
  Json::Value params(Json::objectValue);
  params["deviceModel"] = model->dictionary();
  params["isLion"] = false;
  const Stats open = sampleStep(
      200,
      [&] {
        nav->pushViewController(HVBellSettingViewController::make(params), false);
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(window);
      },
      popAll);
  const Stats plain = sampleStep(
      200,
      [&] {
        nav->pushViewController(std::make_shared<PlainTable>(), false);
        tv::RunLoop::main().runUntilIdle();
        tv::renderView(window);
      },
      popAll);
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("settings root open to first frame", open, plain);

  nav.reset();
  window.reset();
  BellSettingsFacade::install(nullptr);
  AppDelegate::setShared(nullptr);
  std::filesystem::remove_all(folder);
  return 0;
}
