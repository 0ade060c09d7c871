/*
 * Runs one picture tile of the live or playback page: its connection, its status texts, pan-tilt
 * by swipe and the privacy cover. connectVideo picks a route from the device record and hands a
 * request to the device port on a background queue; results come back through
 * changeConnectionStatue and the error methods. videoStatus ties these together: 1 is not
 * connected, 2 is connecting, 3 is connected. A progress ring shows passing states and the label
 * with the retry sign shows final ones, and a tap on that label leads through resetConnect to a
 * new attempt. The privacy cover has a timer of its own that is parked between uses.
 */
#include "app/video/HVVideoView.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/TwinkleView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

using namespace multiscreen;

namespace {

constexpr int kLabelFontAtCreation = 13;
// Only sizes the progress ring for a window count; never shown.
const char* const kRingSampleText = "正在断开视频";

dispatch_queue_t background() { return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0); }

long leadingInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

CGSize textSize(const std::string& text, double fontSize) {
  // Measured twice: first the width on one line of practically unlimited length, then the height
  // the text takes at that width.
  NSStringAttributes attrs{{NSFontAttributeName, UIFont::systemFontOfSize(fontSize)}};
  const double width = boundingRectWithSize(text, CGSizeMake(1e7, 20), attrs).size.width;
  const double height = boundingRectWithSize(text, CGSizeMake(width, 1e7), attrs).size.height;
  return CGSizeMake(width, height);
}

bool startsWithCatEye(const std::string& number) { return !number.empty() && (number[0] == 'C' || number[0] == 'c'); }

// The text a LAN entry holds under `key`, numbers as their decimal text.
std::string entryText(const Json::Value& entry, const char* key) {
  if (!entry.isObject()) return "";
  const Json::Value& v = safe::objectForKey(entry, key);
  return v.isString() || v.isIntegral() ? safe::text(v).value_or("") : "";
}

}  // namespace

std::shared_ptr<HVVideoView> HVVideoView::initWithFrame(CGRect frame) {
  std::shared_ptr<HVVideoView> tile(new HVVideoView(frame));
  // build and the observer need a shared_ptr that owns the tile, because build calls
  // shared_from_this for the tap action. Neither can move into the constructor.
  tile->build();
  NSNotificationCenter::defaultCenter().addObserver(tile, &HVVideoView::sendCustermViewToBack, kSendCustermViewToBack);
  return tile;
}

HVVideoView::HVVideoView(CGRect frame) : UIView("HVVideoView", frame) {}

HVVideoView::~HVVideoView() {
  // A scheduled repeating timer is held by its run loop, so it would go on firing after the tile
  // is gone unless it is invalidated here.
  if (privacyHideTimer) privacyHideTimer->invalidate();
}

void HVVideoView::build() {
  const double w = frame().size.width, h = frame().size.height;
  customView_ = std::make_shared<UIView>(CGRectMake(0, 0, w, h));
  customView_->setBackgroundColor(UIColor::clearColor());
  setBackgroundColor(UIColor::blackColor());

  connectInfoTV_ = std::make_shared<UILabel>(CGRectMake(10, h * 0.5, w - 20, 17));
  connectInfoTV_->setTextColor(UIColor::whiteColor());
  connectInfoTV_->setFont(UIFont::systemFontOfSize(kLabelFontAtCreation));
  connectInfoTV_->setTextAlignment(NSTextAlignmentCenter);
  connectInfoTV_->setNumberOfLines(1);
  connectInfoTV_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  connectInfoTV_->setBackgroundColor(UIColor::clearColor());
  connectInfoTV_->layer()->cornerRadius = 3;
  connectInfoTV_->setUserInteractionEnabled(true);
  connectInfoTV_->setAccessibilityIdentifier("connectInfoTV");
  addSubview(connectInfoTV_);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  std::weak_ptr<HVVideoView> weak = std::static_pointer_cast<HVVideoView>(shared_from_this());
  tap->addAction([weak](UIGestureRecognizer&) {
    if (auto self = weak.lock()) self->resetConnect();
  });
  connectInfoTV_->addGestureRecognizer(tap);

  const CGRect label = connectInfoTV_->frame();
  // Puts the retry sign left of the centred text. With a label 300 wide at x 10 and a text 100
  // wide, the text starts at 110 and the sign at 80; being 17 wide, it leaves a gap of 13.
  const double x = (label.size.width - textSize(connectInfoTV_->text(), kLabelFontAtCreation).width) * 0.5 - 20;
  reconnect_ = std::make_shared<UIImageView>(CGRectMake(x, label.origin.y, 17, 17));
  reconnect_->setImage(UIImage::imageNamed("btn-retry"));
  reconnect_->setAccessibilityIdentifier("reconnect");
  addSubview(reconnect_);

  videoStatus = 1;
  isTalking = false;
  addSubview(customView_);
  videoView = std::make_shared<UIView>(bounds());
  videoBackView = std::make_shared<UIScrollView>(bounds());
  videoBackView->setBackgroundColor(UIColor::clearColor());
  videoBackView->bounces = false;
  videoBackView->pagingEnabled = false;
  videoBackView->minimumZoomScale = 1;
  videoBackView->maximumZoomScale = 4;
  videoBackView->scrollEnabled = true;
  videoBackView->showsHorizontalScrollIndicator = true;
  videoBackView->addSubview(videoView);
  addSubview(videoBackView);
  // The custom view goes under the picture and the label; showCustomView lifts it and
  // sendCustermViewToBack returns it here.
  sendSubviewToBack(customView_);
}

