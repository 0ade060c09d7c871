// The call screen of the K7 camera, opened by its call push (atype 20). It rings (sound, vibration and a ripple
// round the camera's picture) for about 70 s until the user ignores or answers. Answering checks the camera's
// ring-off time with the device service (a call already stopped elsewhere leaves), opens the camera's video
// through the shared multi-screen manager, marks the alarm read and starts talk in the camera's talk mode. The
// user takes pictures and hangs up. An owner who ignores or hangs up before any talk was accepted, and every
// screen that goes to the background, asks the device service to stop the camera's ring (a signed call). A push
// of atype 21 ("CloseK7Video") ends the call from the other side.
//
// Connect-library cameras (constyle "1") answer numbered operations (1001, 1100, 1101); every other camera is a
// classic one (text chat, voice chat by command 64 and 67).
//
// Threads: main thread; the facade's reports arrive on its threads and move to the main loop before they touch
// views or state. The ring, the HUD time-outs and the bounded wait of a remote close are run-loop timers.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/BaseViewController.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/QLKRippleView.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/gesture.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVIPCK7ViewController : public BaseViewController,
                              public AppDelegateVideoDelegate,
                              public nbrNetWorkHelpDelegate,
                              public QLKNimbrelSDKCaptureDelegate,
                              public QLKAudioDelegate,
                              public showViewConnectVideoDelegate {
 public:
  // From the opener's parameters: `selectLocalChannel` and `alarmDict`.
  static std::shared_ptr<HVIPCK7ViewController> make(const Json::Value& params);
  HVIPCK7ViewController();
  ~HVIPCK7ViewController() override;

  // The longest a remote close waits for a pending talk start's reply (seconds).
  static constexpr double kCloseWaitSeconds = 10;
  // The ring's ticks are 2 s apart; it stops past 70 s (the 36th tick).
  static constexpr double kRingInterval = 2.0;
  static constexpr long kRingLimit = 70;

  // --- Set by the opener ---------------------------------------------------------------------------------
  Json::Value alarmDict = Json::Value(Json::objectValue);
  int selectLocalChannel = 1;
  bool isNotionEnter = false;
  std::shared_ptr<QLKRippleView> rippleView;

  // --- Controls ------------------------------------------------------------------------------------------
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UIImageView> image;
  std::shared_ptr<UIButton> leftBtn, rightBtn, leftLeftBtn, rightRightBtn, pressSayBtn;
  std::shared_ptr<UILabel> leftLabelF, rightLabelF, leftLabel, rightLabel, pressBtnLabel;

  // --- Call state ----------------------------------------------------------------------------------------
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::shared_ptr<HVVideoView> showView;
  std::shared_ptr<AVAudioPlayer> _play;  // the shutter sound
  std::shared_ptr<NSTimer> _timer;       // the ring
  long holdTime = 0;                     // seconds rung, 2 a tick
  bool openSmart = false;                // answered
  bool videoPlaying = false;
  Json::Value deviceInfoDict = Json::Value(Json::objectValue);
  Json::Value streamDeviceDic = Json::Value(Json::objectValue);
  bool isException = false;
  bool talking = false;
  bool talkSuccess = false;
  std::atomic<bool> isOpenTalking{false};  // written on the main thread, cleared by the reply's thread
  bool isShow = false;
  int permission = 0;  // 1: shared with this account
  double width = 0, height = 0;
  long num = 0;

  // --- Life cycle ----------------------------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // --- Ring and buttons ----------------------------------------------------------------------------------
  void creatUI();
  void setupRipple();
  void creatTimer();
  void startTimer();
  void playSound();
  void btnClick(const std::shared_ptr<UIButton>& sender);
  // 1 when the first is later, -1 when earlier, 0 equal, to the second.
  static int compareOneDay(double first, double second);
  // "yyyy-MM-dd HH:mm:ss" in the phone's zone (a fraction after "." is cut); false when it does not parse.
  static bool parseCallTime(const std::string& text, double& seconds);

  // --- Answer, video and device reports ------------------------------------------------------------------
  void openVideo();
  void connectSmart();
  void changeAlarmMessageReadStatus();
  bool streamMedia() const;
  void sendStreamInfoChannel(int localChannel) override;
  void sendOSRC_EX_GETPARAM(int localChannel);
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& picture, int localChannel) override;
  void startShowViewConnectVideo() override {}
  void showViewDisConnectVideo() override;
  // The connection-error texts of classic devices, by index (0 to 30).
  static std::string connectionError(long index);
  // An alarm alert of the shell over the answered call hides the picture until the alert is answered.
  void appDelegateStopVideo() override;
  void appDelegateContinueVideo() override;

  // --- Stop-ring and leaving -----------------------------------------------------------------------------
  void stopRing();
  static std::string md5HexDigest(const std::string& text);
  // The stop-ring signature: MD5 of salt, device number, "04" and the time stamp, joined.
  static std::string stopRingSignature(const std::string& salt, const std::string& guid, const std::string& ts);
  void closeSmart();
  void closeView();
  void setupObservers();
  void unSetupObservers();
  void applicationDidEnterBackground();
  void applicationDidEnterForeground() {}
  void enterBackground() override;

  // --- Talk and capture ----------------------------------------------------------------------------------
  void turnNetWorkHelpTextChatCallBack(int window, int code, const Json::Value& dict) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int code, const Json::Value& dict) override;
  void VoiceInterComCallBack(int type, int localChannel) override;
  void changeTalkBtn();
  long streamSingleDoubleTalk();
  void beginTalk();
  void startTalk();
  void stopTalk();
  void stopSingleTalk();
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void changeAudioStatusWithStatus(int status);
  void openAudio();
  void dismissProgressHUD();
  void CaptureTouchUpInside();
  void captureImageCallBack(const std::shared_ptr<UIImage>& picture) override;
  void saveImageToAlbum(bool saved);
  void savePhotoToAlassertsWithResult(int result);
  void playSoundPressed();

 private:
  std::shared_ptr<HVIPCK7ViewController> self();
  std::weak_ptr<HVIPCK7ViewController> weakSelf();
  std::string guid() const;
  std::shared_ptr<DeviceInfoModel> record() const;
  std::string paramKey() const;
  // The camera's talk mode from the parameter cache (connect library: "nChatMode", classic: "chatMode").
  long cachedMode(bool connectLibrary) const;
  void parkTimer();
  void stopRingSound();
  // A page that left its navigation stack without being closed ends its ring. The sound player is shared (a
  // newer call page's ring, other pages' sounds), so only the sound this page started is stopped.
  void endOwnRing();
  void popScreen();
  void advertStep();
  void leaveUnanswered();
  void teardownConnectLibrary(bool viaClose);
  // Clear the facade's connection, voice-chat or text-data role, each only while this page still holds it.
  void giveUpConnectionRole();
  void giveUpAudioRole();
  void giveUpTextDataRole();
  void classicTeardown();
  void showClock();
  void scheduleHUDDismiss();
  void cancelHUDDismiss();
  void toast(const std::string& key);
  void finishRemoteClose();
  bool observing_ = false;
  bool closeWaiting_ = false;  // a remote close waits for the pending talk start's reply
  bool classicTeardownQueued_ = false;
  bool videoHeld_ = false;                  // the picture is hidden under an alarm alert
  std::weak_ptr<AVAudioPlayer> ringSound_;  // the ring sound this page started last
  bool ringStacked_ = false;                // the ring began with the page on a navigation stack
};
