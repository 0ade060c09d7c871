// The live page's offers around the picture: the access-point Wi-Fi button, the cloud button and its
// free-day dialog with the reward advert, the my-cloud page, the video-membership card after a purchase, and
// the banner advert.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LivePageSupport.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/http.h"
#include "platform/foundation/pasteboard.h"
#include "platform/services/stand_ins.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"

using live::flagOf;
using live::integerOf;
using live::member;
using live::prefs;
using live::textOf;

namespace {

// Build settings of the adverts; the configured banner placement comes from the shell's advert switches.
constexpr const char* kRewardPlacement = "live-reward-video";
constexpr const char* kBannerPlacement = "live-bottom-banner";

// Completes the names of images that exist per language, such as "icon-cloud-image-video-en". Only
// the two Chinese settings are told apart; any other language, or no stored one, uses the English
// image.
std::string languageSuffix() {
  const std::string l = prefs().stringForKey("languages");
  return l == "zh-Hans" ? "zh-Hans" : l == "zh-Hant" ? "zh-Hant" : "en";
}

// The current day as eight digits in the device's local time zone, so a new day begins at local
// midnight. The clock's microseconds are cut down to whole seconds first. showCloudAdView stores
// this text and later compares it as a number.
std::string today() {
  const std::time_t now = std::time_t(double(tv::defaultClock().nowUs()) / 1e6);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

// How far apart two "yyyyMMdd" dates are as eight-digit numbers (across a month's end the difference jumps:
// 28 February to 1 March is 73). A stored text far out of range saturates instead of wrapping.
long eightDigitDistance(long now, long last) {
  long d = 0;
  // The builtin reports overflow instead of wrapping. With a negative last the true distance is
  // too large, so the highest value is used; otherwise it is too small, so the lowest is. The
  // caller compares with "less than", so the first lets the dialog through and the second holds it
  // back.
  if (__builtin_sub_overflow(now, last, &d)) d = last < 0 ? LONG_MAX : LONG_MIN;
  return d;
}

// The scheme, host and port of a URL ("https", "a.example.com:443").
void splitURL(const std::string& url, std::string& scheme, std::string& host) {
  const auto colon = url.find("://");
  // Without "://" both outputs keep what the caller passed in, which for takesSessionId is empty
  // text and leads to a refusal.
  if (colon == std::string::npos) return;
  scheme = url.substr(0, colon);
  const auto start = colon + 3;
  const auto end = url.find_first_of("/?#", start);
  host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (auto& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
}

// The session id goes only to our own services over an encrypted link: an HTTPS address on one of the
// configured service hosts. Any other address opens without it.
bool takesSessionId(const std::string& url) {
  std::string scheme, host;
  splitURL(url, scheme, host);
  if (scheme != "https" || host.empty()) return false;
  const std::string bare = host.substr(0, host.find(':'));
  for (const char* key :
       {"deviceService", "accountService", "alarmService", "otherService", "ThirdService", "csPlay"}) {
    std::string configured = prefs().stringForKey(key);
    for (auto& c : configured) c = char(std::tolower(static_cast<unsigned char>(c)));
    // An unset service must be skipped before comparing, since empty text names no host.
    if (configured.empty()) continue;
    if (configured == host || configured.substr(0, configured.find(':')) == bare) return true;
  }
  return false;
}

std::string withSession(const std::string& url) {
  // The first parameter of an address follows "?" and later ones "&", so the joint depends on
  // whether a query is already there. Both outcomes below carry version=new; the session id is
  // percent-escaped because it becomes part of the query.
  const char joint = url.find('?') == std::string::npos ? '?' : '&';
  if (!takesSessionId(url)) return url + joint + "version=new";
  return url + joint + "sid=" + tv::http::percentEscape(AccountSessionStore::userSession()) + "&version=new";
}

// Opens a screen by its name. The app's own factory is asked first; if there is no app object or
// it returns nothing, a ShellNamedScreen carrying the same name and parameters takes its place.
// When the page is in no navigation controller, nothing is shown and no error is raised.
void pushNamed(const std::shared_ptr<UIViewController>& from, const std::string& name, const Json::Value& params,
               bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (auto nav = from->navigationController()) nav->pushViewController(vc, animated);
}

// The label starts with an empty frame, so the caller has to give it one or call sizeToFit before
// it can be seen.
std::shared_ptr<UILabel> label(const std::string& text, double size, std::shared_ptr<UIColor> color,
                               bool bold = false) {
  auto l = std::make_shared<UILabel>(CGRectZero);
  l->setText(text);
  l->setFont(bold ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size));
  l->setTextColor(std::move(color));
  return l;
}

}  // namespace

// ---- the access point's Wi-Fi button ----

void HVVideoViewController::showAPConfigBtn() {
  // The button is made once and lives on OperationView; later calls return here, as does a call
  // before that bar exists.
  if (APNetView || !OperationView) return;
  const double s = live::shortSide();
  CGSize panel = OperationView->frame().size;
  // The bar can reach below the page (it is sized before the page is laid out under its navigation bar): the
  // button sits at the foot of the part that shows, or it would be out of reach.
  panel.height = std::min(panel.height, view()->bounds().size.height - OperationView->frame().origin.y);
  // Sizes are in 720ths of s. With s = 360 the button is 65 wide and starts 69 from the right and
  // bottom edges, which leaves a margin of 4 points. Notched screens lift it by a further 60.
  double y = panel.height - s * 138 / 720;
  if (live::notchedScreen()) y -= 60;
  APNetView = std::make_shared<UIButton>(CGRectMake(panel.width - s * 138 / 720, y, s * 130 / 720, s * 130 / 720),
                                         UIButtonTypeCustom);
  APNetView->setBackgroundImage(UIImage::imageNamed("icon-AP-NET-Config-" + languageSuffix()), UIControlStateNormal);
  APNetView->setAccessibilityIdentifier("APNetView");
  APNetView->addTarget(self(), &HVVideoViewController::APNetBtnClick, UIControlEventTouchUpInside);
  OperationView->addSubview(APNetView);
}

void HVVideoViewController::APNetBtnClick() {
  auto tile = currentTile();
  if (!tile) return;
  // The device keeps its login: resetting a classic device to the default login with an empty password would leave
  // it open to anyone who joins its hotspot, and the record would lose its password if the reset failed.
  const Json::Value record = live::tileRecord(tile);
  Json::Value params(Json::objectValue);
  params["model"] = record;
  params["keyConfig"] = true;
  params["addDeviceType"] = 0;
  params["deviceGuid"] = textOf(safe::objectForKey(record, "deviceGuid"));
  keyConfig = true;
  pushNamed(self(), "HVKeyConfigNetSettingViewController", params, false);
}

// ---- the cloud button and its dialog ----

void HVVideoViewController::getShowCloudView() {
  auto tile = currentTile();
  if (!tile) return;
  const std::string number = live::tileField(tile, "deviceGuid");
  // Devices without a number and those whose number begins with "C" never ask, so the button is
  // left as it was for them.
  if (number.empty() || live::upperFirst(number) == 'C') return;
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = number;
  const std::string command = "/csManage/csShowBall.do";
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", command), command, params,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        // Kept even when the button is to be hidden, because both cloudBtnClick and clickBuyCloud
        // read the address from this member and not from the answer.
        s->cloudBuyUrl = textOf(member(data, "url"));
        if (!flagOf(member(data, "isShow"))) {
          // Hidden, not removed: a later answer for another device shows the same button again.
          if (s->CloudView) s->CloudView->setHidden(true);
          return;
        }
        if (s->CloudView) {
          s->CloudView->setHidden(false);
        } else {
          const double u = live::shortSide() / 720;
          // The button keeps clear of what lies at the foot of the page, and moves up 50 more when
          // a banner is to be shown. With u = 0.5 and a height of 700 on a screen without a notch,
          // y is 700 - 69 - 64 = 567, or 517 with the banner. The place is fixed at creation;
          // showing it again does not work it out anew.
          double y = s->height - 138 * u - (live::notchedScreen() ? 148 : 64);
          if (s->showAdBanner) y -= 50;
          s->CloudView =
              std::make_shared<UIButton>(CGRectMake(s->width - 138 * u, y, 130 * u, 130 * u), UIButtonTypeCustom);
          s->CloudView->setBackgroundImage(UIImage::imageNamed("icon-cloud-image-video-" + languageSuffix()),
                                           UIControlStateNormal);
          s->CloudView->setAccessibilityIdentifier("CloudView");
          s->CloudView->addTarget(s, &HVVideoViewController::cloudBtnClick, UIControlEventTouchUpInside);
          s->view()->addSubview(s->CloudView);
        }
        // The dialog is laid out for an upright page, so a turned page gets the button only. The
        // server's csAdsInterval sets how far apart two showings must be.
        if (!s->landView) s->showCloudAdView(integerOf(member(data, "csAdsInterval")));
      },
      [](const HVNetError&) {});
}

