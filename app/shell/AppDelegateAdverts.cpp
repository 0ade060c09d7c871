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

// The code serves twice: as the "language" parameter of two requests and, in getADUrl, as the
// front part of the settings keys, so "zh-Hans" leads to "ch_adUrl". Changing a code here also
// moves those stored values to other keys.
std::string splashCode() {
  const std::string l = defaults().stringForKey("languages");
  return l == "zh-Hans" ? "ch" : l == "zh-Hant" ? "tw" : l == "en" ? "en" : "";
}

// Numbers the same languages for the "lan" parameter of the two getAdsList requests. These codes
// and those of splashCode are not interchangeable: "zh-Hant" is "2" here and "tw" there.
std::string listCode() {
  const std::string l = defaults().stringForKey("languages");
  return l == "zh-Hans" ? "0" : l == "zh-Hant" ? "2" : l == "en" ? "1" : "";
}

// Sizes are the pixels of the current screen mode, not points, and must match exactly. An iPad is
// "1" at any size, 1125 x 2436 is "3", and a screen such as 750 x 1334 falls through to "2".
std::string screenClass() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  if (UIDevice::currentDevice().model().find("iPad") != std::string::npos || (px.width == 640 && px.height == 960))
    return "1";
  if (px.width == 1125 && px.height == 2436) return "3";
  return "2";
}

// A non-negative pseudo-random number for the switch list's cache breaker, from a generator seeded by the OS.
std::string randomText() {
  // The lock and the generator are shared by all calls. A std::mt19937 changes its state with each
  // draw, so two threads drawing at once without the lock would be a data race.
  static std::mutex lock;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard<std::mutex> g(lock);
  // Both ends of the range are included. The top is 2147483647, so the number also fits a signed
  // 32-bit integer.
  return std::to_string(std::uniform_int_distribution<uint32_t>(0, 0x7fffffff)(gen));
}

// Escapes what may not stand in a URL as it is, once (an address that is already escaped keeps its "%").
std::string escapeOnce(const std::string& url) {
  // The "%" at the end of this set is what keeps existing escapes whole: "a b%20c" becomes
  // "a%20b%20c", not "a%20b%2520c".
  static const std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
  std::string out;
  // Room for "%", two hex digits and the terminating zero.
  char buf[4];
  // The bytes are read as unsigned so that those above 0x7F format as two digits: "é" in UTF-8 is
  // C3 A9 and becomes "%C3%A9". A negative char would be widened to eight digits and cut off by
  // the buffer.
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

// The path goes in twice, once to build the full address and once as an argument of its own. A
// caller that gives no failure handler gets one that does nothing, so after a failed request the
// settings keep what an earlier reply stored.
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
  // The picture list has two conditions, the language and the "isInChina" setting; the other
  // requests here go out regardless. No reply handler needs the result of another, so the replies
  // may come in any order.
  if (d.stringForKey("languages") == "zh-Hans" && d.boolForKey("isInChina")) getListADUrl();
  getWeb();
  getAdViewUrl();
}

void AppDelegate::getAllSwitch() {
  Json::Value p;
  p["appType"] = "1";
  p["ran"] = randomText();
  // The handler holds the delegate weakly, so a pending request does not keep it alive; a reply
  // that comes after its end is dropped.
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  get("/otherManage/getAllSwitch.do", p, [weak](const Json::Value& data) {
    auto self = weak.lock();
    if (!self) return;
    self->applySwitchList(data);
  });
}

// Each array entry is sorted by its first key: {"hvVisit": {"open": 1}} stores 1 under "hvVisit".
// Entries without keys are skipped, and a reply that is not an array changes none of these
// switches.
void AppDelegate::applySwitchList(const Json::Value& data) {
  auto& d = defaults();
  if (data.isArray()) {
    for (const auto& e : data) {
      const std::vector<std::string> names = safe::keys(e);
      if (names.empty()) continue;
      const std::string& first = names.front();
      if (first == "hvVisit") {
        // When the inner value is not an object, a null value is written in place of the old
        // setting; the old one is not simply left standing. The next two branches do the same.
        d.setObject(safe::objectForKey(e, "hvVisit").isObject()
                        ? safe::objectForKey(safe::objectForKey(e, "hvVisit"), "open")
                        : Json::Value(),
                    "hvVisit");
      } else if (first == "getAllAdPower") {
        d.setObject(safe::objectForKey(e, "getAllAdPower").isObject()
                        ? safe::objectForKey(safe::objectForKey(e, "getAllAdPower"), "splashPlatform")
                        : Json::Value(),
                    "splashPlatform");
      } else if (first == "get_tf") {
        // The settings key differs from the name of the switch: "ts" inside "get_tf" is kept as
        // "get_tfUrl", just as "getAllAdPower" above is kept as "splashPlatform".
        d.setObject(safe::objectForKey(e, "get_tf").isObject()
                        ? safe::objectForKey(safe::objectForKey(e, "get_tf"), "ts")
                        : Json::Value(),
                    "get_tfUrl");
      } else if (first == "pellix_ads_ids") {
        const Json::Value ids = safe::objectForKey(e, "pellix_ads_ids");
        // The loop runs over the fixed key list, not over what the reply holds, so all eight
        // settings are written each time, including those the reply does not name.
        for (const char* key : kPlacementKeys) d.setObject(safe::objectForKey(ids, key), key);
      } else if (safe::hasKey(e, "hs_link")) {
        // This switch lives in a member, not in the settings. A value that cannot be read as an
        // integer counts as 0 and turns it off; without such an entry the member keeps its value.
        openHiSiConnect = safe::integer<long>(e, "hs_link").value_or(0) > 0;
      }
    }
  }
  sync();
}

