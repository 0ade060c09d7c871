/*
 * Gives the cloud pages their common ground: layout measures and labels, tolerant reading of JSON,
 * requests about a device, page addresses and the contents of the membership cards. Reply values
 * pass through member and the small readers (intOf, boolOf, textOf), which turn a value of the
 * wrong kind into a fallback, and from there into a CloudStatus or a page's parameters.
 * pageAddress asks sessionHost before it puts the session id into an address. The layouts scale by
 * unit and stack their parts from top to bottom with bottom. The functions keep no state of their
 * own; they read the user defaults, the account session, the device manager and the app delegate
 * anew at each call.
 */
#include "app/cloud/CloudCommon.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cloud/CloudKeys.h"
#include "app/cloud/CloudSettings.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/VideoCardSites.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace cloud {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

std::string L(const std::string& key) { return NSLocalizedString(key); }

// Fills one placeholder: the first "%@", or the first "%d" if there is no "%@". "Left: %d days"
// with "5" gives "Left: 5 days". A text with neither comes back unchanged and the argument is
// dropped, so a translation without a placeholder still shows.
std::string formatKey(const std::string& key, const std::string& arg) {
  std::string text = L(key);
  size_t at = text.find("%@");
  if (at == std::string::npos) at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

void toastKey(const std::string& key) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(L(key)); }

// --- Layout ------------------------------------------------------------------------------------------------------

double unit() {
  // The shorter side is used, so the unit stays the same when the screen turns. A screen 360
  // points across gives 0.5, and a design width of 540 units then becomes 270 points.
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height) / 720;
}

double longSide() {
  const CGRect b = UIScreen::mainScreen().bounds();
  return std::max(b.size.width, b.size.height);
}

// Compares the mode's size exactly and in this order; a size with its sides swapped does not
// match.
bool screenMode(double w, double h) {
  const CGSize s = UIScreen::mainScreen().currentMode().size;
  return s.width == w && s.height == h;
}

bool notchClass() { return screenMode(1125, 2436) || screenMode(828, 1792) || screenMode(1242, 2688); }

