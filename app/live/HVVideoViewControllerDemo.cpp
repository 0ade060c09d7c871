// The live page's demonstration mode: no device of the user's, but the stream of one demonstration camera of
// the second brand, played by that brand's player inside one tile. The signature the maker's services expect
// is made from build settings (salt and mixing constants), never written to a log.
#include <filesystem>

#include "app/live/HVVideoViewController.h"
#include "app/live/LivePageSupport.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/Base64Helper.h"
#include "connectlib/secondbrand/ZerviaOSVideoSta.h"
#include "platform/base/crypto.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

#ifndef TOLLIVANE_DEMO_DEVICE
#define TOLLIVANE_DEMO_DEVICE "Z00000000000"
#endif
#ifndef TOLLIVANE_DEMO_PHONE
#define TOLLIVANE_DEMO_PHONE "00000000000"
#endif
#ifndef TOLLIVANE_DEMO_SALT
#define TOLLIVANE_DEMO_SALT ""
#endif
#ifndef TOLLIVANE_DEMO_MIX
#define TOLLIVANE_DEMO_MIX 7, 13, 0x5a5a5a
#endif

using live::prefs;
using live::textOf;

namespace {

struct Mix {
  int32_t m, k, x;
};
constexpr Mix kMix{TOLLIVANE_DEMO_MIX};

// The player's view goes into the tile: it draws off screen and the tile shows its pictures.
class TileParent : public ZrParentView {};

std::string demoHost() {
  const std::string host = prefs().stringForKey("demoStreamService");
  return host.empty() ? "ThirdService" : "demoStreamService";
}

}  // namespace

int32_t HVVideoViewController::getRandomNumber(int32_t from, int32_t to) {
  uint32_t r = 0;
  tv::randomBytes(&r, sizeof r);
  const int64_t span = int64_t(to) - int64_t(from) + 1;
  if (span <= 0) return from;
  return int32_t(int64_t(from) + int64_t(r % uint64_t(span)));
}

std::string HVVideoViewController::visitSignature(const std::string& prefix, int32_t r) {
  // 32-bit signed arithmetic, wrapping as the services compute it.
  const int32_t v = int32_t(uint32_t(r % kMix.m) + uint32_t(r) * uint32_t(kMix.k)) ^ kMix.x;
  return Base64Helper::md5HexDigest(prefix + std::to_string(v) + TOLLIVANE_DEMO_SALT);
}

void HVVideoViewController::initZerviaPlaySDK() {
  const int32_t r1 = getRandomNumber(1000000, 9999999);
  Json::Value visit(Json::objectValue);
  visit["type"] = std::to_string(r1);
  visit["appType"] = "1";
  visit["sig"] = visitSignature("1", r1);
  const std::string command = "/otherManage/hvVisitClick.do";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", command), command, visit, [](const Json::Value&) {},
      [](const HVNetError&) {});
  if (!zrVideoSta) zrVideoSta = std::make_shared<ZerviaOSVideoSta>();
  const double w = view()->bounds().size.width;
  ZerviaVideoView = HVVideoView::initWithFrame(CGRectMake(0, 0, w, w * 488 / 720));
  ZerviaVideoView->videoTest = true;
  view()->addSubview(ZerviaVideoView);
  ZerviaVideoView->changeStatusLabel(NSLocalizedString("video_connecting"));
  const CGRect b = ZerviaVideoView->bounds();
  zrPlayerView = zrVideoSta->addVideoView(std::make_shared<TileParent>(), ZrRect{0, 0, b.size.width, b.size.height},
                                          TOLLIVANE_DEMO_PHONE, "V1.0.1");
  if (zrPlayerView) {
    openGLView = std::make_shared<UIImageView>(b);
    openGLView->setUserInteractionEnabled(false);
    ZerviaVideoView->insertSubviewAtIndex(openGLView, 0);
  }
  std::weak_ptr<HVVideoViewController> weak = weakSelf();
  std::weak_ptr<HVVideoView> weakTile = ZerviaVideoView;
  zrVideoSta->setZrVideoWaitLoadingBlock([] {});
  zrVideoSta->setZrVideoGetSteamErrorBlock([weak, weakTile](const std::string*) {
    auto s = weak.lock();
    auto tile = weakTile.lock();
    if (s && s->zrVideoSta) s->zrVideoSta->stopVideo();
    if (s) s->stopDemoPictures();
    if (!tile) return;
    tile->videoStatus = 1;
    tile->showSingleLabel(NSLocalizedString("connectResultInfo_4"));
  });
  zrVideoSta->setZrVideoPlayingSuccessBlock([weak, weakTile] {
    if (auto tile = weakTile.lock()) tile->dismissStatusLabel();
    if (auto s = weak.lock()) s->startDemoPictures();
  });
  if (!openGLView) return;
  std::error_code ec;
  std::filesystem::create_directories(tv::sandbox::documents() + "/ZerviaLOG", ec);
  const int32_t r2 = getRandomNumber(1000000, 9999999);
  Json::Value params(Json::objectValue);
  params["type"] = std::to_string(r2);
  params["deviceGuid"] = TOLLIVANE_DEMO_DEVICE;
  params["channelId"] = "00";
  params["sig"] = visitSignature(std::string("00") + TOLLIVANE_DEMO_DEVICE, r2);
  const std::string url = HVAFNetWorkingHelp::serviceURL(demoHost(), "/ThirdService/device/smUrl");
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      url, url, params,
      [weak](const Json::Value& data) {
        const std::string address = textOf(live::member(data, "url"));
        live::onMain([weak, address] {
          auto s = weak.lock();
          if (!s || !s->zrVideoSta) return;
          s->videoTestUrl = address;
          s->zrVideoSta->startFetchAndDisplay(address.empty() ? nullptr : &s->videoTestUrl);
        });
      },
      [weakTile](const HVNetError&) {
        live::onMain([weakTile] {
          if (auto tile = weakTile.lock()) tile->showSingleLabel(NSLocalizedString("connectResultInfo_4"));
        });
      });
}

