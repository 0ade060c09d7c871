// The live page's ways into the pictures of other devices: placing a new view point on an own fisheye camera,
// opening the camera of a view point on a page of its own, and a cat-eye's album on its own storage.
#include "app/devices/QLPlayBackManager.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"

using live::prefs;
using live::textOf;

void HVVideoViewController::fishEyeAddBtnClick() {
  auto button = fishEyeAddBtn;
  if (!button) return;
  auto tile = currentTile();
  auto manager = allConnectViewCManager;
  button->setSelected(!button->isSelected());
  if (button->isSelected()) {
    if (manager && manager->getFisheyeDragViewCount() >= 6) {
      live::toast("drag_view_add_device_err_info2");
      button->setSelected(false);
      return;
    }
    if (!tile || tile->isShowVideoView != 3) {
      live::toast("Operation_video_alert");
      button->setSelected(false);
      return;
    }
    autoLand = false;  // no turning while a view point is placed
    // Leaving the placing mode reads "Done", not the account's log-out.
    button->setTitle(NSLocalizedString("drag_view_mode_done"), UIControlStateSelected);
    button->setTitleColor(UIColor::colorWithRed(80 / 255.0, 84 / 255.0, 88 / 255.0, 1), UIControlStateSelected);
    button->setImage(nullptr, UIControlStateNormal);
    if (fishEyeOperationView) {
      fishEyeOperationView->setHidden(false);
      view()->bringSubviewToFront(fishEyeOperationView);
    }
    if (realTimeBar) realTimeBar->setHidden(true);
    if (OperationView) OperationView->setHidden(true);
    for (const auto& r : std::vector(tile->gestureRecognizers())) tile->removeGestureRecognizer(r);
    if (!manager) return;
    // The saved points step aside for the new marker, except on the first entry, which shows them once.
    if (prefs().boolForKey("fishEyeDragViewTip")) {
      manager->showOrHideFishEyeDragView(true);
    } else if (manager->getFisheyeDragViewCount() > 0) {
      prefs().setBool(true, "fishEyeDragViewTip");
      prefs().synchronize();
      manager->addFisheyeView(tile, false);
    } else {
      manager->showOrHideFishEyeDragView(true);
    }
    manager->addMoveFisheyeView(tile, "0.5-0.5");
    manager->addMoveTapGestureRecognizer(tile);
    return;
  }
  autoLand = true;
  button->setTitle("", UIControlStateNormal);
  button->setImage(UIImage::imageNamed("nav_icon_addDev_new"), UIControlStateNormal);
  if (fishEyeOperationView) fishEyeOperationView->setHidden(true);
  if (realTimeBar) {
    realTimeBar->setHidden(false);
    view()->bringSubviewToFront(realTimeBar);
  }
  // Cat-eye viewers have a panel of their own; the camera panel stays hidden for them.
  if (OperationView)
    OperationView->setHidden(live::upperFirst(textOf(safe::objectForKey(deviceModel, "deviceGuid"))) == 'C');
  if (CatOperationView)
    CatOperationView->setHidden(live::upperFirst(textOf(safe::objectForKey(deviceModel, "deviceGuid"))) != 'C');
  if (tile) {
    for (const auto& r : std::vector(tile->gestureRecognizers())) tile->removeGestureRecognizer(r);
    if (manager) {
      manager->removeMoveFisheyeView();
      manager->resetOneTapGestureRecognizer(tile);
    }
  }
  prefs().setBool(true, "fishEyeMoveDragViewTip");
  prefs().synchronize();
}

void HVVideoViewController::addDeviceBtnClick() {
  auto tile = currentTile();
  if (allConnectViewCManager && allConnectViewCManager->getMoveFisheyeViewIsCover(tile) == 1) {
    live::toast("drag_view_add_device_err_info1");
    return;
  }
  addChannelClick(landView, true);
}

void HVVideoViewController::fishEyePushPointVideo(const std::shared_ptr<DeviceInfoModel>& model) {
  if (!model) return;
  if (fishEyeAddBtn && fishEyeAddBtn->isSelected()) return;  // the view points are being edited
  ProgressHUD::show("", false);
  const int tiles = allConnectViewCManager ? int(allConnectViewCManager->videosArray.size()) : 0;
  auto weak = weakSelf();
  // Disconnects block on the device libraries: off the main loop, then the new page on it. Ordered here, after the
  // windows' connects, they end also one still on its way to the facade.
  const uint64_t asked = QLKNimbrelSDK::issueMark();
  live::onGlobal([weak, tiles, model, asked] {
    auto facade = HVLiveFacade::shared();
    for (int ch = 1; ch <= tiles; ++ch) facade->disconnect(ch, asked);
    live::onMain([weak, model] {
      auto s = weak.lock();
      ProgressHUD::dismiss();
      if (!s) return;
      s->setControllerOrientation(0);
      s->releaseRecordAndAudioNlocalChannel(s->selectLocalChannel);
      Json::Value params(Json::objectValue);
      params["deviceModel"] = model->dictionary();
      params["permission"] = model->permission;
      params["isDirect"] = model->isDirect;
      params["isFishEye"] = true;
      params["isFishEyePushed"] = true;
      s->isFishEyePush = true;
      auto next = std::make_shared<HVVideoViewController>(params);
      if (auto nav = s->navigationController()) nav->pushViewController(next, false);
    });
  });
}

