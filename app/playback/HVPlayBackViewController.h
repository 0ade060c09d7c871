// The remote playback page of classic and relay-service cameras: it takes over the live page's channel and its
// video tile (or connects channel 1 itself through the multi-screen manager when opened from the home list),
// asks the camera for the days and the recordings of a day, shows them on a time line or a 24-hour time axis,
// plays from any moment, pauses, resumes, follows the progress reports and ends the day, takes snapshots and
// local recordings, listens, turns into a landscape player, opens the recorded-file list, and on leaving stops
// playback and hands the channel and its tile back to live video.
//
// Threads: main thread only. Facade reports arrive on library threads and are moved to the main loop first;
// device requests are sent from the global queue. Waits between a stop and the next start are continuations on
// the main loop (its clock is virtual in tests), never sleeps.
#pragma once

#include <json/json.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/HVSpeedPlaySettingView.h"
#include "app/playback/HVTimeAxisView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVVideoView.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/dialogs.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class AVAudioPlayer;
class QLKAllConnectViewController;
class HVPlayListControllerViewController;
namespace tv::services {
class StandInView;
}

// The device work of the page and of its recorded-file list, one call per facade operation they use. The
// default forwards to the shared facade; tests put a recorder in its place.
class HVPlayBackDevice {
 public:
  virtual ~HVPlayBackDevice() = default;
  virtual int checkDeviceID(const std::string& guid);
  virtual void setAccuratePlayback(int channel, int value);
  virtual void command(int channel, int command);                                    // bare remote command
  virtual void message(int channel, int type, const std::string& data);              // message with data (63)
  virtual void repeated(int channel, int type, const std::string& data, int count);  // counted search (16)
  virtual void storageQuery(int channel);                                            // 1048
  virtual void basicInfo(int channel);                                               // 1027
  virtual void play(int channel, const std::string& json);                           // 60
  virtual void seek(int channel, const std::string& json);                           // 62
  virtual void seekFrame(int channel, int frame);                                    // 68
  virtual void playFile(int channel, const Json::Value& entry, int year, int month, int day, int index);  // 48
  virtual void relayFileList(int channel, const std::string& start, const std::string& end);
  virtual void relayDateList(int channel, const std::string& start);
  virtual void vodOpen(int channel, const Json::Value& when);
  virtual void vodSkip(int channel, const Json::Value& when);
  virtual void vodClose(int channel);
  virtual void vodSpeed(int channel, int speed);
  virtual void catPlayback(int channel, int type, int command);  // 1074: classic speed
  virtual void relayCloseStream(int channel);
  virtual void relayOpenStream(int channel);
  virtual void hideLive(int channel);
  virtual void hidePlayback(int channel);
  virtual void disconnect(int channel);
  virtual bool channelConnected(int channel, const std::string& guid);
  // Playback pictures: drawn into `view`, attached again with the next picture, and the live output back.
  virtual void setPlayBackVideoView(const std::shared_ptr<UIView>& view, int channel);
  virtual void addPlayBackView(int channel);
  virtual void setVideoView(const std::shared_ptr<UIView>& view, int channel);
  virtual void setGlViewFrame(int channel);
  virtual void orderRealtimeMedia(bool wanted, int channel);
  // A remote operation with a value: 1 snapshot, 3 sound on (1) or off (0), 8 scene picture.
  virtual void remoteOperation(int channel, int type, int value);
  // Local recording of the channel's pictures; the facade names the file and reports it to the video-save role.
  virtual void recordLocal(bool start, int channel);
  virtual bool isMp4(int channel);
  // Downloads: a first-generation file by its path or by its record entry, a relay-service file, the stop.
  virtual void download(int channel, const std::string& remotePath, const std::string& savePath);
  virtual void downloadRecord(int channel, const std::string& savePath, const Json::Value& entry, int year, int month,
                              int day, int index);
  virtual void relayDownOpen(int channel, const std::string& file, int pos, const std::string& savePath);
  virtual void relayDownClose(int channel);
  virtual void closeDownloadHandle(int code);
  // Facade roles: the page takes them as weak references, and clears them only while it holds them.
  virtual void takeConnectionRoles(const std::shared_ptr<void>& page);
  virtual void takePlaybackRoles(const std::shared_ptr<void>& page);
  virtual void dropPlaybackRoles(const void* page);
  virtual void dropConnectionRole(const void* page);
  virtual void takeCaptureRole(const std::shared_ptr<QLKNimbrelSDKCaptureDelegate>& holder);
  virtual void takeRecordRoles(const std::shared_ptr<qlkVideoSaveDelegate>& save,
                               const std::shared_ptr<nbrNetWorkHelpVideoDelegate>& video);
  // Leaving to live video: the live-video, capture and video roles are given up whoever holds them.
  virtual void clearLiveRoles();
  virtual void takeDownloadRoles(const std::shared_ptr<QLKremoteDownloadDelegate>& classic,
                                 const std::shared_ptr<VTLGetDeviceRecDownloadProgressDelegate>& relay);
  virtual void dropDownloadRoles(const void* holder);
};

