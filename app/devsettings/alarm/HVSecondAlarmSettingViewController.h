// The alarm page of a relay-service camera: alarm push, the alarm mode (motion, human shape, face, line/area,
// off) with the switches that exclude each other, sensitivities, tracking, sound and volume, and the pages of
// the guard window, smart alarm, cloud and accessories. Every change is written to the camera as a named
// JSON method and the rows follow the camera's answers.
//
// Threads: main thread; device replies arrive on the facade's thread and are handled on the main queue in
// arrival order. Sends go out from one serial queue, each with its own copy of the object it writes.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/alarm/HVSecondSettingCell.h"
#include "app/shell/BaseViewController.h"
#include "app/shell/ShellPorts.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class AlarmSettingsSdk;

class HVSecondAlarmSettingViewController : public BaseViewController,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate,
                                           public VTLSETDEVICEDelegate,
                                           public QLAlertViewDelegate,
                                           public SecondCheckButtonDelegate {
 public:
  enum AlertTag : long {
    kSensitivityTag = 101,
    kModeTag = 102,
    kTrackSensTag = 103,
    kTrackSecTag = 104,
    kPushMotionTag = 105,
    kPushHideTag = 107,
    kVolumeTag = 108,
    kPushAreaTag = 130,
    kPushShapeTag = 140,
    kPushFaceTag = 150,
  };
  static constexpr double kWaitSeconds = 10;

  HVSecondAlarmSettingViewController();
  ~HVSecondAlarmSettingViewController() override;

  // Set by the opener.
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectLocalChannel = 1;
  int type = 0;  // 1: opened from the device list (asks the camera's hardware itself)

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Table.
  long numberOfSectionsInTableView(UITableView&) override;
  long tableViewNumberOfRowsInSection(UITableView&, long) override { return 1; }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) override;
  double tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) override;
  double tableViewHeightForHeaderInSection(UITableView&, long section) override;
  double tableViewHeightForFooterInSection(UITableView&, long) override { return 1e-8; }
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override;

  // Device replies, alerts, switches.
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void changeBtnStatus(bool isOn, NSIndexPath indexPath) override;

  // Reading.
  void firstGetSourceData();
  void getSoundfileLevel();
  void handleReply(const Json::Value& reply);  // main thread
  // Writing.
  void setAlarmStatus(bool on);
  void setMotionDetectingValue();
  void setMovingTrackValue();
  void closeFaceAndIntelligant(int mode);
  void closeMoveAndIntelligant(bool send);
  void closeMoveAndFace(bool send);
  void closeTrack();
  void getShowCloudView(const std::shared_ptr<DeviceInfoModel>& model);
  // Keeps the regions a detection screen saved as the channel's current region parameters.
  void setAreaLionResultDic(const Json::Value& dic);
  void pregressDismiss();
  // Checks of the cloud and accessory rows.
  void getCloudAlarmType();
  void checkSupportedCloudAlarm();
  void queryThirdAlarmDevsFromServer();
  void checkSupportedThirdAlarm();

  // The rows, built for the current mode and flags when first asked for after a rebuild.
  std::vector<HVNMoreSettingPtr>& rows();
  void rebuildRows();
  // The index of the row above the one with `key`; -1 when there is none.
  long getSetModel(const std::vector<HVNMoreSettingPtr>& list, const std::string& key) const;
  // The text a row shows at its right.
  std::string valueText(const HVNMoreSetting& row);
  std::string modeNameKey(int mode) const;
  int derivedAlarmType() const;

  // State.
  bool isSupportSound = false, isSupportSmartMotionDetection = false, isSupportSetSoundfilelevel = false,
       isSupportSmartMotionTrack = false, isSupportMoving = false, isSupportArea = false, isSupportHide = false,
       isSupportFace = false, isSupportingCloudAlarm = false, getThirdAlarmSupport = false,
       isSupportingThirdAlarm = false;
  Json::Value mdetectDict{Json::objectValue}, secondMoveTrackDic{Json::objectValue}, hideResultDic{Json::objectValue},
      areaLionResultDic{Json::objectValue}, faceResultDic{Json::objectValue}, soundfileLevelDict{Json::objectValue};
  bool openPush = false, openMD = false, openSMD = false, openTrack = false, openShapeTrack = false, openFace = false,
       isOpenArea = false, isOpenHide = false;
  int alarmType = 5;
  int cloudStatus = 0;
  std::vector<std::string> sheetMuArray;
  std::optional<std::vector<HVNMoreSettingPtr>> arrayList;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<QLAlertView> sliderAlert, alarmTypeAlert, soundfileLevelAlert, pushAlert;

 private:
  std::shared_ptr<HVSecondAlarmSettingViewController> me();
  std::shared_ptr<AlarmSettingsSdk> sdk() const;
  const std::string& user() const;
  const std::string& password() const;
  void takeRelayRole();
  // Shows the busy HUD (optional) and schedules its dismissal.
  void waitForDevice(bool hud);
  void endWait();
  // Queues one facade call on the page's serial queue, after taking the relay role.
  void send(std::function<void(AlarmSettingsSdk&, int ch, const std::string& user, const std::string& pwd)> call);
  void sendMdetect();
  void sendTrack();
  void sendFace();
  void sendArea();
  void sendHide();
  void switchOnMode(int mode, bool withPush);
  void alarmOff();
  std::shared_ptr<UIViewController> openPage(const std::string& name, Json::Value params,
                                             const ShellUiPort::ScreenObjects& objects = {});
  void pushConfirmation(long tag);
  void removeRow(const std::string& key);
  void reloadLater();
  void readRecordFlags();
  HVNMoreSettingPtr rowAt(long section);

  dispatch_queue_t sendQueue_;
  bool thirdQueryInFlight_ = false;
};
