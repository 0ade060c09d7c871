// The multi-screen manager's fisheye view points: loading them from the web service onto a fisheye tile,
// showing and hiding them, the moving tile that marks a new one, opening and deleting one.
#include <cstdio>
#include <cstdlib>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/text_utils.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

using namespace multiscreen;

namespace {

constexpr long kDeleteAlertTag = 101;

Json::Value sessionParams() {
  Json::Value p;
  p["sid"] = AccountSessionStore::userSession();
  return p;
}

// A text value as it is; anything else (numbers too) is no text.
std::string textOf(const Json::Value& v) { return v.isString() ? safe::text(v).value_or("") : ""; }

// The two fractions of a region text ("x-y"); a missing or empty part is 0.5.
std::pair<double, double> regionPoint(const std::string& region) {
  const size_t dash = region.find('-');
  const std::string xs = region.substr(0, dash), ys = dash == std::string::npos ? "" : region.substr(dash + 1);
  return {xs.empty() ? 0.5 : std::strtod(xs.c_str(), nullptr), ys.empty() ? 0.5 : std::strtod(ys.c_str(), nullptr)};
}

std::string regionText(double x, double y) {
  char text[64];
  std::snprintf(text, sizeof text, "%f-%f", x, y);
  return text;
}

}  // namespace

bool QLKAllConnectViewController::fisheyeOwnPoints(const std::shared_ptr<HVVideoView>& tile) const {
  return tile && tile->deviceModel && tile->deviceModel->isFish.value_or("") == "1" &&
         std::strtol(tile->deviceModel->permission.c_str(), nullptr, 10) == 0 && !isFishEyePushed && !isMoreVideo;
}

void QLKAllConnectViewController::addFisheyeView(const std::shared_ptr<HVVideoView>& tile, bool isHide) {
  if (!tile || !tile->deviceModel) return;
  Json::Value params = sessionParams();
  params["wcGuid"] = tile->deviceModel->deviceGuid;
  const std::string path = "/device/wcList";
  std::weak_ptr<QLKAllConnectViewController> weak = shared_from_this();
  std::weak_ptr<HVVideoView> weakTile = tile;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, path), path, params,
      [weak, weakTile, isHide](const Json::Value& data) {
        auto self = weak.lock();
        auto t = weakTile.lock();
        if (!self || !t) return;
        auto subs = t->subviews();
        for (auto& v : subs)
          if (auto d = std::dynamic_pointer_cast<HVDragView>(v); d && d != self->moveDragView) d->removeFromSuperview();
        self->fishEyeViewArray.clear();
        if (!data.isArray()) return;
        const bool tipSeen = NSUserDefaults::standardUserDefaults().boolForKey("fishEyeDragViewTip");
        const double w = t->bounds().size.width, h = t->bounds().size.height;
        for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
          const Json::Value& r = data[i];
          if (!r.isObject()) continue;
          const std::string region = textOf(safe::objectForKey(r, "region"));
          const auto [x, y] = regionPoint(region);
          auto drag = HVDragView::initWithFrame(CGRectMake(w * x, h * y, 0, 0), t);
          if (!tipSeen && i + 1 == data.size()) drag->title = NSLocalizedString("drag_view_top_title_two");
          drag->wcGuid = t->deviceModel->deviceGuid;
          drag->deviceGuid = textOf(safe::objectForKey(r, "deviceGuid"));
          if (safe::objectForKey(r, "device_username").isString())
            drag->deviceUsername = textOf(safe::objectForKey(r, "device_username"));
          if (safe::objectForKey(r, "device_password").isString())
            drag->devicePassword = textOf(safe::objectForKey(r, "device_password"));
          drag->region = region;
          drag->nickname = textOf(safe::objectForKey(r, "nickname"));
          drag->isSetting = false;
          drag->delegate = self;
          drag->show();
          self->fishEyeViewArray.push_back(drag);
          t->addSubview(drag);
          t->bringSubviewToFront(drag);
          drag->setHidden(isHide);
        }
      },
      [](const HVNetError& error) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg); });
}

void QLKAllConnectViewController::updateFisheyeViews(const std::shared_ptr<UIView>& tile) {
  if (!tile) return;
  const double w = tile->bounds().size.width, h = tile->bounds().size.height;
  for (auto& v : tile->subviews()) {
    auto d = std::dynamic_pointer_cast<HVDragView>(v);
    if (!d) continue;
    const auto [x, y] = regionPoint(d->region);
    d->setFrame(CGRectMake(w * x, h * y, 0, 0));
    d->superView = tile;
    d->update();
  }
}

void QLKAllConnectViewController::addMoveFisheyeView(const std::shared_ptr<UIView>& tile, const std::string& region) {
  if (!tile) return;
  const auto [x, y] = regionPoint(!region.empty() ? region : (moveDragView ? moveDragView->region : ""));
  auto move =
      HVDragView::initWithFrame(CGRectMake(tile->bounds().size.width * x, tile->bounds().size.height * y, 0, 0), tile);
  moveDragView = move;
  if (!NSUserDefaults::standardUserDefaults().boolForKey("fishEyeMoveDragViewTip"))
    move->title = NSLocalizedString("drag_view_top_title_one");
  move->deviceGuid = NSLocalizedString("drag_view_move_text");
  move->region = !region.empty() ? region : regionText(x, y);
  move->isSetting = true;
  move->setHidden(false);
  move->show();
  tile->addSubview(move);
  tile->bringSubviewToFront(move);
}

