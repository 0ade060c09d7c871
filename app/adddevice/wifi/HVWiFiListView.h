// The drop-down of Wi-Fi names under a Wi-Fi entry page's name field, once the device has told the networks it
// sees. A tap marks the row and hands the name to the delegate.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/table_view.h"

class wifiListDelegate {
 public:
  virtual ~wifiListDelegate() = default;
  virtual void didSelectItem(const std::string& name) { (void)name; }
};

class HVWiFiListView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
 public:
  // initWithFrame: (the table's data source and delegate are set by `make`).
  static std::shared_ptr<HVWiFiListView> make(CGRect frame);
  explicit HVWiFiListView(CGRect frame);

  void setWiFiListArr(std::vector<std::string> names);
  void show();
  void hide();

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::weak_ptr<wifiListDelegate> delegate;
  std::vector<std::string> WiFiListArr;
  std::shared_ptr<UITableView> userTableView;
  CGRect myFrame{};
  long long selectIndex = -1;
};
