// The home table's banner header (mainland-China edition), its footer, the pull-down and pull-up refresh, the
// banner's page links and the native advert in the banner.
#include <algorithm>

#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/screen.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
bool onDeviceAccessPoint() { return HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0; }
bool shortScreenOrPad() {
  const auto mode = UIScreen::mainScreen().currentMode().size;
  return (std::lround(mode.width) == 640 && std::lround(mode.height) == 960) ||
         UIDevice::currentDevice().model().find("iPad") != std::string::npos;
}
std::shared_ptr<NSTimer> after(double seconds, const std::weak_ptr<DEMOHomeViewController>& weak,
                               void (DEMOHomeViewController::*call)()) {
  return NSTimer::scheduledTimerWithTimeInterval(seconds, false, [weak, call](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) ((*s).*call)();
  });
}

// The host (with its port) of an https link; empty for any other link.
std::string httpsHost(const std::string& link) {
  const std::string scheme = "https://";
  if (link.compare(0, scheme.size(), scheme) != 0) return "";
  const size_t end = link.find_first_of("/?#", scheme.size());
  return link.substr(scheme.size(), end == std::string::npos ? std::string::npos : end - scheme.size());
}

// The session id only goes to the service hosts this application is configured with, and only over https.
bool mayCarrySession(const std::string& link) {
  const std::string host = httpsHost(link);
  if (host.empty()) return false;
  for (const char* key :
       {"deviceService", "accountService", "alarmService", "otherService", "ThirdService", "csPlay"}) {
    std::string configured = defaults().stringForKey(key);
    const size_t scheme = configured.find("://");
    if (scheme != std::string::npos) configured = configured.substr(scheme + 3);
    const size_t slash = configured.find('/');
    if (slash != std::string::npos) configured = configured.substr(0, slash);
    if (!configured.empty() && configured == host) return true;
  }
  return false;
}

bool truthy(const Json::Value& v) { return safe::boolean(v).value_or(false); }

}  // namespace

bool DEMOHomeViewController::bannersEnabled() {
  return defaults().stringForKey(home::kLanguages) == "zh-Hans" && defaults().boolForKey(home::kIsInChina) &&
         PELLIXIntModel::sharedInstance().showAdScroll();
}

void DEMOHomeViewController::setHeadView() {
  if (!tableview) return;
  const double W = view()->bounds().size.width;
  auto header = std::make_shared<UIView>(CGRectMake(0, 0, W, W / 2.57 + 30));
  header->setBackgroundColor(UIColor::whiteColor());
  auto strip = std::make_shared<UIView>(CGRectMake(0, W / 2.57 + 15, W, 15));
  strip->setBackgroundColor(UIColor::whiteColor());
  header->addSubview(strip);
  const Json::Value adverts = defaults().objectForKey("adObject");
  const long adNum = defaults().integerForKey("adNum");
  Json::Value pictures(Json::arrayValue);
  if (adNum != 0 && adverts.isArray()) {
    const bool online = defaults().boolForKey(home::kNetCon);
    for (Json::ArrayIndex i = 0; i < adverts.size(); ++i) {
      std::string picture = QLKImageHelper::shareQlkImageHelper().getImagePahtFromFold(
          i == 1 ? std::string("adViewURL") : "adImage" + std::to_string(i));
      const Json::Value& entry = safe::objectAtIndex(adverts, i);
      if (online && safe::objectForKey(entry, "pic").isString()) picture = safe::text(entry, "pic").value_or("");
      pictures.append(picture.empty() ? std::string("devAdv_default") : picture);
    }
  } else {
    header->setBackgroundColor(UIColor::colorWithRed(238 / 255.0, 238 / 255.0, 238 / 255.0, 1));
    pictures.append("devAdv_default");
  }
  topAdMapView = HVTopAdMapView::initWithFrame(CGRectMake(0, 15, W, W / 2.57), pictures);
  topAdMapView->delegate = std::static_pointer_cast<HVTopAdMapViewDelegate>(me());
  topAdMapView->setAccessibilityIdentifier("topAdMapView");
  if (isAdViewShow) {
    topAdMapView->setIndex(adNum == 0 || !adverts.isArray() ? 0 : int(adverts.size()) - 1);
    topAdMapView->setUnifiedNativeAdView(unifiedNativeAdView);
    header->addSubview(topAdMapView);
  } else {
    header->addSubview(topAdMapView);
    // The native advert of the banner's own placement; its answer comes on the main loop.
    std::string placement = defaults().stringForKey("adPlaceDeviceList");
    std::weak_ptr<DEMOHomeViewController> weak = me();
    tv::services::secondAdvertising().loadAd(placement, [weak](const std::string& event, const std::string& error) {
      auto s = weak.lock();
      if (!s) return;
      if (event == "loaded") {
        Json::Value adverts(Json::arrayValue);
        Json::Value one(Json::objectValue);
        one["video"] = false;
        adverts.append(one);
        s->nativeAdsLoaded(adverts, false);
      } else if (event == "failed") {
        s->nativeAdsLoaded(Json::Value(Json::arrayValue), !error.empty());
      }
    });
  }
  tableview->setTableHeaderView(header);
}