void HVVideoViewController::startDemoPictures() {
  stopDemoPictures();
  std::weak_ptr<HVVideoViewController> weak = weakSelf();
  // The player draws off screen; the tile shows its latest picture.
  demoPictureTimer = NSTimer::scheduledTimerWithTimeInterval(1.0 / 15, true, [weak](const std::shared_ptr<NSTimer>&) {
    auto s = weak.lock();
    if (!s || !s->zrPlayerView || !s->openGLView) return;
    const ZrImage picture = s->zrPlayerView->glToUIImage();
    if (picture.width <= 0 || picture.height <= 0) return;
    if (auto image = std::dynamic_pointer_cast<UIImageView>(s->openGLView))
      image->setImage(UIImage::imageWithRGBA(picture.rgba.data(), picture.width, picture.height, picture.width * 4));
  });
}

void HVVideoViewController::stopDemoPictures() {
  if (demoPictureTimer) demoPictureTimer->invalidate();
  demoPictureTimer.reset();
}

void HVVideoViewController::stopDemoPlayer() {
  stopDemoPictures();
  if (openGLView && zrVideoSta) zrVideoSta->stopVideo();
}

void HVVideoViewController::restartDemoPlayer() {
  std::error_code ec;
  std::filesystem::create_directories(tv::sandbox::documents() + "/ZerviaLOG", ec);
  if (zrVideoSta) zrVideoSta->startFetchAndDisplay(videoTestUrl.empty() ? nullptr : &videoTestUrl);
}

void HVVideoViewController::rotateDemonstration(UIInterfaceOrientation to) {
  if (to == 2 || !ZerviaVideoView) return;
  const double playerHeight = (live::screenMode(640, 960) || live::isPad()) ? width * 3 / 5 : width * 3 / 4;
  if (to == 3 || to == 4) {
    if (realTimeBar && !realTimeBar->isHidden()) {
      tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this);
      showOrHideenBar();
    }
    if (realTimeBar) realTimeBar->setFrame(CGRectMake(0, width, width, realTimeBar->frame().size.height));
    if (PTZView) PTZView->removeFromSuperview();
    if (!blackBackView) {
      blackBackView = std::make_shared<UIView>(CGRectMake(0, 0, height, width));
      blackBackView->setBackgroundColor(UIColor::blackColor());
      view()->insertSubviewBelowSubview(blackBackView, ZerviaVideoView);
    }
    if (tapHidden) ZerviaVideoView->removeGestureRecognizer(tapHidden);
    tapHidden = std::make_shared<UITapGestureRecognizer>();
    tapHidden->addTarget(self(), &HVVideoViewController::tapClicked);
    ZerviaVideoView->addGestureRecognizer(tapHidden);
    if (OperationView) OperationView->setHidden(true);
    navBar->setHidden(false);
    navBar->setTitleWithString(NSLocalizedString("device_experience"));
    navBar->titleLabel->setHidden(false);
    landToolBar->setHidden(false);
    landToolBar->updateStream();
    view()->bringSubviewToFront(navBar);
    prefs().setBool(true, "HVLand");
    prefs().synchronize();
    view()->bringSubviewToFront(landToolBar);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    UIApplication::sharedApplication().statusBarHidden = true;
    landView = true;
    ZerviaVideoView->setFrame(CGRectMake(widthForIphoneX1, 0, height - widthForIphoneX2, width));
    if (openGLView) openGLView->setFrame(CGRectMake(0, 0, height - widthForIphoneX2, width));
    landBackBtn->setHidden(false);
    view()->bringSubviewToFront(landBackBtn);
    return;
  }
  if (tapHidden) ZerviaVideoView->removeGestureRecognizer(tapHidden);
  navBar->setHidden(true);
  if (OperationView) OperationView->setHidden(false);
  landBackBtn->setHidden(true);
  UIApplication::sharedApplication().statusBarHidden = false;
  if (blackBackView) blackBackView->removeFromSuperview();
  blackBackView.reset();
  ZerviaVideoView->setFrame(CGRectMake(0, 0, width, playerHeight));
  if (openGLView) openGLView->setFrame(CGRectMake(0, 0, width, playerHeight));
  landView = false;
  prefs().setBool(false, "HVLand");
  prefs().synchronize();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false);
  navBar->TDLocationTipView->setHidden(true);
  landToolBar->setHidden(true);
  landToolBar->setFrame(CGRectMake(widthForIphoneX1, width - 90, height - widthForIphoneX2, 90));
  if (realTimeBar) {
    const double h = realTimeBar->frame().size.height;
    realTimeBar->setFrame(CGRectMake(0, playerHeight - h, width, h));
    realTimeBar->setHidden(false);
    const double bottom = playerHeight;
    const double viewHeight = view()->bounds().size.height;
    if (OperationView)
      OperationView->setFrame(
          CGRectMake(0, bottom + 7, view()->bounds().size.width, viewHeight - bottom - (showAdBanner ? 64 : 0)));
  }
}
