// Two offers the home screen makes after work done elsewhere: switching on the automatic firmware update of a
// door bell just added, and the video-membership card a cloud purchase earned (shown, then copied on a tap).
#include <algorithm>

#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKCreatImage.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/VideoCardSites.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/pasteboard.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
// A text or a whole number of a reply as text; "" for anything else.
std::string textOf(const Json::Value& d, const char* key) {
  const Json::Value& v = safe::objectForKey(d, key);
  return v.isString() || v.isIntegral() ? safe::text(v).value_or("") : "";
}
bool truthy(const Json::Value& v) { return safe::boolean(v).value_or(false); }
// The door bells' configuration host: a setting of the application, not a downloaded service address.
std::string bellConfigURL(const std::string& path) {
  std::string host = ShellSettings{}.bellConfigHost;
  if (auto app = AppDelegate::shared()) host = app->settings().bellConfigHost;
  return (defaults().boolForKey("webServiceHTTPS") ? "https://" : "http://") + host + path;
}
double shorterSide() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height);
}
std::shared_ptr<UILabel> fitted(const std::string& text, double size, std::shared_ptr<UIColor> color) {
  auto l = std::make_shared<UILabel>(CGRectZero);
  l->setText(text);
  l->setFont(UIFont::systemFontOfSize(size));
  l->setTextColor(std::move(color));
  l->setNumberOfLines(0);
  l->sizeToFit();
  return l;
}
void centre(const std::shared_ptr<UILabel>& l, double width, double y) {
  const CGRect f = l->frame();
  l->setFrame(CGRectMake((width - f.size.width) / 2, y, f.size.width, f.size.height));
}
double bottom(const std::shared_ptr<UIView>& v) { return v->frame().origin.y + v->frame().size.height; }
std::shared_ptr<UIImageView> separator(double x, double y, double w) {
  auto line = std::make_shared<UIImageView>(CGRectMake(x, y, w, 0.5));
  line->setImage(QLKCreatImage::creatImageFromColors({rgb(241, 242, 244), rgb(241, 242, 244)}, 1,
                                                     CGRectMake(0, 0, std::max(w, 1.0), 0.5)));
  return line;
}

}  // namespace

// --- Door bell just added --------------------------------------------------------------------------------------

void DEMOHomeViewController::addBellGetData(const std::string& number) {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1000000000LL), dispatch_get_main_queue(), [weak, number] {
    auto s = weak.lock();
    if (!s) return;
    auto manager = HVDeviceManager::sharedInstance();
    auto it = manager->devDict.find(number);
    const std::string type =
        it != manager->devDict.end() && it->second && !it->second->deviceType.empty() ? it->second->deviceType : "LX4";
    Json::Value p(Json::objectValue);
    p["sid"] = home::sessionId();
    p["deviceGuid"] = number;
    p["deviceType"] = type;
    const std::string config = "/ThirdService/doorbell/config4APP", check = "/ThirdService/doorbell/checkUpdate4APP";
    HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        bellConfigURL(config), config, p,
        [weak, p, number, check](const Json::Value& data) {
          auto s = weak.lock();
          if (!s) return;
          s->bellDetailMuDic = data.isObject() ? data : Json::Value(Json::objectValue);
          HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
              bellConfigURL(check), check, p,
              [weak, number](const Json::Value& reply) {
                auto s = weak.lock();
                if (!s || !reply.isObject() || !truthy(safe::objectForKey(reply, "update"))) return;
                auto app = AppDelegate::shared();
                if (!app || app->getCurrentViewController().get() != s.get()) return;
                s->bellDeviceGuid = number;
                s->bellUpdateAlert = QLAlertView::initWithTitle(NSLocalizedString("device") + "-" + number,
                                                                NSLocalizedString("bell_set_sure_Update"),
                                                                std::static_pointer_cast<QLAlertViewDelegate>(s),
                                                                NSLocalizedString("cancel"), NSLocalizedString("sure"));
                s->bellUpdateAlert->setTag(107);
                s->bellUpdateAlert->show();
              },
              [](const HVNetError&) {});
        },
        [](const HVNetError&) {});
  });
}

// --- Video card -------------------------------------------------------------------------------------------------

