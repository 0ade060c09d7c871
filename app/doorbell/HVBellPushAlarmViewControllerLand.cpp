// The call screen in landscape: its tool bar, the talk indicator over the video, forced rotation and the
// rotation rules, the relayout of every turn in both directions, and the video's zoom.
#include <algorithm>

#include "app/doorbell/BellCallCommon.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/video/TwinkleView.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/view_controller.h"

using namespace bellcall;

namespace {

// Notched screens keep the video clear of the sensor housing on both sides.
double x0() { return notched() ? 44 : 0; }
double cut() { return notched() ? 88 : 0; }

}  // namespace

void HVBellPushAlarmViewController::creatLandTool() {
  // Built in portrait: the bar lies along what becomes the bottom edge in landscape.
  landToolBar = HVBellLandToolView::initWithFrame(CGRectMake(x0(), view()->bounds().size.width - 90, L() - cut(), 90));
  landToolBar->setHidden(true);
  landToolBar->videoVC = std::static_pointer_cast<HVBellLandToolOwner>(self());
  landToolBar->videoTest = false;
  landToolBar->selectLocalChannel = 1;
  landToolBar->deviceModel = deviceModel;
  landToolBar->delegate = std::static_pointer_cast<HVRealVideoLandClickDelegate>(self());
  landToolBar->delegateVC = std::static_pointer_cast<QLKNimbrelSDKCaptureDelegate>(self());
  view()->addSubview(landToolBar);
}

void HVBellPushAlarmViewController::releaseLandToolBar() {
  if (!landToolBar) return;
  // The bar holds the screen weakly; cutting the links keeps a late tap on the detached bar from reaching it.
  landToolBar->delegateVC.reset();
  landToolBar->delegate.reset();
  landToolBar->videoVC.reset();
  landToolBar->removeFromSuperview();
  landToolBar.reset();
}

void HVBellPushAlarmViewController::HVRealVideoLandClick(int tag) {
  if (tag != 7) return;
  auto talk = landButton(7);
  if (talk && talk->isSelected()) {
    addTalkIndicator();
  } else {
    removeTalkIndicator();
  }
  chatButtonClick(chatBtn);
}

void HVBellPushAlarmViewController::addTalkIndicator() {
  if (!showVideoView || landTalkView) return;
  const CGRect b = showVideoView->bounds();
  landTalkView = std::make_shared<UIView>(CGRectMake((b.size.width - 100) / 2, (b.size.height - 40) / 2, 100, 40));
  landTalkView->setBackgroundColor(UIColor::blackColor());
  landTalkView->setAlpha(0.5);
  landTalkView->layer()->cornerRadius = 6;
  landTalkView->setAccessibilityIdentifier("landTalkView");
  audioView = QLKChatAudioView::initWithFrame(CGRectMake(0, -5, 100, 50));
  audioView->setBackgroundColor(UIColor::clearColor());
  audioView->setUserInteractionEnabled(false);
  audioView->setColor(UIColor::whiteColor());
  landTalkView->addSubview(audioView);
  showVideoView->addSubview(landTalkView);
}

void HVBellPushAlarmViewController::removeTalkIndicator() {
  if (audioView) audioView->destroyView();
  audioView.reset();
  if (landTalkView) landTalkView->removeFromSuperview();
  landTalkView.reset();
}

void HVBellPushAlarmViewController::gotoLandscape(bool land) { UIDevice::currentDevice().setOrientation(land ? 3 : 1); }

void HVBellPushAlarmViewController::allScreenButton() {
  if (!isLand && captureShareView) return;
  gotoLandscape(true);
}

void HVBellPushAlarmViewController::tapClicked() {
  if (!isLand || !landToolBar) return;
  auto bar = landToolBar;
  const double y = S() - 90, w = L() - cut();
  if (bar->isHidden()) {
    bar->setHidden(false);
    view()->bringSubviewToFront(bar);
    UIView::animateWithDuration(0.5, [bar, y, w] { bar->setFrame(CGRectMake(x0(), y, w, 90)); });
    return;
  }
  UIView::animateWithDuration(
      0.5, [bar, w] { bar->setFrame(CGRectMake(x0(), S(), w, 90)); }, [bar](bool) { bar->setHidden(true); });
}

unsigned HVBellPushAlarmViewController::supportedInterfaceOrientations() const {
  // The ring layout is built once, upright, and never turned: until the page may turn (answered, or live once it
  // has loaded) it takes portrait alone, so a ring that comes over a turned page turns the interface upright
  // before the page loads, its answer and hang-up inside the window. Refusing only the turn (shouldAutorotate)
  // left the interface turned, the portrait ring layout at the landscape size, its buttons below the screen.
  return isAllowLand ? UIInterfaceOrientationMaskAllButUpsideDown : UIInterfaceOrientationMaskPortrait;
}

