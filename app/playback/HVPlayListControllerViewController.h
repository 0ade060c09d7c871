// The recorded-file list of a day on a classic or relay-service camera's card: a row tap hands the record back to
// the remote playback page to play and closes the list; a row's download button copies the recording to the
// phone's download folder with a progress dialog that can cancel it. Accurate mode (relay-service cameras
// included) shows the segments with their start and end, file mode the files with their time and kind.
//
// Threads: main thread. Download reports arrive on facade threads and move to the main loop first; the device is
// told to stop playing on the request queue before the download is asked for. Local file names are made here
// from the clock (seconds since 1970), never from device text.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/playback/HVPlayBackViewController.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"
#include "sdk/QLKVTLModels.h"

// A row of the file-mode table.
class HVPlayListTableViewCell : public UITableViewCell {
 public:
  explicit HVPlayListTableViewCell(const std::string& reuseIdentifier);
  std::shared_ptr<UILabel> downloadTimeCellLabel, filePathCellLabel;
  std::shared_ptr<UIButton> downloadBtn;
};

class HVPlayListControllerViewController : public BaseViewController,
                                           public QLKremoteDownloadDelegate,
                                           public VTLGetDeviceRecDownloadProgressDelegate,
                                           public QLAlertViewDelegate,
                                           public UITableViewDataSource,
                                           public UITableViewDelegate {
 public:
  // Inputs, set by the playback page before the list is pushed. Accurate rows: {date, disk, end, file, start,
  // type, isDownLoad}; file rows: the page's entries {time, Type, disk, remoteChannel}.
  Json::Value playListArray = Json::Value(Json::arrayValue);
  std::string date;  // "yyyy/MM/dd"
  std::string day;   // the title's text (accurate mode)
  bool isAccuratePlayback = false, isSecond = false, isMP4 = false;
  int selectLocalChannel = 1;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::shared_ptr<HVCalendarView> hVCalendarView;
  std::weak_ptr<HVPlayBackRefreshRecordListDelegate> delegate;

  // State.
  bool downLoad = false, isCancel = false, stopPlayBack = false;
  int downloadIndex = -1;
  long long downloadTotalSize = 0;
  std::string videoPath;
  std::shared_ptr<QLAlertView> progressAlert;  // accurate table
  std::shared_ptr<QLAlertView> downloadAlert;  // file-mode table
  std::shared_ptr<UILabel> downSizeLable, progressLable, titleDateLable;
  std::shared_ptr<UIProgressView> progressView;
  std::shared_ptr<UITableView> tableView, accurateTableView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  ~HVPlayListControllerViewController() override;
  void back() override { BackClick(); }
  void BackClick() override;
  void reloadData();
  void shwoAccuratePlaybackDate();

  // Download buttons: file-mode tags are the row, accurate tags the row plus 100.
  void downLoadClick(const std::shared_ptr<UIButton>& sender);
  void downLoadBtnClick(const std::shared_ptr<UIButton>& sender);
  void requestDownLoad(long row);
  void stopDownLoad();
  void connectError(int code);
  void closePlayBackDownload();
  void applicationDidEnterBackground();
  void remoteDownLoadCallBackStatus(int status, int size, int fileSize, bool sv7) override;
  void VTLGetDeviceRecDownloadProgressCallBack(
      const std::shared_ptr<QLKVTLDeviceRecDownLoadGetProgressInfoModel>& info) override;
  void handleStatus(int status, long long size, long long fileSize);
  void handleRelayStatus(int status, long long current, long long total);
  void playBackDownloadProgress(long long size, long long total);
  void showProgress(long long received, long long total);
  void playBackDownloadState(bool failed);
  void createDownloadAlert(long long received, long long total);
  void dismissAlertViewAndProgressView();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Where a download of today goes: <documents>/<userId>/PELLIX_Download_Photos/<yyyyMMdd>/, empty for a user
  // id that is not a plain name.
  static std::string downloadFolder(const std::string& userId, double now);
  // The device stops by-time playback with 59 when its cached parameters say it plays back by time, else 54.
  bool replayByTime() const;
  // "HH:mm:ss-HH:mm:ss" of a segment; an end past 23:59:59 shows as 24:00:00.
  static std::string rangeText(const std::string& start, const std::string& end);

  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

 private:
  void stopDevicePlayback();
  // Back to the playback page, which connects again, when channel 1 no longer carries the camera; true when it
  // left (see the definition).
  bool leaveOverALostChannel();
  void giveBack();
  void runOnMain(std::function<void(HVPlayListControllerViewController&)> work);
  std::shared_ptr<HVPlayListControllerViewController> self();
  std::shared_ptr<HVPlayBackDevice> device_ = HVPlayBackViewController::sharedDevice();
  bool appearedOnce_ = false;
};