// ---- layout --------------------------------------------------------------------------------------------------

void HVVideoView::boundsSizeChanged(CGSize oldSize) {
  UIView::boundsSizeChanged(oldSize);
  layoutForSize(bounds().size.width, bounds().size.height);
}

void HVVideoView::layoutForSize(double w, double h) {
  // A size change that arrives before build has made the label finds nothing to lay out.
  if (!connectInfoTV_) return;
  const double wi = std::floor(w), hi = std::floor(h);
  connectInfoTV_->setFrame(CGRectMake(10, std::floor((hi - 16) / 2), wi - 20, 17));
  const CGRect label = connectInfoTV_->frame();
  const double x = (label.size.width - textSize(connectInfoTV_->text(), kLabelFontAtCreation).width) * 0.5 - 20;
  reconnect_->setFrame(CGRectMake(x, label.origin.y, label.size.height, label.size.height));
  videoBackView->setFrame(CGRectMake(0, 0, w, h));
  // The content is as large as the scroll view, so there is nothing to scroll until the user zooms
  // in.
  videoBackView->setContentSize(CGSizeMake(w, h));
  videoView->setFrame(CGRectMake(0, 0, w, h));
  if (bSupportPrivacyHide_) layoutPrivacyViews();
}

int HVVideoView::fontSizeForWindowNumber(int n) {
  // The argument is the number of windows on the page: 4, 9 and 16 get smaller text, and every
  // other count, one window included, gets 14. retryGapForWindowNumber follows the same steps.
  switch (n) {
    case 4:
      return 12;
    case 9:
      return 10;
    case 16:
      return 9;
    default:
      return 14;
  }
}

int HVVideoView::retryGapForWindowNumber(int n) {
  switch (n) {
    case 4:
      return 8;
    case 9:
      return 5;
    case 16:
      return 2;
    default:
      return 10;
  }
}

// ---- texts ---------------------------------------------------------------------------------------------------

void HVVideoView::changeStatusLabel(const std::string& text) {
  // While the privacy cover is visible, the connecting and buffering texts are held back and just
  // the retry sign is hidden, so no ring appears over the cover. Other texts, such as the
  // disconnecting one, still show. The choice is made at the time of the call, not when a queued
  // block runs.
  const bool coverShown = privacyHideView && !privacyHideView->isHidden();
  auto apply = [](const std::shared_ptr<HVVideoView>& self, const std::string& t, bool onlyHideIcon) {
    if (onlyHideIcon) {
      self->reconnect_->setHidden(true);
      return;
    }
    // Ring and final text exclude each other: the label and its sign are hidden and any earlier
    // ring is removed before the new one goes up, so rings do not pile up on the tile.
    self->tipString = t;
    self->connectInfoTV_->setHidden(true);
    self->reconnect_->setHidden(true);
    while (LSProgressHUD::existFromView(self)) LSProgressHUD::hideForView(self);
    LSProgressHUD::showToView(self, t, self->currentWindowNumber);
  };
  const bool suppressed = coverShown && (text == NSLocalizedString("video_connecting") ||
                                         text == NSLocalizedString("connectResultInfo_buffer"));
  auto self = std::static_pointer_cast<HVVideoView>(shared_from_this());
  // On the main thread the text changes before the call returns; from another thread it is queued,
  // and the weak pointer drops it if the tile has gone meanwhile.
  if (tv::RunLoop::main().isMainThread()) {
    apply(self, text, suppressed);
  } else {
    std::weak_ptr<HVVideoView> weak = self;
    dispatch_async(dispatch_get_main_queue(), [weak, text, suppressed, apply] {
      if (auto s = weak.lock()) apply(s, text, suppressed);
    });
  }
}

void HVVideoView::showSingleLabel(const std::string& text) {
  auto self = shared_from_this();
  connectInfoTV_->setHidden(false);
  reconnect_->setHidden(false);
  while (LSProgressHUD::existFromView(self)) LSProgressHUD::hideForView(self);
  // The text has to be set before layoutFinalText, which measures it to place the retry sign.
  connectInfoTV_->setText(text);
  // The final text lies on the picture (a playback's last frame stays under it): a dark backing of its own keeps
  // the white text readable over a bright picture. An empty label shows none.
  connectInfoTV_->setBackgroundColor(text.empty() ? UIColor::clearColor() : UIColor::colorWithWhite(0, 0.6));
  layoutFinalText(currentWindowNumber);
}