bool compactLayout() {
  return screenMode(640, 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos;
}

// An exact match with the stored choice: "en-US", or nothing stored, counts as not English.
bool english() { return defaults().stringForKey(kLanguages) == "en"; }

std::shared_ptr<UILabel> makeLabel(CGRect frame, const std::string& text, double fontSize,
                                   const std::shared_ptr<UIColor>& color, NSTextAlignment alignment) {
  auto l = std::make_shared<UILabel>(frame);
  l->setText(text);
  l->setFont(UIFont::systemFontOfSize(fontSize));
  l->setTextColor(color);
  l->setTextAlignment(alignment);
  return l;
}

// No action is attached here, so the caller has to add the target that leaves the page.
std::shared_ptr<UIButton> whiteBackButton(double y) {
  auto b = std::make_shared<UIButton>(CGRectMake(15, y, 30, 30));
  b->setImage(UIImage::imageNamed("btn-nav-back-white"), UIControlStateNormal);
  b->setAccessibilityIdentifier("back");
  return b;
}

// Without scrolling both hosts are the view itself and `scrollView` is left untouched. With it,
// `scrollView` is set to a new scroll view already added to the page, but the bar is only
// returned: the caller has to add it, after the scroll view if it is to lie on top.
PageHosts pageHosts(const std::shared_ptr<UIView>& view, bool scroll, std::shared_ptr<UIScrollView>& scrollView) {
  if (!scroll) return {view, view};
  scrollView = std::make_shared<UIScrollView>(view->bounds());
  scrollView->setBackgroundColor(UIColor::whiteColor());
  view->addSubview(scrollView);
  auto bar = std::make_shared<UIView>(CGRectMake(0, 0, view->bounds().size.width, 64));
  bar->setBackgroundColor(rgb(43, 56, 73));
  return {scrollView, bar};
}

void fitToText(UILabel& label) {
  const CGRect f = label.frame();
  const CGSize s = label.sizeThatFits(CGSizeMake(f.size.width > 0 ? f.size.width : 1e7, 1e7));
  label.setFrame(CGRectMake(f.origin.x, f.origin.y, std::ceil(s.width), std::ceil(s.height)));
}

// Font, colour and alignment are copied from the label at this moment, so they have to be set
// before the call; the attributed text does not follow later changes.
void setSpacedText(UILabel& label, const std::string& text, double lineSpacing) {
  auto style = std::make_shared<NSParagraphStyle>();
  style->lineSpacing = lineSpacing;
  style->alignment = label.textAlignment();
  style->lineBreakMode = NSLineBreakByCharWrapping;
  label.setNumberOfLines(0);
  label.setLineBreakMode(NSLineBreakByCharWrapping);
  label.setAttributedText(
      std::make_shared<NSAttributedString>(text, NSStringAttributes{{NSFontAttributeName, label.font()},
                                                                    {NSForegroundColorAttributeName, label.textColor()},
                                                                    {NSParagraphStyleAttributeName, style}}));
}

// The stored user is sent as the value of `property`. Without an app delegate the event is dropped
// silently.
void trackUserEvent(const std::string& event, const std::string& property) {
  Json::Value props(Json::objectValue);
  props[property] = defaults().stringForKey(kUser);
  if (auto app = AppDelegate::shared()) app->ui().track(event, props);
}

double right(const UIView& v) { return v.frame().origin.x + v.frame().size.width; }
double bottom(const UIView& v) { return v.frame().origin.y + v.frame().size.height; }

// --- Reply values --------------------------------------------------------------------------------------------

const Json::Value& member(const Json::Value& v, const char* key) { return safe::objectForKey(v, key); }

long intOf(const Json::Value& v, long fallback) { return safe::integer<long>(v).value_or(fallback); }

bool boolOf(const Json::Value& v) { return safe::boolean(v).value_or(false); }

// Numbers are accepted beside strings, so a field may arrive as either. Null, objects and arrays
// give "", the same as an empty string.
std::string textOf(const Json::Value& v) {
  if (v.isString() || v.isNumeric()) return safe::text(v).value_or("");
  return "";
}

// The session lives in the secure store, where the account session keeps it.
std::string sessionId() { return AccountSessionStore::userSession(); }

std::string serviceURL(const std::string& hostKey, const std::string& path) {
  return HVAFNetWorkingHelp::serviceURL(hostKey, path);
}

// `params` is a copy, and its "sid" and "deviceGuid" are overwritten whatever the caller put
// there; a null device sends an empty guid. The indicator is taken down here on failure only, so
// after a success that is left to `done`.
void askAboutDevice(const std::string& url, const std::shared_ptr<DeviceInfoModel>& device, Json::Value params,
                    std::function<void(const Json::Value&)> done, const std::string& failureKey) {
  params["sid"] = sessionId();
  params["deviceGuid"] = device ? device->deviceGuid : "";
  ProgressHUD::show("");
  // The key is captured by copy: the parameter is a reference, and the caller's string may be gone
  // when the reply arrives.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(url, "", params, std::move(done),
                                                          [failureKey](const HVNetError&) {
                                                            ProgressHUD::dismiss();
                                                            toastKey(failureKey);
                                                          });
}

// --- Cloud status record ------------------------------------------------------------------------------------------

CloudStatus readCloudStatus(const Json::Value& data) {
  CloudStatus s;
  // A missing status reads as 0, which statusTextKey shows with the same text as a real 0.
  s.status = intOf(member(data, "status"), 0);
  s.csPay = intOf(member(data, "csPay"), 0);
  s.deadLineDate = textOf(member(data, "deadLineDate"));
  // Days of protection left: a whole count from 0 up, or none.
  const auto days = safe::integer<int32_t>(member(data, "timeInterval"), 0, std::numeric_limits<int32_t>::max());
  // Zero days and no usable count stay apart: 0 gives "0", while a missing or negative value gives
  // "".
  s.timeInterval = days ? std::to_string(*days) : "";
  s.saveDuration = textOf(member(data, "saveDuration"));
  return s;
}

