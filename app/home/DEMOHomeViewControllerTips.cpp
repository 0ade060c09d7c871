// The home screen's tip bars over the device table: the network-error bar (no network, or the login has
// expired and a tap logs in again), the push-off bar and the relogin bar, stacked from the top in that order;
// the table starts under the ones that show.
#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
bool shown(const std::shared_ptr<UIView>& v) { return v && !v->isHidden(); }

}  // namespace

void DEMOHomeViewController::creatErrorTip() {
  const double w = view()->bounds().size.width;
  auto self = me();
  // The relogin bar: built, but only ever hidden or moved; the expired login shows in the network-error bar.
  errorTipView = std::make_shared<UIView>(CGRectMake(0, 0, w, 30));
  errorTipView->setBackgroundColor(rgb(239, 230, 170));
  tipInfoLabel = std::make_shared<UILabel>(CGRectMake(0, 0, w, 30));
  tipInfoLabel->setTextColor(UIColor::grayColor());
  tipInfoLabel->setFont(UIFont::systemFontOfSize(14));
  tipInfoLabel->setTextAlignment(NSTextAlignmentCenter);
  tipInfoLabel->setUserInteractionEnabled(true);
  auto reloginTap = std::make_shared<UITapGestureRecognizer>();
  reloginTap->addTarget(self, &DEMOHomeViewController::reLoginClick);
  tipInfoLabel->addGestureRecognizer(reloginTap);
  errorTipView->addSubview(tipInfoLabel);
  errorTipView->setHidden(true);
  view()->addSubview(errorTipView);

  errorTipViewNew = std::make_shared<UIView>(CGRectMake(0, 0, w, 35));
  errorTipViewNew->setBackgroundColor(rgb(255, 102, 102, 0.15));
  errorTipViewNew->setAccessibilityIdentifier("errorTipViewNew");
  errorTipLable = std::make_shared<UILabel>(CGRectMake(0, 10, w, 15));
  errorTipLable->setBackgroundColor(UIColor::clearColor());
  errorTipLable->setFont(UIFont::systemFontOfSize(12));
  errorTipLable->setTextColor(rgb(110, 114, 118));
  errorTipLable->setTextAlignment(NSTextAlignmentCenter);
  errorTipViewNew->addSubview(errorTipLable);
  errorImv = std::make_shared<UIImageView>(CGRectZero);
  errorImv->setImage(UIImage::imageNamed("demo_home_net_error_tip1"));
  errorImv->setUserInteractionEnabled(true);
  errorTipViewNew->addSubview(errorImv);
  toSetImv = std::make_shared<UIImageView>(CGRectZero);
  toSetImv->setImage(UIImage::imageNamed("demo_home_net_error_tip2"));
  toSetImv->setUserInteractionEnabled(true);
  errorTipViewNew->addSubview(toSetImv);
  auto barTap = std::make_shared<UITapGestureRecognizer>();
  barTap->addTarget(self, &DEMOHomeViewController::gotoNetSetting);
  errorTipViewNew->addGestureRecognizer(barTap);
  errorTipViewNew->setHidden(true);
  view()->addSubview(errorTipViewNew);
  // The no-network look, ready for the first showNoNet.
  errorTipLable->setText(NSLocalizedString("demo_home_net_error_tip_info"));
}

void DEMOHomeViewController::creatPushTip() {
  const double w = view()->bounds().size.width;
  auto self = me();
  pushTipView = std::make_shared<UIView>(CGRectMake(0, 0, w, 40));
  pushTipView->setBackgroundColor(rgb(239, 230, 170));
  pushTipView->setAccessibilityIdentifier("pushTipView");
  pushInfoLabel = std::make_shared<UILabel>(CGRectMake(0, 0, w * 2 / 3 - 20, 40));
  pushInfoLabel->setNumberOfLines(0);
  pushInfoLabel->setTextColor(UIColor::grayColor());
  pushInfoLabel->setFont(UIFont::systemFontOfSize(14));
  pushInfoLabel->setTextAlignment(NSTextAlignmentCenter);
  pushInfoLabel->setText(NSLocalizedString("close_push_Tip"));
  pushTipView->addSubview(pushInfoLabel);
  auto open = std::make_shared<UIButton>(CGRectMake(w * 2 / 3 - 20, 0, w / 3 - 20, 40));
  open->setTitle(NSLocalizedString("open_push"), UIControlStateNormal);
  open->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  open->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  open->setTag(1000);
  auto underline = std::make_shared<UIView>(CGRectMake(0, 30, w / 3 - 20, 1));
  underline->setBackgroundColor(rgb(33, 201, 184));
  underline->setUserInteractionEnabled(false);
  open->addSubview(underline);
  std::weak_ptr<DEMOHomeViewController> weak = self;
  auto action = [weak](UIControl& c) {
    auto s = weak.lock();
    auto* b = dynamic_cast<UIButton*>(&c);
    if (s && b) s->btnClick(std::static_pointer_cast<UIButton>(b->shared_from_this()));
  };
  open->addAction(action, UIControlEventTouchUpInside);
  pushTipView->addSubview(open);
  auto close = std::make_shared<UIButton>(CGRectMake(w - 40, 0, 40, 40));
  close->setImage(UIImage::imageNamed("icon_cancel"), UIControlStateNormal);
  close->setTitleColor(UIColor::redColor(), UIControlStateNormal);
  close->setTag(1001);
  close->setAccessibilityIdentifier("icon_cancel");
  close->addAction(action, UIControlEventTouchUpInside);
  pushTipView->addSubview(close);
  pushTipView->setHidden(true);
  view()->addSubview(pushTipView);
}

