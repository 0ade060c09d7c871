#include "app/video/QLKAllConnectViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "app/uikit/QLKRGBHelper.h"
#include "app/video/EmptyVideoView.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/MultiScreenKeys.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

using namespace multiscreen;

namespace {

dispatch_queue_t background() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0); }
long integerOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
bool isClassicOrRelay(const DeviceInfoModel& d) { return integerOf(d.constyle) != 1; }

// How long a layout change keeps the other change and the retry taps locked out.
constexpr int64_t kLockReleaseNs = 500 * NSEC_PER_MSEC;

}  // namespace

std::shared_ptr<QLKAllConnectViewController> QLKAllConnectViewController::shareAllVideoManageVC() {
  static std::once_flag once;
  static std::shared_ptr<QLKAllConnectViewController> shared;
  std::call_once(once, [] {
    shared.reset(new QLKAllConnectViewController());
    shared->viewWidth_ = UIScreen::mainScreen().bounds().size.width;
  });
  return shared;
}

bool QLKAllConnectViewController::landscape() { return NSUserDefaults::standardUserDefaults().boolForKey(kHVLand); }

void QLKAllConnectViewController::setBorder(const std::shared_ptr<UIView>& view, bool selected) {
  view->layer()->borderWidth = selected ? 1 : 0.5;
  view->layer()->borderColor = selected ? rgb(33, 201, 184) : rgb(50, 54, 58);
}

int QLKAllConnectViewController::pageCount(int devices, int tiles, int n, bool lessFour, bool allSelect) {
  if (n <= 0) return 0;
  int pages = devices / n;
  if (devices % n != 0) ++pages;
  if (devices % n == 0 && !lessFour && !allSelect) ++pages;
  return std::min(pages, tiles / n + 2);
}

void QLKAllConnectViewController::frameScrollView(const std::shared_ptr<UIScrollView>& view) {
  if (landscape()) {
    view->setFrame(CGRectMake(widthForIphoneX1, 0, screenHeight - widthForIphoneX2, screenWidth));
  } else {
    view->setFrame(CGRectMake(0, 0, screenWidth, screenWidth / 720 * 488));
  }
}

std::shared_ptr<HVVideoView> QLKAllConnectViewController::newTile(CGRect frame, int index, int windowNumber) {
  auto tile = HVVideoView::initWithFrame(frame);
  tile->currentWindowNumber = windowNumber;
  tile->nLocalChannelNumber = index + 1;
  tile->nRemoteChannelNumber = 1;
  tile->setBackgroundColor(UIColor::blackColor());
  tile->setIsRecordingVideo(false);
  tile->videoStatus = 1;
  tile->deviceModel = deviceInfoModelArray[static_cast<size_t>(index)];
  return tile;
}

void QLKAllConnectViewController::setCloudSDKInit() {
  videosArray.clear();
  deviceInfoModelArray.clear();
  const CGRect sb = UIScreen::mainScreen().bounds();
  screenWidth = std::min(sb.size.width, sb.size.height);
  screenHeight = std::max(sb.size.width, sb.size.height);
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  const bool notched = (px.width == 1125 && px.height == 2436) || (px.width == 1242 && px.height == 2688) ||
                       (px.width == 828 && px.height == 1792);
  widthForIphoneX1 = notched ? 44 : 0;
  widthForIphoneX2 = notched ? 88 : 0;
  scrollIndex = 0;

  const double w = viewWidth_;
  const CGRect area = CGRectMake(0, 0, w, w / 720 * 488);
  auto self = shared_from_this();
  videosScrollView = std::make_shared<UIScrollView>(area);
  videosScrollView->pagingEnabled = true;
  videosScrollView->setContentSize(area.size);
  videosScrollView->scrollEnabled = true;
  videosScrollView->delegate = self;
  videosScrollView->setAutoresizesSubviews(true);
  videosScrollView->setBackgroundColor(UIColor::blackColor());
  videosScrollView->bounces = false;
  videosScrollView->setAccessibilityIdentifier("videosScrollView");
  moreVideoView = std::make_shared<UIScrollView>(area);
  moreVideoView->setBackgroundColor(UIColor::blackColor());
  moreVideoView->pagingEnabled = true;
  moreVideoView->delegate = self;
  moreVideoView->setAutoresizesSubviews(true);
  moreVideoView->bounces = false;
  moreVideoView->setAccessibilityIdentifier("moreVideoView");

  deviceInfoModelArray.push_back(deviceModel);
  auto tile = newTile(videosScrollView->bounds(), 0, 1);
  tile->APConnect = NSUserDefaults::standardUserDefaults().boolForKey(kIsDirect);
  addTapGestureRecognizer(tile);
  videosScrollView->addSubview(tile);
  videosArray.push_back(tile);

  moreVideoCurrentPage = 1;
  currentWindowNumber = 1;
  selectedChannel = 1;
  moreVideoView->setHidden(true);

  tile->changeStatusLabel(NSLocalizedString("video_connecting"));
  // At once, not after the rest of the page's load and its appearance: the connect request goes to a global queue
  // and its results come back through the main queue, after the load, while the device library starts meanwhile.
  tile->connectVideo();
  if (auto d = changeSingleWindowDelgate.lock()) d->changeSingleWindowNlocalChannel(1);
  isChnageMore = true;
  isChangeSingle = true;
}

