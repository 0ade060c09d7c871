// The guard window of one camera channel: the whole day, or a start and an end time. Relay-service cameras
// keep it in their motion-detection object ("task"), classic cameras as the parameter "alarmTime0".
//
// Threads: main thread; device replies arrive on the facade's threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/alarm/HVAlarmTimeView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVAlarmTimeViewController : public BaseViewController,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate,
                                  public VTLSETDEVICEDelegate,
                                  public QLAlertViewDelegate,
                                  public HVAlarmTimeBtnClickDelegate {
 public:
  static constexpr long kPickerTag = 103;
  static constexpr double kWaitSeconds = 10;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  // Relay cameras: told the motion-detection object after each answered write.
  std::function<void(const Json::Value&)> TimeBackBlock;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 3; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath path) override;
  double tableViewHeightForHeaderInSection(UITableView&, long) override { return 1e-8; }
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 1e-8; }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // A time from the small picker panel: kept as the start or the end being picked; nothing is sent.
  void alarmTimeBtnCallBackWithTime(const std::string& time) override;

  void getMdetectParam();
  void showTimerPickerWithIndex(int row);
  void dismissHUD();
  // Recomputes `begintime` and `endtime` from what the page knows.
  void refreshTimes();
  // Sets the window (whole day or picked) and writes it; false when nothing was sent.
  bool writeWindow(bool wholeDay);

  std::string begintime = "00:00", endtime = "23:59";
  Json::Value mdetectDict{Json::objectValue};
  bool isSetting = false;
  bool Status = false;
  int selectedIndex = 1;
  std::shared_ptr<QLAlertView> showTimeAlert;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::shared_ptr<UITableView> tableView;

 private:
  std::shared_ptr<HVAlarmTimeViewController> me();
  bool isRelay() const;
  void putWindow(bool wholeDay);
  void endWait();
};
