// Adding a sub-device to an older gateway: the choice of a smart lock or intelligent sensors, and the sensor page
// that keeps the gateway open for joining (at once and every 60 seconds) and lists every device the gateway
// reports as joined in a panel over the page, until the user finishes.
//
// Threads: main thread; the gateway client's events arrive there and the renewal is a delayed call on the main
// loop, cancelled on every way out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"

namespace gwlegacy {

class HVGatewayAddDeviceSelectDeviceTypeViewController : public BaseViewController {
 public:
  std::shared_ptr<DeviceInfoModel> gateWayModel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void addIntelligentDoorDevice();
  void addintelligentSensorDevice();
  void backBtnClick();

 private:
  std::shared_ptr<HVGatewayAddDeviceSelectDeviceTypeViewController> self();
};

class HVGatewayAddDeviceSearchViewClickDelegate {
 public:
  virtual ~HVGatewayAddDeviceSearchViewClickDelegate() = default;
  virtual void HVGatewayAddDeviceSearchViewClick() = 0;
};

class HVGatewayAddDeviceSearchView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
 public:
  static std::shared_ptr<HVGatewayAddDeviceSearchView> initWithFrame(CGRect frame);
  explicit HVGatewayAddDeviceSearchView(CGRect frame) : UIView(frame) {}

  std::vector<gwclient::GatewayDeviceRecord> deviceInfoArr;
  std::weak_ptr<HVGatewayAddDeviceSearchViewClickDelegate> delegate;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UILabel> sizeLable;
  std::shared_ptr<UIButton> finishBtn;

  void setDeviceInfoArr(const std::vector<gwclient::GatewayDeviceRecord>& list);
  void stopSearchBtn();

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return long(deviceInfoArr.size()); }
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;

 private:
  void build();
};

class HVGatewayAddIntelligentSensorsDeviceViewController : public BaseViewController,
                                                           public QLAlertViewDelegate,
                                                           public HVGatewayAddDeviceSearchViewClickDelegate,
                                                           public gwclient::GatewayClientDelegate {
 public:
  static constexpr long kExitTag = 101;
  static constexpr double kRenewSeconds = 60;

  std::vector<std::string> deviceArr;
  std::vector<gwclient::GatewayDeviceRecord> deviceInfoArr;
  std::shared_ptr<HVBackView> backView;
  std::shared_ptr<HVGatewayAddDeviceSearchView> searchView;
  std::shared_ptr<QLAlertView> exitAlert;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void sendToGateWayAllowInterNet();
  void backToRootView();
  void BackClick() override;
  void backBtnClick();
  void HVGatewayAddDeviceSearchViewClick() override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;

 private:
  std::shared_ptr<HVGatewayAddIntelligentSensorsDeviceViewController> self();
  void scheduleRenewal();
  void showExitConfirmation();
};

}  // namespace gwlegacy