std::string statusTextKey(long status) {
  switch (status) {
    case 0:
      return "cloud_expire";
    case 1:
      return "cloud_Already_opened";
    case 2:
      return "cloud_never_bug";
    case 3:
      return "cloud_pause";
    default:
      return "";
  }
}

// "forever" is a marker and is tested before the text is filled in. Any other value goes into the
// sentence as it came, without being parsed as a date.
std::string dueLineText(const std::string& deadLineDate) {
  if (deadLineDate == "forever") return L("cloud_free");
  if (deadLineDate.empty()) return "";
  return formatKey("cloud_expire_ontime", deadLineDate);
}

// --- Pages ------------------------------------------------------------------------------------------------------

std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) {
  // The result is not null: without an app delegate, or for a name it makes no screen for, a
  // ShellNamedScreen stands in. openPurchasePage relies on this and pushes the page unchecked.
  auto app = AppDelegate::shared();
  auto vc = app ? app->ui().makeScreen(name, params) : nullptr;
  return vc ? vc : std::make_shared<ShellNamedScreen>(name, params);
}

// Accepts two forms, and a "deviceModel" dictionary wins over a "deviceGuid". The dictionary
// builds a new record, so changes to it do not reach the device list; the guid gives the list's
// own shared record. The result is null when the guid is not listed or the parameters are no
// object.
std::shared_ptr<DeviceInfoModel> deviceParam(const Json::Value& params) {
  if (!params.isObject()) return nullptr;
  const Json::Value& dict = member(params, "deviceModel");
  if (dict.isObject()) {
    auto record = std::make_shared<DeviceInfoModel>();
    record->setValuesForKeysWithDictionary(dict);
    return record;
  }
  const std::string number = textOf(member(params, "deviceGuid"));
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(number);
  return it != devices.end() ? it->second : nullptr;
}

bool boolParam(const Json::Value& params, const char* key) { return boolOf(member(params, key)); }

std::string textParam(const Json::Value& params, const char* key) { return textOf(member(params, key)); }

namespace {

std::string lower(std::string s) {
  // The cast is needed because tolower is undefined for negative values, which a plain char above
  // 127 can be.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Authority {
  std::string host;
  std::string port;  // empty when none is written
};

// The host and port of an address ("scheme://[user@]host[:port]/..."), or of a bare "host[:port]".
Authority authorityOf(const std::string& address) {
  std::string rest = address;
  const size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  // The path, query and fragment are cut off before the "@" is looked for; otherwise an "@" in a
  // query would pass for the end of the user part. A backslash ends the host too, as browsers read
  // it like a slash in web addresses.
  rest = rest.substr(0, rest.find_first_of("/?#\\"));
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  Authority a;
  const size_t colon = rest.rfind(':');
  // In a bracketed IPv6 address the colons belong to the host, so such text is kept whole in
  // `host`, along with any port, and `port` stays empty.
  if (colon != std::string::npos && rest.find(']') == std::string::npos) {
    a.host = lower(rest.substr(0, colon));
    a.port = rest.substr(colon + 1);
  } else {
    a.host = lower(rest);
  }
  return a;
}

}  // namespace