void HVVideoViewController::cloudBtnClick() {
  auto tile = currentTile();
  Json::Value params(Json::objectValue);
  params["buyCloudURL"] = cloudBuyUrl;
  params["deviceModel"] = live::tileRecord(tile);
  params["deviceGuid"] = live::tileField(tile, "deviceGuid");
  pushNamed(self(), "HVCloudOpenViewController", params, false);
}

// Puts up the dialog with two offers, a free day against an advert and the paid service, unless it
// was shown too recently, is already up or the page is off the window. The layout runs from top to
// bottom, since each part is placed by the measured height of the one before it.
void HVVideoViewController::showCloudAdView(long interval) {
  const long now = integerOf(Json::Value(today()));
  const long last = integerOf(Json::Value(prefs().stringForKey("showCloudDialogDate")));
  // With an interval of 3, a dialog shown on the 10th stays away on the 12th, a distance of 2, and
  // may return on the 13th. An interval of 0 allows it again the same day. A clock set back gives
  // a negative distance, which also holds it back for such intervals.
  if (eightDigitDistance(now, last) < interval) return;
  if (CloudAdView) return;
  // The dialog lies on the window: an answer that lands after the page was left or covered would put it over
  // whatever page is there, where its buttons reach a page that is gone.
  if (!view()->window()) return;
  // Switched off only after the early returns, because closeCloudAD is what switches them on
  // again; a return placed after this line would leave the page without orientation notices.
  live::orientationNotificationsOff();
  auto window = view()->window();
  const double s = live::shortSide(), u = s / 720;
  const double f = live::screenMode(1125, 2001) || live::screenMode(1242, 2208) ? 1.05 : 1;
  const double windowHeight = window ? window->bounds().size.height : view()->bounds().size.height;
  const double pageWidth = view()->bounds().size.width;
  CloudAdView = std::make_shared<UIView>(CGRectMake(0, 0, pageWidth, windowHeight));
  CloudAdView->setAccessibilityIdentifier("CloudAdView");
  auto backdrop = std::make_shared<UIView>(CloudAdView->bounds());
  backdrop->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  CloudAdView->addSubview(backdrop);
  const double cardWidth = 580 * u;
  // The height of 100 is provisional. The card gets its real height and its vertical place once
  // the panels are laid out.
  auto card = std::make_shared<UIView>(CGRectMake((pageWidth - cardWidth) / 2, 0, cardWidth, 100));
  card->setBackgroundColor(UIColor::whiteColor());
  card->layer()->cornerRadius = 24 * u;
  CloudAdView->addSubview(card);
  auto title = label(NSLocalizedString("cloud_sever_update"), 16 * f,
                     UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFrame(CGRectMake(0, 50 * u, cardWidth, 20 * f));
  card->addSubview(title);
  auto tip = label(NSLocalizedString("cloud_free_pay_tip"), 13 * f,
                   UIColor::colorWithRed(140 / 255.0, 144 / 255.0, 148 / 255.0, 1));
  tip->setNumberOfLines(0);
  tip->setFrame(CGRectMake(50 * u, 0, cardWidth - 100 * u, 0));
  // The label is measured first, and afterwards only its height is kept: the width goes back to
  // the full text column so that short text does not narrow it. With u = 0.5 and f = 1 its top is
  // 25 + 20 + 16 = 61 and its width 290 - 50 = 240.
  tip->sizeToFit();
  CGRect tf = tip->frame();
  tf.origin.y = 50 * u + 20 * f + 32 * u;
  tf.size.width = cardWidth - 100 * u;
  tip->setFrame(tf);
  card->addSubview(tip);
  const bool narrow = live::isPad() || live::screenMode(640, 960) || live::screenMode(640, 1136);
  const double inset = (narrow ? 32 : 46) * u;
  const double panelWidth = cardWidth - 40 * u, panelHeight = panelWidth * 250 / 542;
  // Builds one offer: a tinted picture with a heading, two points side by side, a third below them
  // and a white action label. The label takes no taps of its own; the recognizer is on the whole
  // panel, so a touch anywhere on it runs tap. The panel is added to the card and returned for
  // later adjustment.
  auto makePanel = [&](double top, const char* image, const char* heading, const char* icon, double alpha,
                       const char* rowOne, const char* rowTwo, const char* rowThree, const char* action,
                       std::shared_ptr<UIColor> actionColor, void (HVVideoViewController::*tap)(),
                       const char* identifier) {
    auto panel = std::make_shared<UIImageView>(CGRectMake(20 * u, top, panelWidth, panelHeight));
    panel->setImage(UIImage::imageNamed(image));
    panel->setBackgroundColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 0.85));
    panel->layer()->cornerRadius = 12 * u;
    // Image views ignore touches by default, so without this line the recognizer added below would
    // never fire.
    panel->setUserInteractionEnabled(true);
    panel->setAccessibilityIdentifier(identifier);
    auto h = label(NSLocalizedString(heading), 16 * f, UIColor::whiteColor(), true);
    h->setFrame(CGRectMake(inset, 22 * u, panelWidth - inset, 20 * f));
    panel->addSubview(h);
    const double rowTop = 22 * u + 20 * f + 16 * u;
    auto first =
        createImageAndLabel(CGRectMake(inset, rowTop, 150, 15), icon, NSLocalizedString(rowOne), alpha, 12 * f);
    panel->addSubview(first);
    // createImageAndLabel shrinks the row to its content, so the second point starts 20 * u after
    // the real end of the first and not after the 150 passed in. A longer translation pushes it to
    // the right.
    const CGRect ff = first->frame();
    panel->addSubview(createImageAndLabel(CGRectMake(ff.origin.x + ff.size.width + 20 * u, rowTop, 150, 15), icon,
                                          NSLocalizedString(rowTwo), alpha, 12 * f));
    panel->addSubview(createImageAndLabel(CGRectMake(inset, rowTop + 15 + 10 * u, 150, 15), icon,
                                          NSLocalizedString(rowThree), alpha, 12 * f));
    auto act = label(NSLocalizedString(action), 13 * f, std::move(actionColor), true);
    act->setTextAlignment(NSTextAlignmentCenter);
    act->setBackgroundColor(UIColor::whiteColor());
    act->layer()->cornerRadius = 29 * u / 2;
    // The label keeps 46 * u free on the right, because 226 less its width of 180 is 46, and 60 *
    // u free below, because 118 less its height of 58 is 60. Its corner radius is set apart from
    // this, as 29 * u / 2.
    act->setFrame(CGRectMake(panelWidth - 226 * u, panelHeight - 118 * u, 180 * u, 58 * u));
    panel->addSubview(act);
    auto recognizer = std::make_shared<UITapGestureRecognizer>();
    recognizer->addTarget(self(), tap);
    panel->addGestureRecognizer(recognizer);
    card->addSubview(panel);
    return panel;
  };
  const double freeTop = tf.origin.y + tf.size.height + 32 * u;
  auto freePanel =
      makePanel(freeTop, "bg-open-free-Horizontal", "cloud_free_mission", "icon-piont-free", 0.9,
                "cloud_free_one_day_experience", "cloud_free_experience_today", "cloud_free_noHave_Shield_ad",
                "cloud_free_do_mission", UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1),
                &HVVideoViewController::clickDoMission, "clickDoMission");
  auto payPanel = makePanel(freeTop + panelHeight, "bg-open-pay-Horizontal", "cloud_free_pay_open", "icon-piont-pay",
                            0.8, "cloud_free_have_cloud", "cloud_free_select_date", "cloud_free_Shield_ad",
                            "cloud_free_im_open", UIColor::colorWithRed(60 / 255.0, 130 / 255.0, 240 / 255.0, 1),
                            &HVVideoViewController::clickBuyCloud, "clickBuyCloud");
  // makePanel tints every panel green, so the paid offer gets its blue here, after it is built.
  payPanel->setBackgroundColor(UIColor::colorWithRed(60 / 255.0, 130 / 255.0, 240 / 255.0, 0.85));
  (void)freePanel;
  // The card ends 22 * u below the second panel and can only now be centred. The close button is
  // placed from the card's final frame, 90 * u above it, so it has to come after this.
  const double cardHeight = payPanel->frame().origin.y + panelHeight + 22 * u;
  card->setFrame(CGRectMake((pageWidth - cardWidth) / 2, (windowHeight - cardHeight) / 2, cardWidth, cardHeight));
  auto close = std::make_shared<UIButton>(
      CGRectMake(card->frame().origin.x + 110 * u, card->frame().origin.y - 90 * u, 40 * u, 90 * u),
      UIButtonTypeCustom);
  close->setImage(UIImage::imageNamed("btn-close-cloud-n"), UIControlStateNormal);
  close->setImage(UIImage::imageNamed("btn-close-cloud-p"), UIControlStateHighlighted);
  close->setAccessibilityIdentifier("closeCloudAD");
  close->addTarget(self(), &HVVideoViewController::closeCloudAD, UIControlEventTouchUpInside);
  CloudAdView->addSubview(close);
  if (window)
    window->addSubview(CloudAdView);
  else
    view()->addSubview(CloudAdView);
  // The date is written only once the dialog is really on screen. A call that returned early
  // leaves the old date, so the offer is still due at the next answer.
  prefs().setObject(today(), "showCloudDialogDate");
  prefs().synchronize();
}

