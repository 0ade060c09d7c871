// What the device settings benches share: their sandbox and profile, a key window with a navigation stack that
// pages are pushed on and drawn, and their anchor, a plain controller with a table of plain rows.
#pragma once

#include <stdlib.h>

#include <functional>
#include <memory>
#include <string>

#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/window.h"

namespace settingsbench {

// Makes `folder` (a mkdtemp template) the application's home on the iPhone 6 profile, the main loop on this
// thread. False when the folder cannot be made.
inline bool startIn(char* folder) {
  if (!mkdtemp(folder)) return false;
  setenv("TOLLIVANE_HOME", folder, 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  return true;
}

// A key window whose root is a navigation stack over a plain page; pages are pushed on it and drawn, `idle`
// running the main loop after each step (until idle, unless a bench waits for other threads' work too).
struct Stage {
  std::shared_ptr<UIWindow> window;
  std::shared_ptr<DEMONavigationController> nav;
  std::function<void()> idle = [] { tv::RunLoop::main().runUntilIdle(); };

  void show() {
    window = std::make_shared<UIWindow>();
    window->makeKeyAndVisible();
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window->setRootViewController(nav);
    idle();
  }
  void showAndRender(const std::shared_ptr<UIViewController>& vc) {
    nav->pushViewController(vc, false);
    idle();
    tv::renderView(window);
  }
  void popAll() {
    nav->popToRootViewControllerAnimated(false);
    idle();
  }
  void release() {
    nav.reset();
    window.reset();
  }
};

// The anchor page: a plain controller with a grouped table of `rows` plain rows ("Row n", or what rowText gives).
class PlainTable : public UIViewController, public UITableViewDataSource {
 public:
  explicit PlainTable(long rows) : rows_(rows) {}
  std::shared_ptr<UITableView> table;
  void viewDidLoad() override {
    table = std::make_shared<UITableView>(view()->bounds(), UITableViewStyleGrouped);
    table->dataSource = std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this());
    view()->addSubview(table);
  }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return rows_; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
    auto c = t.dequeueReusableCellWithIdentifier("c");
    if (!c) c = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    c->textLabel()->setText(rowText(p.row));
    return c;
  }

 protected:
  virtual std::string rowText(long row) { return "Row " + std::to_string(row); }

 private:
  long rows_;
};

}  // namespace settingsbench
