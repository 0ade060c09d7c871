#include "app/account/HVRegisterViewController.h"

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
}  // namespace

std::shared_ptr<HVRegisterViewController> HVRegisterViewController::self() {
  return std::static_pointer_cast<HVRegisterViewController>(shared_from_this());
}

bool HVRegisterViewController::validAccount(const std::string& text) {
  return QLRegularUtils::isValidateMobile(text, false) || QLRegularUtils::isValidateEmail(text);
}

void HVRegisterViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  edgesForExtendedLayout = 0;
  setRegisterUI();
  view()->setBackgroundColor(UIColor::whiteColor());
}

void HVRegisterViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (!defaults().boolForKey(acc::kDownloadDNS)) acc::Services::shared().downLoadDNS();
  acc::setBarHidden(*this, true);
}

void HVRegisterViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  acc::setBarHidden(*this, false);
}

void HVRegisterViewController::touchesBegan(const UITouchSet&, const UIEvent&) {
  if (isViewLoaded()) view()->endEditing(true);
}

void HVRegisterViewController::setRegisterUI() {
  const double u = acc::unit();
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  const double fieldW = W - 120 * u;

  auto back = acc::makeBackButton(W);
  back->addTarget(self(), &HVRegisterViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);

  auto title = titleLabel =
      acc::makePageTitle(CGRectMake(60 * u, acc::topBand() + 30 * u, fieldW, 0), T("Register_quick"), true);
  v->addSubview(title);
  const double titleBottom = title->frame().origin.y + title->frame().size.height;

  userNameWithFiled = std::make_shared<UITextField>(CGRectMake(60 * u, titleBottom + 80 * u, fieldW, 104 * u));
  auto& f = *userNameWithFiled;
  f.setBackgroundColor(UIColor::whiteColor());
  f.font = UIFont::systemFontOfSize(15);
  f.textColor = acc::rgb(50, 54, 58);
  f.keyboardType = UIKeyboardTypeASCIICapable;
  f.returnKeyType = UIReturnKeyGo;
  f.placeholder = T("Register_userNamePlaceHolder");
  NSStringAttributes hint;
  hint[NSFontAttributeName] = UIFont::boldSystemFontOfSize(15);
  hint[NSForegroundColorAttributeName] = acc::rgb(190, 194, 198);
  f.attributedPlaceholder = std::make_shared<NSAttributedString>(f.placeholder, hint);
  f.delegate = self();
  f.setAccessibilityIdentifier("userNameWithFiled");
  v->addSubview(userNameWithFiled);
  const CGRect ff = f.frame();

  indicator = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
  indicator->setFrame(CGRectMake(W - 60 * u - 0.8 * ff.size.height, ff.origin.y, ff.size.height, ff.size.height));
  indicator->setHidesWhenStopped(true);
  v->addSubview(indicator);

  auto delImage = UIImage::imageNamed("btn_del_n_new");
  CGSize ds = delImage ? delImage->size() : CGSizeMake(0, 0);
  if (ds.width <= 0) ds = CGSizeMake(20, 20);
  delUser = std::make_shared<UIButton>(CGRectMake(W - 60 * u - 2 * ds.width * u,
                                                  ff.origin.y + (ff.size.height - 2 * ds.height * u) / 2,
                                                  2 * ds.width * u, 2 * ds.height * u));
  delUser->setImage(delImage, UIControlStateNormal);
  delUser->setHidden(true);
  delUser->setAccessibilityIdentifier("delUser");
  delUser->addTarget(self(), &HVRegisterViewController::delUserClick, UIControlEventTouchUpInside);
  v->addSubview(delUser);

  auto line = std::make_shared<UIView>(CGRectMake(60 * u, ff.origin.y + ff.size.height, fieldW, 0.5));
  line->setBackgroundColor(acc::rgb(236, 238, 240));
  v->addSubview(line);

  tipBackView = std::make_shared<UIView>(CGRectMake(60 * u, ff.origin.y + ff.size.height + 0.5, fieldW, 20));
  auto icon = std::make_shared<UIImageView>(CGRectMake(0, 0, 20, 20));
  icon->setImage(UIImage::imageNamed("tip_Icon.png"));
  tipBackView->addSubview(icon);
  tipLabel = std::make_shared<UILabel>(CGRectMake(20, 0, fieldW - 20, 20));
  tipLabel->setFont(UIFont::systemFontOfSize(14));
  // One line under the field: a long tip takes a smaller font rather than losing its end.
  tipLabel->adjustsFontSizeToFitWidth = true;
  tipLabel->minimumScaleFactor = 0.7;
  tipLabel->setTextColor(acc::rgb(140, 144, 148));
  tipBackView->addSubview(tipLabel);
  tipBackView->setHidden(true);
  v->addSubview(tipBackView);

  nextBtn = std::make_shared<UIButton>(CGRectMake(60 * u, ff.origin.y + ff.size.height + 110 * u, fieldW, 80 * u));
  nextBtn->setTitle(T("next"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  nextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  nextBtn->layer()->cornerRadius = 40 * u;
  nextBtn->setClipsToBounds(true);
  acc::setArmed(*nextBtn, false);
  // Grey but tappable at first: a first tap on an empty account explains the rule.
  nextBtn->setUserInteractionEnabled(true);
  std::weak_ptr<HVRegisterViewController> weakSelf = self();
  nextBtn->addAction(
      [weakSelf](UIControl&) {
        if (auto me = weakSelf.lock()) me->nextBtnClicked();
      },
      UIControlEventTouchUpInside);
  v->addSubview(nextBtn);

  agreementTextView = acc::makeAgreementLine(T("safety_regist_agree_agreement"), self());
  const CGSize fit = acc::fittingSize(*agreementTextView, fieldW);
  agreementTextView->setFrame(CGRectMake((W - fit.width) / 2, H - 40 * u - fit.height, fit.width, fit.height));
  v->addSubview(agreementTextView);
}

void HVRegisterViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVRegisterViewController::delUserClick() {
  userNameWithFiled->setText("");
  delUser->setHidden(true);
  acc::setArmed(*nextBtn, false);
}

void HVRegisterViewController::textFieldDidBeginEditing(UITextField& field) {
  delUser->setHidden(field.text().empty());
}

void HVRegisterViewController::textFieldDidEndEditing(UITextField&) { delUser->setHidden(true); }

bool HVRegisterViewController::textFieldShouldReturn(UITextField&) {
  view()->endEditing(true);
  delUser->setHidden(true);
  return true;
}

bool HVRegisterViewController::textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field,
                                                                                       NSRange range,
                                                                                       const std::string& string) {
  const std::string next = acc::replaced(field.text(), range, string);
  acc::setArmed(*nextBtn, !next.empty() && validAccount(next));
  delUser->setHidden(next.empty());
  return true;
}

void HVRegisterViewController::nextBtnClicked() {
  nextBtn->setUserInteractionEnabled(false);
  userNameWithFiled->resignFirstResponder();
  checkUserName();
}

void HVRegisterViewController::checkUserName() {
  const std::string account = acc::withoutSpaces(userNameWithFiled->text());
  userNameWithFiled->setText(account);
  if (!validAccount(account)) {
    showTip("pleaseInputRightAccount");
    return;
  }
  getCheckCode();
}

void HVRegisterViewController::showTip(const std::string& key) {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "hiddenTipView");
  tipLabel->setText(T(key));
  tipBackView->setHidden(false);
  acc::hideTipLater(self());
}

