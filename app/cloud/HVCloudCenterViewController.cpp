/*
 * Builds the page once in createUI with placeholder texts, then fills it from the service's reply
 * on each appearance. getCloudStatus leads to statusArrived, which stores cloudStatus, and that
 * value later decides whether a tap on the switch opens the purchase page or sends a switch
 * request. Layout runs in two steps: placeBadges sets the state badge's size and horizontal place,
 * and setDayLabel ends in restack, which stacks everything upward from the switch. The card path
 * is separate: getVideoMemeber, cardArrived, creatVideoCardView, then the alert callback that
 * copies the card. Callbacks of the web calls hold the page weakly.
 */
#include "app/cloud/HVCloudCenterViewController.h"

#include <algorithm>
#include <cmath>

#include "app/cloud/CloudKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/pasteboard.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/window.h"

using namespace cloud;

namespace {

// A badge: white text on (186, 201, 222), with its border and rounded ends.
std::shared_ptr<UILabel> badge(const std::string& text) {
  const double u = unit();
  auto l = makeLabel(CGRectZero, text, 10, UIColor::whiteColor(), NSTextAlignmentCenter);
  l->setBackgroundColor(rgb(186, 201, 222));
  l->layer()->borderWidth = u;
  l->layer()->borderColor = rgb(186, 201, 222);
  // Half of the 30 * u height that placeBadges gives, so the ends become half circles. Clipping
  // makes the background follow the curve.
  l->layer()->cornerRadius = 15 * u;
  l->setClipsToBounds(true);
  return l;
}

void setY(UIView& v, double y) {
  CGRect f = v.frame();
  f.origin.y = y;
  v.setFrame(f);
}

}  // namespace

// Set at construction because UIKit reads this property when the controller is pushed; setting it
// later would leave the tab bar showing.
HVCloudCenterViewController::HVCloudCenterViewController() { hidesBottomBarWhenPushed = true; }

std::shared_ptr<HVCloudCenterViewController> HVCloudCenterViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVCloudCenterViewController>();
  vc->deviceModel = deviceParam(params);
  vc->backToList = boolParam(params, "backToList");
  vc->isJump = boolParam(params, "isJump");
  vc->isBell = boolParam(params, "isBell");
  vc->getVideomember = boolParam(params, "getVideomember");
  return vc;
}

// Works only once a shared_ptr owns the page, as make arranges; it can't be used in the
// constructor. Web callbacks capture the result, so a slow reply does not keep a closed page
// alive.
std::weak_ptr<HVCloudCenterViewController> HVCloudCenterViewController::weakSelf() {
  return std::static_pointer_cast<HVCloudCenterViewController>(shared_from_this());
}

std::shared_ptr<UIView> HVCloudCenterViewController::content() {
  return iPhone4BackView ? std::static_pointer_cast<UIView>(iPhone4BackView) : view();
}

// --- Life cycle ----------------------------------------------------------------------------------------------------

void HVCloudCenterViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  createUI();
  // The setting is kept per device: the device's id is part of the key. Without a device the key
  // is the bare prefix.
  const std::string number = deviceModel ? deviceModel->deviceGuid : "";
  defaults().setBool(true, kShowUpdateTipPrefix + number);
  defaults().synchronize();
}

void HVCloudCenterViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  defaults().setBool(true, kShowAlarm);
  // Asked on each appearance and not just on loading, so a return from the purchase page also
  // refreshes the state.
  getCloudStatus();
  if (getVideomember) {
    // Cleared before the request goes out, so a later appearance does not fetch and show the card
    // again.
    getVideomember = false;
    getVideoMemeber();
  }
}

void HVCloudCenterViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (isJump) {
    // Cleared first: coming back from the purchase page makes this page appear again, and a flag
    // still set would send the user straight back there.
    isJump = false;
    managerClick();
  }
  setNeedsStatusBarAppearanceUpdate();
}

void HVCloudCenterViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleDefault;
  // Undoes what viewWillAppear set, except for a door bell, where the setting stays true after the
  // page has gone.
  if (!isBell) defaults().setBool(false, kShowAlarm);
}

