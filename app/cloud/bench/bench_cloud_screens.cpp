// Figures of the cloud screens, each against its anchor measured in the same run:
//  - the cloud centre pushed until its first frame shows the status the (loopback) cloud service gave, against a
//    plain controller with as many views pushed and drawn the same way;
//  - a frame of the membership benefits list scrolling through 200 cards, against a plain table whose cells
//    carry the same labels.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cloud/CloudScreens.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/HVLegalRightViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/foundation/http_server.h"
#include "testkit/platform3/bench_stats.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using tk::medianMs;

// The centre's count of views (header, back, title, renew, name, due line, two badges, day line, switch,
// heading, three benefit rows of three), as labels, pictures and buttons.
class PlainScreen : public BaseViewController {
 public:
  void layoutDidLoaded(UIViewController&) override {
    auto v = view();
    v->addSubview(std::make_shared<UIImageView>(CGRectMake(0, 0, 375, 316)));
    for (int i = 0; i < 2; ++i) {
      auto b = std::make_shared<UIButton>(CGRectMake(15 + 300 * i, 27, 60, 30));
      b->setTitle("B", UIControlStateNormal);
      v->addSubview(b);
    }
    for (int i = 0; i < 7; ++i) {
      auto l = std::make_shared<UILabel>(CGRectMake(30, 40 + 30 * i, 300, 20));
      l->setText("Label " + std::to_string(i));
      v->addSubview(l);
    }
    auto sw = std::make_shared<UIButton>(CGRectMake(80, 250, 208, 42));
    sw->setTitle("Switch", UIControlStateNormal);
    v->addSubview(sw);
    // Three rows of a picture and two labels, at y 400, 480 and 560. These nine views and the
    // eleven above (one picture, two buttons, seven labels, the switch) make 20.
    for (int i = 0; i < 3; ++i) {
      v->addSubview(std::make_shared<UIImageView>(CGRectMake(26, 400 + 80 * i, 42, 42)));
      for (int j = 0; j < 2; ++j) {
        auto l = std::make_shared<UILabel>(CGRectMake(90, 400 + 80 * i + 22 * j, 260, 20));
        l->setText("Benefit " + std::to_string(i));
        v->addSubview(l);
      }
    }
  }
};