void QLKAllConnectViewController::creatSingleVideoView() {
  if (!videosScrollView) return;
  auto subs = videosScrollView->subviews();
  for (auto& v : subs)
    if (std::dynamic_pointer_cast<HVVideoView>(v) || std::dynamic_pointer_cast<EmptyVideoView>(v))
      v->removeFromSuperview();
  const double w = videosScrollView->bounds().size.width, h = videosScrollView->bounds().size.height;
  for (size_t i = 0; i < deviceInfoModelArray.size(); ++i) {
    const CGRect f = CGRectMake(w * static_cast<double>(i), 0, w, h);
    std::shared_ptr<HVVideoView> tile;
    if (i < videosArray.size()) {
      tile = videosArray[i];
      tile->setFrame(f);
    } else {
      tile = newTile(f, static_cast<int>(i), 1);
      addTapGestureRecognizer(tile);
      videosArray.push_back(tile);
    }
    videosScrollView->addSubview(tile);
    tile->layer()->borderColor = rgb(50, 54, 58);
  }
  if (!videosArray.empty() && videosArray[0]->videoStatus != 2 && videosArray[0]->videoStatus != 3)
    videosArray[0]->connectVideo();
  videosScrollView->setContentSize(CGSizeMake(w * static_cast<double>(videosArray.size()), h));
}

void QLKAllConnectViewController::setSingleVideoViewSelectChannel(int ch) {
  if (!videosScrollView || ch < 1 || static_cast<size_t>(ch) > videosArray.size()) return;
  selectedChannel = ch;
  scrollIndex = ch;
  auto selected = videosArray[static_cast<size_t>(ch - 1)];
  frameScrollView(videosScrollView);
  videosScrollView->scrollEnabled = !landscape();
  if (auto op = operationVideoDelegate.lock())
    op->changeBtnEnable(!(selected->deviceModel && selected->deviceModel->isFish.value_or("") == "1"), {"1", "5"});
  const double w = videosScrollView->bounds().size.width, h = videosScrollView->bounds().size.height;
  videosScrollView->setContentSize(CGSizeMake(w * static_cast<double>(deviceInfoModelArray.size()), h));
  videosScrollView->setContentOffset(CGPointMake(w * (ch - 1), 0));
  moreVideoView->setHidden(true);
  videosScrollView->setHidden(false);
  auto subs = videosScrollView->subviews();
  for (auto& v : subs)
    if (std::dynamic_pointer_cast<HVVideoView>(v)) v->removeFromSuperview();

  auto port = HVLiveDevicePort::current();
  for (size_t i = 0; i < deviceInfoModelArray.size(); ++i) {
    std::shared_ptr<HVVideoView> tile;
    if (i < videosArray.size()) {
      tile = videosArray[i];
    } else {
      tile = newTile(CGRectMake(w * static_cast<double>(i), 0, w, h), static_cast<int>(i), 1);
      moreDeviceAddTapGestureRecognizer(tile);
      videosArray.push_back(tile);
    }
    tile->layer()->borderColor = UIColor::clearColor();
    tile->currentWindowNumber = 1;
    tile->setFrame(CGRectMake(w * static_cast<double>(i), 0, w, h));
    port->updateConnectVideoViewFrame(static_cast<int>(i) + 1, CGRectMake(0, 0, w, h));
    videosScrollView->addSubview(tile);
    const bool idle = tile->videoStatus != 2 && tile->videoStatus != 3;
    const bool stuckRing = tile->videoStatus == 3 && tile->isShowVideoView == 3 && tile->existLSProgressHUDOnView();
    if (idle || stuckRing) {
      if (static_cast<int>(i) + 1 != ch) {
        tile->setConnectInfoTVSizeWindowNumber(1);
      } else if (isChangeScreen) {
        tile->changeScreenReminderViewChangeFrame(1);
      } else {
        tile->connectVideo();
      }
    } else {
      tile->setConnectInfoTVSizeWindowNumber(1);
    }
  }
  isChangeScreen = false;
  if (auto d = changeSingleWindowDelgate.lock()) d->changeSingleWindowNlocalChannel(ch);
  if (auto op = operationVideoDelegate.lock()) op->changeNavTitleContentChannel(selectedChannel, currentWindowNumber);
}