void HVCloudCenterViewController::back() {
  auto nav = navigationController();
  if (!nav) return;
  if (backToList)
    nav->popToRootViewControllerAnimated(false);
  else
    nav->popViewControllerAnimated(false);
}

// --- Building -------------------------------------------------------------------------------------------------------

void HVCloudCenterViewController::createUI() {
  // Builds from top to bottom, but the labels above the switch get only provisional places. Their
  // heights depend on texts, so the final setDayLabel call stacks them, and it must come after the
  // labels and the switch exist. In the compact variant everything but the bar goes into a scroll
  // view; otherwise host is the page's own view.
  const double u = unit(), W = view()->bounds().size.width, longS = longSide();
  const bool notch = notchClass(), compact = compactLayout();
  auto self = std::static_pointer_cast<HVCloudCenterViewController>(shared_from_this());
  std::shared_ptr<UIView> host = view();
  if (compact) {
    iPhone4BackView = std::make_shared<UIScrollView>(view()->bounds());
    iPhone4BackView->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(iPhone4BackView);
    host = iPhone4BackView;
  }
  // Scales with the width so the picture keeps its proportions: at W = 360 the header ends at 339
  // in the tall variant and at 303 in the other. The switch and the benefits are both placed from
  // this edge.
  headerBottom_ = W * ((notch && !compact) ? 678.0 : 606.0) / 720;
  auto header = std::make_shared<UIImageView>(CGRectMake(0, 0, W, headerBottom_));
  header->setImage(UIImage::imageNamed((notch && !compact) ? "bg-cloud-iphoneX" : "bg-cloud-iphone"));
  host->addSubview(header);

  // The bar of the compact variant holds the back button, the title and the renew button.
  std::shared_ptr<UIView> barHost = host;
  if (compact) {
    barHost = std::make_shared<UIView>(CGRectMake(0, 0, W, 64));
    barHost->setBackgroundColor(rgb(43, 56, 73));
  }
  const double top = (notch && !compact) ? 24 : 0;
  auto backBtn = whiteBackButton(27 + top);
  backBtn->addTarget(self, &HVCloudCenterViewController::back, UIControlEventTouchUpInside);
  barHost->addSubview(backBtn);
  auto title = makeLabel(CGRectMake((W - 200) / 2, 20 + top, 200, 44), L("cloud_persion_center"), 18,
                         UIColor::whiteColor(), NSTextAlignmentCenter);
  barHost->addSubview(title);
  auto renew = std::make_shared<UIButton>(CGRectMake(W - 95, 32 + top, 80, 20));
  renew->setTitle(L("cloud_renew"), UIControlStateNormal);
  renew->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  renew->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  renew->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
  renew->setTitleEdgeInsets(UIEdgeInsets{0, 10, 0, 0});
  renew->addTarget(self, &HVCloudCenterViewController::managerClick, UIControlEventTouchUpInside);
  barHost->addSubview(renew);

  devNameLabel = makeLabel(CGRectMake(90 * u, 0, 200, 20), "", 21, rgb(24, 36, 51));
  const std::string name = deviceModel ? deviceModel->deviceName() : "";
  devNameLabel->setText(!name.empty() ? name : (deviceModel ? deviceModel->deviceGuid : ""));
  host->addSubview(devNameLabel);
  devInfoLabel = makeLabel(CGRectMake(90 * u, 0, 0, 0), L("cloud_service_due"), 11, rgb(117, 133, 154));
  devInfoLabel->sizeToFit();
  host->addSubview(devInfoLabel);
  statusLable = badge(L(compact ? "cloud_expire" : "cloud_not_open"));
  host->addSubview(statusLable);
  // Starts with no text and zero size; it gets its frame in statusArrived, once the state badge
  // beside it has its final width.
  saveDadysLabel = badge("");
  host->addSubview(saveDadysLabel);
  placeBadges(devInfoLabel->frame().size.width > 0);
  dayLable = std::make_shared<UILabel>();
  dayLable->setFont(UIFont::systemFontOfSize(14));
  dayLable->setTextAlignment(NSTextAlignmentCenter);
  host->addSubview(dayLable);

  const double switchTop = headerBottom_ - 126 * u;
  // The button clips to its rounded bounds, which would cut off a shadow of its own, so this
  // separate layer casts it. It is added before the button to lie beneath it, and because it is
  // separate it must be hidden, shown and recoloured together with the button.
  layer = CALayer::layer();
  layer->setFrame(CGRectMake((W - 370 * u) / 2, switchTop, 370 * u, 80 * u));
  layer->backgroundColor = rgb(33, 201, 184);
  layer->shadowColor = rgb(33, 201, 184);
  layer->shadowOffset = CGSizeMake(0, 5);
  layer->shadowOpacity = 0.3;
  layer->cornerRadius = 40 * u;
  host->layer()->addSublayer(layer);
  switchBtn = std::make_shared<UIButton>(CGRectMake((W - 400 * u) / 2, switchTop, 400 * u, 80 * u));
  switchBtn->layer()->cornerRadius = 40 * u;
  switchBtn->setClipsToBounds(true);
  switchBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  switchBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  switchBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(33, 201, 184)), UIControlStateNormal);
  switchBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(30, 184, 169)), UIControlStateHighlighted);
  // The selected state means recording is on and offers to stop it. Selected together with
  // highlighted needs its own picture and title, since UIKit treats the combination as a state of
  // its own and falls back to the normal one.
  switchBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(101, 122, 149)), UIControlStateSelected);
  switchBtn->setBackgroundImage(QLRegularUtils::imageWithColor(rgb(93, 112, 138)),
                                UIControlStateSelected | UIControlStateHighlighted);
  switchBtn->setTitle(L("cloud_start_servise"), UIControlStateNormal);
  switchBtn->setTitle(L("cloud_stop_servise"), UIControlStateSelected);
  switchBtn->setTitle(L("cloud_stop_servise"), UIControlStateSelected | UIControlStateHighlighted);
  switchBtn->setAccessibilityIdentifier("switchBtn");
  switchBtn->addTarget(self, &HVCloudCenterViewController::switchBtnClick, UIControlEventTouchUpInside);
  host->addSubview(switchBtn);

  // The benefits.
  const double headingY = headerBottom_ + longS * ((notch && !compact) ? 80.0 : 50.0) / 1280;
  auto heading = makeLabel(CGRectMake(50 * u, headingY, W - 50, 30), L("cloud_change_reason"), 18, rgb(24, 36, 51));
  host->addSubview(heading);
  // Each row is 82 * u high with a gap g above it. With u = 0.5 in the ordinary variant g is 39,
  // so the icons start 39, 119 and 199 points below the heading.
  const double g = ((notch && !compact) ? 90 : 78) * u;
  const bool en = english();
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    auto icon =
        std::make_shared<UIImageView>(CGRectMake(50 * u, bottom(*heading) + g + (g + 82 * u) * i, 82 * u, 82 * u));
    icon->setImage(UIImage::imageNamed("icon-cloud-" + n));
    // The tags 100, 200 and 300 plus the row index are how statusArrived finds the third row again
    // (102, 202 and 302) to replace its icon and texts. Change them in both places.
    icon->setTag(100 + i);
    host->addSubview(icon);
    const double x = right(*icon) + 30 * u;
    auto rowTitle =
        makeLabel(CGRectMake(x, icon->frame().origin.y, W - 150, 20), L("cloud_info_" + n), 15, rgb(43, 56, 73));
    rowTitle->setTag(200 + i);
    host->addSubview(rowTitle);
    auto detail = makeLabel(CGRectMake(x, bottom(*icon) - 20, W - 20 - x, 20), L("cloud_info_" + n + "_less"),
                            screenMode(640, 1136) ? 11 : 12, rgb(140, 144, 148));
    detail->setTag(300 + i);
    // English details may wrap, so the label grows to its text and hangs below the row title. In
    // other languages it stays one line, with its bottom level with the icon's.
    if (en) {
      detail->setNumberOfLines(0);
      fitToText(*detail);
      setY(*detail, bottom(*rowTitle) + 10 * u);
    }
    host->addSubview(detail);
  }
  if (compact) {
    // Added after the scroll view, directly to the page's view, so the bar stays on top and in
    // place while the content moves under it.
    view()->addSubview(barHost);
    // The height reaches 80 points below the top of the third icon. With u = 0.5 and g = 39 that
    // is 39 + 160 + 80 = 279 points below the heading, while the icon itself ends at 240.
    iPhone4BackView->setContentSize(CGSizeMake(W, bottom(*heading) + g + 2 * (g + 82 * u) + 80));
  }
  // A placeholder until the first reply; the call matters here mostly because it ends in restack,
  // which gives the labels above the switch their vertical places.
  setDayLabel("XXX", false);
  if (isBell) {
    switchBtn->setHidden(true);
    layer->hidden = true;
  }
}

