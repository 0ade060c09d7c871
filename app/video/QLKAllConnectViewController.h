// The one owner of the video tiles of every screen that shows live video. Tiles sit in `videosArray`, the tile
// of local channel n at index n - 1, and show the device at the same index of `deviceInfoModelArray`. The
// manager lays them out one at a time in a paged scroll view (the single view) or as pages of 2x2, 3x3 or
// 4x4 windows in a second paged scroll view (the multi view), connects the tiles that are shown and
// disconnects the others, asks classic and relay devices for key frames only while 9 or 16 windows show,
// and turns taps and double taps into selection and layout changes. The owning screen adds the two scroll
// views to its own view and becomes the two delegates.
//
// Main thread only; connects, disconnects and the relay key-frame request go to a global queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/HVDragView.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/scroll_view.h"

class OperationVideoDelegate {
 public:
  virtual ~OperationVideoDelegate() = default;
  virtual void showChangeScreenNumber(bool show) { (void)show; }
  virtual void pushDevicesListViewController() {}
  virtual void changeNavTitleContentChannel(int channel, int windowNumber) {
    (void)channel;
    (void)windowNumber;
  }
  virtual void landOperationShowAndHidden(bool show) { (void)show; }
  virtual void changeBtnEnable(bool enable, const std::vector<std::string>& tags) {
    (void)enable;
    (void)tags;
  }
  virtual void fishEyePushPointVideo(const std::shared_ptr<DeviceInfoModel>& model) { (void)model; }
};

class ChangeSingleWindowDelgate {
 public:
  virtual ~ChangeSingleWindowDelgate() = default;
  virtual void changeSingleWindowNlocalChannel(int channel) { (void)channel; }
  virtual void slideAndChangeReleaseRecordAndAudioNlocalChannel(int channel) { (void)channel; }
  virtual void changeOperationButtonStatusChannel(int channel, bool single) {
    (void)channel;
    (void)single;
  }
};

class QLKAllConnectViewController : public UIScrollViewDelegate,
                                    public HVDragViewTapClickDelgate,
                                    public QLAlertViewDelegate,
                                    public std::enable_shared_from_this<QLKAllConnectViewController> {
 public:
  static std::shared_ptr<QLKAllConnectViewController> shareAllVideoManageVC();

  std::shared_ptr<UIScrollView> videosScrollView;
  std::shared_ptr<UIScrollView> moreVideoView;
  std::vector<std::shared_ptr<HVVideoView>> videosArray;
  std::vector<std::shared_ptr<DeviceInfoModel>> deviceInfoModelArray;
  std::vector<std::shared_ptr<HVDragView>> fishEyeViewArray;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  int selectedChannel = 1;
  int moreVideoCurrentPage = 1;
  int currentWindowNumber = 1;
  int scrollIndex = 0;
  double screenWidth = 0, screenHeight = 0;
  bool isLessFour = false;
  bool isAllSelect = false;
  bool isChangeSingle = true;
  bool isChnageMore = true;
  bool isChangeScreen = false;
  bool isFishEyePushed = false;
  bool isMoreVideo = false;
  std::weak_ptr<OperationVideoDelegate> operationVideoDelegate;
  std::weak_ptr<ChangeSingleWindowDelgate> changeSingleWindowDelgate;

  void setCloudSDKInit();
  void creatSingleVideoView();
  void setSingleVideoViewSelectChannel(int channel);
  void setMoreVideoViewWithWindowNumber(int n);
  std::shared_ptr<HVVideoView> getCurrentVideoView(int channel) const;
  void realeseAllObject();
  void limitMoreScreenChangeSingleScreen() { isChangeSingle = true; }
  void limitSingleScreenChangeMoreScreen() { isChnageMore = true; }
  void pushDevicesList();
  void addTapGestureRecognizer(const std::shared_ptr<HVVideoView>& tile);
  void moreDeviceAddTapGestureRecognizer(const std::shared_ptr<HVVideoView>& tile);
  void resetOneTapGestureRecognizer(const std::shared_ptr<HVVideoView>& tile);
  void oneTap(UITapGestureRecognizer& recognizer);
  void twoTap(UITapGestureRecognizer& recognizer);

  void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  // --- Fisheye view points ---------------------------------------------------------------------------------
  void addFisheyeView(const std::shared_ptr<HVVideoView>& tile, bool isHide);
  void updateFisheyeViews(const std::shared_ptr<UIView>& tile);
  void addMoveFisheyeView(const std::shared_ptr<UIView>& tile, const std::string& region);
  // 0 the position is free, 1 the moving tile sits on a saved view point, 2 six or more are saved.
  int getMoveFisheyeViewIsCover(const std::shared_ptr<UIView>& tile);
  int getFisheyeDragViewCount() const { return static_cast<int>(fishEyeViewArray.size()); }
  std::vector<std::string> getFisheyeViewArray() const;
  std::string getMoveFisheyeViewRegion() const { return moveDragView ? moveDragView->region : ""; }
  void removeMoveFisheyeView();
  void releaseFisheyeViews();
  void showOrHideFishEyeDragView(bool hide);
  void addMoveTapGestureRecognizer(const std::shared_ptr<UIView>& view);
  void moveTap(UITapGestureRecognizer& recognizer);
  void movePan(UIPanGestureRecognizer& recognizer);
  void HVDragViewTapClickWithInfo(const Json::Value& info) override;
  void HVDragViewLongPressClickWithInfo(const Json::Value& info) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  std::shared_ptr<HVDragView> moveDragView;
  Json::Value fishEyeDragDic;
  std::shared_ptr<QLAlertView> dragAlert;

  // Pages of the multi view for D devices and T tiles at N windows a page.
  static int pageCount(int devices, int tiles, int n, bool lessFour, bool allSelect);
  // Landscape insets of the notched phones.
  int widthForIphoneX1 = 0, widthForIphoneX2 = 0;

 private:
  QLKAllConnectViewController() = default;
  std::shared_ptr<HVVideoView> newTile(CGRect frame, int index, int windowNumber);
  void frameScrollView(const std::shared_ptr<UIScrollView>& view);
  void connectPass();
  void releaseLockLater(bool single);
  void pageSingleView(int q);
  void pageMultiView(int q);
  static void setBorder(const std::shared_ptr<UIView>& view, bool selected);
  static bool landscape();
  bool fisheyeOwnPoints(const std::shared_ptr<HVVideoView>& tile) const;
  void moveTo(UIGestureRecognizer& recognizer);

  double lastContentOffsetX = 0;
  int scrollDirection = 0;  // 0 the last drag moved to a larger offset, 1 to a smaller one
  double viewWidth_ = 0;    // the never-shown own view's width
};
