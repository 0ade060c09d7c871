// The recorded-file list of a camera's day: the day's segments (accurate mode, start and end) or files (file mode,
// start time and kind), a tap plays one on the playback page, and a row's button downloads it to the phone with
// a progress alert that can cancel it.
//
// Threads: main thread. Download reports arrive on facade threads and move to the main loop first; the device is
// told to stop playing, given 200 ms, then asked for the file, in that order, on the request queue (IPCPlaybackDevice).
// Local file names are made here (seconds since 1970) or by the manager from checked parts, never from device text.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/IPCPlaybackDevice.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"

class HVIPCPlayListControllerViewController : public BaseViewController,
                                              public QLKremoteDownloadDelegate,
                                              public QLAlertViewDelegate,
                                              public UITableViewDataSource,
                                              public UITableViewDelegate {
 public:
  // Inputs. Accurate rows: {date, disk, start, end, file, type, isDownLoad}; file rows: {time, Type, disk,
  // resLocalPath, isDownLoad}.
  Json::Value playListArray = Json::Value(Json::arrayValue);
  std::weak_ptr<HVIPCPlayBackRefreshRecordListDelegate> delegate;
  bool isAccuratePlayback = false, isMP4 = false;
  std::string day;
  std::shared_ptr<HVCalendarView> hVCalendarView;
  int selectLocalChannel = 1;
  std::shared_ptr<DeviceInfoModel> deviceModel;

  // State.
  bool downLoad = false, isCancel = false;
  int downloadIndex = -1;
  int64_t downloadTotalSize = 0;
  std::string videoPath;
  std::shared_ptr<QLAlertView> progressAlert;
  std::shared_ptr<UITableView> tableView;
  std::shared_ptr<UILabel> titleDateLable;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~HVIPCPlayListControllerViewController() override;
  void back() override { BackClick(); }
  void BackClick() override;
  void reloadData();

  // A row's download button (accurate tags are the row plus 100).
  void downLoadBtnClick(const std::shared_ptr<UIButton>& sender);
  void startDownload(long row);
  void stopDownLoad();
  void connectError(int code);
  void applicationWillResignActive();
  void remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool sv7) override;
  void handleStatus(int status, int size, int fileSize);
  void playBackDownloadState(bool success);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // The device plays back by time when its cached parameters say so: 59 stops such playback, 54 the other.
  bool replayByTime() const;

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

 private:
  void closeProgress();
  // Back to the playback page when the channel no longer carries the camera; true when it left (see the definition).
  bool leaveOverALostChannel();
  void giveBack();
  void runOnMain(std::function<void(HVIPCPlayListControllerViewController&)> work);
  std::shared_ptr<HVIPCPlayListControllerViewController> self();
  std::shared_ptr<IPCPlaybackDevice> device_ = IPCPlaybackDevice::shared();
  unsigned downloadGeneration_ = 0;
  bool appearedOnce_ = false;
};