// Puts the state badge right of the due line, or at the line's own start when the line is empty.
// With u = 0.5, a line at x = 45 and 100 wide puts a 47 by 15 badge at x = 150. restack replaces
// the vertical place afterwards but reads the height set here, so this must run before
// setDayLabel.
void HVCloudCenterViewController::placeBadges(bool lineHasWidth) {
  const double u = unit();
  const CGRect line = devInfoLabel->frame();
  CGRect b = statusLable->frame();
  b.origin.x = line.origin.x + line.size.width + (lineHasWidth ? 10 * u : 0);
  b.origin.y = line.origin.y;
  b.size = CGSizeMake(94 * u, 30 * u);
  if (lineHasWidth) b.origin.y = line.origin.y + (line.size.height - b.size.height) / 2;
  statusLable->setFrame(b);
}

void HVCloudCenterViewController::setDayLabel(const std::string& days, bool expire) {
  const std::string shown = days.empty() ? "0" : days;
  const std::string text = formatKey(expire ? "cloud_Lose_protection" : "cloud_save_days", shown);
  auto attributed = std::make_shared<NSMutableAttributedString>(text);
  const long n = long(attributed->length());
  // Three ranges: lead text, number, unit. For a 16-character English text that is not expired, 0
  // to 9 is dark, 9 to 12 is large and accented, and 12 to 16 is dark. The last range never starts
  // before prefix, so a short text does not get its lead styled twice. Changing either translation
  // means checking these positions again.
  long prefix = 5, numberStart = 5, suffix = 1;
  if (english()) {
    prefix = expire ? 14 : 9;
    numberStart = expire ? 15 : 9;
    suffix = 4;
  }
  // Fixed positions bind the translations; a text too short for them is coloured only as far as it goes.
  auto part = [&](long from, long to, double size, const std::shared_ptr<UIColor>& color) {
    from = std::clamp(from, 0L, n);
    to = std::clamp(to, 0L, n);
    if (to <= from) return;
    attributed->addAttributes(NSStringAttributes{{NSFontAttributeName, UIFont::systemFontOfSize(size)},
                                                 {NSForegroundColorAttributeName, color}},
                              NSRange{static_cast<unsigned long>(from), static_cast<unsigned long>(to - from)});
  };
  part(0, prefix, 14, rgb(43, 56, 73));
  part(numberStart, n - suffix, 24, rgb(33, 201, 184));
  part(std::max(n - suffix, prefix), n, 14, rgb(43, 56, 73));
  dayLable->setAttributedText(attributed);
  dayLable->sizeToFit();
  restack();
}