// Shown once, at load, when this account's push notifications are off in the user table.
void DEMOHomeViewController::showPushTip() {
  const auto push = HVDatabaseHelper::sqliteEngine().queryRecords("push", defaults().stringForKey(home::kUser));
  if (!pushTipView || push.value_or("") != "0") return;
  pushTipView->setHidden(false);
  layoutTipBars();
}

// From the top: the network-error bar (its own height), the push-off bar, the relogin bar; the table under them.
void DEMOHomeViewController::layoutTipBars() {
  if (!tableview) return;
  const double w = view()->bounds().size.width;
  double top = 0;
  if (shown(errorTipViewNew)) {
    const double h = errorTipViewNew->frame().size.height;
    errorTipViewNew->setFrame(CGRectMake(0, 0, w, h));
    top += h;
  }
  if (shown(pushTipView)) {
    pushTipView->setFrame(CGRectMake(0, top, w, 40));
    top += 40;
  }
  if (shown(errorTipView)) {
    errorTipView->setFrame(CGRectMake(0, top, w, 30));
    top += 30;
  }
  tableview->setFrame(CGRectMake(0, top, width, height - top - tableHeightDel));
}

void DEMOHomeViewController::showNoNet() {
  if (!errorTipViewNew) return;
  const double w = view()->bounds().size.width;
  errorTipViewNew->setHidden(false);
  errorTipLable->setNumberOfLines(1);
  errorTipLable->setFrame(CGRectMake(0, 10, 0, 15));
  errorTipLable->setText(NSLocalizedString("demo_home_net_error_tip_info"));
  errorTipLable->sizeToFit();
  const CGRect l = errorTipLable->frame();
  errorTipLable->setFrame(CGRectMake((w - l.size.width) / 2, 10, l.size.width, 15));
  auto place = [](const std::shared_ptr<UIImageView>& icon, double x) {
    const auto image = icon->image();
    const CGSize size = image ? image->size() : CGSizeMake(15, 15);
    icon->setFrame(CGRectMake(x, (35 - size.height) / 2, size.width, size.height));
    icon->setHidden(false);
  };
  const CGSize left = errorImv->image() ? errorImv->image()->size() : CGSizeMake(15, 15);
  place(errorImv, (w - l.size.width) / 2 - 10 - left.width);
  place(toSetImv, (w + l.size.width) / 2 + 5);
  errorTipViewNew->setFrame(CGRectMake(0, 0, w, 35));
  layoutTipBars();
}

void DEMOHomeViewController::hiddenNoNet() {
  if (!errorTipViewNew) return;
  errorTipView->setHidden(true);
  tipInfoLabel->setText("");
  errorTipViewNew->setHidden(true);
  layoutTipBars();
}

// A web service said the login is no longer valid: unless an automatic login is still running, the network-error
// bar asks for a tap to log in again (never over the no-network text).
void DEMOHomeViewController::showErrorTip() {
  if (autoLogin || !errorTipViewNew) return;
  errorTipView->setHidden(true);
  if (!errorTipViewNew->isHidden()) return;
  const double w = view()->bounds().size.width;
  errorTipViewNew->setHidden(false);
  const double labelH = defaults().stringForKey(home::kLanguages) == "en" ? 30 : 15;
  errorTipLable->setNumberOfLines(0);
  errorTipLable->setFrame(CGRectMake(0, 10, w, labelH));
  errorTipLable->setText(NSLocalizedString("NOW_LOGIN_ERROR_CLICK_RELOGIN"));
  errorImv->setHidden(true);
  toSetImv->setHidden(true);
  errorTipViewNew->setFrame(CGRectMake(0, 0, w, labelH + 20));
  layoutTipBars();
  reLogin = true;
}

void DEMOHomeViewController::hiddenErrorTip() {
  if (!errorTipViewNew) return;
  errorTipView->setHidden(true);
  tipInfoLabel->setText("");
  errorTipViewNew->setHidden(true);
  errorTipLable->setText("");
  layoutTipBars();
  reLogin = false;
  // Signed in: a list asked for while the login was still on its way had no session and was never sent, so the
  // list that has not come yet is asked for now rather than at the next pull.
  if (!HVDeviceManager::sharedInstance()->hasLoadInfo) reloadMyDeviceList();
}

void DEMOHomeViewController::setAutoLoginValue() { autoLogin = false; }

// Leaves the session, tells the account service, and asks the shell to connect again.
void DEMOHomeViewController::reLoginClick() {
  if (!reLogin) return;
  HomeDeviceSdk::shared()->BizAccExit();
  const std::string path = "/accountManage/accountLogout.do";
  Json::Value params(Json::objectValue);
  params["sid"] = home::sessionId();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL("accountService", path), path + home::sessionId(), params,
      [](const Json::Value&) {}, [](const HVNetError&) {});
  NSNotificationCenter::defaultCenter().postNotificationName("reLogin");
}

void DEMOHomeViewController::btnClick(const std::shared_ptr<UIButton>& button) {
  if (!button || !pushTipView) return;
  if (button->tag() == 1000) {
    push("HVSetCenterAlarmSetViewController", Json::Value(Json::objectValue), false);
    pushTipView->setHidden(true);
  } else {
    pushTipView->setHidden(true);
  }
  layoutTipBars();
}

void DEMOHomeViewController::gotoNetSetting() {
  if (!errorTipLable) return;
  const std::string text = errorTipLable->text();
  if (text == NSLocalizedString("demo_home_net_error_tip_info")) {
    auto helper = QLAlertViewHelper::sharedInstance();
    helper->showAuthorizationTitle(NSLocalizedString("Tip"), NSLocalizedString("addDeviceAlertMsg"), "",
                                   NSLocalizedString("isee"));
    helper->isPush = true;
  } else if (text == NSLocalizedString("NOW_LOGIN_ERROR_CLICK_RELOGIN")) {
    reLoginClick();
  }
}