void HVVideoView::layoutFinalText(int n) {
  const int size = fontSizeForWindowNumber(n);
  const double w = bounds().size.width, h = bounds().size.height;
  connectInfoTV_->setCenter(CGPointMake(w / 2, h / 2));
  connectInfoTV_->setFont(UIFont::systemFontOfSize(size));
  bringSubviewToFront(connectInfoTV_);
  const CGSize ts = textSize(connectInfoTV_->text(), size);
  const double s = ts.height, t = ts.width;
  const CGRect label = connectInfoTV_->frame();
  // The sign is a square as high as the text and stands one gap to its left. For one window, a
  // label 300 wide at x 10 and a text of 100 by 17, x is 10 + 100 - 17 - 10 = 83.
  double x = label.origin.x + (label.size.width - t) / 2 - s - retryGapForWindowNumber(n);
  if (x < 0) x = label.origin.x - s;
  reconnect_->setFrame(CGRectMake(x, (label.size.height - s) / 2 + label.origin.y, s, s));
  bringSubviewToFront(reconnect_);
}

void HVVideoView::dismissStatusLabel() {
  auto self = shared_from_this();
  while (LSProgressHUD::existFromView(self)) LSProgressHUD::hideForView(self);
  connectInfoTV_->setText("");
  connectInfoTV_->setBackgroundColor(UIColor::clearColor());
  insertSubviewBelowSubview(connectInfoTV_, videoBackView);
  insertSubviewBelowSubview(reconnect_, videoBackView);
  // Behind the picture is not enough: the picture view is clear, and a tile whose picture was taken away (a
  // playback day without recordings) showed the lone retry sign, and its empty label still took the taps meant
  // for what lies over it. The next text shows both again.
  connectInfoTV_->setHidden(true);
  reconnect_->setHidden(true);
}

void HVVideoView::hiddenConnectInfoTVAlert() {
  connectInfoTV_->setHidden(true);
  reconnect_->setHidden(true);
}

void HVVideoView::resetConnectInfo(CGRect frame) {
  (void)frame;
  // Puts the connecting ring up again, but not once the attempt has succeeded or ended. The frame
  // plays no part.
  if (videoStatus == 2) changeStatusLabel(NSLocalizedString("video_connecting"));
}

void HVVideoView::setConnectInfoTVSizeWindowNumber(int n) {
  const int size = fontSizeForWindowNumber(n);
  connectInfoTV_->setFont(UIFont::systemFontOfSize(size));
  reconnect_->setHidden(true);
  connectInfoTV_->setHidden(true);
  // The ring is sized by a fixed sample text, so its size depends on the window count and not on
  // the text it shows at the moment.
  LSProgressHUD::changeFrameView(shared_from_this(), textSize(kRingSampleText, size), size);
}

void HVVideoView::changeScreenReminderViewChangeFrame(int n) {
  // Label and sign both visible mean that a final text is up, and it is laid out again for the new
  // count. Otherwise the ring is resized and both stay hidden. The hidden flags thus serve as
  // state, so code that shows or hides one of the two must treat the other alike.
  if (!connectInfoTV_->isHidden() && !reconnect_->isHidden()) {
    layoutFinalText(n);
  } else {
    setConnectInfoTVSizeWindowNumber(n);
  }
}

void HVVideoView::LSProgressHUDHidden() { LSProgressHUD::hideForView(shared_from_this()); }

bool HVVideoView::existLSProgressHUDOnView() { return LSProgressHUD::existFromView(shared_from_this()); }

void HVVideoView::addCustomView(const std::shared_ptr<UIView>& view) {
  if (!view) return;
  // Works on a copy of the list, because removing a view changes the original.
  auto subs = customView_->subviews();
  for (auto& s : subs) s->removeFromSuperview();
  // The container takes over the place of the view and the view then fills the container, so the
  // order matters. A view of 100 by 50 at (20, 10) leaves the container at (20, 10) and itself at
  // (0, 0); swapped, the position would be lost.
  customView_->setFrame(view->frame());
  view->setFrame(customView_->bounds());
  customView_->addSubview(view);
}

void HVVideoView::releaseCustomView() {
  auto subs = customView_->subviews();
  for (auto& s : subs) s->removeFromSuperview();
  sendSubviewToBack(customView_);
}

void HVVideoView::showCustomView() { bringSubviewToFront(customView_); }

void HVVideoView::sendCustermViewToBack() { sendSubviewToBack(customView_); }

void HVVideoView::setIsRecordingVideo(bool on) {
  isRecordingVideo_ = on;
  // A recording that stops takes the shared badge with it.
  if (!on) dispatch_async(dispatch_get_main_queue(), [] { TwinkleView::sharedInstance()->hide(); });
}

// ---- connecting ----------------------------------------------------------------------------------------------

