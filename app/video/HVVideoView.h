// The video tile: one view showing one channel of one device. It picks the device library and the address
// from the device record and the LAN search results, asks the facade to open the channel with its video view
// as the drawing surface, shows progress and failure texts over the picture and turns a tap on a failure
// text into a new attempt. The owning screen is the facade's connection delegate and hands each connect
// event to the tile (changeConnectionStatue:, showConnectERR:, secondShowConnectERR:).
//
// Main thread only, except changeStatusLabel, which any thread may call. Device requests run on a global
// queue with the values read on the main thread when the request was made.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/scroll_view.h"

struct QLKConnectArgs;
class NSTimer;

class showViewConnectVideoDelegate {
 public:
  virtual ~showViewConnectVideoDelegate() = default;
  virtual void startShowViewConnectVideo() {}
  virtual void showViewDisConnectVideo() {}
  virtual void replayVideo() {}
  virtual void bellGoBack() {}
};

class showViewPlaybackVideoDelegate {
 public:
  virtual ~showViewPlaybackVideoDelegate() = default;
  virtual void RePlayShowViewPlaybaackVideo() {}
};

class HVVideoYTBtnClickDelegate {
 public:
  virtual ~HVVideoYTBtnClickDelegate() = default;
  virtual void swipChangeYTAlertViewAtIndex(int index, bool hidden) {
    (void)index;
    (void)hidden;
  }
  virtual void showPrivacyHideAlertWithStatus(bool status) { (void)status; }
};

class HVVideoView : public UIView {
 public:
  static std::shared_ptr<HVVideoView> initWithFrame(CGRect frame);
  ~HVVideoView() override;

  // --- Device and placement ----------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int nLocalChannelNumber = 0;
  int nRemoteChannelNumber = 0;
  int currentWindowNumber = 1;
  std::shared_ptr<UIView> videoView;
  std::shared_ptr<UIScrollView> videoBackView;

  // --- Connection state ----------------------------------------------------------------------------------
  int videoStatus = 1;  // 1 idle or failed, 2 connecting, 3 connected (owners may park it at 4)
  int videoConnectType = 0;
  int isShowVideoView = 0;  // 3 once the first picture is drawn (set by the owner)
  bool APConnect = false;
  bool connectChannel = false;
  bool resetButtonState = false;
  bool noNeedReconnect = false;
  bool isLive = false;
  bool videoTest = false;
  std::string tipString;
  bool showView = false;

  // --- Per-channel state kept for the owning screen -------------------------------------------------------
  bool getBasicSuccess = false;
  bool isModifyPassWord = false;
  bool isFountionCloudTip = false;
  bool isReqTextChatBack = false;
  bool isStreamMediaBack = false;
  bool isAudioing = false;
  bool isTalking = false;
  bool isRecordingVideo() const { return isRecordingVideo_; }
  void setIsRecordingVideo(bool on);
  int secondStreamNumber = 0;
  std::string streamBtnType;
  bool haveSDCard = false;
  bool isSupportMTrack = false;
  Json::Value paramDict;
  std::string permission;
  Json::Value bindDeviceDict;  // null until a lock lookup answered
  bool supportOpenDoor = false;

  // --- Delegates (not owning) ------------------------------------------------------------------------------
  std::weak_ptr<::showViewConnectVideoDelegate> showViewConnectVideoDelegate;
  std::weak_ptr<::showViewPlaybackVideoDelegate> showViewPlaybackVideoDelegate;
  std::weak_ptr<HVVideoYTBtnClickDelegate> ytDelegate;

  // --- Connecting ------------------------------------------------------------------------------------------
  void connectVideo();
  void disconnectVideo();
  void changeConnectionStatue(int type);
  void showConnectERR(const std::string& detail);
  void secondShowConnectERR(const std::string& key);
  void resetConnect();
  int getConnectType() const;
  static bool MatchLetter(const std::string& text);
  bool judgeLanDevice();
  void ipconnect();
  void getBindLock(const std::shared_ptr<DeviceInfoModel>& model);
  void releaseAll() { releaseCustomView(); }

  // --- Texts, layout and overlay -----------------------------------------------------------------------------
  void changeStatusLabel(const std::string& text);
  void showSingleLabel(const std::string& text);
  void dismissStatusLabel();
  void hiddenConnectInfoTVAlert();
  void resetConnectInfo(CGRect frame);
  void setConnectInfoTVSizeWindowNumber(int n);
  void changeScreenReminderViewChangeFrame(int n);
  void LSProgressHUDHidden();
  bool existLSProgressHUDOnView();
  void addCustomView(const std::shared_ptr<UIView>& view);
  void releaseCustomView();
  void showCustomView();
  void sendCustermViewToBack();
  // Text size and the gap between retry icon and text for a window count.
  static int fontSizeForWindowNumber(int n);
  static int retryGapForWindowNumber(int n);

  // --- Pan-tilt by swipe ------------------------------------------------------------------------------------
  void addYTGesture();
  void removeYTGesture();
  void handleSwipeFrom(UISwipeGestureRecognizer& recognizer);

  // --- Privacy mask -----------------------------------------------------------------------------------------
  bool bSupportPrivacyHide() const { return bSupportPrivacyHide_; }
  void setBSupportPrivacyHide(bool on);
  bool isPrivacyHideOpen = false;
  bool isPrivacyHideSetting = false;
  std::shared_ptr<UIView> privacyHideView;
  std::shared_ptr<UIImageView> privacyHideImageView;
  std::shared_ptr<UILabel> privacyHideLabel;
  std::shared_ptr<NSTimer> privacyHideTimer;
  void showPrivacyHideView();
  void hidePrivacyHideView();
  void privacyHideLabelText(const std::string& text);

  // For tests and the steps driver: the views of the texts.
  std::shared_ptr<UILabel> connectInfoLabel() const { return connectInfoTV_; }
  std::shared_ptr<UIImageView> retryIcon() const { return reconnect_; }
  std::shared_ptr<UIView> overlayView() const { return customView_; }

 protected:
  void boundsSizeChanged(CGSize oldSize) override;

 private:
  explicit HVVideoView(CGRect frame);
  void build();
  void layoutForSize(double w, double h);
  void layoutFinalText(int n);
  void sendRequest(const QLKConnectArgs& args);
  QLKConnectArgs baseArgs() const;
  bool lanEntry(std::string& ip, std::string& port) const;
  void requestCatAddress(const std::string& ip);
  void layoutPrivacyViews();

  bool isRecordingVideo_ = false;
  bool bSupportPrivacyHide_ = false;
  std::shared_ptr<UIView> customView_;
  std::shared_ptr<UILabel> connectInfoTV_;
  std::shared_ptr<UIImageView> reconnect_;
  std::shared_ptr<UISwipeGestureRecognizer> swipes_[4];
  int privacyHideTimerIndex = 0;
  int privacyHideOperationType = 1;  // 1 turning the mask on, 2 off
};
