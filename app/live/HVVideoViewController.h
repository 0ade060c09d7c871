// The single-device live video screen: shows one device's live picture in the shared multi-screen manager's
// tile, turns the facade's connection results and stream reports into the tile's texts, the screen's flags and
// the settings other screens read, asks the device for its parameters, and lets go of every channel and role
// when the user leaves. Opened by class name with the device record and the opener's entries as parameters.
#pragma once

#include <json/value.h>

#include <atomic>
#include <memory>
#include <string>

#include "BizAccSDK/Account.h"
#include "app/devices/QLPlayBackManager.h"
#include "app/live/HVChangeStreamView.h"
#include "app/live/HVLandChangeStreamView.h"
#include "app/live/HVLandscapeNavBarView.h"
#include "app/live/multiscreen/HVSelectAddChannelView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVChangeMoreView.h"
#include "app/video/HVLivePageActions.h"
#include "app/video/HVOperationView.h"
#include "app/video/HVPTZView.h"
#include "app/video/HVRealTimeVideoToolBar.h"
#include "app/video/HVRealVideoLandToolBar.h"
#include "app/video/HVSingleTalkView.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/QLKChatAudioView.h"
#include "app/video/cateye/HVCatOperationView.h"
#include "app/video/cateye/HVCatRealVideoLandToolBar.h"
#include "platform/audio/av_audio_player.h"
#include "platform/uikit/gesture.h"
#include "sdk/QLKNimbrelHelperProtocols.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class NSTimer;
class ZerviaOSVideoSta;
class ZR_OpenGLView20;

