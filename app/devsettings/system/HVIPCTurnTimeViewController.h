// The time page of cameras reached through the device connect library: network time, date format, date and time
// and time zone, each sent as a numbered operation (by number without an open channel, or on the open channel
// for cat-eye "C" numbers) and answered with a result through the text-data delegate.
//
// Threads: main thread; replies arrive on library threads and are handled on the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/system/DevSystemTime.h"
#include "app/devsettings/system/HVTimeFormatView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"

class HVIPCTurnTimeViewController : public BaseViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate,
                                    public QLAlertViewDelegate,
                                    public HVAlarmTimeSaveClickDelegate {
 public:
  static constexpr long kTimeTag = 101, kFormatTag = 102;

  ~HVIPCTurnTimeViewController() override;

  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool needConnectDev = false;
  int selectLocalChannel = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  long numberOfSectionsInTableView(UITableView&) override { return 2; }
  long tableViewNumberOfRowsInSection(UITableView&, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 0.0000001; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  void changeZone();
  void changeBtnStatus(bool on);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void alarmTimeSaveCallBackWithTimeFormat(int format) override;
  void alarmTimeBtnCallBackWithTime(const std::string& time);
  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;

  std::string getTime(int a);
  void setTimeFormatAndTimeWithFormat(int format, const std::string& time);
  void updateDeviceInfoDict(const std::string& key, const std::string& text);
  void getCatSupportOperation();
  void showTimeFormatView();
  void showTimeView();
  void secondRun();
  std::string detailFor(const HVNMoreSetting& row);

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::vector<std::string> zoneArray;
  const std::vector<std::string> formatArray{"MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY"};
  Json::Value streamMediaDict{Json::objectValue};
  std::optional<std::string> modifiedTime;
  int currentIndex = 0, selectIndex = 0, timeIndex = 0;
  bool Status = false;
  int second = 0;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<QLAlertView> showTimeAlert, showTimeFormatAlert;

 private:
  std::shared_ptr<HVIPCTurnTimeViewController> me();
  bool isConnect() const;
  bool isCDevice() const;
  Json::Value cacheEntry() const;
  void buildRows();
  void startCountdown();
  void stopCountdown();
  void takeTextRole();
  // Sends by number without an open channel, or on the open channel when `openChannel`.
  void send(int type, int value, bool openChannel);
  void handleReply(int type, const Json::Value& reply);
  void reload();
  devsystem::BusyLimit busyLimit_;
};