// Builds an icon and a text side by side, both centred on the height of the given frame. The
// frame's width is only a starting value: the row is cut to 2 points of gap plus the text's
// measured width after the icon, so callers can place the next row from the frame of the result.
std::shared_ptr<UIView> HVVideoViewController::createImageAndLabel(CGRect frame, const std::string& imageName,
                                                                   const std::string& text, double alpha, double size) {
  auto row = std::make_shared<UIView>(frame);
  const double side = live::shortSide() * 16 / 720;
  auto icon = std::make_shared<UIImageView>(CGRectMake(0, (frame.size.height - side) / 2, side, side));
  icon->setImage(UIImage::imageNamed(imageName));
  row->addSubview(icon);
  auto l = label(text, size, UIColor::whiteColor());
  l->setAlpha(alpha);
  l->sizeToFit();
  CGRect lf = l->frame();
  lf.origin = CGPointMake(side + 2, (frame.size.height - lf.size.height) / 2);
  l->setFrame(lf);
  row->addSubview(l);
  CGRect rf = row->frame();
  rf.size.width = lf.origin.x + lf.size.width;
  row->setFrame(rf);
  return row;
}

// Undoes both effects of showCloudAdView, the stopped orientation notices and the view on the
// window. Each way out of the dialog has to come through here, and the reset pointer is what
// allows a later dialog.
void HVVideoViewController::closeCloudAD() {
  live::orientationNotificationsOn();
  if (CloudAdView) CloudAdView->removeFromSuperview();
  CloudAdView.reset();
}

