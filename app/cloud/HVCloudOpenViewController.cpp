/*
 * Offers one device a free day or a paid plan on two tappable cards and carries the free day
 * through from advert to grant. A tap on the free card leads, after a one-time guide page, to
 * startRewardVideo; the advert then reports back through the delegate methods, and canBuyCloud
 * carries the reward from its event to the close event. The congratulation alert's button starts
 * requestFreeDay, whose reply swaps this page for the cloud centre. The paid card only opens the
 * purchase page and shares no state with the advert path. Methods here call shared_from_this, so
 * the page must be owned by a shared_ptr, as make arranges.
 */
#include "app/cloud/HVCloudOpenViewController.h"

#include <algorithm>
#include <cmath>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudKeys.h"
#include "app/cloud/CloudSettings.h"
#include "app/cloud/HVCloudCenterViewController.h"
#include "app/cloud/HVCloudMissionViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/window.h"

using namespace cloud;

std::shared_ptr<HVCloudOpenViewController> HVCloudOpenViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVCloudOpenViewController>();
  vc->deviceModel = deviceParam(params);
  vc->deviceGuid = textParam(params, "deviceGuid");
  // An explicit deviceGuid wins; the model's guid fills in only when the parameter is empty. With
  // neither present the guid stays empty, and the model may be null.
  if (vc->deviceGuid.empty() && vc->deviceModel) vc->deviceGuid = vc->deviceModel->deviceGuid;
  vc->buyCloudURL = textParam(params, "buyCloudURL");
  vc->hidesBottomBarWhenPushed = true;
  return vc;
}

void HVCloudOpenViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  view()->setBackgroundColor(UIColor::whiteColor());
  createUI();
}

void HVCloudOpenViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  // The page draws its own bar in createUI, so the navigation bar is hidden here and brought back
  // in viewWillDisappear. The two methods must stay a pair, or the next page on the stack inherits
  // the hidden bar and the light status text.
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, animated);
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleLightContent;
  defaults().setBool(true, kShowAlarm);
}

void HVCloudOpenViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  UIApplication::sharedApplication().statusBarStyle = UIStatusBarStyleDefault;
}

void HVCloudOpenViewController::back() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// --- Building -------------------------------------------------------------------------------------------------------

std::shared_ptr<UIView> HVCloudOpenViewController::makeCard(CGRect frame, bool free, double s, bool narrow) {
  const double u = unit(), w = frame.size.width, h = frame.size.height;
  auto card = std::make_shared<UIImageView>(frame);
  card->setImage(UIImage::imageNamed(free ? "bg-open-free-vertical" : "bg-open-pay-vertical"));
  // Image views ignore touches by default in UIKit, so without this the tap recogniser below would
  // never fire.
  card->setUserInteractionEnabled(true);
  card->setAccessibilityIdentifier(free ? "freeCard" : "payCard");
  auto tap = std::make_shared<UITapGestureRecognizer>();
  auto self = std::static_pointer_cast<HVCloudOpenViewController>(shared_from_this());
  tap->addTarget(self, free ? &HVCloudOpenViewController::clickDoMission : &HVCloudOpenViewController::clickBuyCloud);
  card->addGestureRecognizer(tap);
  // Left inset of the texts. The text block's width takes off twice this value (92u is 2 x 46u,
  // 124u is 2 x 62u), which keeps it centred in the card; change the numbers together.
  const double x = (narrow ? 46 : 62) * u;
  auto title = makeLabel(CGRectMake(x, 46 * u, 150, 20), L(free ? "cloud_free_mission" : "cloud_free_pay_open"), 18,
                         UIColor::whiteColor());
  title->setFont(UIFont::fontWithName("Helvetica-Bold", 18 * s));
  card->addSubview(title);
  const char* const* keys = nullptr;
  static const char* freeKeys[] = {"cloud_free_one_day_experience", "cloud_free_experience_today",
                                   "cloud_free_noHave_Shield_ad"};
  static const char* payKeys[] = {"cloud_free_have_cloud", "cloud_free_select_date", "cloud_free_Shield_ad"};
  keys = free ? freeKeys : payKeys;
  // Starts with zero height and is sized by fitToText once the three lines are in. Its top hangs
  // from the title's bottom, so the title has to exist first.
  auto text = makeLabel(CGRectMake(x, bottom(*title) + 30 * u, w - (narrow ? 92 : 124) * u, 0), "", 13 * s,
                        UIColor::colorWithWhite(1, free ? 0.9 : 0.8), NSTextAlignmentCenter);
  setSpacedText(*text, L(keys[0]) + "\n" + L(keys[1]) + "\n" + L(keys[2]), 18 * u);
  fitToText(*text);
  card->addSubview(text);
  // Looks like a button but has no action of its own: the recogniser on the whole card takes the
  // tap wherever it lands. It is placed from the card's bottom edge, so the length of the text
  // above does not move it.
  auto action = makeLabel(CGRectMake((w - 220 * u) / 2, h - 164 * u, 220 * u, 70 * u),
                          L(free ? "cloud_free_do_mission" : "cloud_free_im_open"), 15,
                          free ? rgb(33, 201, 184) : rgb(114, 163, 255), NSTextAlignmentCenter);
  action->setFont(UIFont::fontWithName("Helvetica-Bold", 15 * s));
  card->addSubview(action);
  if (free)
    freeCard = card;
  else
    payCard = card;
  return card;
}

