// The white table without separator lines that a settings or list page lays over its view, fed and driven by the
// page itself (its data source and delegate). Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/color.h"
#include "platform/uikit/table_view.h"

// A table at `frame` in `style`, added to `into`, with `page` as its data source and delegate.
template <class Page>
std::shared_ptr<UITableView> addPageTable(const std::shared_ptr<UIView>& into, CGRect frame, UITableViewStyle style,
                                          const std::shared_ptr<Page>& page) {
  auto table = std::make_shared<UITableView>(frame, style);
  table->separatorStyle = 0;
  table->setBackgroundColor(UIColor::whiteColor());
  table->dataSource = std::static_pointer_cast<UITableViewDataSource>(page);
  table->delegate = std::static_pointer_cast<UITableViewDelegate>(page);
  into->addSubview(table);
  return table;
}