// A plain table with the benefits rows' labels.
class PlainList : public UITableViewController {
 public:
  PlainList() : UITableViewController(UITableViewStylePlain) {}
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 200; }
  // 140 scaled by 375/720, about 72.9 points; the benefits rows are 140 cloud units high.
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 140 * 375.0 / 720; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("plain");
    // The labels are built for a fresh cell only. A reused cell finds them again by tags 1 to 3
    // and just gets new texts, so scrolling doesn't pile up views. The tags start at 1 because 0
    // is the tag a UIKit view has by default.
    if (!cell) {
      cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "plain");
      for (int i = 0; i < 3; ++i) {
        auto l = std::make_shared<UILabel>(CGRectMake(80, 8 + 20 * i, 200, 18));
        l->setTag(1 + i);
        cell->contentView()->addSubview(l);
      }
    }
    const std::string texts[] = {NSLocalizedString("videoCard_4"), "Card:" + std::to_string(path.row), "Valid:30 days"};
    for (int i = 0; i < 3; ++i)
      if (auto l = std::dynamic_pointer_cast<UILabel>(cell->contentView()->viewWithTag(1 + i))) l->setText(texts[i]);
    return cell;
  }
};

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  tk::HttpServer web;
  Json::Value status;
  status["status"] = 3;
  status["deadLineDate"] = "2030-01-01";
  status["timeInterval"] = "7";
  status["saveDuration"] = "7";
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  web.route("GET", "/csManage/csDetail.do", tk::webOk(Json::writeString(w, status)));
  std::string host = web.url("").substr(7);
  if (!host.empty() && host.back() == '/') host.pop_back();
  auto& d = NSUserDefaults::standardUserDefaults();
  // Host, language and session are stored before any screen is made, so that the first request
  // already goes to the loopback server and the texts are the English ones.
  d.setObject(host, "deviceService");
  d.setObject("en", "languages");
  AccountSessionStore::setUserSession("bench");
  auto port = std::make_shared<ShellUiPortImpl>();
  registerCloudScreens(*port);
  auto app = std::make_shared<AppDelegate>(nullptr, nullptr, port, nullptr, ShellSettings{});
  AppDelegate::setShared(app);
  const int runs = 30;

  // One sample is the whole round: a new navigation controller over an empty root, the push, the
  // wait for `shown`, layout, drawing and the take-down. Both screens pay the same set-up and
  // take-down, so the ratio compares like with like. Emptying the window and running until idle at
  // the end keeps one round's leftovers out of the next.
  auto pushAndDraw = [&](const std::function<std::shared_ptr<UIViewController>()>& make,
                         const std::function<bool()>& shown) {
    return medianMs(runs, [&] {
      auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
      ui.window()->setRootViewController(nav);
      foundation.runUntilIdle();
      nav->pushViewController(make(), false);
      foundation.runUntil([&] { return shown(); }, 5000);
      ui.window()->layoutIfNeeded();
      if (!tv::renderView(ui.window())) std::fprintf(stderr, "no frame\n");
      ui.window()->setRootViewController(nullptr);
      foundation.runUntilIdle();
    });
  };
  // Declared outside the lambdas because one makes the page and the other polls it. Each round
  // replaces it in `make`, which runs before the first call of `shown`.
  std::shared_ptr<HVCloudCenterViewController> centre;
  Json::Value p;
  p["deviceModel"]["deviceGuid"] = "AB100001";
  p["deviceModel"]["deviceName"] = "Front door";
  const double centreMs = pushAndDraw(
      [&] {
        centre = HVCloudCenterViewController::make(p);
        return centre;
      },
      [&] { return centre->statusLable->text() == NSLocalizedString("cloud_pause"); });
  // The plain screen waits for no reply, so its condition holds at once.
  const double plainMs = pushAndDraw([] { return std::make_shared<PlainScreen>(); }, [] { return true; });
  std::printf("cloud centre push to status frame %8.2f ms   plain controller %8.2f ms   ratio %.2f\n", centreMs,
              plainMs, centreMs / plainMs);

  // 200 cards, as the card list gives them, scrolled by 20 points a frame.
  Json::Value cards(Json::arrayValue);
  for (int i = 0; i < 200; ++i) {
    Json::Value c;
    // Kinds 0 to 9 in turn, so neighbouring rows differ.
    c["type"] = i % 10;
    c["videocard"] = "VC-" + std::to_string(i);
    c["usetime"] = "30 days";
    cards.append(c);
  }
  // The page is put on the window, and its table reloaded, before the clock starts; the samples
  // cover just the offset change, the layout and the drawing.
  auto scrollFrame = [&](const std::shared_ptr<UIViewController>& page, const std::shared_ptr<UITableView>& table) {
    auto nav = DEMONavigationController::withRoot(page);
    ui.window()->setRootViewController(nav);
    foundation.runUntilIdle();
    table->reloadData();
    double y = 0;
    // 120 frames of 20 points come to 2400 points, well short of the roughly 14,580 points of 200
    // rows, so the scroll doesn't run into the end. At about 73 points a row, a new one comes in
    // about every fourth frame.
    const double ms = medianMs(runs * 4, [&] {
      y += 20;
      table->setContentOffset(CGPointMake(0, y));
      ui.window()->layoutIfNeeded();
      tv::renderView(ui.window());
    });
    ui.window()->setRootViewController(nullptr);
    foundation.runUntilIdle();
    return ms;
  };
  // The route has to stand before the benefits page is made, as the page asks for its cards by
  // itself.
  web.route("GET", "/csManage/csVideoCardList.do", tk::webOk(Json::writeString(w, cards)));
  auto benefits = std::make_shared<HVLegalRightViewController>();
  benefits->view();
  // The cards are waited for here, so that the request and its parsing stay out of the frame
  // times.
  foundation.runUntil([&] { return benefits->cardArr.isArray(); }, 5000);
  const double listMs = scrollFrame(benefits, benefits->tableView());
  auto plain = std::make_shared<PlainList>();
  plain->view();
  const double plainListMs = scrollFrame(plain, plain->tableView());
  std::printf("benefits list scroll frame        %8.2f ms   plain cells      %8.2f ms   ratio %.2f\n", listMs,
              plainListMs, listMs / plainListMs);
  // Takes the shared delegate back before the port and the fixtures it was used with go out of
  // scope.
  AppDelegate::setShared(nullptr);
  return 0;
}