// The stack above the switch: day line, then the badges and the due line, then the device name.
void HVCloudCenterViewController::restack() {
  const double u = unit(), W = view()->bounds().size.width;
  const double switchTop = switchBtn ? switchBtn->frame().origin.y : headerBottom_ - 126 * u;
  CGRect d = dayLable->frame();
  d.origin.x = (W - d.size.width) / 2;
  d.origin.y = switchTop - 46 * u - d.size.height;
  dayLable->setFrame(d);
  const double gap = (notchClass() && !compactLayout() ? 42 : 46) * u;
  setY(*statusLable, d.origin.y - gap - statusLable->frame().size.height);
  setY(*devInfoLabel, d.origin.y - gap - devInfoLabel->frame().size.height);
  setY(*saveDadysLabel, statusLable->frame().origin.y);
  setY(*devNameLabel, statusLable->frame().origin.y - 12 * u - devNameLabel->frame().size.height);
}

// --- Web calls --------------------------------------------------------------------------------------------------

void HVCloudCenterViewController::getCloudStatus() {
  auto weak = weakSelf();
  askAboutDevice(serviceURL(kDeviceService, kDetailPath), deviceModel, Json::Value(Json::objectValue),
                 [weak](const Json::Value& data) {
                   ProgressHUD::dismiss();
                   if (auto s = weak.lock()) s->statusArrived(data);
                 });
}