// Tells whether an address belongs to one of the configured services, which decides if pageAddress
// adds the session id. The scheme must be http or https and the host must be equal apart from
// case; a subdomain of a configured host does not match.
bool sessionHost(const std::string& url) {
  const std::string scheme = lower(url.substr(0, url.find("://")));
  if (url.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) return false;
  const Authority target = authorityOf(url);
  if (target.host.empty()) return false;
  const std::string defaultPort = scheme == "https" ? "443" : "80";
  auto matches = [&](const std::string& configured) {
    if (configured.empty()) return false;
    const Authority c = authorityOf(configured);
    if (c.host.empty() || c.host != target.host) return false;
    // A configured port must equal the target's, with the scheme's default filled in if the target
    // writes none: a configured 443 matches an https address without a port, but not an http one.
    if (!c.port.empty()) return c.port == (target.port.empty() ? defaultPort : target.port);
    // With no configured port, the target must use its scheme's default port: https with 443
    // passes, https with 8443 does not.
    return target.port.empty() || target.port == defaultPort;
  };
  for (const char* key : {kAccountService, kDeviceService, kAlarmService, kOtherService, kThirdService, kCsPlay})
    if (matches(defaults().stringForKey(key))) return true;
  return matches(settings().ownPageHost);
}

std::string pageAddress(const std::string& url) {
  // The fragment is set aside because a query placed after "#" would not be sent to the server.
  // Thus "page?a=1#top" becomes "page?a=1&version=new#top" when no session id is added.
  const size_t hash = url.find('#');
  const std::string base = url.substr(0, hash);
  const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
  std::string added = "version=new";
  // The id is percent-encoded so that a "&" or "=" in it cannot split the query.
  if (sessionHost(url)) added = "sid=" + tv::uikit::percentEncode(sessionId()) + "&" + added;
  // The separator follows what is there: "page" takes "?", "page?a=1" takes "&", and "page?" or
  // "page?a=1&" takes nothing.
  std::string sep = "&";
  if (base.find('?') == std::string::npos)
    sep = "?";
  else if (base.back() == '?' || base.back() == '&')
    sep = "";
  return base + sep + added + fragment;
}

void openPurchasePage(UIViewController& from, const std::string& address, const std::string& deviceGuid,
                      bool haveRightBtn) {
  Json::Value p(Json::objectValue);
  p["link"] = address;
  p["isCloudStorageBuy"] = true;
  p["cloudDeviceguid"] = deviceGuid;
  // The key is left out when false; boolParam reads a missing key as false as well.
  if (haveRightBtn) p["haveRightBtn"] = true;
  auto page = makeScreen(kWebPage, p);
  if (auto nav = from.navigationController()) nav->pushViewController(page, true);
}

// Sends the wanted status as text. After a success the indicator is taken down before `done` runs,
// so `done` can show one of its own; it gets false and "" for fields the reply lacks. Both
// callbacks may be empty.
void sendCloudSwitch(const DeviceInfoModel& device, int status,
                     std::function<void(bool goToUrl, const std::string& url)> done, std::function<void()> failed) {
  Json::Value params(Json::objectValue);
  params["sid"] = sessionId();
  params["deviceGuid"] = device.deviceGuid;
  params["status"] = std::to_string(status);
  params["deviceType"] = device.deviceType;
  ProgressHUD::show("");
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kAlarmService, kSwitchPath), "", params,
      [done](const Json::Value& data) {
        ProgressHUD::dismiss();
        if (done) done(boolOf(member(data, "goToUrl")), textOf(member(data, "url")));
      },
      [failed](const HVNetError&) {
        if (failed) failed();
      });
}

// --- Membership cards --------------------------------------------------------------------------------------------

std::string siteNameKey(long kind) { return videocard::siteNameKey(kind); }

// Several kinds share one picture, for example 1, 4 and 7. An unlisted kind gives "", so the
// caller has to be ready for no icon name.
std::string siteIcon(long kind) {
  switch (kind) {
    case 1:
    case 4:
    case 7:
      return "icon_aiqiyi";
    case 2:
    case 6:
    case 8:
      return "icon_youku";
    case 3:
      return "icon_MTV";
    case 5:
    case 9:
      return "icon_tencentVideo";
    default:
      return "";
  }
}

