// Figures of the gateway's device list, each against its anchor measured in the same run:
//  - a refresh of a 60-device list, from the request to the redrawn rows, against the bare round trip of one
//    type-5 push answered by a type-7 push (framed, Base64 both ways, through the session facade to the main
//    queue);
//  - that list's scroll frame time (move, lay out, draw), against the same table of plain cells with a label.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/HVOneSelfGatewayListViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/platform3/bench_stats.h"
#include "testkit/uikit/uikit_fixture.h"
#include "testkit/world/world_gateway.h"

namespace {

using tk::medianMs;
using tk::world::Wire;

// The account session as a gateway answers through it: every type-5 push is answered at once with the type-7
// text set for it, delivered by the session facade as its network thread would.
class EchoAccount : public gateway::GatewayAccount {
 public:
  std::string answer;  // Base64 of the reply frame
  int BizAccSendPush(int, const std::string& text) override {
    if (!tk::world::unbase64(text)) return -1;
    Account::sharedAccountHelper().onServerPush(7, reinterpret_cast<const uint8_t*>(answer.c_str()),
                                                uint32_t(answer.size() + 1));
    return 0;
  }
  void setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> l) override {
    Account::sharedAccountHelper().setGatewayDelegate(std::move(l));
  }
};

// The bare listener of the anchor: it cuts the frame and hops to the main queue, as every page does.
class BareListener : public QLKAccountGatewayDelegate {
 public:
  int heard = 0;
  void getDeviceListPushCallBack(int, const std::vector<uint8_t>& frame) override {
    gateway::deliverOnMain(frame, [this](int, const std::string&) { ++heard; });
  }
};

std::string sixtyDevices() {
  Wire cnf;
  cnf.varint(1, 29).varint(2, 0);
  for (int i = 0; i < 60; ++i) {
    const uint32_t kind[] = {10, 2, 9, 1026};
    Wire entry;
    entry.varint(1, 0x1000 + i).fixed64(2, 0x00124B0000000000ull + i).varint(4, 0x1234);
    Wire desc;
    desc.varint(1, 1).varint(2, 260).varint(3, kind[i % 4]).varint(4, 1);
    if (kind[i % 4] == 1026) desc.message(7, Wire().varint(1, 1280).varint(2, 1).varint(3, 13));
    entry.message(5, desc).varint(6, 1);
    cnf.message(3, entry);
  }
  return cnf.str();
}

// A table of plain cells with one label each, as many rows and as high as the list's.
class PlainTable : public UITableViewDataSource, public UITableViewDelegate {
 public:
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 60; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
    auto c = t.dequeueReusableCellWithIdentifier("plain");
    if (!c) c = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "plain");
    c->textLabel()->setText("Row " + std::to_string(p.row));
    return c;
  }
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override {
    return HVOneSelfGatewayManagementTableViewCell::height();
  }
};

// One frame of a scroll: the table moved by a step, laid out and the window drawn.
double scrollFrameMs(UITableView& table, const std::shared_ptr<UIWindow>& window, int frames) {
  double offset = 0, step = 9;
  return medianMs(frames, [&] {
    offset += step;
    const double limit = std::max(0.0, table.contentSize().height - table.bounds().size.height);
    if (offset > limit || offset < 0) step = -step, offset += 2 * step;
    table.setContentOffset(CGPointMake(0, offset));
    table.layoutIfNeeded();
    if (!tv::renderView(window)) std::fprintf(stderr, "no frame\n");
  });
}

}  // namespace

int main() {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  auto account = std::make_shared<EchoAccount>();
  gateway::GatewayAccount::install(account);
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  ui.window()->setRootViewController(nav);
  ui.window()->makeKeyAndVisible();

  // The anchor: one request frame out, one small reply in, through the facade to the main queue.
  auto bare = std::make_shared<BareListener>();
  account->answer = tk::world::base64(tk::world::replyFrame(18, 29, Wire().varint(1, 29).varint(2, 0).str()));
  Account::sharedAccountHelper().setGatewayDelegate(bare);
  const double roundTrip = medianMs(400, [&] {
    gateway::sendRequest("R0001", 18, 28, Wire().varint(1, 28).str());
    foundation.runUntilIdle();
  });
  if (bare->heard < 400) std::fprintf(stderr, "the anchor's replies went missing\n");

  // The list's refresh: its request, the 60-device answer, the rows rebuilt and the visible ones laid out and
  // drawn.
  Json::Value p(Json::objectValue);
  p["gateWayModel"]["deviceGuid"] = "R0001";
  auto page = HVOneSelfGatewayListViewController::make(p);
  account->answer = tk::world::base64(tk::world::replyFrame(18, 29, sixtyDevices()));
  nav->pushViewController(page, false);
  foundation.runUntilIdle();
  const double refresh = medianMs(60, [&] {
    page->headerRefreshingData();
    foundation.runUntilIdle();
    page->tableView->layoutIfNeeded();
    if (!tv::renderView(ui.window())) std::fprintf(stderr, "no frame\n");
  });
  if (page->deviceArr.size() != 60) std::fprintf(stderr, "the list has %zu rows\n", page->deviceArr.size());
  std::printf("60-device list refresh to redrawn rows %8.3f ms   bare push round trip %8.3f ms   ratio %.1f\n", refresh,
              roundTrip, refresh / roundTrip);

  const double listFrame = scrollFrameMs(*page->tableView, ui.window(), 120);
  auto plainPage = std::make_shared<UIViewController>();
  nav->pushViewController(plainPage, false);
  foundation.runUntilIdle();
  auto plain = std::make_shared<PlainTable>();
  auto table = std::make_shared<UITableView>(page->tableView->frame(), UITableViewStylePlain);
  table->dataSource = plain;
  table->delegate = plain;
  plainPage->view()->addSubview(table);
  table->reloadData();
  table->layoutIfNeeded();
  const double plainFrame = scrollFrameMs(*table, ui.window(), 120);
  std::printf("list scroll frame                      %8.3f ms   plain cells          %8.3f ms   ratio %.2f\n",
              listFrame, plainFrame, listFrame / plainFrame);

  nav.reset();
  ui.window()->setRootViewController(nullptr);
  gateway::GatewayAccount::install(nullptr);
  Account::sharedAccountHelper().setGatewayDelegate({});
  foundation.runUntilIdle();
  return 0;
}