void DEMOHomeViewController::setFootView() {
  if (!tableview) return;
  const double h = shortScreenOrPad() ? 68 : UIScreen::mainScreen().bounds().size.height * 120 / 1280 + 15;
  auto footer = std::make_shared<UIView>(CGRectMake(0, 0, tableview->bounds().size.width, h));
  footer->setBackgroundColor(UIColor::clearColor());
  tableview->setTableFooterView(footer);
}

// A pull: the status refresh, the LAN search and the advert list; its animation ends by its timer.
void DEMOHomeViewController::headerRefreshingData() {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  auto& d = defaults();
  if (isRefreshing) {
    if (endPullTimer_) endPullTimer_->invalidate();
    endPullTimer_ = after(2, weak, &DEMOHomeViewController::testEndRefreshing);
  } else {
    isPull = true;
    if (endPullTimer_) endPullTimer_->invalidate();
    endPullTimer_ = after(firstPull ? 1.9 : 1.5, weak, &DEMOHomeViewController::testEndRefreshing);
    firstPull = false;
    if (tableview) tableview->setUserInteractionEnabled(false);
    if (d.boolForKey(home::kLogDebug) && !d.boolForKey(home::kIsAPLink) && d.boolForKey(home::kIsDemoHomeController))
      ProgressHUD::showSuccess("下拉刷新数据，并广播");
    if (statusTimer_) statusTimer_->invalidate();
    statusTimer_ = after(1, weak, &DEMOHomeViewController::refreshStatus);
    if (d.objectForKey(home::kNetCon).isBool() && !d.boolForKey(home::kNetCon) && !onDeviceAccessPoint())
      ProgressHUD::showSuccess(NSLocalizedString("noNetConnect"));
  }
  refreshHead = true;
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto s = weak.lock()) s->setLanSearch();
    dispatch_async(dispatch_get_main_queue(), [] {
      if (auto app = AppDelegate::shared()) app->getListADUrl();
    });
  });
}

void DEMOHomeViewController::footerRefreshingData() {
  if (endPullTimer_) endPullTimer_->invalidate();
  endPullTimer_ = after(1, me(), &DEMOHomeViewController::testEndRefreshing);
}

// The advert list has arrived: the header is rebuilt once per pull.
void DEMOHomeViewController::refreshHeadView() {
  if (!refreshHead) return;
  refreshHead = false;
  const bool enabled = bannersEnabled();
  auto& d = defaults();
  if (enabled && d.objectForKey(home::kNetCon).isBool() && !d.boolForKey(home::kNetCon) && !onDeviceAccessPoint())
    ProgressHUD::showSuccess(NSLocalizedString("noNetConnect"));
  if (!enabled) {
    if (endPullTimer_) endPullTimer_->invalidate();
    endPullTimer_ = after(1, me(), &DEMOHomeViewController::testEndRefreshing);
  }
  if (!tableview) return;
  if (enabled) {
    isAdViewShow = false;
    setHeadView();
  } else {
    tableview->setTableHeaderView(nullptr);
  }
  tableview->reloadData();
}