void QLKAllConnectViewController::setMoreVideoViewWithWindowNumber(int n) {
  if (!moreVideoView || (n != 4 && n != 9 && n != 16)) return;
  if (auto d = changeSingleWindowDelgate.lock()) {
    d->slideAndChangeReleaseRecordAndAudioNlocalChannel(selectedChannel);
    d->changeOperationButtonStatusChannel(selectedChannel, false);
  }
  frameScrollView(moreVideoView);
  moreVideoView->scrollEnabled = false;
  currentWindowNumber = n;

  const int devices = static_cast<int>(deviceInfoModelArray.size());
  const int pages = pageCount(devices, static_cast<int>(videosArray.size()), n, isLessFour, isAllSelect);
  const double w = moreVideoView->bounds().size.width, h = moreVideoView->bounds().size.height;
  moreVideoView->setContentSize(CGSizeMake(w * pages, h));
  moreVideoView->setContentOffset(CGPointMake(w * (moreVideoCurrentPage - 1), 0));
  videosScrollView->setHidden(true);
  moreVideoView->setHidden(false);
  auto subs = moreVideoView->subviews();
  for (auto& v : subs)
    if (std::dynamic_pointer_cast<HVVideoView>(v) || std::dynamic_pointer_cast<EmptyVideoView>(v))
      v->removeFromSuperview();

  const int perRow = n == 16 ? 4 : n == 9 ? 3 : 2;
  const int p = moreVideoCurrentPage;
  const double cw = w / perRow, chgt = h / perRow;
  bool placedDevice = false;
  auto port = HVLiveDevicePort::current();
  auto self = shared_from_this();
  for (int r = 0; r < perRow; ++r) {
    for (int j = 0; j < perRow; ++j) {
      const int k = n * (p - 1) + r * perRow + j;
      const CGRect f = CGRectMake(w * (p - 1) + cw * j, chgt * r, cw, chgt);
      if (k >= devices) {
        const bool addWindow = k == devices && !isLessFour && !isAllSelect;
        auto empty = EmptyVideoView::initWithFrame(f, addWindow ? 1 : 0);
        if (addWindow) {
          auto tap = std::make_shared<UITapGestureRecognizer>();
          tap->addTarget(self, &QLKAllConnectViewController::pushDevicesList);
          empty->addGestureRecognizer(tap);
        }
        setBorder(empty, false);
        moreVideoView->addSubview(empty);
        continue;
      }
      placedDevice = true;
      std::shared_ptr<HVVideoView> tile;
      if (static_cast<size_t>(k) < videosArray.size()) {
        tile = videosArray[static_cast<size_t>(k)];
        tile->currentWindowNumber = n;
        tile->setFrame(f);
      } else {
        tile = newTile(f, k, n);
        moreDeviceAddTapGestureRecognizer(tile);
        videosArray.push_back(tile);
      }
      if (tile->videoStatus == 2 || tile->videoStatus == 3) {
        tile->setConnectInfoTVSizeWindowNumber(n);
      } else if (isChangeScreen) {
        tile->changeScreenReminderViewChangeFrame(n);
      } else {
        tile->changeStatusLabel(NSLocalizedString("video_connecting"));
      }
      if (k + 1 == selectedChannel) {
        setBorder(tile, true);
        if (auto d = changeSingleWindowDelgate.lock()) d->changeSingleWindowNlocalChannel(selectedChannel);
        port->RemoteChangeGlViewFrame(CGRectMake(1, 1, cw - 2, chgt - 2), selectedChannel);
      } else {
        setBorder(tile, false);
        port->updateConnectVideoViewFrame(k + 1, CGRectMake(0, 0, cw, chgt));
      }
      moreVideoView->addSubview(tile);
    }
  }
  if (auto op = operationVideoDelegate.lock()) op->changeNavTitleContentChannel(selectedChannel, currentWindowNumber);
  if (placedDevice) {
    connectPass();
  } else {
    moreVideoView->scrollEnabled = true;
    // A page of only the add window and blanks runs no connect pass; give the lock back all the same, or back
    // and retry would wait for ever.
    releaseLockLater(false);
  }
}

