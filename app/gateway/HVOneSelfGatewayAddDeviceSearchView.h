// The search panel of the add-sensors page: its heading, the devices that reported so far (each with the kind
// text and "already bound"), the spinning "searching" line and the finish button, which tells the delegate.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <vector>

#include "app/gateway/OneSelfDeviceModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/table_view.h"

class HVOneSelfGatewayAddDeviceClickDelegate {
 public:
  virtual ~HVOneSelfGatewayAddDeviceClickDelegate() = default;
  virtual void HVOneSelfGatewayAddDeviceSearchViewClick() {}
};

class HVOneSelfGatewayAddDeviceSearchView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static std::shared_ptr<HVOneSelfGatewayAddDeviceSearchView> initWithFrame(CGRect frame);
  explicit HVOneSelfGatewayAddDeviceSearchView(CGRect frame);

  const std::vector<OneSelfDeviceModelPtr>& deviceInfoArr() const { return rows_; }
  // Stores the rows and reloads the list.
  void setDeviceInfoArr(const std::vector<OneSelfDeviceModelPtr>& rows);
  std::weak_ptr<HVOneSelfGatewayAddDeviceClickDelegate> delegate;
  void stopSearchBtn();

  std::shared_ptr<UILabel> heading, measureLabel;
  std::shared_ptr<UITableView> list;
  std::shared_ptr<UIView> statusLine;
  std::shared_ptr<UIButton> finishButton;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return static_cast<long>(rows_.size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 0; }

 private:
  void build();
  std::vector<OneSelfDeviceModelPtr> rows_;
};