void HVVideoViewController::clickBuyCloud() {
  Json::Value properties(Json::objectValue);
  properties["UserName"] = prefs().stringForKey("user");
  tv::services::analytics().event("videoBuyCloud", properties);
  Json::Value params(Json::objectValue);
  params["link"] = withSession(cloudBuyUrl);
  params["haveRightBtn"] = true;
  params["isCloudStorageBuy"] = true;
  params["cloudDeviceguid"] = live::tileField(currentTile(), "deviceGuid");
  pushNamed(self(), "HVWebViewController", params, true);
  // The dialog hangs on the window and not in the page, so pushing the next screen does not cover
  // it; it has to be taken away explicitly.
  closeCloudAD();
}

// Closes the dialog, then leads to the reward advert, either at once or by way of the explanation
// page, depending on the stored flag.
void HVVideoViewController::clickDoMission() {
  closeCloudAD();
  Json::Value properties(Json::objectValue);
  properties["UserName"] = prefs().stringForKey("user");
  tv::services::analytics().event("videoDoMission", properties);
  if (prefs().boolForKey("allreadysShowMissionTip")) {
    startRewardVideo();
    return;
  }
  // The explanation page comes first; its start button closes it and starts the reward video from here.
  auto weak = weakSelf();
  // The explanation page holds this block, possibly for longer than the live page exists, so the
  // block keeps only a weak pointer and does nothing if the page is gone.
  std::function<void()> start = [weak] {
    if (auto s = weak.lock()) s->startRewardVideo();
  };
  auto mission = shellScreen("HVCloudMissionViewController", Json::Value(Json::objectValue), {{"startBlock", start}});
  if (auto nav = navigationController()) nav->pushViewController(mission, false);
}