void HVCloudCenterViewController::managerClick() {
  // Shared by the renew button, the isJump opening and the switch when cloudStatus is 0. The
  // address is fetched anew for each opening and is not kept.
  auto weak = weakSelf();
  askAboutDevice(serviceURL(kDeviceService, kBuyUrlPath), deviceModel, Json::Value(Json::objectValue),
                 [weak](const Json::Value& data) {
                   ProgressHUD::dismiss();
                   if (auto s = weak.lock()) s->gotoMyCloudViewWithURLString(textOf(member(data, "url")));
                 });
}

void HVCloudCenterViewController::switchBtnClick(const std::shared_ptr<UIButton>& sender) {
  // 0 is also the value before the first reply, so an early tap opens the purchase page and sends
  // no switch request.
  if (cloudStatus == 0) return managerClick();
  if (!sender || !deviceModel) return;
  // Flipped before sending, because the new selection is what goes out: 1 when it has just become
  // selected, else 0. On success the status is asked for again, and statusArrived sets the
  // selection from the service's answer.
  sender->setSelected(!sender->isSelected());
  auto weak = weakSelf();
  sendCloudSwitch(
      *deviceModel, sender->isSelected() ? 1 : 0,
      [weak](bool goToUrl, const std::string& url) {
        auto s = weak.lock();
        if (!s) return;
        if (goToUrl)
          s->gotoWebViewWithURL(pageAddress(url));
        else
          s->getCloudStatus();
      },
      [] {
        ProgressHUD::dismiss();
        toastKey("error_streamCat");
      });
}

void HVCloudCenterViewController::getVideoMemeber() {
  // While the page lives, the busy indicator is left on for cardArrived, which hides it at once on
  // empty data or when its follow-up request ends.
  auto weak = weakSelf();
  askAboutDevice(serviceURL(kDeviceService, kVideoCardPath), deviceModel, Json::Value(Json::objectValue),
                 [weak](const Json::Value& data) {
                   auto s = weak.lock();
                   if (!s) return ProgressHUD::dismiss();
                   s->cardArrived(data);
                 });
}

void HVCloudCenterViewController::gotoMyCloudViewWithURLString(const std::string& url) {
  // Takes the address as the service sent it and passes it through pageAddress; gotoWebViewWithURL
  // expects one that has already been through it.
  gotoWebViewWithURL(pageAddress(url));
}

void HVCloudCenterViewController::gotoWebViewWithURL(const std::string& address) {
  openPurchasePage(*this, address, deviceModel ? deviceModel->deviceGuid : "", true);
}

// --- Replies ----------------------------------------------------------------------------------------------------

