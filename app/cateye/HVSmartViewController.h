// The cat-eye's call screen, opened by the shell when a cat-eye's visitor rings (alarm type 14). It rings for at
// most 44 s; ignoring it closes it, answering connects the cat-eye's live video in the multi-screen manager's
// tile of local channel 1, reads the cat-eye's parameters, marks the alarm read and turns the screen into a
// call: talk in the cat-eye's chat mode, a snapshot into the album, the door opened through a bound gateway
// lock, and hang-up. Every way out (hang-up, time-out, ignore, failure, logout, background) pops the screen.
//
// Threads: main thread; the facade's and the account's reports arrive on their threads and move to the main
// queue before they touch state or views. Device requests that may block leave from a global queue.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>

#include "app/cateye/GatewayFrames.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/QLKAudioView.h"
#include "app/video/QLKRippleView.h"
#include "app/video/cateye/CatEyeServices.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class AVAudioPlayer;
class UIImage;

class HVSmartViewController : public BaseViewController,
                              public nbrNetWorkHelpDelegate,
                              public QLKAudioDelegate,
                              public QLKNimbrelSDKCaptureDelegate,
                              public cateye::HVGateWayOperationDelegate,
                              public QLKOnPushRespDelegate,
                              public QLKAccountGatewayDelegate {
 public:
  // From the opener's parameters: `selectLocalChannel` and `alarmDict` (the push: `dguid`, `aguid`, ...).
  static std::shared_ptr<HVSmartViewController> make(const Json::Value& params);
  HVSmartViewController();
  ~HVSmartViewController() override;

  // --- Set by the opener -----------------------------------------------------------------------------------
  Json::Value alarmDict{Json::objectValue};
  int selectLocalChannel = 1;
  std::shared_ptr<QLKRippleView> rippleView;

  // --- State ---------------------------------------------------------------------------------------------
  bool openSmart = false;  // answered
  int holdTime = 0;        // seconds rung, in steps of 2
  std::shared_ptr<NSTimer> _timer;
  bool videoPlaying = false;  // stream information arrived: talk and snapshot allowed
  bool showVideo = false;     // video on screen: door opening allowed
  bool isOpenAudio = false;   // listening was switched on once after the video came
  Json::Value deviceInfoDict{Json::objectValue};
  bool talking = false;        // a double talk is open on a connect-library device
  int permission = 0;          // 1 when the device is shared with this account
  Json::Value bindDeviceDict;  // the lock binding (memory only: it holds the gateway's password)
  bool openLockClick = false;
  std::shared_ptr<DeviceInfoModel> model;  // the lock, for the lock operators
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::shared_ptr<HVVideoView> showView;
  double width = 0, height = 0;  // the short and the long side of the screen

  // --- Controls --------------------------------------------------------------------------------------------
  std::shared_ptr<UIImageView> ringImageView;
  std::shared_ptr<UILabel> tipLabelOne, tipLabelTwo;
  std::shared_ptr<UIButton> closeBtn, openBtn, captureBtn, hangBtn, pressSayBtn, openLockBtn;
  std::shared_ptr<UILabel> closeLabel, openLabel, captureLabel, hangLabel, pressBtnLabel;
  std::shared_ptr<QLKAudioView> audioView;
  std::shared_ptr<UILongPressGestureRecognizer> talkPress;

  // --- Life cycle ----------------------------------------------------------------------------------------
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // --- Ring, answer, connection and closing ----------------------------------------------------------------
  void creatUI();
  void setupRipple();
  void creatTimer();
  void startTimer();
  void pauseTimer();
  void playSound();
  void btnClick(const std::shared_ptr<UIButton>& sender);
  void connectSmart();
  void changeAlarmMessageReadStatus();
  void closeSmart();
  void enterBackground() override;
  // Connect-library devices: connection style 1.
  bool streamMedia() const;
  // The English failure text of a classic connect failure index (empty outside 0 to 30).
  static std::string connectErrorInfo(long index);
  // The area the call's video takes.
  CGRect videoArea() const;

  // --- The facade's reports --------------------------------------------------------------------------------
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void sendStreamInfoChannel(int localChannel) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void RequestTextChatStatusCallBack(int localChannel, int status) override;
  void turnNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void sendOSRC_EX_GETPARAM(int localChannel);

  // --- Talk and listening ----------------------------------------------------------------------------------
  void changeTalkBtn();
  void beginTalk();
  void longstartTalk(UILongPressGestureRecognizer& recognizer);
  void startTalk();
  // `fromBackground`: the sends leave from a global queue (after a hold ends).
  void stopTalk(bool fromBackground = false);
  void stopSingleTalk();
  void changeAudioStatusWithStatus(int status);
  void openAudio();
  void dismissProgressHUD();
  void VoiceInterComCallBack(int status, int localChannel) override;
  // The connect-library device's chat mode: `nChatMode` of the parameters, 1 when it is 0 or missing.
  long streamSingleDoubleTalk() const;

  // --- Door opening and snapshot ---------------------------------------------------------------------------
  void getSupportOpenLock();
  void creatOpenLockBtn();
  void openDoor();
  void buttonBackGroundHighlighted(const std::shared_ptr<UIButton>& sender);
  void getDeviceListPushCallBack(int type, const std::vector<uint8_t>& data) override;
  void managerDeviceResource(const std::vector<cateye::GatewayDevice>& devices);
  void onPushRespCallBackStatus(int status) override;
  void dismissProgress();
  void loginGateWay(int result) override;
  void CaptureTouchUpInside();
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void playSoundPressed();
  void saveImageToAlbum(bool saved);
  // The capture folder of a day below the documents folder: "<userId>/PELLIX_Capture/yyyyMMdd".
  static std::string captureFolder(const std::string& userId, double nowSeconds);
  // The file name of a snapshot taken at `nowSeconds` ("%f.jpg").
  static std::string captureName(double nowSeconds);

  // The cat-eye's number (the push's `dguid`).
  std::string number() const;

 private:
  std::shared_ptr<HVSmartViewController> self();
  std::weak_ptr<HVSmartViewController> weakSelf();
  void after(const std::string& selector, double seconds, void (HVSmartViewController::*action)());
  void cancel(const std::string& selector);
  // The delayed dismissals that are the busy panel's time-outs (the door opening's, the talk's safety net).
  static bool isHudSafety(const std::string& selector);
  void popSelf();
  void showAdvertOnce();
  void leave();
  // A page that left its navigation stack without being closed ends its ring. The sound player is shared (a
  // newer call page's ring, other pages' sounds), so only the sound this page started is stopped.
  void endOwnRing();
  void giveUpConnectionRole();
  // The talk role may have passed to a newer page (the live page's talk) too; only this page's own is given up.
  void giveUpAudioRole();
  void resetTileFrame();
  void classicResult(int type, const std::string& message);
  void connectLibraryResult(int type);
  void stopTalkSends(bool fromBackground);
  void makeTalkAnimation();
  void destroyTalkAnimation();
  void handleTalkReply(int type, const Json::Value& reply);

  std::shared_ptr<int> token_ = std::make_shared<int>(0);  // the target of this screen's delayed performs
  std::set<std::string> pendingHudSafety_;                 // the busy panel's time-outs still to come
  std::shared_ptr<AVAudioPlayer> _play;                    // the shutter sound
  std::shared_ptr<UIPanGestureRecognizer> swipeBlocker_;
  bool talkTapWired_ = false;
  bool holding_ = false;     // the talk button is held
  bool holdOpened_ = false;  // the current hold was granted the microphone
  bool closed_ = false;
  bool left_ = false;
  bool lockHandedOver_ = false;             // the lock operator's prompts may be up for this page
  std::weak_ptr<AVAudioPlayer> ringSound_;  // the ring sound this page started last
  bool ringStacked_ = false;                // the ring began with the page on a navigation stack
};
