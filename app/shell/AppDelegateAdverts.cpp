// AppDelegate: the switch list and advert descriptions fetched from the "other" web service after the
// service addresses are known and after each login, kept in the user settings for the screens.
#include <random>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/QLKImageHelper.h"
#include "app/shell/ShellInternal.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace shell;

namespace {

// The eight placement identifiers of the second advertising SDK, in the order the switch list names them.
const char* const kPlacementKeys[] = {"adPlaceSplash",     "adPlaceDeviceList",   "adPlaceDeviceList2",
                                      "adPlaceLive",       "adPlaceLive2",        "adPlacePlayback",
                                      "adPlaceAlarmVideo", "adPlaceRewardedVideo"};

std::string splashCode() {
  const std::string l = defaults().stringForKey("languages");
  return l == "zh-Hans" ? "ch" : l == "zh-Hant" ? "tw" : l == "en" ? "en" : "";
}

std::string listCode() {
  const std::string l = defaults().stringForKey("languages");
  return l == "zh-Hans" ? "0" : l == "zh-Hant" ? "2" : l == "en" ? "1" : "";
}

std::string screenClass() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  if (UIDevice::currentDevice().model().find("iPad") != std::string::npos || (px.width == 640 && px.height == 960))
    return "1";
  if (px.width == 1125 && px.height == 2436) return "3";
  return "2";
}

// A non-negative pseudo-random number for the switch list's cache breaker, from a generator seeded by the OS.
std::string randomText() {
  static std::mutex lock;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard<std::mutex> g(lock);
  return std::to_string(std::uniform_int_distribution<uint32_t>(0, 0x7fffffff)(gen));
}