void HVCloudCenterViewController::statusArrived(const Json::Value& data) {
  // The order matters. The due line is sized first, since the badge starts where it ends;
  // setDayLabel then stacks the rows; the keeping-time badge comes last, because status 2 changes
  // the width of the badge it follows.
  const double u = unit();
  const CloudStatus st = readCloudStatus(data);
  cloudStatus = st.status;
  csPay = st.csPay;
  devInfoLabel->setText(dueLineText(st.deadLineDate));
  devInfoLabel->sizeToFit();
  // An empty due line is forced to zero size because placeBadges is told by the width alone
  // whether there is a line to stand beside.
  if (devInfoLabel->text().empty()) {
    CGRect f = devInfoLabel->frame();
    f.size = CGSizeMake(0, 0);
    devInfoLabel->setFrame(f);
  }
  placeBadges(devInfoLabel->frame().size.width > 0);
  setDayLabel(st.timeInterval, st.status == 0);
  switchBtn->setSelected(st.status == 1);
  // Matches the button's picture for the same state, grey when selected and accent when not.
  layer->shadowColor = st.status == 1 ? rgb(101, 122, 149) : rgb(33, 201, 184);
  if (st.status == 0 || st.status == 1 || st.status == 3) {
    statusLable->setText(L(statusTextKey(st.status)));
    // An earlier reply with status 2 may have hidden it, so it is shown again here. The check for
    // an empty keeping time must stay after this line to have the last word.
    saveDadysLabel->setHidden(false);
  } else if (st.status == 2) {
    statusLable->setText(L("cloud_never_bug"));
    // This text gets a fitted width and not the fixed 94 * u: a text 50 points wide gives a badge
    // of 70. The height goes back to 30 * u to keep the round ends and the place restack chose.
    statusLable->sizeToFit();
    CGRect f = statusLable->frame();
    f.size = CGSizeMake(f.size.width + 20, 30 * u);
    statusLable->setFrame(f);
    saveDadysLabel->setHidden(true);
    if (isBell) {
      switchBtn->setHidden(false);
      layer->hidden = false;
    }
  }
  const CGRect b = statusLable->frame();
  // Stands 10 * u after the state badge: with u = 0.5 and that badge at x = 150, 47 wide, it
  // starts at 202 and is 55 by 15.
  saveDadysLabel->setFrame(CGRectMake(b.origin.x + b.size.width + 10 * u, b.origin.y, 110 * u, 30 * u));
  saveDadysLabel->setText(formatKey("bell_daySave", st.saveDuration));
  // A service that names no keeping time shows no badge, rather than one reading " days".
  if (st.saveDuration.empty()) saveDadysLabel->setHidden(true);
  if (st.csPay == 1) {
    defaults().setBool(false, kBoolShowBannerAd);
    defaults().synchronize();
    auto host = content();
    // A tagged view that is absent or of another type is skipped by the cast, leaving that part of
    // the row as it was.
    if (auto icon = std::dynamic_pointer_cast<UIImageView>(host->viewWithTag(102)))
      icon->setImage(UIImage::imageNamed("icon-adTip"));
    if (auto t = std::dynamic_pointer_cast<UILabel>(host->viewWithTag(202))) t->setText(L("cloud_info_4"));
    if (auto t = std::dynamic_pointer_cast<UILabel>(host->viewWithTag(302))) t->setText(L("cloud_info_4_less"));
  }
}

void HVCloudCenterViewController::cardArrived(const Json::Value& data) {
  if (!data.isObject() || data.empty()) return ProgressHUD::dismiss();
  // Kept in the page because the copy happens later, in the alert's callback, long after this
  // reply is gone.
  cardStr = textOf(member(data, "videocard"));
  creatVideoCardView(textOf(member(data, "videotype")), cardStr, textOf(member(data, "usetime")));
  Json::Value params(Json::objectValue);
  params["sid"] = sessionId();
  params["videocard"] = cardStr;
  // Reports the card after the alert has been put up, so the user sees the card whatever this
  // request returns; both outcomes only hide the busy indicator.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kDeviceService, kVideoCardUsePath), "", params, [](const Json::Value&) { ProgressHUD::dismiss(); },
      [](const HVNetError&) { ProgressHUD::dismiss(); });
}

// --- The card and its copy ------------------------------------------------------------------------------------

void HVCloudCenterViewController::creatVideoCardView(const std::string& kind, const std::string& card,
                                                     const std::string& usetime) {
  cardType = intOf(Json::Value(kind), 0);
  auto self = std::static_pointer_cast<HVCloudCenterViewController>(shared_from_this());
  videoCardAlert =
      QLAlertView::initWithVideoCard("", cardContent(kind, card, usetime), false,
                                     std::static_pointer_cast<QLAlertViewDelegate>(self), L("videoCard_copy"), "");
  videoCardAlert->show();
}

void HVCloudCenterViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                                const std::string&, int) {
  // The copy tip has this page as its delegate too. Without this check, closing the tip would copy
  // the card again and open another tip.
  if (&alert != videoCardAlert.get()) return;
  UIPasteboard::generalPasteboard().setString(cardStr);
  auto self = std::static_pointer_cast<HVCloudCenterViewController>(shared_from_this());
  copyTipView = QLAlertView::initWithVideoCard("", copyTipContent(cardType, true), true,
                                               std::static_pointer_cast<QLAlertViewDelegate>(self),
                                               L("device_goup_complate"), "");
  copyTipView->show();
}