bool HVVideoView::MatchLetter(const std::string& text) {
  // Despite its name this accepts whole decimal numbers, with one optional sign in front: "12" and
  // "+5" pass, while "", "-" and "1a" do not. connectVideo uses it on a single character, as a
  // test for a digit.
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int HVVideoView::getConnectType() const {
  // A missing record or a version without leading digits counts as 0 and gives type 1. "2007918"
  // gives 0, "2007917" gives 1.
  const long version = deviceModel ? leadingInteger(deviceModel->dev_net) : 0;
  return version >= 2007918 ? 0 : 1;
}

QLKConnectArgs HVVideoView::baseArgs() const {
  // The fields that all routes share. deviceModel must be set, which connectVideo and ipconnect
  // check before they get here. The caller adds the route: devType, isAp, netLibType, subStream
  // and isWithoutIp, which is 0 when deviceIp is filled in and 1 when it is not.
  QLKConnectArgs a;
  a.nLocalChannel = nLocalChannelNumber;
  a.nRemoteChannel = 1;
  a.deviceUserName = deviceModel->deviceUsername();
  a.devicePassword = deviceModel->devicePassword();
  a.deviceNbrNumber = deviceModel->deviceGuid;
  a.isLocalDetect = 1;
  a.turnType = 1;
  a.isPhone = 1;
  a.connectType = 5;
  a.isVip = 0;
  a.isTryOmx = 0;
  a.isPlayDirectly = 1;
  a.isSupportVIFrame = 0;
  a.flag = 0;
  a.showView = videoView;
  return a;
}

void HVVideoView::sendRequest(const QLKConnectArgs& asked) {
  // The port is fetched on the caller's thread and the arguments are copied, so the background
  // block touches nothing of the tile.
  auto port = HVLiveDevicePort::current();
  // Ordered now: a stop the page asks for after this, though it may reach the facade first, still ends it.
  QLKConnectArgs args = asked;
  args.issued = QLKNimbrelSDK::issueMark();
  dispatch_async(background(), [port, args] { port->deviceConnectVideobyDeviceInfoDevType(args); });
}

bool HVVideoView::lanEntry(std::string& ip, std::string& port) const {
  // The stored LAN search result is keyed by device number. Both address and port must be present
  // for true; with one missing the result is false, though the other output may be filled in.
  Json::Value lan = NSUserDefaults::standardUserDefaults().dictionaryForKey(kSearchLanDict);
  const Json::Value entry = lan.isObject() ? lan[deviceModel->deviceGuid] : Json::Value();
  ip = entryText(entry, "dvip");
  port = entryText(entry, "dvport");
  return !ip.empty() && !port.empty();
}

void HVVideoView::connectVideo() {
  if (!deviceModel) return;
  DeviceInfoModel& r = *deviceModel;
  videoStatus = 1;
  // A device number that starts with a digit forces the style to "3", and this is written into the
  // record itself, so later readers of the record see it too. It must come before style and relay
  // are worked out below: "1234" with style "1" takes the relay route.
  if (!r.deviceGuid.empty() && MatchLetter(r.deviceGuid.substr(0, 1))) r.constyle = '3';
  getBasicSuccess = isModifyPassWord = isFountionCloudTip = isReqTextChatBack = isStreamMediaBack = false;
  const bool catEye = startsWithCatEye(r.deviceGuid);
  // Asks for the bound lock when the permission reads as 0, which an empty text does too, and no
  // answer is stored yet. A failed request stores nothing, so the next connect asks again.
  if (leadingInteger(r.permission) == 0 && catEye && bindDeviceDict.isNull()) getBindLock(deviceModel);
  APConnect = r.isDirect;
  const long style = leadingInteger(r.constyle);
  const bool relay = r.constyle == "3";

  // Direct connection to the device's access point: the address comes from accessPoint() and the
  // style selects device type and port. It returns early, so the start time and kShowDismiss
  // further down are not written on this route.
  if (APConnect) {
    videoStatus = 2;
    changeStatusLabel(NSLocalizedString("video_connecting"));
    QLKConnectArgs a = baseArgs();
    a.isWithoutIp = 0;
    const AccessPoint where = accessPoint();
    a.deviceIp = where.host;
    if (style == 1) {
      a.devType = 3, a.isAp = 1, a.netLibType = getConnectType(), a.subStream = 1;
      connectChannel = true;
    } else if (relay) {
      a.devType = 2, a.devicePort = kAccessPointRelayPort, a.isAp = 1, a.netLibType = 1, a.subStream = 2;
    } else {
      a.devType = 1, a.devicePort = where.classicPort, a.isAp = 0, a.netLibType = 1, a.subStream = 1;
    }
    sendRequest(a);
    return;
  }

  if (style == 1) {
    videoStatus = 2;
    QLKConnectArgs a = baseArgs();
    a.devType = 3, a.isWithoutIp = 1, a.isAp = 0, a.netLibType = getConnectType(), a.subStream = 1;
    sendRequest(a);
    // The request is merely queued at this point; the delegate learns that connecting has begun,
    // not that it worked.
    if (auto d = showViewConnectVideoDelegate.lock()) d->startShowViewConnectVideo();
    return;
  }

  connectChannel = true;
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setDouble(NSDate().timeIntervalSince1970(), kStartTime);
  // changeConnectionStatue reads this switch and shows no end or failure text while it is off.
  defaults.setBool(true, kShowDismiss);
  defaults.synchronize();
  videoStatus = 2;
  const bool debugToast = defaults.boolForKey(kLogDebug);
  // Three ways from here. A cat-eye with a known LAN address is woken first and connected by
  // ipconnect once it answers; one without an address is asked for at once without an IP. Other
  // devices go through judgeLanDevice.
  if (catEye) {
    std::string ip, port;
    if (lanEntry(ip, port)) {
      std::weak_ptr<HVVideoView> weak = std::static_pointer_cast<HVVideoView>(shared_from_this());
      // The observer is registered before the wake-up packet goes out, so a quick answer is not
      // missed.
      NSNotificationCenter::defaultCenter().addObserver(
          std::weak_ptr<void>(shared_from_this()),
          [weak](const NSNotification&) {
            // Posted from the LAN search's thread: the tile's state is the main thread's.
            dispatch_async(dispatch_get_main_queue(), [weak] {
              if (auto self = weak.lock()) self->ipconnect();
            });
          },
          kCatCallback);
      auto sender = HVLiveDevicePort::current();
      dispatch_async(background(), [sender, ip] {
        uint8_t packet[kCatWakeUpLength] = {};
        packet[0] = kCatWakeUpType;
        sender->sendSelfDataOnceFromBC(packet, kCatWakeUpLength, ip, kCatWakeUpPort);
      });
    } else {
      QLKConnectArgs a = baseArgs();
      a.devType = 1, a.isWithoutIp = 1, a.isAp = 0, a.netLibType = getConnectType(), a.subStream = 1;
      sendRequest(a);
      if (debugToast) ProgressHUD::showSuccess("宁澜达连接");
    }
  } else if (judgeLanDevice()) {
    QLKConnectArgs a = baseArgs();
    a.devType = relay ? 2 : 1, a.isWithoutIp = 1, a.isAp = 0, a.netLibType = getConnectType();
    a.subStream = relay ? 2 : 1;
    sendRequest(a);
    if (debugToast) ProgressHUD::showSuccess("宁澜达连接");
  } else if (debugToast) {
    ProgressHUD::showSuccess("ip连接");
  }
  videoStatus = 2;
}

bool HVVideoView::judgeLanDevice() {
  std::string ip, port;
  if (!lanEntry(ip, port)) return true;
  const bool relay = deviceModel->constyle == "3";
  QLKConnectArgs a = baseArgs();
  a.devType = relay ? 2 : 1, a.isWithoutIp = 0, a.deviceIp = ip, a.devicePort = port, a.isAp = 0;
  a.netLibType = getConnectType(), a.subStream = relay ? 2 : 1;
  sendRequest(a);
  videoStatus = 2;
  return false;
}

void HVVideoView::requestCatAddress(const std::string& ip) {
  QLKConnectArgs a = baseArgs();
  a.devType = 1, a.isWithoutIp = 0, a.deviceIp = ip, a.devicePort = kClassicDevicePort, a.isAp = 0;
  a.netLibType = getConnectType(), a.subStream = 1;
  sendRequest(a);
}

void HVVideoView::ipconnect() {
  // Removed first, so that a further answer from the same device does not start a second connect.
  // connectVideo registers it anew for the next wake-up.
  NSNotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this), kCatCallback);
  if (!deviceModel) return;
  std::string ip, port;
  // The address is read from the stored search result when the answer arrives; its port is not
  // used, since requestCatAddress connects to kClassicDevicePort.
  lanEntry(ip, port);
  requestCatAddress(ip);
  videoStatus = 2;
  if (NSUserDefaults::standardUserDefaults().boolForKey(kLogDebug)) ProgressHUD::showSuccess("ip连接");
}

