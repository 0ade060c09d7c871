// The playback page of connect-library cameras (device records with `constyle` 1): it borrows the live page's
// channel (or connects local channel 1 itself when opened from the home list), asks the camera through the day
// search manager for the record days and the recordings of a day, plays them on a time axis (accurate mode,
// `timePoint` non-zero) or file by file, pauses, resumes, seeks, sets the speed, plays alarm events, follows the
// state reports, opens the recorded-file list and, on leaving, stops playback and hands the channel back.
//
// Threads: main thread only. Facade and manager reports arrive on library threads and are moved to the main loop
// first; device requests go out in order on the request queue (IPCPlaybackDevice). The 200 ms pauses before a start are
// continuations on the main loop, never sleeps, and every wait for the device (the end report of a leave, the
// disconnect) is bounded.
#pragma once

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/devices/IPCPlaybackDevice.h"
#include "app/devices/QLIPCPlayBackManager.h"
#include "app/playback/HVSpeedPlaySettingView.h"
#include "app/playback/HVTimeAxisView.h"
#include "app/playback/connect/PlaybackBanner.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVVideoView.h"
#include "platform/foundation/date.h"
#include "platform/uikit/alert.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/dialogs.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

// What the recorded-file list gives back when it closes.
class HVIPCPlayBackRefreshRecordListDelegate {
 public:
  virtual ~HVIPCPlayBackRefreshRecordListDelegate() = default;
  virtual void updateHVIPCPlayBackRefreshRecordList(const Json::Value& /*list*/) {}
};

class AVAudioPlayer;