// Starts the advert; everything that follows arrives as named events in rewardVideoEvent. The
// loading display stays up until "cached" or "failed" takes it down.
void HVVideoViewController::startRewardVideo() {
  // An unclaimed reward from an earlier advert must not count for this one, so the flag is cleared
  // before loading begins.
  canBuyCloud = false;
  ProgressHUD::show(NSLocalizedString("cloud_free_ad_loading"));
  auto weak = weakSelf();
  const CGRect b = view()->bounds();
  // The advert's frame takes its width from the page and its height from the parent, which is the
  // window when there is one, so it also covers the bars around the page.
  auto parent = view()->window() ? std::static_pointer_cast<UIView>(view()->window()) : view();
  rewardVideoAd = tv::services::showRewardedVideo(
      tv::services::firstAdvertising(), parent, CGRectMake(0, 0, b.size.width, parent->bounds().size.height),
      kRewardPlacement, [weak](const std::string& event, const std::string&) {
        if (auto s = weak.lock()) s->rewardVideoEvent(event);
      });
}

// Follows the advert through its life. "reward" only sets canBuyCloud, and the gift is offered
// later, on "closed", when the advert no longer covers the screen. Both "closed" and "failed" drop
// the advert object; event names not listed are ignored.
void HVVideoViewController::rewardVideoEvent(const std::string& event) {
  if (event == "cached") {
    ProgressHUD::dismiss();
    live::toast("cloud_free_watch_video_to_end");
    // Set while the advert is about to play; claimFreeCloudDay sets it back to false.
    prefs().setBool(true, live::kDisconnectNoBack);
    prefs().synchronize();
  } else if (event == "reward") {
    canBuyCloud = true;
  } else if (event == "finished") {
    live::toast("cloud_free_watch_tip");
  } else if (event == "closed") {
    rewardVideoAd.reset();
    // The free day is earned by watching to the reward, not by closing the advert.
    if (!canBuyCloud) return;
    auto gift = QLAlertView::initWithTitle("", NSLocalizedString("cloud_free_Congratulations_one_day_cloud"),
                                           weakSelf(), "", NSLocalizedString("cloud_free_im_get"));
    // The tag tells this alert from the page's others, such as 10000 for the membership card and
    // 10001 for its copy tip.
    gift->setTag(600);
    freeDayAlert = gift;
    live::showUnturned(*gift);
  } else if (event == "failed") {
    rewardVideoAd.reset();
    ProgressHUD::dismiss();
    live::toast("cloud_free_get_ad_failed");
  }
}

