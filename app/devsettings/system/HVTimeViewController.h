// The time page of a device's settings: network time, date format, the device's date and time, the time zone
// and, on cat-eye viewers, the device language. Classic devices take first-generation operations and answer with
// their whole parameter set; connect-library devices take numbered operations and answer with a result;
// relay-service devices keep three records (time, network time, on-screen display) read and written whole.
//
// Threads: main thread; device replies arrive on library threads and are handled on the main queue.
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
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVTimeViewController : public BaseViewController,
                             public UITableViewDataSource,
                             public UITableViewDelegate,
                             public VTLSETDEVICEDelegate,
                             public QLAlertViewDelegate,
                             public HVAlarmTimeSaveClickDelegate {
 public:
  static constexpr long kTimeTag = 101, kFormatTag = 102, kLanguageTag = 103;

  ~HVTimeViewController() override;

  std::shared_ptr<DeviceInfoModel> deviceModel;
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

  // The zone list stored its choice under "zone".
  void changeZone();
  // The network-time switch moved to `on`.
  void changeBtnStatus(bool on);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // A date format chosen in the format picker.
  void alarmTimeSaveCallBackWithTimeFormat(int format) override;

  void turnNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int type, const Json::Value& payload) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;

  // The date-time text in format `a` (negative: the device's own format).
  std::string getTime(int a);
  void setTimeFormatAndTimeWithFormat(int format, const std::string& time);
  void updateDeviceInfoDict(const std::string& key, const std::string& text);
  void getCatSupportOperation();
  void showTimeFormatView();
  void showTimeView();
  void showLanguageView(long position);
  void secondRun();
  void getDevTimeDict();
  void getDevNtpDict();
  void getDevOSDDict();

  // The device's date-format value, 0 to 2.
  int dateFormatValue();
  // The detail text a row shows.
  std::string detailFor(const HVNMoreSetting& row);

  std::shared_ptr<UITableView> tableView;
  std::vector<HVNMoreSettingPtr> arrayList;
  std::vector<std::string> zoneArray;
  const std::vector<std::string> formatArray{"MM/DD/YYYY", "YYYY-MM-DD", "DD/MM/YYYY"};
  const std::vector<std::string> formatArrayF{"MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy"};
  Json::Value streamMediaDict{Json::objectValue};
  Json::Value devTimeDict{Json::objectValue}, devNtpDict{Json::objectValue}, devOSDDict{Json::objectValue};
  std::optional<std::string> modifiedTime;
  int timeIndex = 0;
  int selectIndex = 0;
  bool Status = false;
  int second = 0;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<QLAlertView> showTimeFormatAlert, showTimeAlert, languageAlert;

 private:
  std::shared_ptr<HVTimeViewController> me();
  bool isConnect() const;
  bool isRelay() const;
  bool isCDevice() const;
  Json::Value cacheEntry() const;
  void buildRows();
  void startCountdown();
  void stopCountdown();
  void showBusy();
  // Closes the busy indicator with "error_streamCat" when no reply came within the limit.
  void armBusyLimit();
  void disarmBusyLimit();
  void takeTextRole();
  void takeRelayRole();
  void handleConnectReply(int type, const Json::Value& reply);
  void handleClassicParams(const Json::Value& params);
  void handleRelay(const Json::Value& reply);
  void reload();
  devsystem::BusyLimit busyLimit_;
};
