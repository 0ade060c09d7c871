// The recording a device keeps on its card for one alarm, played on the phone over the device connection: a
// relay-service device's file opened by name after its live stream closes, a connect-library device's by path
// with the numbered playback codes, a classic device's by path with the remote commands. The picture goes into a
// video tile the opener hands over (or that the screen gets by connecting the device itself); a progress slider,
// pause and go on, listening, snapshot, local recording and full-screen landscape; the screen leaves by itself
// at the end of the recording.
//
// Threads: main thread only. Facade reports arrive on library threads and are moved to the main loop first; the
// 0.2 s pause before a relay file opens and the 1 s pause after a connection are continuations on the main loop,
// never sleeps, and a connect-library leave waits at most `kLeaveWaitMs` for the device's end report.
#pragma once

#include <json/value.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/alarm/AlarmVideoDevice.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HVAlarmModel.h"
#include "app/shell/BaseViewController.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVGoonPlayView.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class AVAudioPlayer;
class UITapGestureRecognizer;

class HVAlarmVideoController : public BaseViewController,
                               public nbrNetWorkHelpDelegate,
                               public QLKRemotePlaybackVideoDelegate,
                               public VTLGetDeviceVodProgressDelegate,
                               public QLKNimbrelSDKCaptureDelegate,
                               public qlkVideoSaveDelegate,
                               public nbrNetWorkHelpVideoDelegate,
                               public QLKAudioDelegate,
                               public gotoCloseDelegate,
                               public gotoSeeCaptureDelegate,
                               public UIScrollViewDelegate {
 public:
  // Milliseconds a connect-library leave waits behind its spinner for the device's end report.
  static constexpr int64_t kLeaveWaitMs = 10000;

  // From the opener's parameters: `model` (the alarm's dictionary), `deviceInfoModel` (the device record),
  // `selectLocalChannel`, `alarmVideo`, `isSecond`, `catStrameVideo`, `weChatVideo`, `titleStr` and `current`
  // (a storage item's dictionary). Given a device record, its connection style decides the family.
  static std::shared_ptr<HVAlarmVideoController> make(const Json::Value& params);
  // The tile of local channel 1 after connecting `device` through the multi-screen manager (set where the screens
  // are registered; unset: the screen connects nothing and keeps a tile of its own).
  static std::function<std::shared_ptr<HVVideoView>(const std::shared_ptr<DeviceInfoModel>&)>& deviceConnector();

  // Inputs.
  std::shared_ptr<HVAlarmModel> model;
  std::shared_ptr<DeviceInfoModel> deviceInfoModel;
  std::shared_ptr<HVVideoView> showView;
  int selectLocalChannel = 1;
  bool alarmVideo = false, isSecond = false, catStrameVideo = false, weChatVideo = false;
  Json::Value current;  // the storage item when opened from a cat-eye album (null otherwise)
  std::string titleStr;
  std::function<void()> secondAbnormityBlock;

  // Playback state.
  bool isPlaying = false, isPlayEnd = false, isBack = false, enterBackGround = false, autoLand = false;
  bool isSlider = false;
  int connectStatus = 0;

  // Controls state.
  double width = 0, height = 0;                       // the screen's short and long side
  double widthForIphoneX1 = 0, widthForIphoneX2 = 0;  // notch insets
  bool needShowShareView = false, isOnlyClickRecord = false, needLand = false, isLandscape = false;
  bool showBanner = false;
  std::shared_ptr<UIImage> saveImage, sceneOutImage;
  std::string recordVideoPath;
  std::shared_ptr<AVAudioPlayer> _play;  // the shutter sound

  // Views.
  std::shared_ptr<UIView> operationView, playBar, landscapeTopView, landOperationView, blackBackView;
  std::shared_ptr<UIButton> btnPause, btnFullScreen, btnTalk, btnCapture, btnRecVideo;
  std::shared_ptr<UIButton> btnLandTalk, btnLandCapture, btnLandRecVideo, landBackBtn;
  std::shared_ptr<UILabel> landTitleLabel;
  std::shared_ptr<UISlider> sliderPlay;
  std::shared_ptr<HVGoonPlayView> goonPlay;
  std::shared_ptr<HVCaptureShareView> captureShareView;
  std::shared_ptr<UIImageView> landCaptureView;
  std::shared_ptr<UIView> bannerView;

  // Life cycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  ~HVAlarmVideoController() override;
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotate() const override { return autoLand; }
  // It builds its views once, upright, and turns only once it shows: opened over a turned page (an alarm opened
  // from a push) it takes portrait alone, so the interface turns upright before it loads.
  unsigned supportedInterfaceOrientations() const override {
    return autoLand || isLandscape ? UIInterfaceOrientationMaskAllButUpsideDown : UIInterfaceOrientationMaskPortrait;
  }
  void back() override { BackClick(); }

  // Starting, connecting and playing.
  void initVideoView();
  void connetDevice();
  void getPlayBackAlarmVideo();
  void netErrBack();

  // Facade reports (library threads).
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void OutVideoFrameDataCallBack(int) override {}
  void remoteplaybackState(int state) override;
  void secondPlaybackTotalFrames(const Json::Value& reply) override;
  void playBackvideoDataCallBackMath(int playerId, int total) override;
  void VTLGetDeviceVodProgressCallBack(int position) override;
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void saveLocalVideoPath(const std::string& path, const std::string& album) override;
  void videoStartCallBack() override;
  void videoEndCallBack(bool) override {}

  // Their handling on the main loop.
  void handleConnectResult(const std::string& message, int type);
  void handlePlaybackState(int state);
  void handleProgress(int total);
  void handleRelayProgress(int position);

  // Pause, go on, seek and end.
  void pausePlay(const std::shared_ptr<UIButton>& button);
  void playBackVideoPauseClick();
  void playBackVideoGoonClick();
  void playBackVideoEndClick();
  void sliderTouchDown();
  void sliderReleased();
  // A tap on the "continue" overlay goes on.
  void goonTapped();
  // The slider let go at `value` seeks to its whole part, at least 1.
  void fastForward(double value);
  static int seekPosition(double value);

  // Leaving and application events.
  void BackClick() override;
  void popView();
  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();

  // Listening, snapshot and recording.
  void btnClick(const std::shared_ptr<UIButton>& sender);
  void monitor(const std::shared_ptr<UIButton>& button);
  void clickAudioListeningStaus(bool on);
  void capture(const std::shared_ptr<UIButton>& button);
  void saveImageToAlbum(bool saved);
  void showCaptureShareView();
  void showLandCaptureShareView();
  void tapViewPiclicked();
  void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& image) override;
  void recordVideo(const std::shared_ptr<UIButton>& button);
  void videoSaveWithStatus(bool on);
  void showRecordAnimation();
  void handleSavedRecording(const std::string& path);
  // The folder a snapshot taken at `now` goes to: "<userId>/PELLIX_Capture/<yyyyMMdd>" (empty for a user id that
  // is no plain folder name).
  static std::string captureFolder(const std::string& userId, double now);
  // The share button hides at 25 MiB or 300 s, or without a picture of the recording.
  static bool hideShareButton(uint64_t bytes, double seconds, bool hasPicture);

  // Landscape and zoom.
  void playinFullScreen(const std::shared_ptr<UIButton>& button);
  void exit();
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void hiddenOperationView(bool hide);
  void placeShownCaptureShareView(CGRect frame);
  void showviewTap();
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;

  // The layout's figures.
  double barHeight() const { return height * 140 / 1280; }
  double tileHeight() const { return width * 488 / 720; }

  AlarmVideoDevice& device() { return *device_; }

 private:
  void buildControls();
  void buildLandscapeBars();
  void layoutPortrait();
  void layoutLandscape();
  void setPauseImages(bool landscape);
  void stopRecordingIfAny(bool byButton);
  void listeningOff();
  void leave(bool animated);
  void leaveToRoot(bool animated);
  void giveTileBack();
  void giveUp(std::initializer_list<AlarmVideoDevice::Role> roles);
  void takeRoles(std::initializer_list<AlarmVideoDevice::Role> roles);
  void setZoom(double scale, double limit);
  void toast(const std::string& key);
  bool paused() const { return btnPause && btnPause->isSelected(); }
  // Listening, a snapshot or a recording asked for with nothing playing or while paused: the toast says so.
  bool refusedWithoutPicture();
  void showPausedCover();
  void holdIfChannelLost();
  std::string deviceGuid() const;
  bool isRelayDevice() const;
  bool isConnectLibraryDevice() const;
  void afterMs(int64_t ms, std::function<void(HVAlarmVideoController&)> work);
  void onMain(std::function<void(HVAlarmVideoController&)> work);
  void drainConnectResults();
  void finishCatLeave();
  std::shared_ptr<HVAlarmVideoController> self();

  std::shared_ptr<AlarmVideoDevice> device_;
  std::shared_ptr<UITapGestureRecognizer> tileTap_;
  std::shared_ptr<UIView> playBarLine_;
  std::deque<std::pair<std::string, int>> pendingResults_;  // connection results held during the 1 s pause
  int64_t resultsHeldUntilUs_ = 0;
  bool drainScheduled_ = false;
  unsigned popUpGeneration_ = 0;
  bool leaveDone_ = false;  // the screen has left (later reports change nothing)
  bool appeared_ = false;
};