void HVVideoView::disconnectVideo() {
  changeStatusLabel(NSLocalizedString("video_disconnecting"));
  if (videoStatus != 2) {
    auto port = HVLiveDevicePort::current();
    // The channel is copied out because the block runs later on another thread and must not depend
    // on the tile.
    const int channel = nLocalChannelNumber;
    dispatch_async(background(), [port, channel] { port->disconnect(channel); });
  }
  videoStatus = 1;
}

void HVVideoView::changeConnectionStatue(int t) {
  // Codes outside 0 to 13 are ignored. 1 means connected; 2, 4, 6 and 8 to 12 end the connection;
  // 13 reports a missing recording and leaves videoStatus as it is; 0, 3, 5 and 7 change nothing.
  if (t < 0 || t > 13) return;
  switch (t) {
    case 1:
      videoStatus = 3;
      return;
    case 2:
    case 4:
    case 6:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
      videoStatus = 1;
      if (!NSUserDefaults::standardUserDefaults().boolForKey(kShowDismiss)) return;
      // Swallows the text of one ending, then clears itself so that the next one is shown again.
      // videoStatus has already dropped to 1 by then.
      if (resetButtonState) {
        resetButtonState = false;
        return;
      }
      // Code 2 ends the connection without a text. The others build their key from the number: 6
      // shows "connectResultInfo_6".
      if (t != 2) {
        char key[40];
        std::snprintf(key, sizeof key, "connectResultInfo_%d", t);
        showSingleLabel(NSLocalizedString(key));
      }
      return;
    }
    case 13:
      // resetConnect compares the label with this very text to tell that a tap should replay
      // instead of connect.
      showSingleLabel(NSLocalizedString("playback_nofile"));
      return;
    default:
      return;
  }
}