void AppDelegate::getADUrl() {
  // The code is taken once and copied into the handler, so the reply is stored under the language
  // it was requested for, even if the user changes the language in the meantime.
  const std::string code = splashCode();
  Json::Value p;
  p["version"] = 0;
  p["language"] = code;
  p["mtype"] = screenClass();
  get("/otherManage/getAdsURL.do", p, [code](const Json::Value& data) {
    if (!data.isObject()) return;
    auto& d = defaults();
    d.setObject(safe::objectForKey(data, "url"), code + "_adUrl");
    // The address above is replaced on every reply, but the refresh value depends on the version.
    // With "3" stored for "ch", a reply with "3" removes "ch_adRefresh", while "4" stores the new
    // version and the reply's refresh value. Both are compared as text, and a missing version
    // counts as empty.
    if (safe::text(d.objectForKey(code + "_adVersion")).value_or("") == safe::text(data, "version").value_or("")) {
      d.removeObjectForKey(code + "_adRefresh");
    } else {
      d.setObject(safe::objectForKey(data, "version"), code + "_adVersion");
      d.setObject(safe::objectForKey(data, "refresh"), code + "_adRefresh");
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
      if (!safe::hasKey(e, "platform") || !safe::hasKey(e, "open")) continue;
      const std::string platform = safe::text(e, "platform").value_or("");
      if (platform.empty()) continue;
      // This platform keeps its "open" value as it was received. The others are reduced to a
      // boolean, so readers of the two kinds of setting must expect different types.
      if (platform == "pellix") {
        d.setObject(safe::objectForKey(e, "open"), "pellix");
      } else {
        // Either a nonzero integer or the text "true" switches the platform on; anything else
        // stores false under the platform's name.
        d.setBool(safe::integer<long>(e, "open").value_or(0) != 0 || safe::text(e, "open").value_or("") == "true",
                  platform);
      }
      d.synchronize();
    }
  });
}

// Bubble sort by ascending "adNo", on a copy of the caller's list. For 3, 1, 2 the first pass
// swaps 3 with 1 and then 3 with 2, giving 1, 2, 3. Only a strictly smaller number moves forward,
// so equal entries keep their order; an entry without a number counts as 0.
Json::Value AppDelegate::reorderList(Json::Value list) {
  if (!list.isArray()) return Json::Value(Json::arrayValue);
  const Json::ArrayIndex n = list.size();
  // The size is unsigned: written as i < n - 1, the bound would wrap round to a huge value for an
  // empty list.
  for (Json::ArrayIndex i = 0; i + 1 < n; ++i)
    for (Json::ArrayIndex j = 0; j + 1 < n - i; ++j)
      if (safe::integer<long>(list[j + 1], "adNo").value_or(0) < safe::integer<long>(list[j], "adNo").value_or(0))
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
    Json::Value list = safe::objectForKey(data, "AdsList").isArray() ? safe::objectForKey(data, "AdsList")
                                                                     : Json::Value(Json::arrayValue);
    if (!list.empty()) {
      // Sorting must come before the downloads, because each picture is saved under its position
      // in the list, and that position has to match the "adObject" list stored below.
      list = reorderList(list);
      self->updateLocalImagesWithArray(list);
    }
    auto& d = defaults();
    // An empty list is stored too, with a count of 0, so adverts that were withdrawn disappear.
    // Only a reply that is not an object leaves the old list in place.
    d.setObject(list, "adObject");
    d.setInteger(list.size(), "adNum");
    d.synchronize();
    // The home header is refreshed after the list and its count are written, so that it can read
    // the new values.
    if (d.boolForKey("UserLoginStatus")) self->ui_->homeRefreshHeadView();
  });
}

void AppDelegate::updateLocalImagesWithArray(const Json::Value& list) {
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const std::string pic = safe::text(safe::objectForKey(safe::objectAtIndex(list, i), "pic")).value_or("");
    // An entry without a picture still uses up its index: if entry 1 has none, entry 2 is still
    // saved as "adImage2".
    if (pic.empty()) continue;
    const std::string name = "adImage" + std::to_string(i);
    auto task = NSURLSession::sharedSession()->dataTaskWithURL(
        escapeOnce(pic), [name](const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>& response,
                                const std::shared_ptr<NSError>& error) {
          // A failed download keeps the picture this index had.
          if (error || data.empty() || (response && response->statusCode >= 400)) return;
          QLKImageHelper::shareQlkImageHelper().writeImageToLocal(data, name);
        });
    // A data task is created suspended; without this call nothing is downloaded.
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
      const std::string kind = safe::text(e, "webKind").value_or("");
      // The "webKind" text itself becomes the settings key for the address, so an entry needs both
      // a kind and a "wz" value to be stored.
      if (kind.empty() || !safe::hasKey(e, "wz")) continue;
      d.setObject(safe::objectForKey(e, "wz"), kind);
      d.synchronize();
    }
  });
}