// Escapes what may not stand in a URL as it is, once (an address that is already escaped keeps its "%").
std::string escapeOnce(const std::string& url) {
  static const std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  char buf[4];
  for (unsigned char c : url) {
    if (allowed.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

void get(
    const std::string& path, const Json::Value& params, HVAFNetWorkingHelp::Success ok,
    HVAFNetWorkingHelp::Failure bad = [](const HVNetError&) {}) {
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(HVAFNetWorkingHelp::serviceURL("otherService", path), path,
                                                          params, std::move(ok), std::move(bad));
}

}  // namespace

void AppDelegate::getUrl() {
  auto& d = defaults();
  getAllSwitch();
  getADUrl();
  if (d.stringForKey("languages") == "zh-Hans" && d.boolForKey("isInChina")) getListADUrl();
  getWeb();
  getAdViewUrl();
}

void AppDelegate::getAllSwitch() {
  Json::Value p;
  p["appType"] = "1";
  p["ran"] = randomText();
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  get("/otherManage/getAllSwitch.do", p, [weak](const Json::Value& data) {
    auto self = weak.lock();
    if (!self) return;
    self->applySwitchList(data);
  });
}

void AppDelegate::applySwitchList(const Json::Value& data) {
  auto& d = defaults();
  if (data.isArray()) {
    for (const auto& e : data) {
      if (!e.isObject() || e.empty()) continue;
      const std::string first = e.getMemberNames().front();
      if (first == "hvVisit") {
        d.setObject(member(e, "hvVisit").isObject() ? member(member(e, "hvVisit"), "open") : Json::Value(), "hvVisit");
      } else if (first == "getAllAdPower") {
        d.setObject(member(e, "getAllAdPower").isObject() ? member(member(e, "getAllAdPower"), "splashPlatform")
                                                          : Json::Value(),
                    "splashPlatform");
      } else if (first == "get_tf") {
        d.setObject(member(e, "get_tf").isObject() ? member(member(e, "get_tf"), "ts") : Json::Value(), "get_tfUrl");
      } else if (first == "pellix_ads_ids") {
        const Json::Value ids = member(e, "pellix_ads_ids");
        for (const char* key : kPlacementKeys) d.setObject(ids.isObject() ? ids[key] : Json::Value(), key);
      } else if (e.isMember("hs_link")) {
        openHiSiConnect = integerValue(member(e, "hs_link")) > 0;
      }
    }
  }
  sync();
}

void AppDelegate::getADUrl() {
  const std::string code = splashCode();
  Json::Value p;
  p["version"] = 0;
  p["language"] = code;
  p["mtype"] = screenClass();
  get("/otherManage/getAdsURL.do", p, [code](const Json::Value& data) {
    if (!data.isObject()) return;
    auto& d = defaults();
    d.setObject(member(data, "url"), code + "_adUrl");
    if (textValue(d.objectForKey(code + "_adVersion")) == textValue(member(data, "version"))) {
      d.removeObjectForKey(code + "_adRefresh");
    } else {
      d.setObject(member(data, "version"), code + "_adVersion");
      d.setObject(member(data, "refresh"), code + "_adRefresh");
    }
    d.synchronize();
  });
}

void AppDelegate::getAdViewUrl() {
  Json::Value p;
  p["language"] = splashCode();
  p["appType"] = "1";
  p["softType"] = "1";
  get("/otherManage/hvAdPower.do", p, [](const Json::Value& data) {
    if (!data.isArray()) return;
    auto& d = defaults();
    for (const auto& e : data) {
      if (!e.isObject() || !e.isMember("platform") || !e.isMember("open")) continue;
      const std::string platform = textValue(member(e, "platform"));
      if (platform.empty()) continue;
      if (platform == "pellix") {
        d.setObject(member(e, "open"), "pellix");
      } else {
        d.setBool(integerValue(member(e, "open")) != 0 || textValue(member(e, "open")) == "true", platform);
      }
      d.synchronize();
    }
  });
}

Json::Value AppDelegate::reorderList(Json::Value list) {
  if (!list.isArray()) return Json::Value(Json::arrayValue);
  const Json::ArrayIndex n = list.size();
  for (Json::ArrayIndex i = 0; i + 1 < n; ++i)
    for (Json::ArrayIndex j = 0; j + 1 < n - i; ++j)
      if (integerValue(member(list[j + 1], "adNo")) < integerValue(member(list[j], "adNo")))
        std::swap(list[j], list[j + 1]);
  return list;
}

void AppDelegate::getListADUrl() {
  Json::Value p;
  p["version"] = "0";
  p["lan"] = listCode();
  p["appType"] = "1";
  p["field"] = "0";
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  get("/otherManage/getAdsList.do", p, [weak](const Json::Value& data) {
    auto self = weak.lock();
    if (!self || !data.isObject()) return;
    Json::Value list = member(data, "AdsList").isArray() ? member(data, "AdsList") : Json::Value(Json::arrayValue);
    if (!list.empty()) {
      list = reorderList(list);
      self->updateLocalImagesWithArray(list);
    }
    auto& d = defaults();
    d.setObject(list, "adObject");
    d.setInteger(list.size(), "adNum");
    d.synchronize();
    if (d.boolForKey("UserLoginStatus")) self->ui_->homeRefreshHeadView();
  });
}

void AppDelegate::updateLocalImagesWithArray(const Json::Value& list) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const std::string pic = textValue(member(element(list, i), "pic"));
    if (pic.empty()) continue;
    const std::string name = "adImage" + std::to_string(i);
    auto task = NSURLSession::sharedSession()->dataTaskWithURL(
        escapeOnce(pic), [name](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>& response,
                                const std::shared_ptr<NSError>& error) {
          // A failed download keeps the picture this index had.
          if (error || data.empty() || (response && response->statusCode >= 400)) return;
          QLKImageHelper::shareQlkImageHelper().writeImageToLocal(data, name);
        });
    task->resume();
  }
}

void AppDelegate::getWeb() {
  Json::Value p;
  p["version"] = "new";
  get("/otherManage/getwzList.do", p, [](const Json::Value& data) {
    if (!data.isArray()) return;
    auto& d = defaults();
    for (const auto& e : data) {
      if (!e.isObject()) continue;
      const std::string kind = textValue(member(e, "webKind"));
      if (kind.empty() || !e.isMember("wz")) continue;
      d.setObject(member(e, "wz"), kind);
      d.synchronize();
    }
  });
}

void AppDelegate::getStartADUrl() {
  if (getADStart) return;
  getADStart = true;
  Json::Value p;
  p["version"] = "0";
  p["lan"] = listCode();
  p["appType"] = "1";
  p["field"] = "5";
  get("/otherManage/getAdsList.do", p, [](const Json::Value& data) {
    if (!data.isObject()) return;
    auto& d = defaults();
    const Json::Value& list = member(data, "AdsList");
    if (list.isArray() && !list.empty()) {
      d.setObject(list[0], "startADDict");
      d.setObject(member(data, "version"), "startADVersion");
    } else {
      d.removeObjectForKey("startADDict");
      d.removeObjectForKey("startADVersion");
    }
    d.synchronize();
  });
}