class HVVideoViewController : public BaseViewController,
                              public nbrNetWorkHelpDelegate,
                              public VTLSETDEVICEDelegate,
                              public showViewConnectVideoDelegate,
                              public OperationVideoDelegate,
                              public ChangeSingleWindowDelgate,
                              public QLAlertViewDelegate,
                              public QLKModifyDeviceInfoDelegate,
                              public QLKNimbrelSDKCaptureDelegate,
                              public nbrNetWorkHelpVideoDelegate,
                              public qlkVideoSaveDelegate,
                              public QLKAudioDelegate,
                              public QLKVTLAudioDelegate,
                              public HVLivePageActions,
                              public gotoCloseDelegate,
                              public HVOperationViewClickDelegate,
                              public HVPTZViewClickDelegate,
                              public HVChangeScreenClickDelegate,
                              public HVVideoYTBtnClickDelegate,
                              public HVRealVideoLandClickDelegate,
                              public HVCatOperationViewClickDelegate,
                              public HVCatRealVideoLandClickDelegate,
                              public HVCatLiveActions,
                              public HVYTBtnClickDelegate,
                              public UIScrollViewDelegate,
                              public QLCatPlayBackManagerDelegate,
                              public QLKOnPushRespDelegate,
                              public QLKAccountGatewayDelegate {
 public:
  // `params`: the device record under "deviceModel" (or the record itself), and the entries "permission",
  // "isDirect", "alarmVideo", "isConfigWifi", "videoTest".
  explicit HVVideoViewController(const Json::Value& params = Json::Value());
  ~HVVideoViewController() override;

  // Entries.
  Json::Value deviceModel{Json::objectValue};
  std::string permission;
  bool isDirect = false;
  bool alarmVideo = false;
  bool isConfigWifi = false;
  bool videoTest = false;
  bool isFishEyePushed = false;
  bool isFishEye = false;
  bool hasNewVersion = false;
  // Set when this page opened a fisheye view point: the next appearance builds the video view again.
  bool isFishEyePush = false;

  // State (main thread unless atomic).
  std::atomic<int> selectLocalChannel{1};
  std::atomic<int> currentWindowNumber{1};
  std::shared_ptr<QLKAllConnectViewController> allConnectViewCManager;
  std::atomic<bool> isShow{false};
  std::atomic<bool> showVideo{false};
  std::atomic<bool> isDataBack{false};
  std::atomic<bool> streamNeedDisConnect{false};
  std::atomic<bool> isOffLine{false};
  std::atomic<bool> reachMoreCon{false};
  std::atomic<bool> needSceneCapture{false};
  std::atomic<bool> backClickState{false};
  std::atomic<bool> isEnterBackGround{false};
  std::atomic<bool> closeVideo{false};
  std::atomic<bool> autoLand{true};
  std::atomic<bool> needrRegetCloudShow{false};
  std::atomic<bool> showChangePWDTip{true};
  std::atomic<bool> needBackToSelf{true};
  bool supportTalk = true;
  bool haveSDCard = true;
  int showCnt = 0;
  double width = 0, height = 0;
  Json::Value p2pChangeConnectDic{Json::objectValue};
  std::shared_ptr<UIImage> sceneOutImage;
  std::string streamTypeStyle;

  std::shared_ptr<HVRealTimeVideoToolBar> realTimeBar;
  std::shared_ptr<UIButton> versionNew;
  std::shared_ptr<NSTimer> timer;
  std::shared_ptr<QLAlertView> alertConfirm, alertConfirmChange, alertModified, privacyHideAlert;

  // Life cycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotate() const override;
  unsigned supportedInterfaceOrientations() const override;

  // The tile in front (null when there is none).
  std::shared_ptr<HVVideoView> currentTile() const;
  std::shared_ptr<HVVideoView> getCurrentVideoView(int localChannel) const;
  // The manager's grid of windows is the page's picture (not the one window watched alone).
  bool gridShown() const;

  // Connection results and stream reports (facade, library threads).
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatCallback(int, int, bool) override {}
  void RequestTextChatStatusCallBack(int localChannel, int status) override;
  void sceneOutImageDataCallBack(const std::shared_ptr<UIImage>& image, int localChannel) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void videoDisconnectDelegate(int localChannel) override;
  void sendStreamInfoChannel(int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void turnNetWorkHelpTextChatCallBack(int localChannel, int type, const Json::Value& reply) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void startShowViewConnectVideo() override {
    isDataBack = true;
    streamNeedDisConnect = true;
  }
  void showViewDisConnectVideo() override { streamNeedDisConnect = false; }
  void changeSingleWindowNlocalChannel(int localChannel) override;

  // The navigation bar's right button: the siren (own cat-eye and access-point devices), the window layout, or
  // adding fisheye view points. The siren button counts ten seconds down, then returns to normal.
  void rightBarClicked();
  void secondRun();
  std::shared_ptr<UIButton> alarmBtn, fishEyeAddBtn;
  int second = 0;
  // Which device-dependent buttons work for the selected window (the manager calls it).
  void changeBtnEnable(bool enable, const std::vector<std::string>& tags) override;

  // The landscape bar's reports: playback, talk badge, privacy switch and stream chooser; hold-to-talk from
  // either bar.
  void HVRealVideoLandClick(int type) override;
  void singleTalkBtnClick(int start) override;
  void videoCaptureImage() override;
  // Stream information first, then a shared device needs its switches' second digit.
  bool landRightsGate();
  bool needLand = false;
  std::shared_ptr<QLKChatAudioView> audioView;

  // Arrows over the picture while the camera turns: portrait tags 801-804 (a held PTZ button), landscape
  // 901-904 (a swipe); index 1 up, 2 down, 3 left, 4 right.
  void creatYTAlertViews();
  void changeYTAlertViewAtIndex(int index, bool hidden) override;
  void swipChangeYTAlertViewAtIndex(int index, bool hidden) override;

  // Ways out to the device's other screens (settings, playback), and the privacy mask the camera is told to put over
  // its picture (HVVideoViewControllerExits.cpp).
  void settingBtnClick() override;
  void privacyHideBtnClick(bool on) override;
  void playBackClicked(bool fromLandscape) override;
  bool pauseVideo = false, playBackClick = false, privacyHideSetting = false, privacySetStatus = false,
       privacyPushToPlayback = false;
  Json::Value privacyHideParamDict{Json::objectValue};
  // Whether a shared device may play back: its switches' third digit.
  static bool playbackAllowed(const std::string& permission, const std::string& allSwitch);

  // The relay helper's timer: a tile on a relay route is dropped once the helper has the device ready, and
  // reconnects peer to peer.
  void initTimer();
  void stopTimer();
  void searchDeviceHelpList();
  void reconnectVideoView(const std::shared_ptr<HVVideoView>& tile);
  void p2pConnectSuccessVideo(const std::shared_ptr<HVVideoView>& tile);
  std::shared_ptr<NSTimer> searchTimer;
  // The alarm light: asked of the device when an alarm names it, or when its parameters say it has one.
  void getRefreshLightStatusForAlarm(const Json::Value& object);
  void getRefreshLightStatusChannel(int localChannel);
  void updateDeviceInfoDict(const std::string& key, const Json::Value& value, const std::shared_ptr<HVVideoView>& tile);
  Json::Value streamDict{Json::objectValue};

  // The alarm-light banners (portrait and landscape) and switching the light off; the PTZ refusal prompt of a
  // masked device; the relay mask's parameters.
  void creatLightAlarmBtn();
  void closeAlarmLight();
  void showPrivacyHideAlertWithStatus(bool shared) override;
  void getPrivacyHideParam();
  std::shared_ptr<UIImageView> ligthAlarmBtn;
  std::shared_ptr<UIButton> ligthAlarmBtnLand;

  // Windows: the layout chooser behind the navigation bar's button, and the switch to 4, 9 or 16 windows.
  void changeScreenWindow();
  void showChangeScreenNumber(bool show) override;
  void switchScreenNumber(int windows) override;
  void slideAndChangeReleaseRecordAndAudioNlocalChannel(int localChannel) override {
    releaseRecordAndAudioNlocalChannel(localChannel);
  }
  std::shared_ptr<UIButton> changeMoreBtn;
  std::shared_ptr<HVChangeMoreView> changeMoreView;

  // The split-screen device list, built once with the video view: with more than four devices to show the grid
  // offers an add window, otherwise the few devices join the single-window view at once.
  void getReloadDataDeviceModel(const Json::Value& record);
  int deviceAllNumber = 0;
  // The in-page chooser over the page: several devices join the grid, or (single selection) one device is
  // linked to the fisheye view point being placed. One chooser at a time.
  void pushDevicesListViewController() override { addChannelClick(landView, false); }
  void addChannelClick(bool land, bool single);
  void endSelectChannel();
  void addChannelChosen(const HVSelectAddChannelView::Result& chosen, bool single);
  bool isShowAddChannelView = false;
  std::shared_ptr<HVSelectAddChannelView> allView;
  std::shared_ptr<UIView> selectBackView;
  std::shared_ptr<UITapGestureRecognizer> tapCloseAddChannel;
  // The grid's swipe hint, once per installation, after devices were added to a grid of more than three.
  void showMoreTipViewTwo();
  void removeTipView();
  // A swipe across the swipe hint does what the hint says: it goes, and the grid turns its page.
  void tipTwoSwiped(UISwipeGestureRecognizer& swipe);
  std::shared_ptr<UIView> moreTipViewTwo;

  // A window became the selected one (a tap, a swipe or a new layout): its tap, the page count and device name in
  // the title, and the portrait bar toggled.
  void changeNavTitleContentChannel(int localChannel, int windowNumber) override;
  void showOrHideenBar();

  // Leaving and returning to the foreground: the tiles wait idle, the page gives up its facade roles, and on the
  // way back the windows shown reconnect a second later.
  void setupObservers();
  void applicationWillResignActive();
  void applicationDidEnterBackground();
  void prepareForBackground();
  void applicationWillEnterForeground();
  void enterForeground();
  // Shown again after a return to the foreground it missed, being covered then (see the definition).
  void catchUpOnAMissedReturn();
  void reconnectVideo();
  void connectVideoChannel(int localChannel);
  bool backGroundState = false;
  bool clearVideo = false;
  std::shared_ptr<NSTimer> reconnectVideoTimer;

  // Requests of one channel.
  void sceneCaptureChannel(int localChannel);

  // ---- Operation buttons and the landscape bars ----
  // One window again (YES) or the grid (NO): the per-window buttons follow.
  void changeOperationButtonStatusChannel(int localChannel, bool single) override;
  // The selected device's cached capabilities: quality, talk target, PTZ and talk support.
  void changeOperationButtonStatusVideoView(const std::shared_ptr<HVVideoView>& tile);
  // YES: the landscape bars for the selected window after a return to one window; NO: a tap toggles them.
  void landOperationShowAndHidden(bool show) override;
  // Every record button and the tile follow a recording's start or stop.
  void changeRecordBtnStatus(bool recording);
  // 0.5-second slides of the landscape title, bars and stream strip (YES out, NO in).
  void hiddenLandNavTitle(bool hide);
  void hiddenLandBar(bool hide);
  void hiddenLandChangeStreamView(bool hide);
  int isChangeMoreScreen = 0;
  std::shared_ptr<HVLandChangeStreamView> landChangeStreamView;
  // The landscape stream strip, opened over the landscape bar.
  void openLandChangeStreamView();
  // After a relay device's stream was switched: the quality label, the tile's button and, 2 s later, a
  // recording the switch interrupted starts again.
  void streamChanged(int index, bool landscape);
  void continueRecordingLater();

  // ---- Tile gestures and zoom ----
  void add3DtouchGestureRecognizerVideoView(const std::shared_ptr<HVVideoView>& tile);
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;
  void hiddenBackView();
  std::shared_ptr<UIView> helperView;

  // ---- Device replies ----
  // The alarm light reported on (or off) for a channel: the banner of the orientation and, while it is on,
  // another question 2 s later.
  void alarmLightStatus(int localChannel, bool on);
  bool restTimeForDir = false;
  // The phone's date and time, "yyyy-MM-dd HH:mm:ss".
  static std::string getTime();

  // ---- White light ----
  void creatLightView();
  void getBoolSupportWhiteLight();
  void lightViewClick();
  std::shared_ptr<UIButton> lightView;
  Json::Value dncutDict{Json::objectValue};

  // ---- Fisheye view points, the cat-eye album and the split-screen tip ----
  void fishEyeAddBtnClick();
  void addDeviceBtnClick();
  std::shared_ptr<UIView> fishEyeOperationView;
  void fishEyePushPointVideo(const std::shared_ptr<DeviceInfoModel>& model) override;
  void gotoCatPlayBackVideo(const std::shared_ptr<HVVideoView>& tile);
  void getPhotos(const CatItems& photos, const CatItems& videos) override;
  int callBackTime = 0;
  void showMoreTipViewOne();
  std::shared_ptr<UIView> moreTipViewOne, moreTipViewOneImageHead;

  // ---- Hold-to-talk overlay, the snapshot thumbnail, sound ----
  void operationGetDeviceInfoChannel(int channel) override { sendStreamInfoChannel(channel); }
  void changeAudioStatus();
  void creatSingleTalkTipView();
  void tapViewPiclicked();
  std::shared_ptr<HVSingleTalkView> SingleTalkView;
  // The photo library refused: the alert that leads to the settings, and YES.
  bool albumRefused();
  // What both operation panels (the camera's and the cat-eye's) do first on a tap: the more-panel and the stream
  // strip close.
  void closeOperationPopups();
  // Their snapshot (100) and recording (101) buttons, the recording with that panel's `recordBtn`; false for
  // another tag.
  bool snapshotOrRecordTapped(int tag, const std::shared_ptr<UIButton>& recordBtn);

  // ---- Access-point configuration, cloud, video card, banner ----
  void showAPConfigBtn();
  void APNetBtnClick();
  std::shared_ptr<UIButton> APNetView;
  bool keyConfig = false;
  void getShowCloudView();
  void cloudBtnClick();
  void showCloudAdView(long interval);
  void clickDoMission();
  void clickBuyCloud();
  void closeCloudAD();
  void startRewardVideo();
  void rewardVideoEvent(const std::string& event);
  std::shared_ptr<UIButton> CloudView;
  std::shared_ptr<UIView> CloudAdView;
  std::shared_ptr<UIView> rewardVideoAd;
  std::string cloudBuyUrl;
  bool canBuyCloud = false;
  void getCloudURL();
  void gotoMyCloudViewWithURLString(const std::string& url);
  void gotoWebViewWithURL(const std::string& url);
  void getVideoCard();
  void creatVideoCardView(const std::string& type, const std::string& card, const std::string& usetime);
  std::string cardStr;
  int cardType = 0;
  std::shared_ptr<QLAlertView> videoCardAlert, copyTipView;
  void copyVideoCard();
  std::shared_ptr<QLAlertView> freeDayAlert;
  // A row of the cloud dialog: an icon and a white label sized to its text.
  std::shared_ptr<UIView> createImageAndLabel(CGRect frame, const std::string& imageName, const std::string& text,
                                              double alpha, double size);
  // The reward advert's one free day of cloud recording (the gift alert's button).
  void claimFreeCloudDay();
  void showBannerAd();
  void clickLoadAd();
  void clickRemoveAd();
  std::shared_ptr<UIView> bannerView;
  bool showAdBanner = false;

  // ---- The door lock bound to a cat-eye, opened through its gateway ----
  struct GatewayDevice {
    uint64_t ieeeAddress = 0;
    uint32_t endpointId = 0;
    bool hasEndpoint = false;
  };
  void openLockClick() override;
  void loginGateWay(int result);
  void getDeviceListPushCallBack(int type, const std::vector<uint8_t>& data) override;
  void onPushRespCallBackStatus(int status) override;
  void managerDeviceResource(const std::vector<GatewayDevice>& list);
  static std::vector<uint8_t> dataByOneInt(long value);
  static std::vector<uint8_t> dataBySecondInt(long value);
  // The device-list request to a stand-alone gateway, as the account session's push text.
  static std::string deviceListRequestFrame(const std::string& gatewayNumber);
  // The devices of an extended device-list answer (empty when it does not parse).
  static std::vector<GatewayDevice> parseDeviceList(const uint8_t* data, size_t size);
  std::shared_ptr<DeviceInfoModel> lockModel;
  // A lock request is waiting for its answer (cleared at every end: answer, time-out, refusal).
  bool openLockClickState = false;
  uint64_t lockRequest = 0;
  bool lockHandedOver = false;  // the lock operator's prompts may be up for this page

  // ---- Demonstration mode: the second brand's player in one tile ----
  void initZerviaPlaySDK();
  // A number in [from, to], both included.
  static int32_t getRandomNumber(int32_t from, int32_t to);
  // The services' signature of a random number, with a prefix of the request.
  static std::string visitSignature(const std::string& prefix, int32_t r);
  void startDemoPictures();
  void stopDemoPictures();
  void stopDemoPlayer();
  void restartDemoPlayer();
  std::shared_ptr<ZerviaOSVideoSta> zrVideoSta;
  std::shared_ptr<ZR_OpenGLView20> zrPlayerView;
  std::shared_ptr<HVVideoView> ZerviaVideoView;
  std::shared_ptr<UIView> openGLView;
  std::string videoTestUrl;
  std::shared_ptr<NSTimer> demoPictureTimer;

  // Leaving. The bar's back button is the base page's, bound to BackClick: it runs the teardown, never a bare pop
  // that would leave the page's channels streaming behind the list.
  void BackClick() override { BackClickLive(); }
  void BackClickLive();
  void back() override;
  void popVC();
  void disconnectSuccess() { popVC(); }
  void setReleaseObject();
  void releaseRecordAndAudioNlocalChannel(int localChannel);
  // The same without stopping a running recording (the application only going inactive).
  void releaseRecordAndAudioNlocalChannelT(int localChannel);
  void releaseChannelMedia(int localChannel, bool stopRecording);
  void closeAlterViewAllDic();
  void clearDate();

  // Taps on the tile: one toggles the bars; two in landscape turn the camera towards the point.
  void tapClicked();
  void handleLocalTapAtPoint(CGPoint point);
  void handleLocalTap(UITapGestureRecognizer& recognizer);
  std::shared_ptr<UITapGestureRecognizer> tapHidden, tapLocation;
  // The normalised tap-to-position point (-2046 to 2046 on each axis) of a point in the landscape view.
  static void tapToPositionPoint(CGPoint point, double width, double height, int& x, int& y);
  bool landView = false;
  // Layout for the interface's orientation (1 portrait, 3 and 4 landscape).
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void landScapeBackClick();
  // The landscape back button: not while talk is held down.
  void backBtnClicked();
  std::shared_ptr<HVLandscapeNavBarView> navBar;
  std::shared_ptr<HVRealVideoLandToolBar> landToolBar;
  // A cat-eye viewer's own bars, shown in place of the camera bars while the selected window is a cat-eye
  // (HVVideoViewControllerCatEye.cpp).
  std::shared_ptr<HVCatOperationView> CatOperationView;
  std::shared_ptr<HVCatRealVideoLandToolBar> catLandToolBar;
  void initCatOperationView(CGRect frame);
  // What a touch on a control panel does: it closes the quality and layout choosers.
  std::function<void()> closeChoosersBlock();
  void initCatLandToolBar(CGRect frame);
  void HVCatOperationViewClick(int tag) override;
  void HVCatRealVideoLandClick(int type) override;
  // The selected cat-eye's talk mode and bound lock, once its picture or its parameters arrive.
  void refreshCatBars(const std::shared_ptr<HVVideoView>& tile);
  // The selected window is a cat-eye viewer.
  bool catEyeSelected();
  std::shared_ptr<UIButton> landBackBtn;
  std::shared_ptr<UIView> blackBackView;
  std::shared_ptr<UIView> landTalkView;
  double widthForIphoneX1 = 0, widthForIphoneX2 = 0;
  std::shared_ptr<QLAlertView> alertDevcieTip;

  // Stream quality: the portrait picker (opened with the quality in use) and the record of a choice.
  void operationStreamView(bool show) override;
  void changeStreamStatus(int index);
  std::shared_ptr<HVChangeStreamView> streamView;

  // Snapshots and recordings.
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void saveImageToAlbum(bool show);
  // The album helper's answer after saving into the phone's album: 0 is a failure and says so.
  void savePhotoToAlassertsWithResult(int result);
  // The shutter sound (the bundle's "aaa.wav"), unless it is still playing.
  void playSoundPressed();
  std::shared_ptr<AVAudioPlayer> _play;
  // In landscape the snapshot flies from the picture to the bar's snapshot button and stays there 3 s.
  std::shared_ptr<UIImageView> shareImageView;
  std::shared_ptr<UITapGestureRecognizer> tapViewPic;
  void videoStartCallBack() override;
  void saveLocalVideoPath(const std::string& path, const std::string& album) override;
  // The record button's start or stop (the user's own), and any other start or stop.
  void onlyClickVideoSaveWithStatus(bool start) override;
  void videoSaveWithStatus(bool start) override;
  void contuineRecordVideo();
  void recordWithStatus(bool start, bool byButton);
  // The device's sound on the phone: the status goes to the device as its command (0 off, any other on).
  void gotoAudioMonterWithStatus(int status) override;
  void gotoAudioMonterWithStatus(bool on) override { gotoAudioMonterWithStatus(on ? 1 : 0); }
  // 0 portrait, any other value landscape (the bars' landscape button and the landscape back button).
  void setControllerOrientation(int orientation) override;

  // The portrait operation panel and the PTZ panel that slides in over it.
  void initOperationView();
  void HVOperationViewClick(int tag) override;
  void creatPTZOperationView();
  void HVPTZViewClick(int tag) override;
  std::shared_ptr<HVOperationView> OperationView;
  std::shared_ptr<HVPTZView> PTZView;
  bool privacyStatus = false;
  static double getFileSizeFilePath(const std::string& path);
  // The capture folder of today for a user id; empty when the id cannot be a folder name.
  static std::string captureFolder(const std::string& userId, double nowSeconds);
  std::shared_ptr<HVCaptureShareView> captureShareView;
  std::shared_ptr<UIImage> saveImage;
  std::string recordVideoPath;
  bool isOnlyClickRecord = false;
  std::function<void(const std::shared_ptr<UIImage>&)> onOpenCapture;  // tests watch the thumbnail tap
  // The pop-up's thumbnail: the snapshot on the capture display page, or (nil) the last recording's player.
  void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>& picture) override;
  // The pop-up of a snapshot (empty path) or a recording, over the current tile for 3 s.
  void showCapturePopup(const std::shared_ptr<UIImage>& picture, const std::string& path, double height, double lift,
                        bool share);
  void flyCaptureToSnapshotButton(const std::shared_ptr<HVVideoView>& tile);
  // The turned snapshot's picture off the tile, with its tap (it stands by the landscape bar's button).
  void dropShareImageView();
  // The application's album tip, the first time only (`shownKey` remembers it).
  void showAlbumTipOnce(const char* shownKey);

  // Talk: two-way by taps, hold-to-talk while a button is held; the results come from the facade.
  void startDoubleTalkVideoView(const std::shared_ptr<HVVideoView>& tile);
  // The landscape talk sign: a dark rounded box with the voice level, in the middle of the tile.
  void addLandTalkView(const std::shared_ptr<HVVideoView>& tile);
  void stopDoubleTalk();
  void startSingleTalk();
  void stopSingleTalk();
  void dismissProgressHUD();
  void VoiceInterComCallBack(int result, int localChannel) override;
  void VTLVoiceInterComCallBack(int type, int localChannel) override;
  // The cached talk mode of a tile's device: 1 hold-to-talk, 2 two-way.
  static long talkMode(const std::shared_ptr<HVVideoView>& tile);
  bool releaseTalk = false;
  std::shared_ptr<UIButton> talkButton;
  // "changeTalkButtonStatus": its "TalkButtonStatus" shows the talk button in front or hides it behind.
  void changeTalkButtonStatus(const NSNotification& notification);

  // Prompts.
  void showModifiedAlert();
  void showChangPwdConfirmView();
  // A password the device's "key=value;" login text can carry: 1 to 12 characters, no ';', '=' or control
  // characters.
  static bool acceptableDevicePassword(const std::string& password);
  // The device confirmed a password change (classic and connect-library devices).
  void modifyDeviceInfoSuccessCallBack() override;
  std::string devicePwd;
  void showPwdConfirmView(const std::shared_ptr<HVVideoView>& tile);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // The English failure text of a classic connect failure index (empty outside 0 to 30).
  static std::string connectFailureText(long index);

 private:
  void initVideoView();
  // Another page made the multi-screen manager its own (a ring's call page, a page that connected its device):
  // the page's video is built again and its device connected, under the page's bars as at its load.
  bool videoTakenByAnotherPage();
  void buildVideoAgain();
  // The manager's views are not in this page's view (a ring's call page over this one built them for its own
  // device, or holds them): what the manager tells of its selection is about that page's device, not this page's.
  bool managerShownElsewhere();
  bool buildingVideo_ = false;  // main thread only; the page's own build of the manager's views runs
  void initNavRightButton();
  void relayReply(const Json::Value& reply, int localChannel);
  void closePTZPanel();
  void pushScreen(const std::string& name, const Json::Value& params, bool animated);
  // The alarm-light request of a tile's device; `checked` first asks whether the device has the light.
  void lightRequest(const std::shared_ptr<HVVideoView>& tile, int localChannel, bool checked);
  void initToolBar();
  void initToolBarForLand();
  void stopAlarmTimer();
  void returnToScreen();
  // Pops the pages above this one, and the dialogs they left on the window with them: each lies on the window
  // and was laid out for its page, which is gone without being asked (a cloud page's video card stayed over
  // this page and was cut when it turned).
  void popPagesAbove(const std::shared_ptr<UINavigationController>& nav);
  void failureText(const std::shared_ptr<HVVideoView>& tile, const std::string& key);
  void connectedSteps(const std::shared_ptr<HVVideoView>& tile, bool classicPath, const std::string& message);
  // An own fisheye camera's view points and taps after a connection result of its tile.
  void fisheyeHandOver(const std::shared_ptr<HVVideoView>& tile, int type);
  // `wantedBack`: the request to leave on a wanted disconnection ("needBack") as it stood when the result came.
  void connectLibraryResult(const std::shared_ptr<HVVideoView>& tile, int type, int localChannel, bool wantedBack);
  void classicResult(const std::shared_ptr<HVVideoView>& tile, int type, const std::string& message, int localChannel,
                     bool wantedBack);
  void parameterReply(int localChannel, int type, const Json::Value& reply, bool connectLibrary);
  void showQuality(int localChannel, long quality);
  void qualityChanged(const std::shared_ptr<HVVideoView>& tile, const std::string& key);
  void connectLibraryReply(const std::shared_ptr<HVVideoView>& tile, int n, int type, const Json::Value& reply);
  void classicReply(const std::shared_ptr<HVVideoView>& tile, int n, int type, const Json::Value& reply);
  // The quality, talk target, PTZ and talk rules of a parameter reply for the selected window.
  void applyParameters(const std::shared_ptr<HVVideoView>& tile, int n, const Json::Value& params, bool connectLibrary);
  void talkStartReply(const std::shared_ptr<HVVideoView>& tile, const Json::Value& reply);
  void passwordChangeReply(const std::shared_ptr<HVVideoView>& tile, const Json::Value& reply);
  void relayPasswordReply(const std::shared_ptr<HVVideoView>& tile, bool ok);
  void rotateDemonstration(UIInterfaceOrientation to);
  void showBusyHUD();
  void scheduleSafetyDismissal(double seconds = 10);
  // The hold-to-talk's close, `seconds` from now (a device that accepted a talk already released).
  void scheduleSingleTalkStop(double seconds);
  // Cancels the page's pending delayed calls, all but the busy HUD's bound and the hold-to-talk's close.
  void cancelScreenPerforms();
  void talkAccepted(const std::shared_ptr<HVVideoView>& tile, long mode);
  void talkEnded(const std::shared_ptr<HVVideoView>& tile, long mode);
  void hideAlerts();
  void finishTeardown(bool post);
  std::shared_ptr<HVVideoViewController> self();
  std::weak_ptr<HVVideoViewController> weakSelf();
  // The tiles belong to the main loop: called off it, `again` is queued there (run while the page lives) and the
  // answer is true, so the caller returns; on the main loop it is false and the caller goes on.
  bool handedToMain(std::function<void(HVVideoViewController&)> again);
  // The device's details asked on a worker (the facade's sends may block on the device): the relay library's
  // device info, or the classic basic-info operation 1027.
  void askDeviceDetails(int n, bool relay, const std::string& user, const std::string& password);

  // The door opening's wait is over; `handedToOperator`: the lock operator's prompts come next.
  void lockDone(bool handedToOperator = false);
  // The account's record of the device takes the new login; kept pending (and sent again) until it has.
  // `relayChannel`: the relay channel that logs in with it once it is taken.
  void sendDeviceModify(const std::string& number, const std::string& user, int attempt, int relayChannel = 0);

  std::shared_ptr<NSNotificationObserver> backToRootObserver_;
};