void QLKAllConnectViewController::releaseLockLater(bool single) {
  std::weak_ptr<QLKAllConnectViewController> weak = shared_from_this();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, kLockReleaseNs), dispatch_get_main_queue(), [weak, single] {
    if (auto self = weak.lock()) {
      if (single)
        self->limitSingleScreenChangeMoreScreen();
      else
        self->limitMoreScreenChangeSingleScreen();
    }
  });
}

void QLKAllConnectViewController::connectPass() {
  const int n = currentWindowNumber;
  const int p = moreVideoCurrentPage;
  const int tiles = static_cast<int>(videosArray.size());
  const int first = n * (p - 1), end = std::min(n * p, tiles);
  auto port = HVLiveDevicePort::current();
  for (int i = 0; i < tiles; ++i) {
    bool keep = false;
    for (int j = first; j < end && !keep; ++j) keep = (j % 16) == (i % 16);
    if (keep) continue;
    const int channel = i + 1;
    dispatch_async(background(), [port, channel] { port->disconnect(channel); });
  }
  std::weak_ptr<QLKAllConnectViewController> weak = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak, port] {
    auto self = weak.lock();
    if (!self) return;
    const int n2 = self->currentWindowNumber, p2 = self->moreVideoCurrentPage;
    const int t2 = static_cast<int>(self->videosArray.size());
    for (int i = n2 * (p2 - 1); i < n2 * p2 && i < t2; ++i) {
      auto tile = self->videosArray[static_cast<size_t>(i)];
      if (tile->videoStatus != 2 && tile->videoStatus != 3 && !self->isChangeScreen) tile->connectVideo();
      if (tile->isShowVideoView == 3 && tile->deviceModel && isClassicOrRelay(*tile->deviceModel) &&
          tile->isReqTextChatBack) {
        const bool onlyKey = n2 > 4;
        const int channel = i + 1;
        if (tile->deviceModel->constyle == "3") {
          dispatch_async(background(),
                         [port, channel, onlyKey] { port->VTLSendOnlykeyframeChannel(channel, onlyKey); });
        } else {
          port->RemoteOperationSendDataToDevicenLocalChannel(channel, onlyKey);
        }
      }
    }
    if (self->moreVideoView) self->moreVideoView->scrollEnabled = true;
    self->isChangeSingle = false;
    self->isChangeScreen = false;
    self->releaseLockLater(false);
  });
}

std::shared_ptr<HVVideoView> QLKAllConnectViewController::getCurrentVideoView(int channel) const {
  if (channel < 1 || static_cast<size_t>(channel) > videosArray.size()) return nullptr;
  return videosArray[static_cast<size_t>(channel - 1)];
}

void QLKAllConnectViewController::realeseAllObject() {
  videosArray.clear();
  deviceInfoModelArray.clear();
  for (auto* v : {&videosScrollView, &moreVideoView}) {
    if (!*v) continue;
    (*v)->delegate.reset();
    (*v)->removeFromSuperview();
    v->reset();
  }
  selectedChannel = 1;
  moreVideoCurrentPage = 1;
  isLessFour = false;
  isAllSelect = false;
}

void QLKAllConnectViewController::pushDevicesList() {
  if (auto op = operationVideoDelegate.lock()) op->pushDevicesListViewController();
}

// ---- taps ----------------------------------------------------------------------------------------------------

void QLKAllConnectViewController::resetOneTapGestureRecognizer(const std::shared_ptr<HVVideoView>& tile) {
  auto one = std::make_shared<UITapGestureRecognizer>();
  one->addTarget(shared_from_this(), &QLKAllConnectViewController::oneTap);
  tile->addGestureRecognizer(one);
}

void QLKAllConnectViewController::moreDeviceAddTapGestureRecognizer(const std::shared_ptr<HVVideoView>& tile) {
  auto self = shared_from_this();
  auto one = std::make_shared<UITapGestureRecognizer>();
  one->addTarget(self, &QLKAllConnectViewController::oneTap);
  auto two = std::make_shared<UITapGestureRecognizer>();
  two->numberOfTapsRequired = 2;
  two->addTarget(self, &QLKAllConnectViewController::twoTap);
  one->requireGestureRecognizerToFail(two);
  tile->addGestureRecognizer(one);
  tile->addGestureRecognizer(two);
}