// Turns an earned reward into one free day for the current device. The alert and the stored
// kDisconnectNoBack flag are cleared first in either case, and only then is it checked whether
// there is a reward to claim.
void HVVideoViewController::claimFreeCloudDay() {
  ProgressHUD::show("");
  if (freeDayAlert) freeDayAlert->hide();
  freeDayAlert.reset();
  prefs().setBool(false, live::kDisconnectNoBack);
  prefs().synchronize();
  // Without a reward no request is sent. This also stops a second call, since the first one has
  // already used the flag up.
  if (!canBuyCloud) {
    ProgressHUD::dismiss();
    return;
  }
  canBuyCloud = false;  // one claim per reward
  auto tile = currentTile();
  Json::Value params(Json::objectValue);
  params["deviceGuid"] = live::tileField(tile, "deviceGuid");
  params["sid"] = AccountSessionStore::userSession();
  params["days"] = "1";
  // Taken when the request is sent, so the page that opens afterwards belongs to the device that
  // got the day, even if another window was selected in the meantime.
  const Json::Value record = live::tileRecord(tile);
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("otherService", "/csManage/csDaysFree.do"), "/deviceManage/deviceMultiDelShare.do",
      params,
      [weak, record](const Json::Value&) {
        ProgressHUD::dismiss();
        auto s = weak.lock();
        if (!s) return;
        Json::Value p(Json::objectValue);
        p["deviceModel"] = record;
        pushNamed(s, "HVCloudCenterViewController", p, false);
      },
      [](const HVNetError&) {
        ProgressHUD::dismiss();
        live::toast("cloud_free_get_failed");
      });
}

// ---- my cloud ----

void HVVideoViewController::getCloudURL() {
  auto tile = currentTile();
  ProgressHUD::show("");
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = live::tileField(tile, "deviceGuid");
  params["lan"] = NSLocalizedString("lan");
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("otherService", "/csManage/csMyOwnHttps.do"), "", params,
      [weak](const Json::Value& data) {
        ProgressHUD::dismiss();
        if (auto s = weak.lock()) s->gotoMyCloudViewWithURLString(textOf(member(data, "goToUrl")));
      },
      [](const HVNetError&) {
        ProgressHUD::dismiss();
        live::toastText("获取我的云存储失败");
      });
}

void HVVideoViewController::gotoMyCloudViewWithURLString(const std::string& url) {
  gotoWebViewWithURL(withSession(url));
}

// Opens the address exactly as given, so a caller that needs the session parameter has to go
// through withSession first, as the method above does.
void HVVideoViewController::gotoWebViewWithURL(const std::string& url) {
  Json::Value params(Json::objectValue);
  params["link"] = url;
  params["isCloudStorageBuy"] = true;
  params["cloudDeviceguid"] = live::tileField(currentTile(), "deviceGuid");
  // A turned page is set back to orientation 0 before the push, so the web page does not open from
  // the turned layout.
  if (landView) setControllerOrientation(0);
  pushNamed(self(), "HVWebViewController", params, true);
}

// ---- the video-membership card ----

