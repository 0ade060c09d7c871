// The owner's entry to sharing one device: the number of accounts it is shared with (to the shared-users page)
// and the invitation by QR code. The sharee list is asked for on every appearance; at most four sharees.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/album/HVShareModel.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"

namespace album {
class HVSelectAddTypeCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  void initContentCells(const HVSelectAddTypeModel& model, double width, double height, long row);
  std::shared_ptr<UIImageView> HeadlineImageView, BlineImageView, icon;
  std::shared_ptr<UILabel> labelTitle, detailTitle;
  std::shared_ptr<UIButton> checkBtn;
};
}  // namespace album

class HVShareDeviceTableViewController : public BaseTableViewController,
                                         public HVListDeleteRefreshShareNumNDelegate,
                                         public QLAlertViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void judjeNet();
  void getShareList(bool showHUD);
  void refreshShareNum(long count) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 85; }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 15; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  std::string deviceGuid;
  std::string deviceNickname;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::vector<album::HVSelectAddTypeModel> arrayList;
  std::vector<std::shared_ptr<HVShareModel>> shareArr;
  bool goToList = false;
  bool creatQR = false;
  std::shared_ptr<QLAlertView> netAlert;

 private:
  std::shared_ptr<HVShareDeviceTableViewController> me();
  void takeList(const std::vector<std::shared_ptr<HVShareModel>>& list);
};
