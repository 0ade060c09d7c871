// The small settings menu of one older gateway (add a lock, its number, its name, its device manager) and the
// device manager page, a plain list of the gateway's sub-devices with an unbind button each. The two pages share
// the sub-device lists: what the manager removes is gone from the menu's lists too.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/gateway/legacy/HVChangeGateWayNickNameController.h"
#include "app/gateway/legacy/HVSelectAddTypeModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"

namespace gwlegacy {

using GatewayNames = std::shared_ptr<std::vector<std::string>>;
using GatewayRecords = std::shared_ptr<std::vector<gwclient::GatewayDeviceRecord>>;

class HVGateWayDevMangerDelegate {
 public:
  virtual ~HVGateWayDevMangerDelegate() = default;
  virtual void deleteBind(int32_t row) = 0;
};

class HVGateWayDevMangerTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::shared_ptr<UIView> HeadlineImageView, BlineImageView;
  std::shared_ptr<UILabel> labelTitle;
  std::shared_ptr<UIButton> unBindBtn;
  int32_t delIndex = 0;
  std::weak_ptr<HVGateWayDevMangerDelegate> delegate;
  void initContentCells(const std::string& title, double width, double height, int32_t index);
  void btnClick(const std::shared_ptr<UIButton>& button);
};

class HVGateWayDeviceMangerController : public BaseTableViewController,
                                        public HVGateWayDevMangerDelegate,
                                        public QLAlertViewDelegate,
                                        public gwclient::GatewayClientDelegate {
 public:
  static constexpr long kBoundCatTag = 100;
  GatewayNames deviceArr = std::make_shared<std::vector<std::string>>();
  GatewayRecords deviceInfoArr = std::make_shared<std::vector<gwclient::GatewayDeviceRecord>>();
  std::shared_ptr<DeviceInfoModel> gateWayInfoModel;
  int32_t selectIndex = 0;
  int32_t deviceSum = 0;
  int32_t searchTime = 0;
  std::shared_ptr<UIView> noDataView;
  std::shared_ptr<QLAlertView> dialog;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void deleteBind(int32_t row) override;
  void getBindCat(const std::shared_ptr<DeviceInfoModel>& record);
  void delGateWayDev();
  void delDeviceFromSever();
  void creatNoDataTip();
  void gatewayInfoEvent(const gwclient::GatewayInfoRecord& info) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(deviceArr->size()); }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 20; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& table, long) override;
  // The row title: "devices_list" and the sub-device's name (a lock's: the page record's, or "smart_lock").
  std::string titleAt(size_t row) const;

 private:
  std::shared_ptr<HVGateWayDeviceMangerController> self();
};

class HVGateWayTableViewController : public BaseTableViewController,
                                     public gwclient::GatewayClientDelegate,
                                     public changeNicknameDelegte {
 public:
  std::shared_ptr<DeviceInfoModel> gateWayModel;
  std::vector<HVSelectAddTypeModelPtr> arrayList;
  GatewayNames deviceArr = std::make_shared<std::vector<std::string>>();
  GatewayRecords deviceInfoArr = std::make_shared<std::vector<gwclient::GatewayDeviceRecord>>();

  std::vector<HVSelectAddTypeModelPtr>& buildArrayList();
  std::string shownName() const;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void BackClick() override;
  void changNickname(const std::string& name) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;

  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override { return section == 0 ? 1 : 3; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 50; }
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 20; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& table, long) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

 private:
  std::shared_ptr<HVGateWayTableViewController> self();
};

}  // namespace gwlegacy
