// Figures of touches, lists and controllers, each beside an anchor measured in the same run:
//  - a 1,000-row table in 20 sections: reload and first layout (anchor: setting 1,000 frames on plain views);
//  - one scroll step of 10 points with a render of the window (anchor: the render alone), and the cells made;
//  - touch-to-action: 1,000 taps delivered through the window to a button's action (anchor: the plain way
//    there, hit testing the point and sending the control found its action, 1,000 times; one tap alone is below the
//    clock's resolution), five rounds in turns;
//  - a push frame: pushing a screen without animation plus a render (anchor: the render alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::Clock;
using bench::line;
using bench::sample;
using bench::Stats;

class Rows : public UITableViewDataSource, public UITableViewDelegate {
 public:
  long numberOfSectionsInTableView(UITableView&) override { return 20; }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 50; }
  std::string tableViewTitleForHeaderInSection(UITableView&, long s) override { return "Section " + std::to_string(s); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath ip) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleValue1, "row");
    cell->textLabel()->setText("Row " + std::to_string(ip.section) + "." + std::to_string(ip.row));
    cell->detailTextLabel()->setText(std::to_string(ip.row));
    return cell;
  }
};

}  // namespace

int main() {
  // The controllers' titles come from the bundle's strings: the source tree's, not one looked up from the folder the
  // bench was started in.
  if (!tk::useBenchBundle()) return 1;
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  auto window = std::make_shared<UIWindow>();
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  auto rows = std::make_shared<Rows>();
  auto table = std::make_shared<UITableView>(window->bounds());
  table->dataSource = rows;
  table->delegate = rows;
  window->addSubview(table);

  std::vector<std::shared_ptr<UIView>> plain;
  for (int i = 0; i < 1000; ++i) plain.push_back(std::make_shared<UIView>());
  Stats frames = sample(50, [&] {
    for (int i = 0; i < 1000; ++i) plain[i]->setFrame(CGRectMake(0, i * 44.0, 375, 44));
  });
  long before = UITableViewCell::createdCount();
  Stats reload = sample(50, [&] {
    table->reloadData();
    window->layoutIfNeeded();
  });
  line("1,000-row table: reload + first layout", reload, frames);

  Stats render = sample(100, [&] { tv::renderView(window, 2); });
  double y = 0;
  Stats step = sample(300, [&] {
    y += 10;
    table->setContentOffset(CGPointMake(0, y));
    tv::renderView(window, 2);
  });
  line("one scroll step (10 pt) + render", step, render);
  std::printf("cells made over reloads and %.0f points of scrolling: %ld (rows in view: %zu)\n", y,
              UITableViewCell::createdCount() - before, table->visibleCells().size());

  auto button = std::make_shared<UIButton>(CGRectMake(100, 100, 100, 44));
  int hits = 0;
  button->addAction([&](UIControl&) { ++hits; }, UIControlEventTouchUpInside);
  table->removeFromSuperview();
  window->addSubview(button);
  constexpr int kTaps = 1000;
  const bench::Rounds touch = bench::interleaved(
      5, 50,
      [&] {
        for (int i = 0; i < kTaps; ++i) {
          window->sendTouch(1, UITouchPhaseBegan, CGPointMake(150, 120));
          window->sendTouch(1, UITouchPhaseEnded, CGPointMake(150, 120));
        }
      },
      [&] {
        for (int i = 0; i < kTaps; ++i)
          if (auto hit = std::dynamic_pointer_cast<UIControl>(window->hitTest(CGPointMake(150, 120))))
            hit->sendActionsForControlEvents(UIControlEventTouchUpInside);
      });
  line("touch to action, 1,000 taps (down + up)", touch);

  button->removeFromSuperview();
  auto root = std::make_shared<UIViewController>();
  auto nav = UINavigationController::initWithRootViewController(root);
  window->setRootViewController(nav);
  window->layoutIfNeeded();
  Stats navRender = sample(100, [&] { tv::renderView(window, 2); });
  Stats push = sample(100, [&] {
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    tv::renderView(window, 2);
    nav->popViewControllerAnimated(false);
  });
  line("push frame (push + render + pop)", push, navRender);
  std::printf("(%d taps counted)\n", hits);
  return 0;
}