void HVVideoView::showConnectERR(const std::string& detail) {
  videoStatus = 1;
  char key[40];
  // Keys count from 1 and details from 0: "4" gives "connectErr5", and a detail without leading
  // digits gives "connectErr1".
  std::snprintf(key, sizeof key, "connectErr%ld", leadingInteger(detail) + 1);
  showSingleLabel(NSLocalizedString(key));
}

void HVVideoView::secondShowConnectERR(const std::string& key) {
  videoStatus = 1;
  showSingleLabel(NSLocalizedString(key));
  // A cover left visible would be brought over the error text by layoutPrivacyViews at the next
  // resize.
  if (privacyHideView) privacyHideView->setHidden(true);
}

void HVVideoView::resetConnect() {
  // The text on the label decides what a tap does, so these two messages must reach the label
  // exactly as localized, with nothing added. They are tested before everything else: a playback
  // tile asks its delegate to replay and never gets as far as connectVideo.
  const std::string shown = connectInfoTV_->text();
  if (shown == NSLocalizedString("connectResultInfo_14") || shown == NSLocalizedString("playback_nofile")) {
    if (auto d = showViewPlaybackVideoDelegate.lock()) d->RePlayShowViewPlaybaackVideo();
    return;
  }
  if (noNeedReconnect) {
    if (auto d = showViewConnectVideoDelegate.lock()) d->replayVideo();
    return;
  }
  if (videoTest) return;
  auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
  // Both flags of the shared page manager must be on; while either is off, the tap has no effect.
  if (!manager->isChangeSingle || !manager->isChnageMore) return;
  // The access-point route puts up the same ring itself in connectVideo, so it is left out here.
  if (deviceModel && deviceModel->constyle == "3" && !APConnect)
    changeStatusLabel(NSLocalizedString("video_connecting"));
  if (isLive) {
    NSNotificationCenter::defaultCenter().postNotificationName(kBellPopOneViewController);
  } else {
    connectVideo();
  }
}

void HVVideoView::getBindLock(const std::shared_ptr<DeviceInfoModel>& model) {
  if (!model) return;
  Json::Value params;
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = model->deviceGuid;
  params["deviceType"] = "cat";
  const std::string path = "/gateWay/binderDevice";
  std::weak_ptr<HVVideoView> weak = std::static_pointer_cast<HVVideoView>(shared_from_this());
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, path), path, params,
      [weak](const Json::Value& d) {
        auto self = weak.lock();
        if (!self) return;
        // An answer that is not an object leaves bindDeviceDict null, and connectVideo will ask
        // again. Any object is kept and ends the asking, even one without a deviceGuid; that one
        // just leaves supportOpenDoor false.
        if (!d.isObject()) {
          self->supportOpenDoor = false;
          return;
        }
        self->bindDeviceDict = d;
        self->supportOpenDoor =
            safe::objectForKey(d, "deviceGuid").isString() && !safe::text(d, "deviceGuid").value_or("").empty();
      },
      [weak](const HVNetError&) {
        if (auto self = weak.lock()) self->supportOpenDoor = false;
      });
}

// ---- pan-tilt by swipe ---------------------------------------------------------------------------------------

void HVVideoView::addYTGesture() {
  // One recognizer for each direction: the direction property holds what a recognizer accepts, not
  // what it saw, so a shared one could not tell handleSwipeFrom which way the finger went. Call
  // removeYTGesture before adding again, since swipes_ remembers just the latest four.
  const unsigned directions[4] = {UISwipeGestureRecognizerDirectionUp, UISwipeGestureRecognizerDirectionLeft,
                                  UISwipeGestureRecognizerDirectionRight, UISwipeGestureRecognizerDirectionDown};
  auto self = std::static_pointer_cast<HVVideoView>(shared_from_this());
  for (int i = 0; i < 4; ++i) {
    swipes_[i] = std::make_shared<UISwipeGestureRecognizer>();
    swipes_[i]->direction = directions[i];
    swipes_[i]->addTarget(self, &HVVideoView::handleSwipeFrom);
    addGestureRecognizer(swipes_[i]);
  }
}

void HVVideoView::removeYTGesture() {
  for (auto& s : swipes_)
    if (s) removeGestureRecognizer(s);
}

