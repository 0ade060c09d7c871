// What the cloud-storage screens share: texts and layout units, checked reads of reply values, the cloud status
// record and its meanings, the recording switch call, the rule that turns a purchase or my-cloud address into
// the in-app web page, and the video-site membership cards (kinds, the card dialog and the copy tip).
//
// Threads: main thread (the request helper answers there).
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view_controller.h"

namespace cloud {

NSUserDefaults& defaults();
// The key's text in the current language.
std::string L(const std::string& key);
// The key's text with its first "%@" (or "%d") replaced by `arg`.
std::string formatKey(const std::string& key, const std::string& arg);
// The key's text as a toast.
void toastKey(const std::string& key);

// --- Layout ---------------------------------------------------------------------------------------------------
// One design unit: the shorter side of the screen in points / 720.
double unit();
// The longer side of the screen in points.
double longSide();
// The screen's current mode is exactly `w` x `h` pixels.
bool screenMode(double w, double h);
// 1125 x 2436, 828 x 1792 or 1242 x 2688 pixels.
bool notchClass();
// 640 x 960 pixels or an iPad: the pages scroll under a fixed 64-point bar.
bool compactLayout();
// The user setting `languages` is "en".
bool english();
// The UI kit's colour of components on the 0-255 scale.
using ::rgb;
std::shared_ptr<UILabel> makeLabel(CGRect frame, const std::string& text, double fontSize,
                                   const std::shared_ptr<UIColor>& color,
                                   NSTextAlignment alignment = NSTextAlignmentLeft);
// Lays `label` out at its width and then shrinks or grows it to its text (sizeToFit on a wrapping label).
void fitToText(UILabel& label);
// Puts `text` into `label` as attributed text in the label's font, colour and alignment with `lineSpacing`
// between lines, wrapped at any character.
void setSpacedText(UILabel& label, const std::string& text, double lineSpacing);
// Tracks an analytics event with the single property `property` = the user setting `user`.
void trackUserEvent(const std::string& event, const std::string& property);
double right(const UIView& v);
double bottom(const UIView& v);
// The cloud pages' back control: the white arrow at (15, `y`), 30 points square.
std::shared_ptr<UIButton> whiteBackButton(double y);
// Where a promotion page puts its content and its bar's controls: on a compact screen the content scrolls in
// `scrollView`, made here over the whole view, and the controls go on a dark 64-point bar of their own; elsewhere
// both are the page's view.
struct PageHosts {
  std::shared_ptr<UIView> host, bar;
};
PageHosts pageHosts(const std::shared_ptr<UIView>& view, bool scroll, std::shared_ptr<UIScrollView>& scrollView);

// --- Reply values ---------------------------------------------------------------------------------------------
const Json::Value& member(const Json::Value& v, const char* key);
// `intValue`: a number, a boolean or the leading integer of a text; `fallback` for anything else.
long intOf(const Json::Value& v, long fallback = 0);
// `boolValue`: true, a non-zero number, or a text beginning with a non-zero digit, "Y", "y", "T" or "t".
bool boolOf(const Json::Value& v);
// A text as it is, a number as its text, anything else empty.
std::string textOf(const Json::Value& v);

// The account session id, sent as `sid`.
std::string sessionId();
// "http://" (or "https://" with `webServiceHTTPS`) + the host kept under `hostKey` + `path`.
std::string serviceURL(const std::string& hostKey, const std::string& path);
// A request about `device` to `url`: the session and the device's number go with `params`' own fields, the wait sign
// is up. `done` gets the reply's data and takes the sign away itself; a failure takes it away and says `failureKey`.
void askAboutDevice(const std::string& url, const std::shared_ptr<DeviceInfoModel>& device, Json::Value params,
                    std::function<void(const Json::Value&)> done, const std::string& failureKey = "error_streamCat");

// --- Cloud status record -------------------------------------------------------------------------------------
struct CloudStatus {
  long status = 0;
  long csPay = 0;
  std::string deadLineDate;
  std::string timeInterval;
  std::string saveDuration;
};
CloudStatus readCloudStatus(const Json::Value& data);
// The badge text key of a status (0 to 3), empty for any other value.
std::string statusTextKey(long status);
// The service-due line: "cloud_free" for "forever", the due date through "cloud_expire_ontime", or empty.
std::string dueLineText(const std::string& deadLineDate);

// --- Pages ----------------------------------------------------------------------------------------------------
// A page of the application by class name (the shell's named stand-in when this build has none).
std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params);
// The device an opener handed over: its `deviceModel` record, else the device manager's record of its number.
std::shared_ptr<DeviceInfoModel> deviceParam(const Json::Value& params);
bool boolParam(const Json::Value& params, const char* key);
std::string textParam(const Json::Value& params, const char* key);

// The page address of a purchase or my-cloud page: `url` with the session and "version=new" added to its query
// ("?" when it has none, before any fragment), the session percent-encoded and added only when the address is
// on a host of the service configuration or the web-page host; other addresses get "version=new" alone.
std::string pageAddress(const std::string& url);
// Whether `url` is an http(s) address on a host the session may be sent to.
bool sessionHost(const std::string& url);
// Opens the in-app web page in purchase mode for `deviceGuid` with `address`, pushed from `from`, animated.
void openPurchasePage(UIViewController& from, const std::string& address, const std::string& deviceGuid,
                      bool haveRightBtn);

// The recording switch call: `status` 1 starts cloud recording, 0 stops it. `done` gets the reply's `goToUrl`
// and `url`; `failed` runs on any failure.
void sendCloudSwitch(const DeviceInfoModel& device, int status,
                     std::function<void(bool goToUrl, const std::string& url)> done, std::function<void()> failed);

// --- Membership cards ------------------------------------------------------------------------------------------
// The site name key of a card kind ("videoCard_aiqiyi", ...), empty outside 1 to 9.
std::string siteNameKey(long kind);
// The site icon of a card kind ("icon_aiqiyi", ...), empty outside 1 to 9.
std::string siteIcon(long kind);
// The card dialog's content view (540 units wide): title, code line, validity line and the divider.
std::shared_ptr<UIView> cardContent(const std::string& kindText, const std::string& code, const std::string& usetime);
// The copy tip's content view: the heading, the site line and (with `thirdLine`) the last line, then the divider.
std::shared_ptr<UIView> copyTipContent(long kind, bool thirdLine);

}  // namespace cloud