void HVBellPushAlarmViewController::willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) {
  BaseViewController::willRotateToInterfaceOrientation(to, duration);
  // A ring not yet answered keeps its layout: turned back upright after a page over it was turned, it is already
  // laid out for upright.
  if (!isAllowLand) return;
  willAnimateRotationToInterfaceOrientation(to, duration);
}

void HVBellPushAlarmViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation to, double) {
  const bool land = to != UIInterfaceOrientationPortrait;
  // The view takes its new size after this call: the frames come from the screen's sides.
  const double s = S(), l = L(), e = moreExtraWidth();
  const double w = land ? l : s, h = land ? s : l;
  isLand = land;
  for (const auto& v : {moreDetailView, moreDetailBackView, replyBackView})
    if (v) v->setHidden(true);

  if (showVideoView && showVideoView->videoBackView) {
    auto z = showVideoView->videoBackView;
    z->setZoomScale(1);
    z->maximumZoomScale = 3;
    z->minimumZoomScale = 1;
  }
  if (allConnectViewCManager && allConnectViewCManager->videosScrollView) {
    allConnectViewCManager->videosScrollView->setFrame(land ? CGRectMake(x0(), 0, l - cut(), s)
                                                            : CGRectMake(0, u(266), s, u(488)));
    if (showVideoView) {
      const CGRect inner = allConnectViewCManager->videosScrollView->bounds();
      showVideoView->setFrame(inner);
      if (showVideoView->videoView) showVideoView->videoView->setFrame(inner);
      if (showVideoView->videoBackView) {
        showVideoView->videoBackView->setFrame(inner);
        showVideoView->videoBackView->setContentSize(inner.size);
      }
      showVideoView->layer()->cornerRadius = 0;
    }
  }
  BellCallFacade::shared()->RemoteSetGlViewFrame(1);
  if (showVideoView && (showVideoView->videoStatus == 1 || showVideoView->videoStatus == 2))
    showVideoView->changeStatusLabel(showVideoView->tipString);

  const CGRect all = CGRectMake(0, 0, w, h);
  if (land) {
    backButton->setFrame(CGRectMake(notched() ? 53 : 9, 0, 44, 44));
    backButton->setImage(UIImage::imageNamed("btn-land-back-n"), UIControlStateNormal);
    const double sIn = notched() ? 44 : 0;
    moreButton->setFrame(CGRectMake(l - (u(30) - 10) - 44 - sIn, 0, 44, 44));
    moreDetailView->setFrame(CGRectMake(l - u(438) - u(20) - sIn - e, 50, u(438) + e, u(339)));
    replyTableView->setFrame(CGRectMake(l, 0, replyLandWidth(), s));
  } else {
    backButton->setFrame(CGRectMake(9, T(), 44, 44));
    backButton->setImage(backArrow(), UIControlStateNormal);
    moreButton->setFrame(CGRectMake(w - (u(30) - 10) - 44, T(), 44, 44));
    moreDetailView->setFrame(CGRectMake(w - u(20) - u(438) - e, u(166), u(438) + e, u(339)));
    replyTableView->setFrame(CGRectMake(0, h, w, u(560)));
  }
  moreDetailBackView->setFrame(all);
  replyBackView->setFrame(all);

  titleLabel->setHidden(land);
  if (batteryImageView) batteryImageView->setHidden(land);
  if (changeLandBtn) changeLandBtn->setHidden(land);
  if (landToolBar) {
    landToolBar->setHidden(!land);
    if (land) {
      landToolBar->setFrame(CGRectMake(x0(), s - 90, l - cut(), 90));
      view()->bringSubviewToFront(landToolBar);
    }
  }
  if (land) {
    if (chatBtn->isSelected() && !landTalkView) addTalkIndicator();
  } else {
    if (shareImageView) shareImageView->setHidden(true);
    removeTalkIndicator();
  }

  if (recordBtn->isSelected()) videoStartCallBack();
  if (audioPlayer) {
    audioPlayer->stop();
    audioPlayer->delegate.reset();
    audioPlayer.reset();
  }
  if (captureShareView) {
    captureShareView->removeFromSuperview();
    captureShareView->closeDelegate.reset();
    captureShareView.reset();
  }
}

std::shared_ptr<UIView> HVBellPushAlarmViewController::viewForZoomingInScrollView(UIScrollView& scrollView) {
  if (!showVideoView || showVideoView->videoBackView.get() != &scrollView) return nullptr;
  return showVideoView->videoView;
}