void HVVideoView::handleSwipeFrom(UISwipeGestureRecognizer& recognizer) {
  auto yt = ytDelegate.lock();
  // Tested before the connection state, so a swipe on a covered tile brings the privacy notice
  // even when nothing is connected. The flag passed on is true for permission 1.
  if (isPrivacyHideOpen) {
    if (yt) yt->showPrivacyHideAlertWithStatus(leadingInteger(permission) == 1);
    return;
  }
  if (!NSUserDefaults::standardUserDefaults().boolForKey(kHVLand) || videoStatus != 3 || !deviceModel) return;
  char key[160];
  std::snprintf(key, sizeof key, kYtSpeedFormat, deviceModel->deviceGuid.c_str());
  // A device without a stored speed moves at 3.
  auto& defaults = NSUserDefaults::standardUserDefaults();
  // A missing entry reads as "3", but an entry stored as empty text stays empty here, and the
  // branches below rely on that difference.
  const std::string speedText = defaults.objectForKey(key).isNull() ? "3" : defaults.stringForKey(key);
  const int speed = speedText.empty() ? 3 : static_cast<int>(leadingInteger(speedText));

  int command = 0, operation = 0;
  switch (recognizer.direction) {
    case UISwipeGestureRecognizerDirectionUp:
      command = 2, operation = 1060;
      break;
    case UISwipeGestureRecognizerDirectionDown:
      command = 1, operation = 1059;
      break;
    case UISwipeGestureRecognizerDirectionLeft:
      command = 4, operation = 1062;
      break;
    case UISwipeGestureRecognizerDirectionRight:
      command = 3, operation = 1061;
      break;
    default:
      break;
  }
  const long style = leadingInteger(deviceModel->constyle);
  // Without a known direction, style 1 has no operation number to send and stops here; the other
  // styles fall back to command 1.
  if (style == 1 && command == 0) return;
  if (command == 0) command = 1;
  const int arrow = command;
  if (yt) yt->swipChangeYTAlertViewAtIndex(arrow, false);

  // Start now and stop 200 ms later, both on one serial queue so the stop never overtakes its start; the
  // main thread is not held in between.
  static dispatch_queue_t ptzQueue = dispatch_queue_create("tile-swipe-ptz");
  auto port = HVLiveDevicePort::current();
  const int channel = nLocalChannelNumber;
  // The login is read now: the blocks run later, off the main thread.
  struct Login {
    std::string deviceGuid, deviceUsername, devicePassword, constyle;
  };
  const Login r{deviceModel->deviceGuid, deviceModel->deviceUsername(), deviceModel->devicePassword(),
                deviceModel->constyle};
  std::function<void()> start, stop;
  if (style == 1) {
    // Style 1 sends the operation numbers from the switch and needs the login with each call; 1063
    // is its stop for every direction.
    start = [=] {
      port->QLKNoNeedConnectSendIPCOperation(channel, operation, speed, 1, r.deviceGuid, r.deviceUsername,
                                             r.devicePassword);
    };
    stop = [=] {
      port->QLKNoNeedConnectSendIPCOperation(channel, 1063, 0, 1, r.deviceGuid, r.deviceUsername, r.devicePassword);
    };
  } else if (speedText.empty()) {
    // Operation type 0 does nothing in the facade; nothing is sent for a device without a stored speed.
    start = [] {};
    stop = [] {};
  } else if (r.constyle == "3") {
    // Here the stop is the start command plus 20: a swipe to the left starts with 4 and stops with
    // 24. The speed comes from the stored setting.
    start = [=] { port->LTVStartPTZ(channel, command, speed); };
    stop = [=] { port->LTVStopPTZ(channel, command + 20); };
  } else {
    start = [=] { port->RemoteYTOperationSendDataToDevice(channel, 0, command, speed); };
    stop = [=] { port->RemoteYTOperationSendDataToDevice(channel, 0, command + 20, speed); };
  }
  dispatch_async(ptzQueue, start);
  std::weak_ptr<HVVideoView> weak = std::static_pointer_cast<HVVideoView>(shared_from_this());
  // The stop holds the port and plain values rather than the tile, so a tile released within the
  // 200 ms still has its camera stopped. The arrow, by contrast, is tied to the tile and goes 400
  // ms after the stop is queued, about 600 ms after the swipe.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 200 * NSEC_PER_MSEC), dispatch_get_main_queue(), [stop, weak, arrow] {
    dispatch_async(ptzQueue, stop);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 400 * NSEC_PER_MSEC), dispatch_get_main_queue(), [weak, arrow] {
      if (auto self = weak.lock())
        if (auto d = self->ytDelegate.lock()) d->swipChangeYTAlertViewAtIndex(arrow, true);
    });
  });
}

// ---- privacy mask --------------------------------------------------------------------------------------------

void HVVideoView::layoutPrivacyViews() {
  const double w = bounds().size.width, h = bounds().size.height;
  const CGRect sb = UIScreen::mainScreen().bounds();
  // Sizes scale with the shorter side of the screen over 720, not with the tile, so rotation
  // leaves them alone. With a side of 360 the picture is 40 by 30; in a tile of 320 by 180 it sits
  // at x 140, y 66.75, and the text starts at y 105.75.
  const double m = std::min(sb.size.width, sb.size.height);
  if (privacyHideView) {
    privacyHideView->setFrame(CGRectMake(0, 0, w, h));
    bringSubviewToFront(privacyHideView);
  }
  if (privacyHideImageView)
    privacyHideImageView->setFrame(
        CGRectMake((w - m * 80 / 720) / 2, (h - m * 93 / 720) / 2, m * 80 / 720, m * 60 / 720));
  if (privacyHideLabel)
    privacyHideLabel->setFrame(CGRectMake(0, (h - m * 93 / 720) / 2 + m * 78 / 720, w, m * 28 / 720));
}