void QLKAllConnectViewController::addTapGestureRecognizer(const std::shared_ptr<HVVideoView>& tile) {
  const auto& d = tile->deviceModel;
  const bool catEye = d && !d->deviceGuid.empty() && (d->deviceGuid[0] == 'C' || d->deviceGuid[0] == 'c');
  if (tile->APConnect || (d && integerOf(d->constyle) != 1 && catEye)) {
    resetOneTapGestureRecognizer(tile);
    return;
  }
  if (fisheyeOwnPoints(tile)) {
    // The view points are loaded hidden; a tap shows them, so the tile takes no double tap.
    fishEyeViewArray.clear();
    fishEyeDragDic = Json::Value(Json::objectValue);
    addFisheyeView(tile, true);
    resetOneTapGestureRecognizer(tile);
    return;
  }
  if (isFishEyePushed) {
    resetOneTapGestureRecognizer(tile);
    return;
  }
  moreDeviceAddTapGestureRecognizer(tile);
}

void QLKAllConnectViewController::oneTap(UITapGestureRecognizer& recognizer) {
  auto tapped = std::dynamic_pointer_cast<HVVideoView>(recognizer.view());
  if (!tapped) return;
  auto op = operationVideoDelegate.lock();
  auto port = HVLiveDevicePort::current();
  auto selected = getCurrentVideoView(selectedChannel);
  if (fisheyeOwnPoints(selected)) {
    if (landscape() && op) op->landOperationShowAndHidden(false);
    if (fishEyeViewArray.empty()) return;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (fishEyeViewArray.front()->isHidden()) {
      showOrHideFishEyeDragView(false);
    } else if (defaults.boolForKey("fishEyeDragViewTip")) {
      showOrHideFishEyeDragView(true);
    } else {
      defaults.setBool(true, "fishEyeDragViewTip");
      defaults.synchronize();
      addFisheyeView(selected, false);
    }
    return;
  }
  if (moreVideoView && !moreVideoView->isHidden() && videosScrollView && videosScrollView->isHidden()) {
    if (auto old = getCurrentVideoView(selectedChannel)) {
      setBorder(old, false);
      port->RemoteChangeGlViewFrame(CGRectMake(0, 0, old->bounds().size.width, old->bounds().size.height),
                                    selectedChannel);
    }
    selectedChannel = tapped->nLocalChannelNumber;
    setBorder(tapped, true);
    port->RemoteChangeGlViewFrame(CGRectMake(1, 1, tapped->bounds().size.width - 2, tapped->bounds().size.height - 2),
                                  selectedChannel);
    if (op) op->changeNavTitleContentChannel(selectedChannel, currentWindowNumber);
  }
  if (landscape() && op) op->landOperationShowAndHidden(false);
}