void DEMOHomeViewController::getVideoMemeber(const std::string& number) {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2000000000LL), dispatch_get_main_queue(), [weak, number] {
    auto s = weak.lock();
    if (!s || !s->isCurrentView) return;
    ProgressHUD::show("");
    Json::Value p(Json::objectValue);
    p["sid"] = home::sessionId();
    p["deviceGuid"] = number;
    HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        HVAFNetWorkingHelp::serviceURL(home::kDeviceService, "/csManage/csVideoCard.do"), "", p,
        [weak](const Json::Value& data) {
          auto s = weak.lock();
          if (!s) return;
          if (!data.isObject() || data.empty()) {
            ProgressHUD::dismiss();
            return;
          }
          const std::string card = textOf(data, "videocard");
          s->cardStr = card;
          s->creatVideoCardView(textOf(data, "videotype"), card, textOf(data, "usetime"));
          Json::Value use(Json::objectValue);
          use["sid"] = home::sessionId();
          use["videocard"] = card;
          HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
              HVAFNetWorkingHelp::serviceURL(home::kDeviceService, "/csManage/csVideoCardUse.do"), "", use,
              [](const Json::Value&) { ProgressHUD::dismiss(); }, [](const HVNetError&) { ProgressHUD::dismiss(); });
        },
        [weak](const HVNetError&) {
          ProgressHUD::dismiss();
          if (weak.lock())
            QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("error_streamCat"));
        });
  });
}

void DEMOHomeViewController::creatVideoCardView(const std::string& type, const std::string& card,
                                                const std::string& usetime) {
  cardType = int(DeviceInfoModel::textInt(type));
  const double m = shorterSide(), W = m * 540 / 720;
  auto content = std::make_shared<UIView>(CGRectMake(0, W * 17 / 54 - 35, W, 90));
  auto title =
      fitted(NSLocalizedString("congratulations_get") + NSLocalizedString("videoCard_" + type), 16, rgb(50, 54, 58));
  centre(title, W, 0);
  content->addSubview(title);
  auto code = fitted(tv::uikit::fieldText(NSLocalizedString("videoCard_num"), card), 13, rgb(93, 93, 93));
  centre(code, W, bottom(title) + m * 20 / 720);
  content->addSubview(code);
  auto validity = fitted(tv::uikit::fieldText(NSLocalizedString("videoCard_timeout"), usetime), 10, rgb(93, 93, 93));
  centre(validity, W, bottom(code) + m * 18 / 720);
  content->addSubview(validity);
  auto line = separator(30, bottom(validity) + m * 26 / 720, W - 60);
  content->addSubview(line);
  CGRect f = content->frame();
  f.size.height = bottom(line);
  content->setFrame(f);
  videoCardAlert = QLAlertView::initWithVideoCard(
      "", content, false, std::static_pointer_cast<QLAlertViewDelegate>(me()), NSLocalizedString("videoCard_copy"), "");
  videoCardAlert->setTag(10000);
  videoCardAlert->show();
}

// The card alert's button: the code goes to the pasteboard and a notice names the video service.
void DEMOHomeViewController::copyVideoCard() {
  UIPasteboard::generalPasteboard().setString(cardStr);
  const double S = shorterSide(), W = S * 540 / 720;
  auto content = std::make_shared<UIView>(CGRectMake(0, W * 17 / 54 - 40, W, 0));
  auto first = fitted(NSLocalizedString("videoCard_copy_success1"), 15, rgb(50, 54, 58));
  centre(first, W, 0);
  content->addSubview(first);
  const std::string service = videocard::siteNameKey(cardType);
  auto second = fitted(tv::uikit::fillFirst(NSLocalizedString("videoCard_copy_success2"),
                                            service.empty() ? "" : NSLocalizedString(service)),
                       13, rgb(93, 93, 93));
  centre(second, W, bottom(first) + S * 34 / 720);
  content->addSubview(second);
  auto third = fitted(NSLocalizedString("videoCard_copy_success3"), 13, rgb(93, 93, 93));
  centre(third, W, bottom(second) + S * 12 / 720);
  content->addSubview(third);
  auto line = separator(30, bottom(third) + S * 26 / 720, W - 60);
  content->addSubview(line);
  CGRect f = content->frame();
  f.size.height = bottom(line);
  content->setFrame(f);
  copyTipView = QLAlertView::initWithVideoCard("", content, true, std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                               NSLocalizedString("device_goup_complate"), "");
  copyTipView->setTag(10001);
  copyTipView->show();
}

// The door bell updates itself from now on: its whole configuration goes back with the switch on.
void DEMOHomeViewController::bellAutoUpdate() {
  if (!bellDetailMuDic.isObject()) bellDetailMuDic = Json::Value(Json::objectValue);
  bellDetailMuDic["bAutoUpdate"] = 1;
  bellDetailMuDic["sid"] = home::sessionId();
  bellDetailMuDic["deviceGuid"] = bellDeviceGuid;
  const std::string path = "/doorbell/modifyConfig";
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(home::kThirdService, path), path, bellDetailMuDic,
      [](const Json::Value&) {
        QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("third_alarm_edit_success"));
      },
      [](const HVNetError&) {});
}