void AppDelegate::getStartADUrl() {
  if (getADStart) return;
  // Set before the request goes out, so that a second call returns at once even while the first is
  // still waiting for its reply.
  getADStart = true;
  Json::Value p;
  p["version"] = "0";
  p["lan"] = listCode();
  p["appType"] = "1";
  p["field"] = "5";
  get("/otherManage/getAdsList.do", p, [](const Json::Value& data) {
    if (!data.isObject()) return;
    auto& d = defaults();
    const Json::Value& list = safe::objectForKey(data, "AdsList");
    if (list.isArray() && !list.empty()) {
      // Only the first advert of the list is kept. Its version is stored with it because
      // showStartAdView and clickStartAd build the name of the "already opened" mark from it.
      d.setObject(list[0], "startADDict");
      d.setObject(safe::objectForKey(data, "version"), "startADVersion");
    } else {
      // An empty list removes the stored advert, after which showStartAdView finds nothing to
      // show.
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
        // A nonzero integer or the text "true" means show. A reply that is not an object has
        // returned above, so the earlier setting stays.
        defaults().setBool(
            safe::integer<long>(data, "show").value_or(0) != 0 || safe::text(data, "show").value_or("") == "true",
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
  // An overlay that hiddenAdView has hidden is shown again as it is, without a look at the stored
  // advert or its mark.
  if (StartAdView) {
    StartAdView->setHidden(false);
    return;
  }
  auto& d = defaults();
  const Json::Value ad = d.dictionaryForKey("startADDict");
  const std::string version = safe::text(d.objectForKey("startADVersion")).value_or("");
  // clickStartAd sets the mark for the version, so an opened advert "7" is held back by "startAD7"
  // until another version arrives. The close button sets no mark; after it, the overlay is held
  // back by showADAlert, which closeStartAD leaves true.
  if (!ad.isObject() || ad.empty() || d.boolForKey("startAD" + version) || showADAlert || !window) return;
  showADAlert = true;
  const CGRect b = window->bounds();
  const CGRect screen = UIScreen::mainScreen().bounds();
  // Lengths are scaled from a layout 720 units wide to the shorter screen side. With a 360 x 640
  // window and screen the frame is 280 x 380 at x 40 and y 130, leaving 40 points on both sides.
  const double m = std::min(screen.size.width, screen.size.height);
  StartAdView = std::make_shared<UIView>(b);
  auto backdrop = std::make_shared<UIView>(b);
  backdrop->setBackgroundColor(UIColor::blackColor());
  // The alpha belongs to a separate backdrop, since on StartAdView itself it would make the
  // picture and the button translucent too.
  backdrop->setAlpha(0.7);
  StartAdView->addSubview(backdrop);
  const CGRect frame = CGRectMake(m * 80 / 720, (b.size.height - m * 760 / 720) / 2, m * 560 / 720, m * 760 / 720);
  auto bg = std::make_shared<UIImageView>(frame);
  bg->setImage(UIImage::imageNamed("pic-startAD-nativeBg"));
  auto picture = std::make_shared<UIImageView>(frame);
  for (const auto& v : {bg, picture}) {
    v->layer()->cornerRadius = m * 24 / 720;
    // Without clipping, the rounded corners of the layer would not cut the image.
    v->setClipsToBounds(true);
    StartAdView->addSubview(v);
  }
  // The advert picture loads in the background; until then the frame shows the local background.
  const std::string pic = safe::text(ad, "pic").value_or("");
  if (!pic.empty()) {
    // The download holds the picture view weakly: if the advert is closed first, the view can go
    // and the late image is dropped.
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
  // An image view ignores touches by default, so the tap recognizer below would never fire.
  picture->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addTarget(shared_from_this(), &AppDelegate::clickStartAd);
  picture->addGestureRecognizer(tap);
  // The button stands directly above the picture: its height of 60 equals the offset from the top
  // of the frame. In the 360 x 640 case it is at x 55, y 70.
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

// Releasing the view, not just hiding it, is what separates this from hiddenAdView. A second call
// finds null and does nothing.
void AppDelegate::closeStartAD() {
  if (StartAdView) StartAdView->removeFromSuperview();
  StartAdView.reset();
}

void AppDelegate::clickStartAd() {
  // The overlay lies on the window above all pages, so it has to go before the web page is pushed
  // beneath it.
  closeStartAD();
  auto& d = defaults();
  d.setBool(true, "startAD" + safe::text(d.objectForKey("startADVersion")).value_or(""));
  const std::string link = safe::text(d.dictionaryForKey("startADDict"), "link").value_or("");
  Json::Value p;
  p["indexUrl"] = link;
  p["link"] = link;
  pushOnSelectedTab(screen("HVWebViewController", p), true);
}
