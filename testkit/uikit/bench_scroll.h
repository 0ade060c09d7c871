// A list page's scrolling as the benches time it, the same for the page and for its plain anchor table.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/image.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/window.h"

namespace tk {

// 200 frames, each `table` scrolled on by 48 points (back to the top past its end), run to idle and drawn.
inline ::bench::Stats scrollFrames(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UITableView>& table) {
  double y = 0;
  return ::bench::sample(200, [&] {
    y += 48;
    if (y > table->contentSize().height - table->bounds().size.height) y = 0;
    table->setContentOffset(CGPointMake(0, y));
    tv::RunLoop::main().runUntilIdle();
    tv::renderView(window);
  });
}

// An alarm list's rows in a plain table, the anchor of a list page: the time as the cell's text and the alarm's
// cached picture (at `picturePath`) in its image view.
class PlainAlarmRows : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
 public:
  PlainAlarmRows(double rowHeight, std::function<std::string(const Json::Value&)> path)
      : height(rowHeight), picturePath(std::move(path)) {}
  std::shared_ptr<UITableView> table;
  Json::Value rows = Json::Value(Json::arrayValue);
  double height;
  std::function<std::string(const Json::Value&)> picturePath;
  void viewDidLoad() override {
    table = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
    table->dataSource = std::dynamic_pointer_cast<UITableViewDataSource>(shared_from_this());
    table->delegate = std::dynamic_pointer_cast<UITableViewDelegate>(shared_from_this());
    view()->addSubview(table);
  }
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(rows.size()); }
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return height; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& t, NSIndexPath p) override {
    auto c = t.dequeueReusableCellWithIdentifier("c");
    if (!c) c = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "c");
    const Json::Value& a = rows[Json::ArrayIndex(p.row)];
    c->textLabel()->setText(safe::text(safe::objectForKey(a, "atss")).value_or(""));
    c->imageView()->setImage(UIImage::imageWithContentsOfFile(picturePath(a)));
    return c;
  }
};

}  // namespace tk