class HVIPCPlayBackViewController : public BaseViewController,
                                    public nbrNetWorkHelpDelegate,
                                    public QLKRemotePlaybackVideoDelegate,
                                    public qlkVideoSaveDelegate,
                                    public nbrNetWorkHelpVideoDelegate,
                                    public QLKNimbrelSDKCaptureDelegate,
                                    public gotoCloseDelegate,
                                    public QLIPCPlayBackManagerDelegate,
                                    public HVIPCPlayBackRefreshRecordListDelegate,
                                    public SelectDateDelegate,
                                    public showViewPlaybackVideoDelegate,
                                    public HVSpeedPlaySettingViewClickDelegate,
                                    public QLAlertViewDelegate,
                                    public DateSelectionSheetDelegate,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate {
 public:
  // How long a day's first recording waits for the end report of the playback a calendar choice stopped.
  static constexpr int64_t kStopReportBoundMs = 3000;
  // Seconds a leave waits for the device's end report (or the disconnect) before it completes by itself.
  static constexpr int64_t kLeaveWaitMs = 10000;

  // From the opener's parameters: `deviceGuid` with `deviceInfoModel` or `deviceModel`, `isFromHome`,
  // `selectLocalChannel`, `haveSDCard`, `isLandscape`.
  static std::shared_ptr<HVIPCPlayBackViewController> make(const Json::Value& params);
  // Opens local channel 1 for a page opened from home (set where the screens are registered).
  static std::function<void(const std::shared_ptr<DeviceInfoModel>&)>& deviceConnector();

  // Inputs.
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  int selectLocalChannel = 1;
  bool isFromHome = false, haveSDCard = false, isLandscape = false;

  // Mode and playback state.
  bool isAccuratePlayback = false;
  bool isPlaying = false, isPlayEnd = false, isPlayingEnd = false, noPlayBacklist = false;
  bool isPlayBackError = false, stopPlayBack = false, isClickPauseButton = false, isNotOnlyClickRecord = false;
  bool changeDate = false, isBack = false, needBack = false, aotoLand = false, enterBackGround = false;
  bool isAccurateScrolling = false, isAccurateDatePicker = false, needPlayNext = true, isLastVideFile = false;
  bool connectSuccess = false, showBanner = false;
  unsigned long playState = 0;
  long selectIndex = 0;
  long selectedIndexPlayBack = 0;  // may stand one below 0: the entry after it is the first
  int connectStatus = 0;
  std::string dateStr;  // "yyyy/MM/dd"
  std::string timeStr;  // "HH:mm:ss"
  std::string lastPlayAtTime;
  std::string statusText;  // the video area's status text, empty when hidden

  // Lists: accurate entries are the device's dictionaries, file entries the manager's items.
  std::vector<Json::Value> playBackListArray;
  IPCItems playBackItems;
  std::vector<Json::Value> playBackAlarmListArray;
  std::vector<std::string> dateList;
  Json::Value allPlaybackVideoArr = Json::Value(Json::arrayValue);

  // Views. The accurate page: the top row (back, the day with its triangle, the list button), the video, the
  // tool bar of five pictures (666..670) with its line, and under it the legend, the speed control, the current
  // time and the axis (`bgView`), or the alarm list in its place.
  std::shared_ptr<UIView> toolView, middleBarView, middleBarLineView, bgView;
  // File mode: the tool bar's grey margin under it; in landscape the top bar (`topView`, with `landBackBtn` and
  // the day and time) and the black backdrop under the video.
  std::shared_ptr<UIView> toolMarginView, topView, blackBackView;
  std::shared_ptr<UIButton> landBackBtn;
  // The video tile: the live page's tile for the channel, borrowed while the page is open (a tile of its own when
  // the manager has none for it). Its status label is the video's status; its zooming scroll view and picture
  // view are `videoBackView` and `videoView`.
  std::shared_ptr<HVVideoView> showView;
  std::shared_ptr<UIImageView> titleTriangle;
  std::shared_ptr<UIView> titleTapArea, speedTapArea;
  std::shared_ptr<UILabel> videoLegendLabel, alarmLegendLabel;
  // The tile's picture zooms (1 to 3 while connected and playing) inside its scroll view; the playback picture is
  // drawn in `videoView`.
  std::shared_ptr<UIScrollView> videoBackView;
  std::shared_ptr<UIView> videoView;
  bool isPushToPlayListController = false;
  std::shared_ptr<UILabel> titleDateLable, timeAccuratePlaybackLable, timeLabel, speedPlayLable;
  std::shared_ptr<UIButton> playOrPauseBtn, pauseImage, btnPause, btnTalk, btnCapture, btnRecVideo, btnFullScreen;
  std::shared_ptr<UIButton> AccuratePlaybackBackBtn, speedPlayBtn, playListBtn;
  std::shared_ptr<UISlider> sliderPlay;
  std::shared_ptr<HVTimeAxisView> timeAxisView;
  std::shared_ptr<UIScrollView> timeLine;
  std::shared_ptr<UITableView> alarmTableview;
  std::shared_ptr<HVCalendarView> hVCalendarView;
  std::shared_ptr<HVSpeedPlaySettingView> speedPlaySettingView;
  std::shared_ptr<QLAlertView> SDTipAlert;
  std::shared_ptr<UIViewController> hVPlayListControllerViewController;

  // Life cycle and leaving.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~HVIPCPlayBackViewController() override;
  void back() override { BackClick(); }
  void BackClick() override;
  void popView();
  void applicationDidEnterBackground();
  void applicationWillResignActive();

  // Connection and the storage-card answer.
  void connetDevice();
  // Two seconds after opening without a network: the HUD goes and "videoConnectErr" is shown.
  void netErrBack();
  // The retry tap on the video after playback stopped: with no recordings that day the no-file toast, else
  // playback starts again at the day's first recording (through "playindex").
  void RePlayShowViewPlaybaackVideo() override;
  // The accurate page's top row, or in file mode the way to the recorded-file list as a bar button (opened from
  // home it comes with the channel).
  void initPlayListNavItem();
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void handleConnectResult(int type);
  void OutVideoFrameDataCallBack(int localChannel) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int textDataType, const Json::Value& payload) override;
  void handleStorageAnswer(const Json::Value& payload);
  void showNoSDCardAlertView();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Day search.
  void getVideoDate();
  void playBackSendPlayVideoDate(const NSDate& day);
  void playBackSendPlayVideoDay(int year, int month, int day);
  void getVideos(const Json::Value& raw, const IPCItems& videos) override;
  void handleVideos(const Json::Value& raw, const IPCItems& videos);
  void selectDay(const std::string& day) override;
  void datePickerBtnClick(const std::string& date) override;
  void shwoAccuratePlaybackDate();
  // File mode: the date sheet and the day it reports (a future day is refused, a past one searched).
  void selectDate();
  // Systems before version 8 choose the day on an action sheet holding a date picker (tag 101); "sure" is index
  // 0 and every other index is ignored.
  void actionSheetClickedButtonAtIndex(long index);
  std::shared_ptr<UIAlertController> dateActionSheet;
  NSDate selectedDate;  // the day last chosen on the action sheet
  void dateSelectionSheetDidSelectDate(DateSelectionSheet& sheet, const NSDate& date) override;
  void dateChosen(const NSDate& date);
  // A past or present day chosen: shown, the lists emptied, playback stopped and the day searched.
  void searchChosenDay(const NSDate& date);
  std::shared_ptr<DateSelectionSheet> dateSelectionVC;
  std::shared_ptr<UIButton> dateBtn;

  // Playing, pausing and seeking.
  void startFirstRecord();
  void playBackVideoWithIndex(long index);
  void pausePlay();
  void playOrPauseBtnClick();
  // Whether a pause or play tap is refused (nothing playing yet, or the end reached: `sign` goes away); a tap that
  // goes on ends a recording first.
  bool pauseTapRefused(UIView& sign);
  void goonPlay();
  void playBackVideoPauseClick();
  void playBackVideoGoonClick();
  void playBackVideoEndClick();
  // The close control: the HUD goes and, unless playback already ended, the page closes without animation.
  void closeBackVideo();
  void seekTo(int position);
  // A slider let go at `value` seeks to its whole part.
  void fastForward(double value);
  void touchUpSlider();
  void remoteplaybackState(int state) override;
  void handleState(int state);
  void playBackvideoDataCallBackMath(int playerId, int number) override;
  void handleProgress(int number);
  void getNotification(const Json::Value& indexPath, bool stop);
  void downloadStopIsAccuratePlayback();
  void playAtTime();
  void playAlarmVideo(long row);
  void showOrHiddenPalyOrPauseBtn();
  void hidePlayOrPauseBtn();
  // A tap on the video in file mode: in landscape it hides or shows the slider, the tool bar with its strip and
  // the top bar.
  void showviewTap();
  void scheduleHidePlayOrPauseBtn();
  void cancelHidePlayOrPauseBtn() { ++hideGeneration_; }

  // Speed.
  void speedPlayViewShowOrHide();
  // Landscape: the 420u speed column slides in from the right over 0.5 s while the tools slide out, and back.
  void speedBtnClick();
  void hVSpeedPlaySettingViewClick(float speed) override;
  void resetSpeed();
  static int speedCode(float speed);                // the base-2 logarithm: 0.25 gives -2, 16 gives 4
  static std::string speedToastValue(float speed);  // "0.50" below 1, "2" from 1 up

  // Sound and recording (the device work; the pictures are the live page's business).
  void monitor(const std::shared_ptr<UIButton>& button);
  void changeAudioListeningStatus(bool on);
  // Snapshot: refused while not playing or paused; else the device is asked for the picture, which comes back to
  // `captureImageCallBack`, is written as <documents>/<userId>/PELLIX_Capture/<day>/<seconds>.jpg and shown in the
  // pop-up at the bottom of the video for 3 s.
  void capture(const std::shared_ptr<UIButton>& button);
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  // The shutter sound (the bundle's "aaa" sound), unless it is playing already.
  void playSoundPressed();
  std::shared_ptr<AVAudioPlayer> play_;
  void saveImageToAlbum(bool saved);
  // The result pop-up over the bottom of the video for 3 s: the snapshot (`videoPath` empty) or the saved
  // recording with its cover; a tap on its picture opens the capture (`closeAudioBtnIsVideo`).
  void showCaptureShareView(const std::shared_ptr<UIImage>& picture, const std::string& videoPath);
  // Where the pop-up lies on the tile for the face the page shows: 80 high across the foot of the video, above the
  // file tools in landscape file mode. A turn or the full-screen button lays a pop-up still shown out again here.
  CGRect captureShareFrame() const;
  void placeCaptureShareView();
  // Stops a recording, switches the sound off, turns to portrait and opens the picture (or, for nil, the last
  // recording in the recording player on channel + 5).
  void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) override;
  // The channel's last scene picture: the cover of a recording that has none of its own.
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  std::shared_ptr<UIImage> sceneOutImage;
  static std::string captureFolder(const std::string& userId, double now);
  std::shared_ptr<UIImage> saveImage;
  std::shared_ptr<HVCaptureShareView> captureShareView;
  // Landscape accurate mode shows a small thumbnail instead, by the tool column, for 3 s; a tap on it pauses playback
  // (1028), turns to portrait, stops a recording and opens the picture (its file as "imagePath").
  // The thumbnail is the tile's overlay.
  void showCaptureThumbnail();
  void dropCaptureThumbnail();
  void tapViewPiclicked();
  std::shared_ptr<UIImageView> captureThumbnail;
  std::string saveImagePath;
  bool needLand = false;  // a landscape layout is to be restored on return from the picture
  void recordVideo(const std::shared_ptr<UIButton>& button);
  void changeRecordBtnStatus(bool on);
  void videoSaveWithStatus(bool on);
  // The facade's saved recording: a take of 4 s or less is deleted, a longer one kept in `recordVideoPath`.
  void saveLocalVideoPath(const std::string& path, const std::string& album) override;
  // The facade started the recording: the badge shows (again) while the record button is on.
  void videoStartCallBack() override;
  // The blinking recording badge over the video: top centre in portrait, lower and clear of a notch in landscape.
  void showRecordAnimation();
  void handleSavedRecording(const std::string& path);
  std::string recordVideoPath;
  bool shareHidden = false;  // the saved recording is too large or long to share
  // A take stays when more than 4 s passed; the share button hides at 25 MiB or 300 s, or without a cover.
  static bool keepRecording(double seconds);
  static bool hideShareButton(uint64_t bytes, double seconds, bool hasCover);

  // Landscape: the video fills the screen, a column of sound (777), snapshot (778) and record (779) at the right,
  // a top bar with the back button (tag 5) and the title, and a bottom strip with the speed button.
  bool shouldAutorotate() const override { return aotoLand; }
  unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void setControllerOrientation(int orientation);
  void playinFullScreen(const std::shared_ptr<UIButton>& button);
  void gotoLandView();
  void layoutForLandscape(bool landscape);
  void placeBlackBackdrop(bool landscape, double shorter, double longer);
  // The accurate page's portrait views under the tile, for the face shown (the screen's shorter and longer side,
  // the unit).
  void placeAccurateViews(bool landscape, double shorter, double longer, double u);
  // File mode: the grey margin, the day button and the time line under the portrait tool bar.
  void setPortraitTimeAreaHidden(bool hidden);
  // Landscape file mode: the top bar along the top, the transparent tool bar along the foot over a 30% black
  // strip (`landscapeTopView` in this mode) with the progress slider over it; portrait puts them back.
  void layoutFileTools(bool landscape, double shorter, double longer, double u);
  void landToolBtnClick(const std::shared_ptr<UIButton>& sender);
  void landBackBtnClick() { setControllerOrientation(0); }
  // Shows (NO) or slides out (YES) the landscape tools with the play/pause button; shown tools slide out by
  // themselves 3 s later while playback runs.
  void hiddenOperationView(bool hide);
  void exit();
  std::shared_ptr<UIView> landOperationView, landscapeTopView, landToolBottomView;
  std::shared_ptr<UIButton> speedBtn;
  // Landscape keeps clear of a notch: the video and the bars start 44 points in and are 88 narrower.
  double widthForIphoneX1 = 0, widthForIphoneX2 = 0;

  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;

  // The advert banner at the foot of the page (not on 640 x 960 screens or an iPad); a load replaces the banner
  // and its closing drops it.
  void showBannerAd();
  void clickLoadAd();
  void clickRemoveAd();
  std::shared_ptr<tv::services::StandInView> bannerView();
  CGRect bannerRect();
  cplayback::BottomBannerSlot banner;
  static CGRect bannerFrame(double shorter, double longer, CGSize pixels, bool accurate);

  // Tool buttons 666..670 and the way to the recorded-file list.
  void toolbarBtnClick(const std::shared_ptr<UIButton>& sender);
  void playListNavItemClick();
  void updateHVIPCPlayBackRefreshRecordList(const Json::Value& list) override;

  // The alarm table.
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;

  // Scrolling the axis or the time line plays at the moment under the centre, a second after the drag ends.
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  IPCPlaybackDevice& device() { return *device_; }
  std::string text(const std::string& key) const;
  void toast(const std::string& key);
  // The tile's status: the text with its waiting indicator (none for an empty key), or the text alone with the
  // retry control.
  void setStatus(const std::string& key);
  void setSingleStatus(const std::string& key);
  // The pause cover and the play/pause button on the tile's middle, or above the tile's own text while that shows
  // (see PauseCover.h).
  void placePauseImage();
  // The accurate "remotePlay" (with `chn` 0) or "remoteSeek" text of a day "yyyyMMdd" and a time "HHmmss".
  static std::string accurateCommand(bool play, const std::string& yyyymmdd, const std::string& hhmmss);

 private:
  void buildViews();
  // Takes the manager's tile for the channel (when it has one) as `showView`.
  void takeTile();
  void useTile(const std::shared_ptr<HVVideoView>& tile);
  void hookTile();
  // Playback pictures of the channel are drawn in the tile's picture view, with the live picture taken away and
  // the views fitted to the tile.
  void showPlaybackPicture();
  // Leaving: the tile loses this page's taps and delegates, and goes back to live pictures when borrowed.
  void releaseTile();
  std::shared_ptr<UITapGestureRecognizer> videoTap_;
  bool speedRefused();
  // The speed chooser laid out for the orientation (made again, with the current speed, when it turns).
  std::shared_ptr<HVSpeedPlaySettingView> speedChooser(bool landscape);
  void buildTopRow();
  void buildAccurateViews();
  void buildFileViews(double y);
  std::shared_ptr<UIButton> toolButton(long tag);
  double unit();
  double videoTop_ = 0;
  CGRect timeLabelFrame_ = CGRectZero;
  void emptyRecordList();
  // No file to play: the pause sign (the play button in accurate mode) says so and the slider goes back.
  void markNoFiles();
  void finishLeave();
  // The page went off its stack without its leave: playback stops and the tile and channel go back at once.
  void leaveWithoutWaiting();
  void leaveToLive();
  void closePage(bool toRoot, bool animated);
  void setSoundOff();
  void stopRecordingIfAny();
  void lockDayControls(bool locked);
  std::shared_ptr<UIButton> soundButton();
  std::shared_ptr<UIButton> recordButton();
  std::shared_ptr<UIButton> fullScreenButton();
  void runOnMain(std::function<void(HVIPCPlayBackViewController&)> work);
  void afterMs(int64_t ms, std::function<void(HVIPCPlayBackViewController&)> work);
  unsigned dayChoices_ = 0;  // calendar choices so far: a bound belongs to the choice it was set for
  void sendAsync(std::function<void(IPCPlaybackDevice&)> work);
  // Another page stands on top of this one's navigation stack (a call page pushed over it).
  bool coveredByAnotherPage() const;
  // The page is in front and not leaving: what a delayed call asks before it starts anything on the device.
  bool inFrontAndStaying() const;
  // Back on top from home after a page that used this page's channel: connects the device again when the channel
  // no longer carries it.
  void reconnectLostChannel();
  // A start after the 200 ms pause the device needs: `what` gives the request then (the file's path or the
  // accurate command; empty sends nothing), and nothing goes out while another page covers this one or once the
  // leave began.
  void startPlaybackAfterPause(std::function<std::string(HVIPCPlayBackViewController&)> what);
  std::shared_ptr<HVIPCPlayBackViewController> self();

  std::shared_ptr<IPCPlaybackDevice> device_;
  std::shared_ptr<UIView> axisCentre_, timeLineCentre_;
  unsigned hideGeneration_ = 0, playAtTimeGeneration_ = 0, leaveGeneration_ = 0;
  bool leaveDone_ = false;
  // Whether the page ever asked the device to play: a leave before that has no end report to wait for.
  bool startSent_ = false;
  bool appeared_ = false;
  double recordStart_ = 0;  // seconds since 1970 when the running take started
};