void QLKAllConnectViewController::twoTap(UITapGestureRecognizer& recognizer) {
  auto t = std::dynamic_pointer_cast<HVVideoView>(recognizer.view());
  if (!t || !moreVideoView || !videosScrollView) return;
  auto op = operationVideoDelegate.lock();
  if (currentWindowNumber < 2) {
    if (!landscape() && op) op->showChangeScreenNumber(true);
    return;
  }
  const bool multiShown = !moreVideoView->isHidden();
  if (multiShown && moreVideoView->scrollEnabled && isChangeSingle) {
    moreVideoView->setUserInteractionEnabled(false);
    isChnageMore = false;
    const int keep = (t->nLocalChannelNumber - 1) % 16 + 1;
    const bool live = t->videoStatus == 2 || t->videoStatus == 3;
    auto port = HVLiveDevicePort::current();
    for (int ch = 1; ch <= 16; ++ch) {
      if (ch == keep) continue;
      dispatch_async(background(), [port, ch, live] {
        port->disconnect(ch);
        if (live) dispatch_async(dispatch_get_main_queue(), [port] { port->changeSingleVideoConnectStatus(false); });
      });
    }
    std::weak_ptr<QLKAllConnectViewController> weak = shared_from_this();
    std::weak_ptr<HVVideoView> weakTile = t;
    dispatch_async(dispatch_get_main_queue(), [weak, weakTile, port] {
      auto self = weak.lock();
      auto tile = weakTile.lock();
      if (!self || !tile) return;
      tile->setConnectInfoTVSizeWindowNumber(self->currentWindowNumber);
      const int ch = tile->nLocalChannelNumber;
      if (auto d = self->changeSingleWindowDelgate.lock()) d->changeOperationButtonStatusChannel(ch, true);
      if (tile->isShowVideoView == 3 && self->currentWindowNumber > 4 && tile->deviceModel &&
          isClassicOrRelay(*tile->deviceModel) && tile->isReqTextChatBack) {
        const bool relay = tile->deviceModel->constyle == "3";
        dispatch_async(background(), [port, ch, relay] {
          if (relay)
            port->VTLSendOnlykeyframeChannel(ch, 0);
          else
            port->RemoteOperationSendDataToDevicenLocalChannel(ch, false);
        });
      }
      self->setSingleVideoViewSelectChannel(ch);
      if (landscape())
        if (auto o = self->operationVideoDelegate.lock()) o->landOperationShowAndHidden(true);
      if (self->moreVideoView) self->moreVideoView->setUserInteractionEnabled(true);
      self->releaseLockLater(true);
    });
    return;
  }
  if (!videosScrollView->isHidden() && currentWindowNumber >= 2 && !landscape() && isChnageMore) {
    isChangeSingle = false;
    t->setConnectInfoTVSizeWindowNumber(currentWindowNumber);
    const int n = currentWindowNumber;
    moreVideoCurrentPage = (selectedChannel + n - 1) / n;
    setMoreVideoViewWithWindowNumber(n);
  }
}

// ---- paging --------------------------------------------------------------------------------------------------

void QLKAllConnectViewController::scrollViewWillBeginDragging(UIScrollView& scrollView) {
  lastContentOffsetX = scrollView.contentOffset().x;
}

void QLKAllConnectViewController::scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) {
  (void)decelerate;
  const double x = scrollView.contentOffset().x;
  if (x > lastContentOffsetX) scrollDirection = 0;
  if (x < lastContentOffsetX) scrollDirection = 1;
}

void QLKAllConnectViewController::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
  const double w = scrollView.bounds().size.width;
  if (w <= 0) return;
  const int q = static_cast<int>(scrollView.contentOffset().x / w) + 1;
  if (&scrollView == videosScrollView.get()) {
    pageSingleView(q);
  } else if (&scrollView == moreVideoView.get()) {
    pageMultiView(q);
  }
}

void QLKAllConnectViewController::pageSingleView(int q) {
  if (q == scrollIndex) return;
  scrollIndex = q;
  if (auto d = changeSingleWindowDelgate.lock()) d->slideAndChangeReleaseRecordAndAudioNlocalChannel(selectedChannel);
  const int tiles = static_cast<int>(videosArray.size());
  auto port = HVLiveDevicePort::current();
  std::vector<int> drop;
  if (scrollDirection == 1) {
    for (int ch = q + 1; ch <= tiles; ++ch) drop.push_back(ch);
  } else if (q > 1) {
    for (int ch = 1; ch <= q - 1; ++ch) drop.push_back(ch);
  }
  for (int ch : drop) {
    dispatch_async(background(), [port, ch] {
      port->disconnect(ch);
      dispatch_async(dispatch_get_main_queue(), [port] { port->changeSingleVideoConnectStatus(false); });
    });
  }
  auto tile = getCurrentVideoView(q);
  if (tile) {
    if (tile->videoStatus == 2 || tile->videoStatus == 3) {
      tile->setConnectInfoTVSizeWindowNumber(1);
    } else {
      tile->changeStatusLabel(NSLocalizedString("video_connecting"));
      tile->connectVideo();
    }
  }
  selectedChannel = q;
  if (auto op = operationVideoDelegate.lock()) op->changeNavTitleContentChannel(selectedChannel, currentWindowNumber);
  if (auto d = changeSingleWindowDelgate.lock()) d->changeSingleWindowNlocalChannel(q);
}

void QLKAllConnectViewController::pageMultiView(int q) {
  if (q == moreVideoCurrentPage) return;
  isChangeSingle = false;
  moreVideoCurrentPage = q;
  const int n = currentWindowNumber;
  if ((q - 1) * n < static_cast<int>(deviceInfoModelArray.size())) selectedChannel = (q - 1) * n + 1;
  setMoreVideoViewWithWindowNumber(n);
}