void DEMOHomeViewController::hVTopAdMapViewDidSelectItemAtIndex(HVTopAdMapView&, int index) {
  const Json::Value adverts = defaults().objectForKey("adObject");
  if (!adverts.isArray() || adverts.empty() || index < 0 || index >= long(adverts.size())) return;
  const Json::Value& entry = adverts[Json::ArrayIndex(index)];
  std::string link = safe::objectForKey(entry, "link").isString() ? safe::text(entry, "link").value_or("") : "";
  if (link.empty()) return;
  const bool wantsSession = truthy(safe::objectForKey(entry, "sid"));
  if (defaults().boolForKey(home::kLogDebug))
    ProgressHUD::showSuccess(link + " sid=" + (wantsSession ? "true" : "false"));
  if (wantsSession && mayCarrySession(link))
    link += std::string(link.find('?') == std::string::npos ? "?" : "&") + "sid=" + home::sessionId();
  Json::Value p(Json::objectValue);
  p["webRequest"] = link;
  p["type"] = 3;
  p["indexUrl"] = link;
  push("HVBannerWebViewController", p, true);
}

void DEMOHomeViewController::gotoWebViewController(const std::shared_ptr<UIView>& sender) {
  if (!sender) return;
  const long index = sender->tag() - 1000;
  if (index != 0 && index != 1) return;
  const char* title = index == 0 ? "shequ" : "guangchang";
  const std::string address = defaults().stringForKey(index == 0 ? "bbs" : "video");
  if (auto app = AppDelegate::shared()) {
    Json::Value props(Json::objectValue);
    props["userName"] = defaults().stringForKey(home::kUser);
    app->ui().track(title, props);
  }
  Json::Value p(Json::objectValue);
  p["title"] = NSLocalizedString(title);
  p["indexUrl"] = address;
  p["link"] = address;
  push("HVWebViewController", p, true);
}

// The native advert loaded: it takes the second slot of the advert list (the first when the list is empty),
// replacing its entry of an earlier load, and the banner is rebuilt. Errors change nothing.
void DEMOHomeViewController::nativeAdsLoaded(const Json::Value& adverts, bool error) {
  if (error || !adverts.isArray() || adverts.empty()) return;
  adDataArray = adverts;
  if (truthy(safe::at(adverts, 0, "video"))) setupVideoAdRelatedViews(adverts[0]);
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->isAdViewShow = true;
    auto& d = defaults();
    Json::Value list = d.objectForKey("adObject");
    if (!list.isArray()) list = Json::Value(Json::arrayValue);
    const long adNum = d.integerForKey("adNum");
    const Json::ArrayIndex slot = adNum != 0 ? 1 : 0;
    Json::Value native(Json::objectValue);
    native["pic"] = "tupian";
    native["linkUrl"] = "adViewURL";
    native["desc"] = "";
    Json::Value out(Json::arrayValue);
    if (long(list.size()) > adNum && slot < list.size()) {
      out = list;
      out[slot] = native;  // the native entry of an earlier load
    } else {
      for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (i == slot) out.append(native);
        out.append(list[i]);
      }
      if (slot >= list.size()) out.append(native);
    }
    d.setObject(out, "adObject");
    d.synchronize();
    s->setHeadView();
  });
}

void DEMOHomeViewController::setupVideoAdRelatedViews(const Json::Value&) {
  const double W = view()->bounds().size.width;
  unifiedNativeAdView = std::make_shared<UIView>(CGRectMake(0, -(W / 1.57 - W / 2.57) / 2, W - 42, W / 1.57));
  unifiedNativeAdView->setAccessibilityIdentifier("unifiedNativeAdView");
  auto clickable = std::make_shared<UIView>(CGRectMake(0, 0, W - 42, W / 1.57));
  unifiedNativeAdView->addSubview(clickable);
}
