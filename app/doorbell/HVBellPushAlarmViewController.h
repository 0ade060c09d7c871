// The call screen of a door bell. Opened by a ring push (ring mode: it rings for 30 s, connects the bell on
// local channel 1 in a round preview and waits for the user to answer or hang up) or by the door-bell
// screen's look button (live mode: live video at once, never rings). Once the video plays the user listens,
// talks in a plain or changed voice, sounds the bell's warning and changes stream and day/night mode.
//
// Once answered (or live) the screen turns to landscape with a tool bar of its own, takes snapshots and local
// recordings of the video and offers each in a short-lived pop-up.
//
// Threads: main thread only. The facade's reports arrive on its threads and are moved to the main loop before
// they touch state or views; device operations that may block are sent from a global queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/doorbell/HVBellLandToolView.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/doorbell/QLKBellChatAnimationView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/HVSwitch.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/QLKChatAudioView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVBellPushAlarmViewController : public BaseViewController,
                                      public nbrNetWorkHelpDelegate,
                                      public BellSendSoundDelegate,
                                      public showViewConnectVideoDelegate,
                                      public QLAlertViewDelegate,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate,
                                      public QLKNimbrelSDKCaptureDelegate,
                                      public nbrNetWorkHelpVideoDelegate,
                                      public qlkVideoSaveDelegate,
                                      public gotoCloseDelegate,
                                      public HVBellLandToolOwner,
                                      public HVRealVideoLandClickDelegate,
                                      public AVAudioPlayerDelegate,
                                      public HVSwitchChangeDelegate {
 public:
  // From the opener's parameters: `isLive`, `alarmDict` and (look button) `deviceModel` as a dictionary.
  static std::shared_ptr<HVBellPushAlarmViewController> make(const Json::Value& params);
  HVBellPushAlarmViewController();
  ~HVBellPushAlarmViewController() override;

  // --- Set by the opener ---------------------------------------------------------------------------------
  bool isLive = false;
  Json::Value alarmDict = Json::Value(Json::objectValue);
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::weak_ptr<BellReloadAlarmDoorListDelegate> reloadDelegate;

  // --- Ring and life cycle -------------------------------------------------------------------------------
  std::shared_ptr<NSTimer> _timer;
  int64_t holdTime = 0;
  bool onlyOne = true;
  bool isAllowLand = false;
  Json::Value configMuDic = Json::Value(Json::objectValue);
  std::vector<std::string> soundNameMuArray, outSoundNameArray;

  // --- Connection and video ------------------------------------------------------------------------------
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::shared_ptr<HVVideoView> showVideoView;
  int currentStream = 3;
  Json::Value cParaMuDic = Json::Value(Json::objectValue);
  Json::Value deviceInfoDict = Json::Value(Json::objectValue);

  // --- Talk, listening, voice changer ----------------------------------------------------------------------
  int changeSoundNumber = 0;
  float roleValue = 0;
  bool listionStatus = false;
  bool isAllowListion = false;
  std::shared_ptr<QLKBellChatAnimationView> chatAnimation;

  // --- Replies and recordings (the parts the talk and leave paths touch) ------------------------------------
  bool isOnlyClickRecord = false;
  bool isSendSound = false;
  std::string sendFilePath;
  bool isSendConfigSound = false;
  int currentReply = 0;
  std::shared_ptr<AVAudioPlayer> audioPlayer;  // the reply preview
  std::shared_ptr<HVSwitch> wideSwitch;        // wide dynamic range, row 501 of the more panel

  // --- Snapshots and recordings ------------------------------------------------------------------------------
  std::string recordVideoPath;
  std::shared_ptr<UIImage> saveImage, sceneOutImage;
  std::shared_ptr<HVCaptureShareView> captureShareView;
  std::shared_ptr<UIImageView> shareImageView;  // the flying thumbnail of a landscape snapshot
  std::shared_ptr<AVAudioPlayer> _play;         // the shutter sound

  // --- Landscape ---------------------------------------------------------------------------------------------
  bool isLand = false;
  std::shared_ptr<HVBellLandToolView> landToolBar;
  std::shared_ptr<UIView> landTalkView;
  std::shared_ptr<QLKChatAudioView> audioView;

  // --- Controls ------------------------------------------------------------------------------------------
  std::shared_ptr<UIImageView> headImageView, batteryImageView;
  std::shared_ptr<UILabel> tipLabelOne, tipLabelTwo, titleLabel;
  std::shared_ptr<UIButton> leftBtn, rightBtn, silenceBtn, revertBtn;
  std::shared_ptr<UILabel> silenceLabel, revertLabel;
  std::shared_ptr<UIButton> captureBtn, recordBtn, listionBtn, replyBtn, alertBtn, changeSoundBtn, chatBtn,
      closeBellButton;
  std::shared_ptr<UILabel> captureLabel, recordLabel, listionLabel, replyLabel, alertLabel, changeSoundLabel, chatLabel,
      closeBellLabel;
  std::shared_ptr<UIButton> backButton, moreButton, changeLandBtn;
  std::shared_ptr<UIView> lineView, moreDetailView, moreDetailBackView;
  std::shared_ptr<UIView> replyBackView;
  std::shared_ptr<UITableView> replyTableView;

  // --- Life cycle ----------------------------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // --- Ring, configuration, notifications, closing -------------------------------------------------------
  void creatTimer();
  void startTimer();
  void stopTimer();
  void playSound();
  void getBellConfigDetail();
  void refreshManagerFileData();
  void getBellAlarmPush();
  void bellVideoShowNoNet();
  void backToRootView();
  void applicationDidEnterBackgroundBell();

  // --- Layout --------------------------------------------------------------------------------------------
  void creatUI();
  void creatOperation();
  void creatNavigationItem();
  void creatMoveDetailView();
  void changeAnswer();
  void changeLive();

  // --- Connection and device replies ----------------------------------------------------------------------
  void connectBellDevice();
  void startShowViewConnectVideo() override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void sendStreamInfoChannel(int localChannel) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int code, const Json::Value& dict) override;
  void moreHideTap();
  void changeStreamButton(const std::shared_ptr<UIButton>& sender);
  void changeLightDayButton(const std::shared_ptr<UIButton>& sender);
  void reConnectVideo();
  void updateDeviceInfoDict(const std::string& key, const std::string& value, const std::string& guid);

  // --- Call buttons, talk, listening, warning --------------------------------------------------------------
  void btnClick(const std::shared_ptr<UIButton>& sender);
  void chatButtonClick(const std::shared_ptr<UIButton>& sender);
  void startTalk();
  void stopTalk();
  void changeSoundButtonClick() override;
  void addChatAnimation();
  void destroyChatAnimation();
  void listionButtonClick(const std::shared_ptr<UIButton>& sender);
  void allowListionMethod();
  void lisionStatus(bool on) override;
  void alertButtonClick(const std::shared_ptr<UIButton>& sender);
  void alertSoundStatus(bool on) override;
  void dismissProgressHUD();
  void progressDismiss();
  void bellSendSoundStopTalk(bool closeTalk) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // --- Reply messages ---------------------------------------------------------------------------------------
  void creatAutoReply();
  void repyButtonClick() override;
  void hiddenReplyBackView();
  // The owner answering (or looking live) sees the recorded messages too; anyone else the four presets.
  bool ownerInCall() const;
  long tableViewNumberOfRowsInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                  NSIndexPath indexPath) override;
  double tableViewHeightForRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  double tableViewHeightForHeaderInSection(UITableView& tableView, long section) override;
  std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, long section) override;
  void sendButtonClick(const std::shared_ptr<UIButton>& sender);
  void sendButtonTouchDown(const std::shared_ptr<UIButton>& sender);
  void sendButtonOutside(const std::shared_ptr<UIButton>& sender);
  void addRecordSoundButton();
  void tableViewDidSelectRowAtIndexPath(UITableView& tableView, NSIndexPath indexPath) override;
  void audioPlayerDidFinishPlaying(AVAudioPlayer& player, bool successfully) override;
  // The WDR switch: the service's record first, then a playing bell (1067).
  void HVSwitchChange(bool isOn, int row) override;

  // --- Snapshots and recordings ------------------------------------------------------------------------------
  void captureButtonClick();
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void playSoundPressed();
  void saveImageToAlbum(bool saved);
  void tapViewPiclicked();
  void recordButtonClick(const std::shared_ptr<UIButton>& sender);
  void videoSaveWithStatus(bool on);
  void landOnlyClickVideoSaveWithStatus(bool on) override;
  void videoStartCallBack() override;
  void saveLocalVideoPath(const std::string& path, const std::string& album) override;
  static double getFileSizeFilePath(const std::string& path);
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& picture) override;

  // --- Landscape ---------------------------------------------------------------------------------------------
  void creatLandTool();
  void HVRealVideoLandClick(int tag) override;
  void singleTalkBtnClick(int start) override { (void)start; }
  void gotoLandscape(bool land);
  void allScreenButton();
  void tapClicked();
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotate() const override { return isAllowLand; }
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) const override { return true; }
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation to, double duration);
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;
  // The landscape bar's listen, reply, warning and voice buttons.

  // The warning-sound notice shows once per process; tests reset it.
  static bool& alertNoticeShown();

 private:
  std::shared_ptr<HVBellPushAlarmViewController> self();
  std::weak_ptr<HVBellPushAlarmViewController> weakSelf();
  void onMain(std::function<void()> work);
  void toast(const std::string& key);
  void setStatus(int status);
  void leaveCall();
  // Takes this page, and only it, off its navigation stack.
  void leaveStack();
  void endRingSound();
  // A page that left its navigation stack without being closed ends its ring. The bell sound player is shared
  // (a newer call page's ring, the shell's alarm sound), so only the sound this page started is stopped.
  void endOwnRing();
  void placeVideo();
  void selectDayNight(long mode);
  void handleReply(int code, const Json::Value& dict);
  void openTalkReply(const Json::Value& dict);
  void warningReply(const Json::Value& dict);
  void restartRecordingLater(double toastDelay, const std::string& text);
  void scheduleHUDDismiss(const char* selector);
  void stopPlayers();
  void showSharePopup(const std::shared_ptr<UIImage>& cover, const std::string& path, double bottomLift, bool share);
  void removeTalkIndicator();
  void addTalkIndicator();
  void releaseLandToolBar();
  std::shared_ptr<UIButton> landButton(long tag) const;
  void recordSwitch(bool on);
  std::shared_ptr<QLAlertView> alertNotice_;
  bool recording_ = false;  // a local recording runs (started and not yet stopped)
  bool observing_ = false;
  std::weak_ptr<AVAudioPlayer> ringSound_;  // the ring sound this page started last
  bool ringStacked_ = false;                // the ring began with the page on a navigation stack
};
