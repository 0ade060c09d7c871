// The link between a cat-eye and one of the user's gateways (sensor-alarm linkage): the gateways of the device
// list, which one the cat-eye is bound to, binding and unbinding through the third service; and the page that
// explains the link.
//
// Threads: main thread (the web replies come on the main queue).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"

namespace cateye {

class HVDeleteBindDelegate {
 public:
  virtual ~HVDeleteBindDelegate() = default;
  virtual void deleteBind(const std::string& title) { (void)title; }
};

// A row of the binding list: the title, and by `cellType` an arrow (0, selectable), nothing at half opacity
// (1, taking no touches) or an unbind button (2).
class HVBindCatTableViewCell : public UITableViewCell {
 public:
  explicit HVBindCatTableViewCell(const std::string& reuseIdentifier);
  std::weak_ptr<HVDeleteBindDelegate> delegate;
  bool isLargeLabel = false;
  void initContentCells(const std::string& title, double width, double height, int cellType);
  std::shared_ptr<UILabel> nameLabel;
  std::shared_ptr<UIButton> unbindButton;
  std::shared_ptr<UIImageView> moreImage;
  int cellType = 0;

 private:
  void unbind();
  std::string title_;
};

}  // namespace cateye

class HVCBindGateWayViewController : public BaseViewController,
                                     public UITableViewDataSource,
                                     public UITableViewDelegate,
                                     public QLAlertViewDelegate,
                                     public cateye::HVDeleteBindDelegate {
 public:
  HVCBindGateWayViewController();

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  std::vector<std::shared_ptr<DeviceInfoModel>> gateWayArr;
  std::vector<std::string> bindGateWays;  // the gateways bound to the cat-eye
  std::shared_ptr<UIView> noDataView;
  std::shared_ptr<QLAlertView> showAlert;
  std::shared_ptr<UITableView> tableView;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void BackClick() override;
  void loadUI();
  void creatNoDataTip();
  void getGateWayArr();
  void getBindGateWay();
  void bindGateWay(const std::string& number);
  void deleteBind(const std::string& number) override;
  void explainBtnClick();
  // A record of the device list is a gateway: type "gateWay" or a number beginning with "R" in any case.
  static bool isGateway(const DeviceInfoModel& record);

  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

 private:
  std::shared_ptr<HVCBindGateWayViewController> self();
  std::weak_ptr<HVCBindGateWayViewController> weakSelf();
  // The parameters of a bind or a release of gateway `number` for this cat-eye.
  Json::Value bindParams(const std::string& number) const;
  void showNoDataWhenEmpty();
  bool boundSection(long section) const;
};

class HVCBindGateWayExplainViewController : public BaseViewController {
 public:
  std::shared_ptr<UIScrollView> scrollView;
  void viewDidLoad() override;
};