void HVCloudOpenViewController::createUI() {
  const double u = unit(), W = view()->bounds().size.width, longS = longSide();
  const bool scroll = compactLayout();
  // The scrolling layout overrides the notch one, so the notch offsets below never combine with
  // scrolling.
  const bool notch = notchClass() && !scroll;
  const double s = !scroll && (screenMode(1242, 2208) || screenMode(1125, 2001)) ? 1.05 : 1;
  const bool narrow = scroll || screenMode(640, 1136);
  auto self = std::static_pointer_cast<HVCloudOpenViewController>(shared_from_this());
  // host takes the page's content and bar the back button and title. The scroll branch at the end
  // uses iPhone4BackView, so this call has to come before it.
  auto [host, bar] = pageHosts(view(), scroll, iPhone4BackView);
  auto background = std::make_shared<UIImageView>(CGRectMake(0, 0, W, W * (notch ? 728.0 : 606.0) / 720));
  background->setImage(UIImage::imageNamed(notch ? "bg-CloudPay-iPhoneXM" : "bg-CloudPay-iPhone"));
  host->addSubview(background);
  auto backBtn = whiteBackButton(notch ? 51 : 27);
  backBtn->addTarget(self, &HVCloudOpenViewController::back, UIControlEventTouchUpInside);
  bar->addSubview(backBtn);
  auto title =
      makeLabel(scroll ? CGRectMake(70 * u, 20, W - 140 * u, 44) : CGRectMake(70 * u, notch ? 56 : 32, W - 140 * u, 20),
                L("cloud_free_pay_programme"), 18, UIColor::whiteColor(), NSTextAlignmentCenter);
  bar->addSubview(title);

  // Two cards with 26u outer margins and 4u between them: 26 + 4 + 26 gives the 56u taken off. The
  // height keeps the 332 by 454 proportion, so a card 166 wide is 227 high.
  const double w = (W - 56 * u) / 2, h = w * 454 / 332;
  // Measured up from the background's bottom edge, so the cards overlap the picture and hang out
  // below it.
  const double cardsTop = bottom(*background) - (notch ? 206 : 186) * u;
  auto tip = makeLabel(CGRectMake(60 * u, 0, W - 120 * u, 0), "", 14 * s, rgb(186, 201, 222));
  setSpacedText(*tip, L("cloud_free_pay_tip"), (notch ? 24 : 14) * u);
  fitToText(*tip);
  const double titleBottom = scroll ? 64 : bottom(*title);
  CGRect tf = tip->frame();
  // Centres the tip between the title and the cards, which is why it is measured before it is
  // placed. With the title ending at 64, the cards starting at 164 and a tip 40 high, y is 64 +
  // (100 - 40) / 2 = 94.
  tf.origin.y = titleBottom + (cardsTop - titleBottom - tf.size.height) / 2;
  tip->setFrame(tf);
  host->addSubview(tip);
  host->addSubview(makeCard(CGRectMake(26 * u, cardsTop, w, h), true, s, narrow));
  host->addSubview(makeCard(CGRectMake(W - 26 * u - w, cardsTop, w, h), false, s, narrow));

  auto heading = makeLabel(CGRectMake(20, cardsTop + h + (notch ? 100 : 40) * u, W - 40, 25), L("cloud_free_resion"),
                           18 * s, rgb(24, 36, 51), NSTextAlignmentCenter);
  host->addSubview(heading);
  // Three pictures of 140u take 420u, and the rest is split into six equal gaps, one on each side
  // of every picture. The last picture therefore ends at 5g + 420u, which is W - g, matching the
  // left margin.
  const double g = (W - 420 * u) / 6;
  static const char* texts[] = {"cloud_info_1", "cloud_info_2", "cloud_info_4"};
  for (int i = 0; i < 3; ++i) {
    auto picture = std::make_shared<UIImageView>(CGRectMake(
        g + i * (140 * u + 2 * g), bottom(*heading) + longS * (notch ? 60.0 : 40.0) / 1280, 140 * u, 140 * u));
    picture->setImage(UIImage::imageNamed("icon-cloudTip" + std::to_string(i + 1)));
    host->addSubview(picture);
    auto text = makeLabel(CGRectMake(0, bottom(*picture) + (notch ? 26 : 12) * u, 0, 0), L(texts[i]), 14 * s,
                          rgb(140, 144, 148), NSTextAlignmentCenter);
    // The caption is created without a size, fitted to its text, and only then centred under its
    // picture; centring first would leave it off to one side once it grew.
    text->sizeToFit();
    text->setCenter(CGPointMake(picture->center().x, text->center().y));
    host->addSubview(text);
  }
  if (scroll) {
    // The height covers the heading plus the pictures and an allowance for their captions, since
    // content beyond it could not be scrolled to. The bar is added to the page after that, so it
    // stays in place in front of the moving content.
    iPhone4BackView->setContentSize(CGSizeMake(W, bottom(*heading) + 140 * u + 80));
    view()->addSubview(bar);
  }
}

