// The alarm messages of one device (or of one sub-device of a smart-home gateway): device alarms and cloud
// alarms on two pages side by side, grouped by day, loaded page by page from the alarm web service, refreshed
// by pulling, joined by pushed alarms while the list is in front; a calendar limits the list to a day; edit
// mode marks all read and deletes; opening an alarm marks it read and shows its prompt with the picture.
//
// Threads: main thread only; web replies arrive there, facade reports are moved there first.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/alarm/HVAlarmInfoTableViewCell.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVAlarmModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/stack_leave.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/pull_refresh.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVAlarmViewController : public BaseViewController,
                              public HVDeleteAlarmInfoDelegate,
                              public nbrNetWorkHelpDelegate,
                              public QLKremoteDownloadDelegate,
                              public VTLGetDeviceRecDownloadProgressDelegate,
                              public QLAlertViewDelegate,
                              public SelectDateDelegate,
                              public UITableViewDataSource,
                              public UITableViewDelegate {
 public:
  // From the opener's parameters: `deviceGuid`, `permission`, `deviceModel` (the record's dictionary) or, for a
  // gateway sub-device, `gateWayModel` and `isGateWayDevice`.
  static std::shared_ptr<HVAlarmViewController> make(const Json::Value& params);

  // Inputs.
  std::string deviceGuid;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::shared_ptr<DeviceInfoModel> gateWayModel;
  bool isGateWayDevice = false;
  std::string permission = "0";

  // State.
  long alarmType = 0;
  long currentPage = 1, currentCloudPage = 1;
  std::vector<std::shared_ptr<HVAlarmModel>> alarmInfoArr;
  std::vector<std::vector<std::shared_ptr<HVAlarmModel>>> handelAlarmArr;
  std::optional<std::string> dateStr;
  std::vector<std::string> dateList;
  bool calendarIsShow = false;
  bool isEdit = false;
  std::string deleteType = "include";
  bool selectAllType = false;
  bool showWait = false;
  bool haveImageView = true;
  bool isSecond = false;
  bool connectDeviceSuccess = false;
  bool isLoadImage = false, openAlarm = false, showAlarmRead = false;
  bool backClick = false;
  // What lay in front at the back that waits for the disconnection: the list itself, not a page pushed since.
  StackLeave backMark;
  long selectSession = 0, selectRow = 0;
  std::shared_ptr<HVAlarmModel> selectModel;
  std::vector<std::string> alreadyDownloadFileArr;
  std::string secondPicSavePath;

  // Views.
  std::shared_ptr<UIScrollView> backScrollView;
  std::shared_ptr<UITableView> alarmTableView, hlsAlarmTableView;
  std::shared_ptr<UIView> noDataView, hlsNoDataView;
  std::shared_ptr<UILabel> picLabel, videoLabel;
  std::shared_ptr<UIImageView> orderImageView;
  std::shared_ptr<UIButton> backBtn, dateBtn, deleteBtn, selectDeleteBtn, overBtn;
  // Points before the select-all button inside its bar item, so its title starts where the back arrow's point does.
  static constexpr double kSelectAllInset = 9;
  std::shared_ptr<UIView> deleteView;
  std::shared_ptr<QLAlertView> deleteAlert, msgView, alarmVideoAlert;
  std::shared_ptr<UIView> alarmBgView;
  std::shared_ptr<UIImageView> alarmVideoView;
  std::shared_ptr<UIActivityIndicatorView> activity;
  std::shared_ptr<HVCalendarView> hVCalendarView;
  std::shared_ptr<PullRefreshHeader> header, hlsHeader;
  std::shared_ptr<PullRefreshFooter> footer, hlsFooter;
  // The grey of the list's hints: the end-of-list line, the pull-up footer's words and the empty list's note.
  static std::shared_ptr<UIColor> hintColor();

  // Life cycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  ~HVAlarmViewController() override;

  // Screen, navigation bar, calendar.
  void picLabelClick();
  void videoLabelClick();
  void dateBtnClick();
  void selectDay(const std::string& day) override;
  void datePickerBtnClick(const std::string&) override {}
  void back(const std::shared_ptr<UIButton>& sender);
  // Forgets a connection that channel 1 no longer carries (see the definition).
  void forgetALostChannel();
  void pushNotice();
  void setUserInteractionEnabled();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Loading, paging and refresh.
  void getPushMsgPageWithType(bool more);
  void getPushMsgPageDate();
  void handleAlarmInfo(std::vector<std::shared_ptr<HVAlarmModel>>& records);
  bool isExistInHandleArr(const std::string& atss) const;
  void refreshList();
  void reloadData();
  void headerRefreshingData();
  void footerRefreshingData();
  void testEndRefreshing();

  // Edit mode, all-read and delete.
  void deleteClick();
  void eixtEdit();
  void changeCellStatus(bool editing);
  void selectDeleteClick();
  void deleteAlarmInfoAguid(const std::string& aguid, bool status) override;
  bool hasDeleteAlarm() const;
  void allReadBtnClick();
  void deleteBtnClick();
  void deleteAlarmPushInfo(const std::string& kind);
  void deleteAlarmMessage(const std::string& kind, const std::string& aguids);

  // Opening an alarm.
  void changeAlarmMessageReadStatus(const std::shared_ptr<HVAlarmModel>& record);

  // Prompt and pictures.
  std::string getRandomPicLocalPath(const std::string& atss, const std::string& aguid);
  void downloadImageShowTip(const std::shared_ptr<HVAlarmModel>& record);
  void downRemotePlayBackPic(int channel, const std::string& devicePath, const std::string& atss,
                             const std::string& aguid);
  void remoteDownLoadCallBack(int result, const std::string& savedPath) override;
  // A classic camera's download ends with a status report alone; closing the download gives the file-closed
  // report above, with the saved path.
  void remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool sv7) override;
  void VTLGetDeviceRecDownloadProgressCallBack(
      const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& info) override;
  void downCloudPicPath(const std::shared_ptr<HVAlarmModel>& record);
  void showAlarmView();
  void readAlarmVideo();
  void readAlarmVideoWithoutSd();
  void showAlarmVideoViewAlertWithTime(const std::string& title, const std::string& path);
  void showAlarmVideoViewAlert();

  // Device connection and alarm video.
  // Opens local channel 1 to a device through the multi-screen manager's first tile (set by the application
  // where that manager is built; without it no connection opens).
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& deviceConnector();
  // The tile of that connection, which the alarm video screen borrows (unset: none is handed over).
  static std::function<std::shared_ptr<HVVideoView>()>& firstTile();
  void connetDevice();
  void OutVideoFrameDataCallBack(int localChannel) override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void connectError();
  void playAlarmVideo();
  void getCloudToken(const std::shared_ptr<HVAlarmModel>& record);

  // Tables.
  long numberOfSectionsInTableView(UITableView& tableView) override;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  // The table of the list in front.
  std::shared_ptr<UITableView> tableInFront() const { return alarmType == 0 ? alarmTableView : hlsAlarmTableView; }
  // The header text of a day group: the date, two blanks and the weekday's text.
  static std::string headerTextFor(const std::string& atss);
  // The row height of the list.
  double rowHeight() const;
  // The device name handed to the rows.
  std::string rowDeviceName() const;

 private:
  void creatView();
  void creatNoDataTip();
  void createAlarmVideoAlert();
  void createCalendarView();
  void setNavigationBar();
  void creatDeleteView();
  void initRefresh();
  void setupAlarmObservers();
  void enterForegroundNote();
  void enterBackgroundNote();
  void selectKind(long kind);
  void moveMarker(bool animated);
  void updateNoData();
  void setRightItems();
  void setLeftBack();
  void takeTouches(bool on);
  void toast(const std::string& key);
  long pageOfFront() const { return alarmType != 0 ? currentCloudPage : currentPage; }
  std::shared_ptr<HVAlarmModel> recordAt(long section, long row) const;
  void writeReadAlarmModel(const HVAlarmModel& r, const std::string& picture, const std::string& video,
                           const char* showLoading);
  void applyPictureToSelection(const std::string& path);
  void infoPopUp(const std::string& title, const std::string& message, double messageY, double messageHeight);
  std::shared_ptr<HVAlarmViewController> self();

  std::shared_ptr<NSTimer> endRefreshTimer_;
  int cloudPictureRepeats_ = 0;
  // Counts first-page requests: a page reply is taken only while its list is still the one in front (the same
  // kind, day and first page), so a late page of a list the user left never lands in the one shown since.
  unsigned long listGeneration_ = 0;
  // Per list (device 0, cloud 1): its last page came back short, so every alarm of it is listed. Only then does
  // the end-of-list label show, and the pull-up footer has nothing more to offer it.
  bool allLoaded_[2] = {false, false};
  // The pull-up footer's idle and loading texts, which it says while more may come.
  std::string footerIdleTitle_, footerLoadingTitle_;
};