void AppDelegate::getBoolShowBannerAd() {
  Json::Value p;
  p["sid"] = AccountSessionStore::userSession();
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("otherService", "/csManage/csShowAds.do"), "/csManage/csShowAds.do", p,
      [](const Json::Value& data) {
        if (!data.isObject()) return;
        defaults().setBool(integerValue(member(data, "show")) != 0 || textValue(member(data, "show")) == "true",
                           "BoolShowBannerAd");
      },
      [weak](const HVNetError& e) {
        auto self = weak.lock();
        if (!self) return;
        self->ui_->dismissHUD();
        self->ui_->toast(e.errormsg);
      });
}

void AppDelegate::showStartAdView() {
  if (currentNetStatus == 2 || onApWifi()) return;
  if (StartAdView) {
    StartAdView->setHidden(false);
    return;
  }
  auto& d = defaults();
  const Json::Value ad = d.dictionaryForKey("startADDict");
  const std::string version = textValue(d.objectForKey("startADVersion"));
  if (!ad.isObject() || ad.empty() || d.boolForKey("startAD" + version) || showADAlert || !window) return;
  showADAlert = true;
  const CGRect b = window->bounds();
  const CGRect screen = UIScreen::mainScreen().bounds();
  const double m = std::min(screen.size.width, screen.size.height);
  StartAdView = std::make_shared<UIView>(b);
  auto backdrop = std::make_shared<UIView>(b);
  backdrop->setBackgroundColor(UIColor::blackColor());
  backdrop->setAlpha(0.7);
  StartAdView->addSubview(backdrop);
  const CGRect frame = CGRectMake(m * 80 / 720, (b.size.height - m * 760 / 720) / 2, m * 560 / 720, m * 760 / 720);
  auto bg = std::make_shared<UIImageView>(frame);
  bg->setImage(UIImage::imageNamed("pic-startAD-nativeBg"));
  auto picture = std::make_shared<UIImageView>(frame);
  for (const auto& v : {bg, picture}) {
    v->layer()->cornerRadius = m * 24 / 720;
    v->setClipsToBounds(true);
    StartAdView->addSubview(v);
  }
  // The advert picture loads in the background; until then the frame shows the local background.
  const std::string pic = textValue(member(ad, "pic"));
  if (!pic.empty()) {
    std::weak_ptr<UIImageView> weakPicture = picture;
    NSURLSession::sharedSession()
        ->dataTaskWithURL(escapeOnce(pic),
                          [weakPicture](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>&,
                                        const std::shared_ptr<NSError>& error) {
                            if (error || data.empty()) return;
                            if (auto p = weakPicture.lock()) p->setImage(UIImage::imageWithData(data));
                          })
        ->resume();
  }
  picture->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(shared_from_this(), &AppDelegate::clickStartAd);
  picture->addGestureRecognizer(tap);
  auto close = std::make_shared<UIButton>(CGRectMake(m * 110 / 720, frame.origin.y - 60, 20, 60), UIButtonTypeCustom);
  close->setBackgroundImage(UIImage::imageNamed("btn-close-startAD"), UIControlStateNormal);
  close->addTarget(shared_from_this(), &AppDelegate::closeStartAD, UIControlEventTouchUpInside);
  StartAdView->addSubview(close);
  window->addSubview(StartAdView);
  window->bringSubviewToFront(StartAdView);
}

void AppDelegate::hiddenAdView(bool hidden) {
  if (StartAdView) StartAdView->setHidden(hidden);
}

void AppDelegate::closeStartAD() {
  if (StartAdView) StartAdView->removeFromSuperview();
  StartAdView.reset();
}

void AppDelegate::clickStartAd() {
  closeStartAD();
  auto& d = defaults();
  d.setBool(true, "startAD" + textValue(d.objectForKey("startADVersion")));
  const std::string link = textValue(d.dictionaryForKey("startADDict")["link"]);
  Json::Value p;
  p["indexUrl"] = link;
  p["link"] = link;
  pushOnSelectedTab(screen("HVWebViewController", p), true);
}