void HVVideoView::setBSupportPrivacyHide(bool on) {
  bSupportPrivacyHide_ = on;
  // Switching off clears just the flag: the views and the timer stay for the next use, and
  // layoutForSize stops placing them. Switching on again creates nothing twice.
  if (!on) return;
  // The cover has to exist first, because the picture and the text are added to it and are hidden
  // along with it.
  if (!privacyHideView) {
    auto cover = std::make_shared<UIImageView>(CGRectZero);
    cover->setBackgroundColor(UIColor::blackColor());
    cover->setHidden(true);
    privacyHideView = cover;
    addSubview(privacyHideView);
    bringSubviewToFront(privacyHideView);
  }
  if (!privacyHideImageView) {
    privacyHideImageView = std::make_shared<UIImageView>(CGRectZero);
    privacyHideImageView->setImage(UIImage::imageNamed("privacyHide_video_bg"));
    privacyHideImageView->setBackgroundColor(UIColor::clearColor());
    privacyHideView->addSubview(privacyHideImageView);
  }
  if (!privacyHideLabel) {
    privacyHideLabel = std::make_shared<UILabel>(CGRectZero);
    privacyHideLabel->setFont(UIFont::systemFontOfSize(14));
    privacyHideLabel->setTextAlignment(NSTextAlignmentCenter);
    privacyHideLabel->setTextColor(UIColor::colorWithRed(90 / 255.0, 93 / 255.0, 96 / 255.0, 1));
    privacyHideLabel->setBackgroundColor(UIColor::clearColor());
    privacyHideView->addSubview(privacyHideLabel);
  }
  layoutPrivacyViews();
  if (!privacyHideTimer) {
    std::weak_ptr<HVVideoView> weak = std::static_pointer_cast<HVVideoView>(shared_from_this());
    privacyHideTimer = NSTimer::scheduledTimerWithTimeInterval(1, true, [weak](const std::shared_ptr<NSTimer>&) {
      if (auto self = weak.lock()) self->privacyHideLabelText("");
    });
    // Parked in the distant future, the timer stays scheduled but does not fire.
    // showPrivacyHideView and hidePrivacyHideView wake it with a date in the past.
    privacyHideTimer->setFireDate(tv::kDistantFutureSeconds);
  }
}

void HVVideoView::privacyHideLabelText(const std::string& text) {
  (void)text;
  // Ticks 0, 1 and 2 show one, two and three dots after the text for the current operation; the
  // next tick parks the timer. The index then stays past the end until a new operation sets it
  // back to 0. The text passed in is not used.
  if (privacyHideTimerIndex < 3) {
    static const char* const dots[3] = {".", "..", "..."};
    const std::string base =
        NSLocalizedString(privacyHideOperationType == 1 ? "privacy_hide_openg_ing" : "privacy_hide_close_ing");
    if (privacyHideLabel) privacyHideLabel->setText(base + dots[privacyHideTimerIndex]);
  } else if (privacyHideTimer) {
    privacyHideTimer->setFireDate(tv::kDistantFutureSeconds);
  }
  ++privacyHideTimerIndex;
}

namespace {

// The privacy text fades out over 4 s; the setting is then over (`thenHide`: and the privacy view goes).
void fadePrivacyText(const std::shared_ptr<HVVideoView>& tile, bool thenHide) {
  std::weak_ptr<HVVideoView> weak = tile;
  UIView::animateWithDuration(
      4,
      [weak] {
        if (auto self = weak.lock())
          if (self->privacyHideLabel) self->privacyHideLabel->setAlpha(0);
      },
      [weak, thenHide](bool) {
        if (auto self = weak.lock()) {
          // The setting counts as finished when the fade ends, and on closing the cover goes at
          // that same moment, so the picture stays covered for the whole 4 s.
          self->isPrivacyHideSetting = false;
          if (thenHide && self->privacyHideView) self->privacyHideView->setHidden(true);
        }
      });
}

}  // namespace

void HVVideoView::showPrivacyHideView() {
  // Type and index must be set before the timer is woken, as each tick reads them to choose the
  // text and the number of dots.
  privacyHideOperationType = 1;
  privacyHideTimerIndex = 0;
  isPrivacyHideSetting = true;
  if (privacyHideLabel) privacyHideLabel->setText(NSLocalizedString("privacy_hide_openg_ing"));
  if (privacyHideTimer) privacyHideTimer->setFireDate(tv::kDistantPastSeconds);
  if (privacyHideView) privacyHideView->setHidden(false);
  // The previous fade left the text at alpha 0; without this reset it would stay invisible and
  // there would be nothing to fade.
  if (privacyHideLabel) privacyHideLabel->setAlpha(1);
  fadePrivacyText(std::static_pointer_cast<HVVideoView>(shared_from_this()), false);
}

void HVVideoView::hidePrivacyHideView() {
  // Mirrors showPrivacyHideView with the closing text, but does not touch the cover's visibility
  // now: fadePrivacyText hides it at the end.
  privacyHideOperationType = 2;
  privacyHideTimerIndex = 0;
  isPrivacyHideSetting = true;
  if (privacyHideLabel) privacyHideLabel->setText(NSLocalizedString("privacy_hide_close_ing"));
  if (privacyHideTimer) privacyHideTimer->setFireDate(tv::kDistantPastSeconds);
  if (privacyHideLabel) privacyHideLabel->setAlpha(1);
  fadePrivacyText(std::static_pointer_cast<HVVideoView>(shared_from_this()), true);
}