void HVVideoViewController::getVideoCard() {
  ProgressHUD::show("");
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = textOf(safe::objectForKey(deviceModel, "deviceGuid"));  // the device the page was opened for
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("deviceService", "/csManage/csVideoCard.do"), "", params,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        // An empty answer means there is no card to show: it ends quietly, without the message a
        // failed request gives.
        if (!s || !data.isObject() || data.empty()) {
          ProgressHUD::dismiss();
          return;
        }
        // Kept on the page because copyVideoCard runs later, from the alert, and needs the number
        // again.
        s->cardStr = textOf(member(data, "videocard"));
        s->creatVideoCardView(textOf(member(data, "videotype")), s->cardStr, textOf(member(data, "usetime")));
        // The use report is sent after the alert has been built. Its success and its failure are
        // treated alike, since the user already has the card in view.
        Json::Value use(Json::objectValue);
        use["sid"] = AccountSessionStore::userSession();
        use["videocard"] = s->cardStr;
        HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
            HVAFNetWorkingHelp::serviceURL("deviceService", "/csManage/csVideoCardUse.do"), "", use,
            [](const Json::Value&) { ProgressHUD::dismiss(); }, [](const HVNetError&) { ProgressHUD::dismiss(); });
      },
      [](const HVNetError&) {
        ProgressHUD::dismiss();
        live::toast("error_streamCat");
      });
}

void HVVideoViewController::creatVideoCardView(const std::string& type, const std::string& card,
                                               const std::string& usetime) {
  // The numeric type is kept for copyVideoCard, while the heading is looked up with the type's
  // text, so type "3" uses the string "videoCard_3".
  cardType = live::smallIntegerOf(Json::Value(type));
  const double s = live::shortSide(), u = s / 720, w = 540 * u;
  auto container = std::make_shared<UIView>(CGRectMake(0, 0, w, 100));
  auto grey = UIColor::colorWithRed(93 / 255.0, 93 / 255.0, 93 / 255.0, 1);
  auto first = label(NSLocalizedString("congratulations_get") + NSLocalizedString("videoCard_" + type), 16,
                     UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
  first->setNumberOfLines(0);
  first->setTextAlignment(NSTextAlignmentCenter);
  first->setFrame(CGRectMake(0, 0, w, 40));
  container->addSubview(first);
  auto second = label(tv::uikit::fieldText(NSLocalizedString("videoCard_num"), card), 13, grey);
  second->setTextAlignment(NSTextAlignmentCenter);
  // The rows are stacked with fixed heights and gaps in units of u. With u = 0.5 the number starts
  // at 50, the expiry line at 77 and the rule at 104; the container is then cut to 104.5 in place
  // of its provisional 100.
  second->setFrame(CGRectMake(0, 40 + 20 * u, w, 18));
  container->addSubview(second);
  auto third = label(tv::uikit::fieldText(NSLocalizedString("videoCard_timeout"), usetime), 10, grey);
  third->setTextAlignment(NSTextAlignmentCenter);
  third->setFrame(CGRectMake(0, 58 + 38 * u, w, 14));
  container->addSubview(third);
  const double ruleTop = 72 + 64 * u;
  auto rule = std::make_shared<UIView>(CGRectMake(30, ruleTop, w - 60, 0.5));
  rule->setBackgroundColor(UIColor::colorWithRed(241 / 255.0, 242 / 255.0, 244 / 255.0, 1));
  container->addSubview(rule);
  container->setFrame(CGRectMake(0, 0, w, ruleTop + 0.5));
  // An earlier card alert is hidden before its pointer is replaced; afterwards the page could no
  // longer reach it.
  if (videoCardAlert) videoCardAlert->hide();
  videoCardAlert =
      QLAlertView::initWithVideoCard("", container, false, weakSelf(), NSLocalizedString("videoCard_copy"), "");
  videoCardAlert->setTag(10000);
  live::showUnturned(*videoCardAlert);
}

// Copies the card number to the pasteboard and then shows a tip that names the video platform
// where it can be used.
void HVVideoViewController::copyVideoCard() {
  auto& board = UIPasteboard::generalPasteboard();
  board.setString(cardStr);
  // The number is read back, and a mismatch shows an error, so the success tip appears only when
  // the pasteboard really holds this card.
  if (board.string() != cardStr) return live::toast("error_streamCat");
  const char* platform = "";
  // Several card types belong to the same platform, so the cases are grouped. An unknown type
  // keeps the empty text, which leads to an empty name in the tip and not to a lookup of an empty
  // key.
  switch (cardType) {
    case 1:
    case 4:
    case 7:
      platform = "videoCard_aiqiyi";
      break;
    case 2:
    case 6:
    case 8:
      platform = "videoCard_youku";
      break;
    case 3:
      platform = "videoCard_mgtv";
      break;
    case 5:
    case 9:
      platform = "videoCard_tencent";
      break;
    default:
      break;
  }
  const double s = live::shortSide(), u = s / 720, w = 540 * u;
  // The tip's card has no title: the content stands lower on it, as the home page's same tip does, so its
  // heading does not touch the card's top edge.
  const double top = w * 17 / 54 - 40;
  auto view = std::make_shared<UIView>(CGRectMake(0, top, w, 100));
  auto dark = UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1);
  auto grey = UIColor::colorWithRed(93 / 255.0, 93 / 255.0, 93 / 255.0, 1);
  auto one = label(NSLocalizedString("videoCard_copy_success1"), 15, dark);
  one->setTextAlignment(NSTextAlignmentCenter);
  one->setFrame(CGRectMake(0, 0, w, 20));
  view->addSubview(one);
  std::string format = NSLocalizedString("videoCard_copy_success2");
  const std::string name = *platform ? NSLocalizedString(platform) : "";
  // Only the first "%@" is replaced by the platform's name. A translation without the marker is
  // shown as it stands.
  if (const auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, name);
  auto two = label(format, 13, grey);
  two->setNumberOfLines(0);
  two->setTextAlignment(NSTextAlignmentCenter);
  two->setFrame(CGRectMake(0, 20 + 34 * u, w, 18));
  view->addSubview(two);
  auto three = label(NSLocalizedString("videoCard_copy_success3"), 13, grey);
  three->setTextAlignment(NSTextAlignmentCenter);
  three->setFrame(CGRectMake(0, 38 + 46 * u, w, 18));
  view->addSubview(three);
  const double ruleTop = 56 + 72 * u;
  auto rule = std::make_shared<UIView>(CGRectMake(30, ruleTop, w - 60, 0.5));
  rule->setBackgroundColor(UIColor::colorWithRed(241 / 255.0, 242 / 255.0, 244 / 255.0, 1));
  view->addSubview(rule);
  // The provisional height of 100 is replaced by the rule's lower edge; with u = 0.5 that is 56 +
  // 36 + 0.5 = 92.5. The top offset has to be repeated because the whole frame is set.
  view->setFrame(CGRectMake(0, top, w, ruleTop + 0.5));
  copyTipView =
      QLAlertView::initWithVideoCard("", view, true, weakSelf(), NSLocalizedString("device_goup_complate"), "");
  copyTipView->setTag(10001);
  live::showUnturned(*copyTipView);
}