namespace {

// A centred label across `width`, as high as its text, at `y`.
std::shared_ptr<UILabel> centredLine(double x, double y, double width, const std::string& text, double fontSize,
                                     const std::shared_ptr<UIColor>& color) {
  // The label starts with no height and is measured at the full width. It then keeps that width,
  // so the text stays centred, and takes the measured height, so that bottom gives the place for
  // the next line.
  auto l = makeLabel(CGRectMake(x, y, width, 0), text, fontSize, color, NSTextAlignmentCenter);
  l->setNumberOfLines(0);
  const CGSize s = l->sizeThatFits(CGSizeMake(width, 1e7));
  l->setFrame(CGRectMake(x, y, width, std::ceil(s.height)));
  return l;
}

std::shared_ptr<UIView> divider(double width, double y) {
  // The line is inset 30 points on each side, 210 long in a width of 270; the lower bound keeps a
  // width under 60 from giving a negative length.
  auto line = std::make_shared<UIView>(CGRectMake(30, y, std::max(0.0, width - 60), 0.5));
  line->setBackgroundColor(rgb(241, 242, 244));
  return line;
}

}  // namespace

std::shared_ptr<UIView> cardContent(const std::string& kindText, const std::string& code, const std::string& usetime) {
  const double u = unit(), w = 540 * u;
  auto view = std::make_shared<UIView>(CGRectMake(0, 0, w, 0));
  // The card alert's header picture hangs over the top of the card by 17/54 of its width.
  const double top = w * 17 / 54 + 20 * u;
  auto title = centredLine(0, top, w, L("congratulations_get") + L("videoCard_" + kindText), 16, rgb(50, 54, 58));
  auto codeLine =
      centredLine(0, bottom(*title) + 20 * u, w, tv::uikit::fieldText(L("videoCard_num"), code), 13, rgb(93, 93, 93));
  auto validity = centredLine(0, bottom(*codeLine) + 18 * u, w, tv::uikit::fieldText(L("videoCard_timeout"), usetime),
                              10, rgb(93, 93, 93));
  auto line = divider(w, bottom(*validity) + 26 * u);
  // The element type is spelled out because the list mixes labels with a plain view, from which no
  // common type can be deduced.
  for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{title, codeLine, validity, line})
    view->addSubview(v);
  // The height is known only after the last part is placed. The parts are positioned from the
  // view's top left corner, so growing it does not move them.
  view->setFrame(CGRectMake(0, 0, w, bottom(*line)));
  return view;
}

std::shared_ptr<UIView> copyTipContent(long kind, bool thirdLine) {
  const double u = unit(), w = 540 * u;
  // The tip's card has no title: the content stands lower on it, as the home page's same tip does, so its
  // heading does not touch the card's top edge.
  const double top = w * 17 / 54 - 40;
  // Here the view itself is moved down and its parts start at 0, unlike cardContent, whose view
  // stands at 0 with the gap inside. For a width of 270 the view starts at 45.
  auto view = std::make_shared<UIView>(CGRectMake(0, top, w, 0));
  auto heading = centredLine(0, 0, w, L("videoCard_copy_success1"), 15, rgb(50, 54, 58));
  const std::string siteKey = siteNameKey(kind);
  // A kind without a site name gets a general wording, so the sentence below is not left with a
  // hole.
  const std::string site = L(siteKey.empty() ? "videoCard_site_unknown" : siteKey);
  auto siteLine = centredLine(40, bottom(*heading) + 34 * u, w - 80, formatKey("videoCard_copy_success2", site), 13,
                              rgb(93, 93, 93));
  view->addSubview(heading);
  view->addSubview(siteLine);
  // `last` holds the lower edge of the lowest line so far, so the divider follows the optional
  // third line when there is one and the site line otherwise.
  double last = bottom(*siteLine);
  if (thirdLine) {
    auto third = centredLine(0, last + 12 * u, w, L("videoCard_copy_success3"), 13, rgb(93, 93, 93));
    view->addSubview(third);
    last = bottom(*third);
  }
  auto line = divider(w, last + 26 * u);
  view->addSubview(line);
  view->setFrame(CGRectMake(0, top, w, bottom(*line)));
  return view;
}

}  // namespace cloud