// --- The mission ----------------------------------------------------------------------------------------------

void HVCloudOpenViewController::clickDoMission() {
  trackUserEvent("cloudVCDoMission", "UserName");
  // Once the guide has been shown, the tap goes straight to the advert; until then the guide's
  // start button does it through the block below.
  if (defaults().boolForKey(kAllreadysShowMissionTip)) return startRewardVideo();
  auto guide = std::make_shared<HVCloudMissionViewController>();
  // The guide keeps the block, so it captures the page weakly: the block does not prolong the
  // page's life, and does nothing if the page has gone.
  std::weak_ptr<HVCloudOpenViewController> weak =
      std::static_pointer_cast<HVCloudOpenViewController>(shared_from_this());
  guide->setStartBlock([weak] {
    if (auto s = weak.lock()) s->startRewardVideo();
  });
  if (auto nav = navigationController()) nav->pushViewController(guide, false);
}

std::string HVCloudOpenViewController::rewardPlacement() {
  const Json::Value stored = defaults().objectForKey(kAdIdRewardVideo);
  // Only a null entry falls back to the built-in placement.
  return stored.isNull() ? settings().rewardVideoPlacementId : textOf(stored);
}

void HVCloudOpenViewController::startRewardVideo() {
  auto app = AppDelegate::shared();
  // Replacing the member retires the previous attempt: each delegate method compares the sender's
  // address with this pointer, so late events of an older advert are ignored.
  rewardVideoAd = std::make_shared<HVRewardVideoAd>(app ? app->settings().secondAdvertAppId : "", rewardPlacement());
  rewardVideoAd->delegate = std::static_pointer_cast<HVRewardVideoAdDelegate>(
      std::static_pointer_cast<HVCloudOpenViewController>(shared_from_this()));
  // Despite its name this flag means that the current advert has reported its reward; the purchase
  // path never reads it. It is cleared before loading so that a reward from an earlier attempt
  // cannot count for this one. The delegate is likewise set before loadAdData, so that no event
  // can come too early.
  canBuyCloud = false;
  ProgressHUD::show(L("cloud_free_ad_loading"));
  rewardVideoAd->loadAdData();
}

void HVCloudOpenViewController::rewardVideoAdVideoDidLoad(HVRewardVideoAd& ad) {
  if (&ad != rewardVideoAd.get()) return;
  ProgressHUD::dismiss();
  toastKey("cloud_free_watch_video_to_end");
  ad.showAdFromRootViewController();
  defaults().setBool(true, kDisconnectNoBack);
  defaults().synchronize();
}