// ---- the banner advert ----

void HVVideoViewController::showBannerAd() {
  // The 640 by 960 screen and the iPad get no banner, and the check is made only here: a direct
  // call to clickLoadAd loads one on any screen.
  if (live::screenMode(640, 960) || live::isPad()) return;
  clickLoadAd();
}

void HVVideoViewController::clickLoadAd() {
  // The old banner goes first, so a repeated call replaces it and does not stack a second view on
  // the page.
  clickRemoveAd();
  const CGRect b = view()->bounds();
  // The banner stays clear of the bottom of the page: 128 less its height of 64 leaves 64 points
  // below it. The 640 by 1136 screen uses a height of 50 with 114, which leaves the same 64, and
  // notched screens leave 191 - 64 = 127.
  double top = b.size.height - 128, h = 64;
  if (live::notchedScreen()) {
    top = b.size.height - 191;
  } else if (live::screenMode(640, 1136)) {
    top = b.size.height - 114;
    h = 50;
  }
  // The stored placement has priority; the built-in name is used only when none is stored.
  std::string placement = prefs().stringForKey("adPlaceLive");
  if (placement.empty()) placement = kBannerPlacement;
  auto weak = weakSelf();
  bannerView = tv::services::showAdvert(tv::services::secondAdvertising(), view(), CGRectMake(0, top, b.size.width, h),
                                        placement, [weak](const std::string& event, const std::string&) {
                                          // Only "closed" matters here: it lets go of the banner
                                          // so that a later clickRemoveAd finds nothing to remove.
                                          // The weak pointer covers an event that comes after the
                                          // page has gone.
                                          auto s = weak.lock();
                                          if (s && event == "closed") s->bannerView.reset();
                                        });
}

// Also works with no banner present, which clickLoadAd relies on when it calls this before the
// first load.
void HVVideoViewController::clickRemoveAd() {
  if (bannerView) bannerView->removeFromSuperview();
  bannerView.reset();
}
