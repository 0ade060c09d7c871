// Frame times of a table screen on a 750x1334 screen (the iPhone 6 profile at scale 2): a table view
// controller of 200 rows in a navigation controller, rendered whole, and one scroll step of 10 points plus a
// render. Anchor, in the same run: plain views (each with a label of the same text) in the same frames as the
// rows in view, rendered, and moved by 10 points (within a row's height) plus a render.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view_controller.h"
#include "platform/uikit/window.h"

namespace {

class Rows : public UITableViewController {
 public:
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 200; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath ip) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "row");
    cell->textLabel()->setText("Row " + std::to_string(ip.row));
    return cell;
  }
};

}  // namespace

int main() {
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  auto window = std::make_shared<UIWindow>();
  window->setBackgroundColor(UIColor::whiteColor());
  window->makeKeyAndVisible();
  auto rows = std::make_shared<Rows>();
  window->setRootViewController(UINavigationController::initWithRootViewController(rows));
  window->layoutIfNeeded();
  tv::RunLoop::main().runUntilIdle();
  auto table = rows->tableView();

  // The anchor: the same frames as plain views, under a container that scrolls by moving its bounds.
  auto plainWindow = std::make_shared<UIWindow>();
  plainWindow->setBackgroundColor(UIColor::whiteColor());
  auto container = std::make_shared<UIView>(table->convertRectToView(table->bounds(), nullptr));
  container->setClipsToBounds(true);
  plainWindow->addSubview(container);
  for (const auto& cell : table->visibleCells()) {
    auto v = std::make_shared<UIView>(cell->frame());
    v->setBackgroundColor(UIColor::whiteColor());
    auto label = std::make_shared<UILabel>(cell->textLabel()->convertRectToView(cell->textLabel()->bounds(), cell));
    label->setText(cell->textLabel()->text());
    v->addSubview(label);
    container->addSubview(v);
  }
  std::printf("screen %.0fx%.0f px, 200 rows, %zu in view\n", UIScreen::mainScreen().bounds().size.width * 2,
              UIScreen::mainScreen().bounds().size.height * 2, table->visibleCells().size());

  bench::Stats plainRender = bench::sample(100, [&] { tv::renderView(plainWindow, 2); });
  bench::Stats tableRender = bench::sample(100, [&] { tv::renderView(window, 2); });
  bench::line("table screen: render", tableRender, plainRender);

  double y = 0, py = 0;
  const double end = table->contentSize().height - table->bounds().size.height;
  bench::Stats plainStep = bench::sample(300, [&] {
    py = std::fmod(py + 10, 44);  // within a row, so the same views stay in view
    CGRect b = container->bounds();
    container->setBounds(CGRectMake(0, py, b.size.width, b.size.height));
    tv::renderView(plainWindow, 2);
  });
  bench::Stats tableStep = bench::sample(300, [&] {
    y += 10;
    if (y > end) y = 0;
    table->setContentOffset(CGPointMake(0, y));
    tv::renderView(window, 2);
  });
  bench::line("table screen: scroll step (10 pt) + render", tableStep, plainStep);
  return 0;
}
