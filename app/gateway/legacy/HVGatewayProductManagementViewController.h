// The page of one older-family gateway: its sub-devices exactly as the gateway reports them (kind icon, name,
// kind, online state, alarm button), adding one, renaming one on the gateway (a long press), deleting one (a
// swipe; a lock also loses its web binding), and each one's settings and alarm list.
//
// Threads: main thread; the gateway client's events and the web replies arrive there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/pull_refresh.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/table_view.h"

namespace gwlegacy {

class HVGatewayProductManagementTableViewCellAlarmClickDelegate {
 public:
  virtual ~HVGatewayProductManagementTableViewCellAlarmClickDelegate() = default;
  virtual void HVGatewayProductManagementTableViewCellAlarmClick(int32_t row) = 0;
};

class HVGatewayProductManagementTableViewCell : public UITableViewCell {
 public:
  using UITableViewCell::UITableViewCell;
  std::weak_ptr<HVGatewayProductManagementTableViewCellAlarmClickDelegate> delegate;
  std::shared_ptr<UIImageView> iconView;
  std::shared_ptr<UILabel> nameLabel, kindLabel, stateLabel;
  std::shared_ptr<UIButton> alarmButton;

  void initContentCellsWithModel(const gwclient::GatewayDeviceRecord& record, double width, long index);
  void alarmClick(const std::shared_ptr<UIButton>& button);
  // The row picture of a kind text (empty: none).
  static std::string iconFor(const std::string& kind);
};

class HVGatewayProductManagementViewController : public BaseViewController,
                                                 public UITableViewDataSource,
                                                 public UITableViewDelegate,
                                                 public QLAlertViewDelegate,
                                                 public gwclient::GatewayClientDelegate,
                                                 public HVGatewayProductManagementTableViewCellAlarmClickDelegate {
 public:
  enum DialogTag : long { kBoundCatTag = 100, kDeleteTag = 101, kUnbindTag = 102, kRenameTag = 103 };
  static std::shared_ptr<HVGatewayProductManagementViewController> make(const Json::Value& params);

  std::shared_ptr<DeviceInfoModel> gateWayModel;
  std::vector<std::string> deviceArr;                        // IEEE address texts, in list order
  std::vector<gwclient::GatewayDeviceRecord> deviceInfoArr;  // their records
  int32_t selectIndex = 0;
  int32_t deviceSum = 0;
  int32_t searchTime = 0;
  bool refresh = true;
  bool isEditNickName = false;

  std::shared_ptr<UIScrollView> scrollView;
  std::shared_ptr<UIImageView> imv;
  std::shared_ptr<UILabel> infoTextLable;
  std::shared_ptr<UIButton> addBtn, topAddBtn;
  std::shared_ptr<UIView> topAddBtnBgView;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<PullRefreshHeader> header;
  std::shared_ptr<QLAlertView> editAlert, dialog;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void loadUI();
  void addTableViewHeadView();
  void headerRefreshingData();
  void addDevice();
  void BackClick() override;
  void deleteBind(int32_t row);
  void getBindCat(const std::shared_ptr<DeviceInfoModel>& lock);
  void delDeviceFromSever(const std::string& ieeeText);
  void longPressToDo(UILongPressGestureRecognizer& recognizer);
  void deviceCellLeftSwipeAtCellIndex(NSIndexPath path);
  void hVDeviceMdifyViewSureButtonClickDelegate(const std::string& name);
  void HVGatewayProductManagementTableViewCellAlarmClick(int32_t row) override;

  void gatewayInfoEvent(const gwclient::GatewayInfoRecord& info) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override { return 70; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;
  std::vector<std::shared_ptr<UITableViewRowAction>> tableViewEditActionsForRowAtIndexPath(UITableView&,
                                                                                           NSIndexPath path) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 private:
  std::shared_ptr<HVGatewayProductManagementViewController> self();
  void showDialog(long tag, const std::string& title, const std::string& message, const std::string& cancel,
                  const std::string& other);
  void listFinished();
  void showEmpty(bool empty);
  void deleteSelected();
  std::string nameOf(const gwclient::GatewayDeviceRecord& record) const;
};

}  // namespace gwlegacy
