// The cloud alarm clip player: hands the clip's coordinates to the facade's cloud player, which fetches the
// playlist and segments into a cache folder and draws into the page's video view; the page offers play and
// pause, a position slider, sound, a snapshot and a download of the clip as an MP4 file.
//
// The cloud playback service's address comes from the user setting "csPlay"; its scheme from "csPlayScheme"
// (HTTPS unless that says "http"). The object-store credentials the opener passes stay in memory only, are never
// logged or shown, and are dropped when the player closes.
// Threads: main thread; the facade's callbacks move to the main loop first; device calls go out in order on the request
// queue (IPCPlaybackDevice). The download progress circle runs on a main-loop timer.
#pragma once

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/IPCPlaybackDevice.h"
#include "app/playback/connect/HVCircleProgress.h"
#include "app/playback/connect/PlaybackBanner.h"
#include "app/shell/BaseViewController.h"
#include "app/video/HVCaptureShareView.h"
#include "app/video/HVGoonPlayView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class AVAudioPlayer;

class QLKHLSDownloadVideoFileDelegate {
 public:
  virtual ~QLKHLSDownloadVideoFileDelegate() = default;
  virtual void QLKHLSDownloadVideoFile(const std::string& /*fileName*/) {}
};

class QLKHLSPlayerViewController : public BaseViewController,
                                   public QLKHLSDelegate,
                                   public nbrNetWorkHelpDelegate,
                                   public QLKNimbrelSDKCaptureDelegate,
                                   public gotoSeeCaptureDelegate,
                                   public HVCloudClipPage {
 public:
  // Clips are taken to be 30 seconds long.
  static constexpr int kClipSeconds = 30;

  // From the opener's parameters: nbrNum, channelID, selectLocalChannel, flowType, storagePath, url, filename,
  // alreadyDownloadFileArr, userName, access_host, access_id, access_key, access_bucket, token.
  static std::shared_ptr<QLKHLSPlayerViewController> make(const Json::Value& params);
  // "http://" or "https://" and the host of the user settings; empty when no host is set.
  static std::string cloudUrl();

  // Inputs.
  std::string nbrNum, storagePath, url, filename, userName;
  int channelID = 1, selectLocalChannel = 1, flowType = 0;
  std::vector<std::string> alreadyDownloadFileArr;
  std::weak_ptr<QLKHLSDownloadVideoFileDelegate> delegate;
  std::string access_host, access_id, access_key, access_bucket, token;

  // State.
  bool initSuccess = false, isPlaying = false, playOver = false, pauseStatus = false, backClick = false;
  bool downloading = false, downloaded = false;
  std::string videoPath;
  std::string statusText;
  double circleProgress = 0;

  // Views. Portrait: the video, then the area below it (`operationView`) with the play bar across its top and
  // the tool row of pictures (sound, snapshot, download: tags 0 to 2). Landscape: the video on the whole
  // screen, the play bar over its foot, the top bar and the tool column of the same three tools.
  std::shared_ptr<UIView> playerView, operationView;
  std::shared_ptr<HVCircleProgress> circle;
  std::shared_ptr<UILabel> statusLabel, startLable, stopLable;
  std::shared_ptr<UISlider> sliderPlay;
  std::shared_ptr<UIButton> btnPause, btnFullScreen, btnTalk, btnCapture, btnDownloadVideo;
  std::shared_ptr<HVGoonPlayView> goonPlay;
  std::shared_ptr<UIView> playBar, landscapeTopView, landOperationView, blackBackView;
  std::shared_ptr<UIButton> backBtn, btnLandTalk, btnLandCapture, btnLandDownloadVideo;
  bool isLandscape = false;
  // The landscape insets of notched screens: the picture and the bars start X1 in and are X2 narrower.
  double widthForIphoneX1 = 0, widthForIphoneX2 = 0;

  // Turning: landscape puts the video on the whole screen with the play bar at its bottom, a top bar with the back
  // button (tag 5) and a tool column (tags 0 to 2); portrait puts everything back.
  bool shouldAutorotate() const override { return true; }
  unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
  void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) override;
  void layoutForLandscape(bool landscape);
  // Slides the landscape bars out (top bar up, tool column right, play bar down) or back, over 0.5 s.
  void hiddenOperationView(bool hide);
  void playinFullScreen();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Back from the picture a landscape snapshot opened, the page turns to landscape again.
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Taken off the stack by another road than its own back (a pop to the root, the shell's closing of what lies
  // over the live page): the page ends its cloud player as its back does, without a pop of its own.
  void viewDidDisappear(bool animated) override;
  ~QLKHLSPlayerViewController() override;
  void back() override { BackClick(); }
  void BackClick() override;

  // Facade reports.
  void QLKHLSInitSuccess() override;
  void QLKHLSTOTALFRAMENUMCallBack(int total, int localChannel) override;
  void QLKHLSVideoPositionCallBack(int position, int localChannel) override;
  void QLKHLSPlayOverChannel(int localChannel) override;
  void QLKHLSDownloadSuccessCallBack(int result, int localChannel) override;
  void OutVideoFrameDataCallBack(int localChannel) override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;

  // Actions.
  void btnClick(const std::shared_ptr<UIButton>& sender);
  void playPause();
  void playBackVideoGoonClick();
  void replayVideo();
  // A tap on the video: replays an ended clip; otherwise, in landscape, hides or shows the bars.
  void handleTap();
  void fastForward(double value);
  void sliderLetGo();
  void monitor();
  void capture();
  void downloadVideo();
  void secondCount();
  void endOfPlayback();
  void showPosition(int position);
  void markDownloaded();
  void applicationWillResignActive();

  // Snapshots. The picture comes back to `captureImageCallBack` (on the facade's thread, which writes it as
  // <documents>/<userId>/PELLIX_Capture/<day>/<seconds>.jpg); in portrait the pop-up shows it over the foot of the
  // video for 3 s, in landscape a small thumbnail beside the tool column does. Opening the picture from either
  // pauses the clip first (`closeAudioForViewImage`).
  void captureImageCallBack(const std::shared_ptr<UIImage>& image) override;
  void saveImageToAlbum(bool saved);
  void showCaptureShareView();
  void showLandCaptureShareView();
  void tapViewPiclicked();
  void closeAudioForViewImage() override;
  void setSelectLocalChannel(int channel) override { selectLocalChannel = channel; }
  // The pop-up's place on the video for the face the page shows: 80 high across its foot (100 points above it on
  // the turned page, where it stays hidden).
  CGRect captureShareFrame() const;
  std::shared_ptr<HVCaptureShareView> captureShareView;
  std::shared_ptr<UIImageView> captureThumbnail;
  std::shared_ptr<UIImage> saveImage;
  bool needLand = false;                 // turn to landscape again when shown after the picture
  std::shared_ptr<AVAudioPlayer> play_;  // the shutter sound (the bundle's "aaa" sound)

  // The advert banner over the foot of the screen, when the settings allowed adverts at load (`showBanner`); the
  // tool row then stands 25 points higher. A load replaces the banner and its closing drops it.
  bool showBanner = false;
  void showBannerAd();
  void clickLoadAd();
  void clickRemoveAd();
  std::shared_ptr<tv::services::StandInView> bannerView();
  CGRect bannerRect();
  cplayback::BottomBannerSlot banner;
  // x 0, as wide as the screen; 50 high on 640 x 1136 screens, else 64; its top 191 points above the foot on
  // notched screens, 114 on 640 x 1136, 128 elsewhere.
  static CGRect bannerFrame(double width, double height, CGSize pixels);

 private:
  void buildViews();
  void creatPlayOperationView(double width, double height, double videoHeight);
  void creatLandNav(double width, double height);
  void createLandOperationView(double width, double height);
  // The play bar's controls along a bar `barWidth` wide; the slider is that less `sliderLess` wide.
  void layOutPlayBar(double barWidth, double sliderLess);
  // A finished download's look on a download button: the text over a plain picture, no more taps.
  void showDownloaded(const std::shared_ptr<UIButton>& button, bool landscape);
  void toast(const std::string& key);
  void setStatus(const std::string& key);
  // Asks the facade to open the clip on `channelID` (the page's start, and again when its channel was lost).
  void startCloudPlayer();
  void dropCredentials();
  // The leave every way out does once: the observers go, and the cloud player's channel is disconnected on the
  // request queue; `then` runs on the main queue afterwards.
  void leave(std::function<void(QLKHLSPlayerViewController&)> then);
  void runOnMain(std::function<void(QLKHLSPlayerViewController&)> work);
  std::shared_ptr<QLKHLSPlayerViewController> self();
  std::shared_ptr<IPCPlaybackDevice> device_ = IPCPlaybackDevice::shared();
  std::shared_ptr<NSTimer> downloadTimer_;
  void makeCaptureShareView();
  void dropCaptureThumbnail();
  void afterMs(int64_t ms, std::function<void(QLKHLSPlayerViewController&)> work);
  unsigned popUpGeneration_ = 0;  // the pop-up shown last: an earlier one's end leaves it alone
  std::shared_ptr<UIView> playBarLine_;
  bool shownOnce_ = false;  // the page has been shown: a later appearance is a return to it
};