void HVRegisterViewController::hiddenTipView() { tipBackView->setHidden(true); }

void HVRegisterViewController::getCheckCode() {
  auto& d = defaults();
  if (!d.boolForKey(acc::kNetCon)) {
    ProgressHUD::dismiss();
    acc::Services::shared().toast(T("noNetConnect"));
    nextBtn->setUserInteractionEnabled(true);
    return;
  }
  nextBtn->setUserInteractionEnabled(false);
  indicator->startAnimating();
  if (d.stringForKey(acc::kAccountService).empty()) {
    if (!d.boolForKey(acc::kDownloadDNS)) acc::Services::shared().downLoadDNS();
    nextBtn->setUserInteractionEnabled(true);
    indicator->stopAnimating();
    return;
  }
  acc::askAccountExists<HVRegisterViewController>(
      self(), userNameWithFiled->text(),
      [](HVRegisterViewController& me, bool exists) {
        acc::endWait(me);
        if (exists)
          me.showTip("alreadyRegist");
        else
          me.gotoNext();
      },
      [](HVRegisterViewController& me, const HVNetError&) {
        me.nextBtn->setUserInteractionEnabled(true);
        me.indicator->stopAnimating();
      });
}

void HVRegisterViewController::gotoNext() {
  Json::Value p(Json::objectValue);
  p["userName"] = userNameWithFiled->text();
  p["isRegister"] = true;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("HVVerificationCodeViewController", p), true);
}

bool HVRegisterViewController::textViewShouldInteractWithURLInRange(UITextView&, const std::string& url, NSRange) {
  const std::string scheme = url.substr(0, url.find(':'));
  if (scheme == "firstPerson" || scheme == "secondPerson")
    if (auto page = acc::agreementPage(scheme))
      if (auto nav = navigationController()) nav->pushViewController(page, true);
  return false;
}