// What the recorded-file list gives back when it is left.
class HVPlayBackRefreshRecordListDelegate {
 public:
  virtual ~HVPlayBackRefreshRecordListDelegate() = default;
  virtual void updateHVPlayBackRefreshRecordList(const Json::Value& /*list*/) {}
};

// The landscape seek slider: a track 4u thick across its whole width.
class HVLandVideoSlider : public UISlider {
 public:
  explicit HVLandVideoSlider(CGRect frame) : UISlider("HVLandVideoSlider", frame) {}
  CGRect trackRectForBounds(CGRect bounds) const;
};

class HVPlayBackViewController : public BaseViewController,
                                 public nbrNetWorkHelpDelegate,
                                 public QLKRemotePlaybackVideoDelegate,
                                 public VTLGetDeviceRecFileListDelegate,
                                 public VTLGetDeviceVodProgressDelegate,
                                 public QLKNimbrelSDKCaptureDelegate,
                                 public qlkVideoSaveDelegate,
                                 public nbrNetWorkHelpVideoDelegate,
                                 public showViewPlaybackVideoDelegate,
                                 public gotoCloseDelegate,
                                 public gotoSeeCaptureDelegate,
                                 public SelectDateDelegate,
                                 public HVSpeedPlaySettingViewClickDelegate,
                                 public HVPlayBackRefreshRecordListDelegate,
                                 public QLAlertViewDelegate,
                                 public DateSelectionSheetDelegate,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate {
 public:
  // From the opener's parameters: `deviceGuid` and `deviceInfoModel` or `deviceModel` (the record's dictionary;
  // the device manager's own record is used when it holds the device), `isFromHome`, `selectLocalChannel`,
  // `haveSDCard`, `isLandscape`, `isAPDirect`.
  static std::shared_ptr<HVPlayBackViewController> make(const Json::Value& params);
  // Opens local channel 1 for a page opened from home (set where the screens are registered).
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& deviceConnector();
  // The device work of every page made after it is set (tests only).
  static std::shared_ptr<HVPlayBackDevice>& deviceOverride();
  // The device work in use: the override when set, else the facade's.
  static std::shared_ptr<HVPlayBackDevice> sharedDevice();
  // The one serial queue the page and its tool bars send device requests on, so they reach the device in the
  // order they were made (a pause never overtakes the resume after it).
  static dispatch_queue_t requestQueue();

  // Inputs.
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  int selectLocalChannel = 1;
  bool haveSDCard = false;
  bool isFromHome = false;
  bool isLandscape = false;
  bool isAPDirect = false;
  bool catStrameVideo = false;

  // State.
  bool isSecond = false;
  bool isAccuratePlayback = false;
  bool isAccurateScrolling = false, isAccurateDatePicker = false, isAccurateLandSliderScrolling = false;
  std::string dateStr;         // "yyyy/MM/dd"
  std::string timeStr;         // "HH:mm:ss"
  std::string onlyDateString;  // "yyyy-MM-dd"
  std::vector<Json::Value> playBackListArray, playBackAlarmListArray;
  std::vector<std::string> dateList;
  Json::Value allPlaybackVideoArr;  // null until the list page gave its rows back
  size_t selectedIndexPlayBack = 0;
  long selectIndex = 0;
  unsigned long playState = 0;
  bool isPlaying = false, isPlayEnd = false, stopPlayBack = false, noPlayBacklist = false;
  bool isClickPauseButton = false, isNotOnlyClickRecord = false, isPushToPlayListController = false;
  bool getPlaybackList = false, getStorgeInfo = false;
  std::string lastPlayAtTime, firstTimeString, playAtTimeString;
  bool playAtTimeStringSet = false, isAfterTime = false;
  float playBackSpeed = 1.0f;
  std::atomic<int> connectStatus{0};  // written on the facade's thread too
  bool connectSuccess = false, enterBackGround = false, isBack = false, dismissStatusLable = true;
  bool autoLand = false, needLand = false, showBanner = false;
  bool appearedOnce_ = false;         // shown before: a page back in front, not one opening
  std::weak_ptr<UIView> heldWindow_;  // the window the page's connect made ignore touches
  bool restartAfterConnect_ = false;  // connected again after its channel was lost: the file plays again
  bool settleAfterConnect_ = false;   // connected again with no file to play: its connect ring comes down
  std::string statusText;             // the tile's status text, empty when dismissed
  std::string recordVideoPath;
  std::shared_ptr<UIImage> saveImage, sceneOutImage;
  // The screen's short and long side, the landscape insets of notched screens and the video height.
  double width = 0, height = 0, widthForIphoneX1 = 0, widthForIphoneX2 = 0;
  int originY = 0;

  // Views. `showView` is the video tile borrowed from the multi-screen manager.
  std::shared_ptr<HVVideoView> showView;
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::shared_ptr<UIView> superShowView, toolView, toolMarginView, topView, timeView, blackBackView;
  std::shared_ptr<UIButton> landBackBtn;  // file mode: the back button of the landscape top bar (`topView`)
  std::shared_ptr<UILabel> titleDateLable, timeAccuratePlaybackLable, timeLabel, dateLabel, titleLabel;
  std::shared_ptr<UIButton> playOrPauseBtn, pauseImage, AccuratePlaybackBackBtn, dateBtn, playListBtn;
  std::shared_ptr<UIButton> btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen;
  std::shared_ptr<UISlider> sliderPlay;
  std::shared_ptr<DateSelectionSheet> dateSelectionVC;
  std::shared_ptr<UIView> middleBarView, middleBarLineView, bgView;
  std::shared_ptr<HVTimeAxisView> timeAxisView;  // accurate mode: the 24-hour axis
  std::shared_ptr<UIScrollView> timeLine;        // file mode: the time line
  std::shared_ptr<UITableView> alarmTableview;
  std::shared_ptr<HVCalendarView> hVCalendarView;
  std::shared_ptr<HVSpeedPlaySettingView> speedPlaySettingView;
  std::shared_ptr<QLAlertView> SDTipAlert;  // the no-storage-card or no-alarm-recordings alert
  std::shared_ptr<UILabel> speedPlayLable;
  std::shared_ptr<UIButton> speedPlayBtn, speedBtn;
  std::shared_ptr<HVLandVideoSlider> AccurateLandSlider;
  std::shared_ptr<UIView> landscapeTopView, landOperationView, landToolBottomView;
  std::shared_ptr<HVCaptureShareView> captureShareView;
  std::shared_ptr<UIImageView> captureThumbnail;
  std::shared_ptr<UITapGestureRecognizer> tapViewPic;
  std::shared_ptr<HVPlayListControllerViewController> hVPlayListControllerViewController;
  std::shared_ptr<AVAudioPlayer> play_;  // the shutter sound
  std::shared_ptr<tv::services::StandInView> bannerView_;

  // Life cycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~HVPlayBackViewController() override;
  bool shouldAutorotate() const override { return autoLand; }
  unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
  bool prefersStatusBarHidden() const override { return true; }
  void back() override;
  void BackClick() override;
  void popView();
  void netErrBack();
  void changeAudioStatus();
  void applicationDidEnterBackground();
  void applicationDidEnterForeground();
  void applicationDidEnterBackgroundT();
  void applicationDidEnterForegroundT();
  void enterForeground() override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Connection.
  void connetDevice();
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int textDataType, const Json::Value& payload) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void handleConnectResult(const std::string& message, int type);
  void handleTextChat(int type, const Json::Value& payload);
  void showNoSDCardAlertView();

  // Record search.
  void playBackSendPlayVideoDate(const NSDate& day);
  void playBackSendPlayVideoDay(int year, int month, int day);
  void getVideoDate();
  void remoteplaybackSearchFileListInfoCallBack(const Json::Value& records) override;
  void VTLGetDeviceRecFileListCallBack(const std::shared_ptr<QLKVTLGetDeviceRecFileModel>& list) override;
  void VTLGetDeviceDateFileListCallBack(const Json::Value& dates) override;
  void handleClassicReply(const Json::Value& records);
  void handleRelayFiles(const std::vector<playback::RelayFile>& files);
  void handleRelayDays(const Json::Value& dates);

  // Day choice from the calendar.
  void selectDay(const std::string& day) override;
  void datePickerBtnClick(const std::string& date) override;
  // File mode: the date sheet, and the day it reports.
  void selectDate();
  void dateSelectionSheetDidSelectDate(DateSelectionSheet& sheet, const NSDate& date) override;
  void dateChosen(const NSDate& date);

  // Scrolling and play at a time.
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;
  void playAtTime();
  void schedulePlayAtTime(int64_t ms);
  void cancelPlayAtTime() { ++playAtTimeGeneration_; }
  void scheduleScrollingReset(int64_t ms);
  void cancelScrollingReset() { ++scrollingGeneration_; }

  // Playback control and progress.
  void showOrHiddenPalyOrPauseBtn();
  void hidePlayOrPauseBtn();
  void showviewTap();
  void pausePlay();
  void goonPlay();
  void playOrPauseBtnClick();
  void playBackVideoPauseClick();
  void playBackVideoGoonClick();
  void playBackVideoChangeMonitor(bool on);
  void playBackVideoEndClick();
  void playBackVideoWithIndex(size_t index);
  void playAlarmVideo(size_t index);
  void seekTo(int frame);
  void RePlayShowViewPlaybaackVideo() override;
  void remoteplaybackState(int state) override;
  // The player's id, then the frame's device time (HHmmss) by time or the file's frame total.
  void playBackvideoDataCallBackMath(int playerId, int number) override;
  void VTLGetDeviceVodProgressCallBack(int position) override;
  void handleState(int state);
  void handleProgress(long long n);
  void handleRelayProgress(long long n);
  void getNotification(const Json::Value& indexPath, bool stop);
  void playIndex(long row);
  void downloadStopIsAccuratePlayback();
  void shwoAccuratePlaybackDate();
  int speedCode() const;

  // Speed.
  void speedPlayViewShowOrHide();
  void speedBtnClick();
  bool speedRefused();
  void hVSpeedPlaySettingViewClick(float speed) override;
  void resetSpeed();
  // The name of a speed ("0.25X", the 1x text, "2X"...), and the codes of the two device kinds.
  std::string speedName(float speed) const;
  static int relaySpeedCode(float speed);
  static int classicSpeedCode(float speed);

  // Layout: the top row, the video tile, the accurate page under the video, the way to the file list.
  void initPlayListNavItem();
  void initVideoView();
  void initAccuratePlaybackView();
  void initTimeView2();
  void setFootView();
  void playListNavItemClick();
  void updateHVPlayBackRefreshRecordList(const Json::Value& list) override;
  void exit();
  // Tool buttons 666 to 670 of the accurate page and the landscape column's 777 to 779.
  void toolbarBtnClick(const std::shared_ptr<UIButton>& sender);
  void landToolBtnClick(const std::shared_ptr<UIButton>& sender);
  void fileToolBtnClick(const std::shared_ptr<UIButton>& sender);
  std::shared_ptr<UIButton> toolButton(long tag);

  // Banner advert.
  void showBannerAd();
  void clickLoadAd();
  void clickRemoveAd();
  std::shared_ptr<tv::services::StandInView> bannerView();
  // The banner's frame for the screen (pixel mode) and the page's mode.
  static CGRect bannerFrame(double width, double height, CGSize pixels, bool accurate);

  // Landscape.
  void createLandOperationView();
  void creatLandNav();
  void createBottomLandTool();
  void landBackBtnClick();
  void playinFullScreen(const std::shared_ptr<UIButton>& sender);
  void setControllerOrientation(int orientation);
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void gotoLandView();
  void hiddenOperationView(bool hide);
  // The landscape seek slider let go at `value`: the time is the played record's start plus that many seconds.
  void accurateLandSlider(float value);
  std::shared_ptr<UIButton> fullScreenButton();
  std::shared_ptr<UIButton> recordButton();
  std::shared_ptr<UIButton> soundButton();

  // Capture, recording and listening.
  void initToolBar();
  void initPauseImage();
  // The pause cover and the play/pause button on the tile's middle, or above the tile's own text while that shows
  // (see PauseCover.h).
  void placePauseImage();
  void monitor(const std::shared_ptr<UIButton>& button);
  void gotoAudioMonterWithStatus(const std::shared_ptr<UIButton>& button);
  void clickAudioListeningStaus(bool on);
  void closeAudioBtn() override;
  void capture(const std::shared_ptr<UIButton>& button);
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void playSoundPressed();
  void saveImageToAlbum(bool saved);
  void showCaptureShareView();
  // The share strip at the foot of the video (over the landscape top bar's room in file mode's full screen), shown.
  void placeCaptureShareView();
  // The accurate page's play/pause button in the middle of the video, its cover placed with it.
  void playAccurateAt(const std::string& day, long secs);
  void centrePlayOrPauseBtn(double u);
  // File mode turned to landscape: the tools' landscape pictures, the time area hidden, the video and its bars
  // in front, the top bar laid out.
  void fileModeToolsToLandscape();
  void showCaptureThumbnail();
  void tapViewPiclicked();
  void recordVideo(const std::shared_ptr<UIButton>& button);
  void videoSaveWithStatus(bool start);
  void changeRecordBtnStatus(bool on);
  void saveLocalVideoPath(const std::string& path, const std::string& album) override;
  void handleSavedRecording(const std::string& path);
  void videoStartCallBack() override;
  void showRecordAnimation();
  void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) override;
  // The snapshot folder of the user on the day of `now` (seconds since 1970); empty for a user id that is
  // not a plain name.
  static std::string captureFolder(const std::string& userId, double now);
  static double getFileSizeFilePath(const std::string& path);  // MiB
  static std::string timeFormatted(long seconds);
  // Whether the photo library refuses the page (snapshots and downloads ask first).
  static bool photoLibraryRefused();

  // Alarm table.
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  // The device work of this page.
  HVPlayBackDevice& device() { return *device_; }
  std::string text(const std::string& key) const;
  void toast(const std::string& key);
  // The tile's busy status text (empty key: dismissed), and its single text without the busy ring.
  void setStatus(const std::string& key);
  void setSingleStatus(const std::string& key);
  // The accurate play/seek text for the first entry's day at `time` ("HH:mm:ss").
  std::string commandAt(bool play, const std::string& time) const;
  Json::Value vodPostData(const std::string& time) const;
  double unit() const { return width / 720.0; }
  bool notched() const;

 private:
  void showTipAlert(const std::string& titleKey, const std::string& textKey);
  void showNoAlarmAlert();
  void closeDroppedChannel(int type);
  void finishLeaving();
  void emptyRecordList();
  void startFirstRecord();
  void stopRecordingAndSound();
  void layoutLandscape();
  void landscapeState(bool turned);
  void layoutPortrait();
  void layoutClosing();
  // File mode: the landscape top bar (made on the first turn) with the back button and the day and time, which
  // go back to the time area in portrait.
  void layoutFileTopBar(bool landscape);
  void remakeSpeedChooser(CGRect frame, bool landscape);
  void useTile(const std::shared_ptr<HVVideoView>& tile);
  void runOnMain(std::function<void(HVPlayBackViewController&)> work);
  void afterMs(int64_t ms, std::function<void(HVPlayBackViewController&)> work);
  // Whether a page other than this one and its own recorded-file list lies over it on its navigation stack (a
  // door-bell's call page pushed over it takes the channel's player on the device over meanwhile).
  bool coveredByAnotherPage() const;
  // Back in front after a page that used this page's channel: connects the device again when the channel no
  // longer carries it.
  void reconnectLostChannel();
  // Gives the window its touches back if the page's connect took them.
  void giveWindowBack();
  // A playback start that waited on the main loop: sent now, or held back while another page covers this one.
  // A held start leaves the page paused; the next resume press sends it. Once the leave began nothing is sent.
  void startUnlessCovered(std::function<void(HVPlayBackViewController&)> start);
  // The resume press with a held start: the page's paused look goes and the start is sent. False when none.
  bool resumeHeldStart();
  void sendAsync(std::function<void(HVPlayBackDevice&)> work);
  std::shared_ptr<HVPlayBackViewController> self();

  std::shared_ptr<HVPlayBackDevice> device_;
  std::shared_ptr<UIView> axisCentre_;
  std::shared_ptr<UITapGestureRecognizer> videoTap_;
  unsigned playAtTimeGeneration_ = 0, scrollingGeneration_ = 0, hideGeneration_ = 0, overlayGeneration_ = 0;
  std::function<void(HVPlayBackViewController&)> heldStart_;
  bool heldWhilePaused_ = false;  // the pause button's state when the start was held back
};