int QLKAllConnectViewController::getMoveFisheyeViewIsCover(const std::shared_ptr<UIView>& tile) {
  if (!tile) return 0;
  const CGRect sb = UIScreen::mainScreen().bounds();
  const double S = std::min(sb.size.width, sb.size.height);
  auto m = moveDragView;
  int counted = 0;
  for (auto& sub : tile->subviews()) {
    auto v = std::dynamic_pointer_cast<HVDragView>(sub);
    if (!v || v == m) continue;
    ++counted;
    if (!m) continue;
    const CGRect vf = v->frame(), mf = m->frame();
    double a, b;
    if (v->isRight) {
      a = vf.origin.x + vf.size.width;
      b = m->isRight ? mf.origin.x + mf.size.width : mf.origin.x + S * 30 / 720;
    } else if (!m->isRight) {
      a = vf.origin.x;
      b = mf.origin.x;
    } else {
      a = vf.origin.x + 30;
      b = mf.origin.x + mf.size.width;
    }
    if (a == b && vf.origin.y == mf.origin.y) return 1;
  }
  return counted > 5 ? 2 : 0;
}

std::vector<std::string> QLKAllConnectViewController::getFisheyeViewArray() const {
  std::vector<std::string> out;
  for (auto& d : fishEyeViewArray) out.push_back(d->deviceGuid);
  return out;
}

void QLKAllConnectViewController::removeMoveFisheyeView() {
  if (!moveDragView) return;
  moveDragView->setHidden(true);
  moveDragView->removeFromSuperview();
}

void QLKAllConnectViewController::releaseFisheyeViews() {
  if (moveDragView) {
    moveDragView->setHidden(true);
    moveDragView->removeFromSuperview();
    moveDragView.reset();
  }
  for (auto& d : fishEyeViewArray) d->removeFromSuperview();
  fishEyeViewArray.clear();
}

// `hide` is the state the markers end in, as UIView::setHidden and addFisheyeView's flag take it: true fades
// them out, false brings them in. Callers pass the state they want, not whether to show.
void QLKAllConnectViewController::showOrHideFishEyeDragView(bool hide) {
  if (fishEyeViewArray.empty()) return;
  for (auto& d : fishEyeViewArray) d->setHidden(false);
  auto views = fishEyeViewArray;
  UIView::animateWithDuration(
      0.5,
      [views, hide] {
        for (auto& d : views) d->setAlpha(hide ? 0 : 1);
      },
      [views, hide](bool) {
        for (auto& d : views) d->setHidden(hide);
      });
}

void QLKAllConnectViewController::addMoveTapGestureRecognizer(const std::shared_ptr<UIView>& view) {
  auto self = shared_from_this();
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(self, &QLKAllConnectViewController::moveTap);
  view->addGestureRecognizer(tap);
  auto pan = std::make_shared<UIPanGestureRecognizer>();
  pan->addTarget(self, &QLKAllConnectViewController::movePan);
  view->addGestureRecognizer(pan);
}

void QLKAllConnectViewController::moveTo(UIGestureRecognizer& recognizer) {
  auto view = recognizer.view();
  if (!view || !moveDragView) return;
  const CGPoint p = recognizer.locationInView(view);
  moveDragView->setFrame(CGRectMake(p.x, p.y, 0, 0));
  moveDragView->region = regionText(p.x / view->bounds().size.width, p.y / view->bounds().size.height);
  moveDragView->setHidden(false);
  moveDragView->update();
  NSUserDefaults::standardUserDefaults().setBool(true, "fishEyeMoveDragViewTip");
  NSUserDefaults::standardUserDefaults().synchronize();
  moveDragView->setIsMoveTipHide(true);
}

void QLKAllConnectViewController::moveTap(UITapGestureRecognizer& recognizer) { moveTo(recognizer); }
void QLKAllConnectViewController::movePan(UIPanGestureRecognizer& recognizer) { moveTo(recognizer); }

void QLKAllConnectViewController::HVDragViewTapClickWithInfo(const Json::Value& info) {
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(textOf(safe::objectForKey(info, "deviceGuid")));
  if (auto op = operationVideoDelegate.lock()) op->fishEyePushPointVideo(it != devices.end() ? it->second : nullptr);
}

void QLKAllConnectViewController::HVDragViewLongPressClickWithInfo(const Json::Value& info) {
  fishEyeDragDic = info;
  if (dragAlert && dragAlert->isOnShowing()) return;
  const std::string message =
      tv::uikit::fillFirst(NSLocalizedString("drag_view_delete_msg"), textOf(safe::objectForKey(info, "deviceGuid")));
  dragAlert = QLAlertView::initWithTitle("", message, shared_from_this(), NSLocalizedString("cancel"),
                                         NSLocalizedString("sure"));
  dragAlert->setTag(kDeleteAlertTag);
  dragAlert->show();
}

void QLKAllConnectViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                                const std::string&, int) {
  if (alert.tag() != kDeleteAlertTag || index != 1) return;
  alert.hide();
  ProgressHUD::show("", true);
  Json::Value params = sessionParams();
  params["wcGuid"] = textOf(safe::objectForKey(fishEyeDragDic, "wcGuid"));
  params["deviceGuid"] = textOf(safe::objectForKey(fishEyeDragDic, "deviceGuid"));
  const std::string path = "/device/wcDel";
  std::weak_ptr<QLKAllConnectViewController> weak = shared_from_this();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, path), path, params,
      [weak](const Json::Value&) {
        ProgressHUD::dismiss();
        auto self = weak.lock();
        if (!self) return;
        auto selected = self->getCurrentVideoView(self->selectedChannel);
        self->addFisheyeView(selected, false);
        if (self->moveDragView && !self->moveDragView->isHidden()) self->addMoveFisheyeView(selected, "");
      },
      [](const HVNetError& error) {
        ProgressHUD::dismiss();
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg);
      });
}