void HVCloudOpenViewController::rewardVideoAdDidRewardEffective(HVRewardVideoAd& ad) {
  if (&ad == rewardVideoAd.get()) canBuyCloud = true;
}

// Playing to the end only shows a hint. The right to the free day comes from the reward event
// alone, so canBuyCloud must not be set here.
void HVCloudOpenViewController::rewardVideoAdDidPlayFinish(HVRewardVideoAd& ad) {
  if (&ad == rewardVideoAd.get()) toastKey("cloud_free_watch_tip");
}

void HVCloudOpenViewController::rewardVideoAdDidClose(HVRewardVideoAd& ad) {
  // A video closed before its reward earns nothing.
  if (&ad != rewardVideoAd.get() || !canBuyCloud) return;
  congratulationAlert =
      QLAlertView::initWithTitle("", L("cloud_free_Congratulations_one_day_cloud"),
                                 std::static_pointer_cast<QLAlertViewDelegate>(
                                     std::static_pointer_cast<HVCloudOpenViewController>(shared_from_this())),
                                 "", L("cloud_free_im_get"));
  congratulationAlert->setTag(kCongratulationTag);
  congratulationAlert->show();
}

void HVCloudOpenViewController::rewardVideoAdDidFailWithError(HVRewardVideoAd& ad, const std::string&) {
  if (&ad != rewardVideoAd.get()) return;
  ProgressHUD::dismiss();
  toastKey("cloud_free_get_ad_failed");
}

// Whichever button is pressed leads to the request, as neither the index nor the tag is looked at.
// The congratulation alert is the one alert here that has this page as its delegate; another one
// would need a check on the tag.
void HVCloudOpenViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                              const std::string&, int) {
  alert.hide();
  requestFreeDay();
}

void HVCloudOpenViewController::requestFreeDay() {
  ProgressHUD::show("");
  // Takes back the true stored when the video loaded. This happens before the request goes out, so
  // it holds whether the grant succeeds or fails.
  defaults().setBool(false, kDisconnectNoBack);
  defaults().synchronize();
  Json::Value params(Json::objectValue);
  params["deviceGuid"] = deviceGuid;
  params["sid"] = sessionId();
  params["days"] = "1";
  std::weak_ptr<HVCloudOpenViewController> weak =
      std::static_pointer_cast<HVCloudOpenViewController>(shared_from_this());
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kOtherService, kDaysFreePath), "", params,
      [weak](const Json::Value&) {
        // Dismissed before the page is looked up, so the progress display also ends when the page
        // was closed during the request. In that case, or when the page is no longer in a
        // navigation stack, nothing is opened.
        ProgressHUD::dismiss();
        auto s = weak.lock();
        auto nav = s ? s->navigationController() : nullptr;
        if (!nav) return;
        auto centre = std::make_shared<HVCloudCenterViewController>();
        centre->deviceModel = s->deviceModel;
        centre->hidesBottomBarWhenPushed = true;
        // The centre goes on top first, then the stack is written back without the offer page:
        // [list, offer] becomes [list, offer, centre] and then [list, centre], so going back from
        // the centre skips the offer. The stack must be read after the push, or the centre would
        // be missing from it.
        nav->pushViewController(centre, false);
        auto stack = nav->viewControllers();
        auto first = std::find_if(stack.begin(), stack.end(), [](const std::shared_ptr<UIViewController>& vc) {
          return std::dynamic_pointer_cast<HVCloudOpenViewController>(vc) != nullptr;
        });
        // Erases from the local copy only; setViewControllers makes it take effect. Meanwhile s
        // keeps the page alive to the end of this block.
        if (first != stack.end()) stack.erase(first);
        nav->setViewControllers(stack, false);
      },
      [](const HVNetError&) {
        ProgressHUD::dismiss();
        toastKey("cloud_free_get_failed");
      });
}

// --- The purchase ---------------------------------------------------------------------------------------------

void HVCloudOpenViewController::clickBuyCloud() {
  trackUserEvent("cloudVCBuyCloud", "UserName");
  openPurchasePage(*this, pageAddress(buyCloudURL), deviceGuid, true);
}