void HVVideoViewController::gotoCatPlayBackVideo(const std::shared_ptr<HVVideoView>& tile) {
  if (!tile) return;
  if (!playbackAllowed(live::tileField(tile, "permission"), live::tileField(tile, "all_switch")))
    return live::toast("share_noPermission_now");
  if (tile->isShowVideoView != 3) return live::toast("Operation_video_alert");
  setControllerOrientation(0);
  operationStreamView(false);
  releaseRecordAndAudioNlocalChannel(tile->nLocalChannelNumber);
  ProgressHUD::show(NSLocalizedString("loading"));
  auto manager = QLPlayBackManager::sharedInstance();
  manager->setDelegate(std::static_pointer_cast<QLCatPlayBackManagerDelegate>(self()));
  manager->selectLocalChannel = tile->nLocalChannelNumber;
  manager->CatStreamDownload = live::tileField(tile, "constyle") == "1";
  const std::time_t now = std::time_t(double(tv::defaultClock().nowUs()) / 1e6);
  std::tm local{};
  localtime_r(&now, &local);
  manager->remotePlayBackQueryFiles(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, selectLocalChannel);
}

void HVVideoViewController::getPhotos(const CatItems&, const CatItems&) {
  auto weak = weakSelf();
  live::onMain([weak] {
    auto s = weak.lock();
    if (!s) return;
    auto tile = s->currentTile();
    if (!tile) return;
    // A connect-library device answers twice; the album opens on the second answer.
    if (live::tileField(tile, "constyle") == "1" && ++s->callBackTime < 2) return;
    ProgressHUD::dismiss();
    Json::Value params(Json::objectValue);
    params["catStreamDownLoad"] = live::tileField(tile, "constyle") == "1";
    params["deviceInfoModel"] = live::tileRecord(tile);
    params["selectLocalChannel"] = int(s->selectLocalChannel);
    s->pushScreen("HVCatLocalAlbumViewController", params, true);
  });
}

// An own fisheye camera shown alone: a failed or lost connection leaves its view points in view over the tile's
// failure text (they still open their cameras) and takes the tile's own taps, ending an editor in progress; a
// connection gives the taps back, the movable marker's while editing. Either result clears the request to leave
// the page, and a connection that finds it set brings the points back first.
void HVVideoViewController::fisheyeHandOver(const std::shared_ptr<HVVideoView>& tile, int type) {
  auto manager = allConnectViewCManager;
  const Json::Value d = live::tileRecord(tile);
  if (!manager || textOf(safe::objectForKey(d, "isFish")) != "1" ||
      live::integerOf(safe::objectForKey(d, "permission")) != 0 || isFishEyePushed || !manager->moreVideoView ||
      !manager->moreVideoView->isHidden() || changeMoreBtn)
    return;
  auto weak = weakSelf();
  if (type == 1) {
    live::onMain([weak, tile] {
      auto s = weak.lock();
      if (!s || !s->allConnectViewCManager) return;
      auto m = s->allConnectViewCManager;
      if (prefs().boolForKey(live::kNeedBack)) {
        m->showOrHideFishEyeDragView(false);
        prefs().setBool(false, live::kNeedBack);
        prefs().synchronize();
      }
      if (s->fishEyeAddBtn && s->fishEyeAddBtn->isSelected())
        m->addMoveTapGestureRecognizer(tile);
      else
        m->resetOneTapGestureRecognizer(tile);
    });
    return;
  }
  prefs().setBool(false, live::kNeedBack);
  prefs().synchronize();
  live::onMain([weak, tile] {
    auto s = weak.lock();
    if (!s || !s->allConnectViewCManager) return;
    if (s->fishEyeAddBtn && s->fishEyeAddBtn->isSelected()) {
      s->endSelectChannel();
      if (auto tabs = s->tabBarController()) tabs->view()->setBackgroundColor(UIColor::whiteColor());
      s->fishEyeAddBtnClick();
    }
    s->allConnectViewCManager->showOrHideFishEyeDragView(false);
    for (const auto& r : std::vector(tile->gestureRecognizers())) tile->removeGestureRecognizer(r);
  });
}
