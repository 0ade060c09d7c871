/*
 * Edits the account's nickname. setRegisterUI builds the form with the current name filled in, and
 * the field's delegate methods keep the clear button and nextBtn in step with the text and refuse
 * input that grows past a weight of 20, as textLength counts it. Submitting tests the name again,
 * which also covers one filled in from outside, and posts it. On success the database is updated,
 * then acc::kReloadData is posted and the delegate told, and the page pops.
 */
#include "app/account/HVChangeNicknameViewController.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
}  // namespace

std::shared_ptr<HVChangeNicknameViewController> HVChangeNicknameViewController::self() {
  return std::static_pointer_cast<HVChangeNicknameViewController>(shared_from_this());
}

// Weighs UTF-8 text: an ASCII byte counts 1, a two- or three-byte character 2 and a four-byte one
// 4, so "ab中" is 1 + 1 + 2 = 4. Only lead bytes are read, so a sequence cut off at the end steps
// past the size and ends the loop without reading beyond it.
size_t HVChangeNicknameViewController::textLength(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t l = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n += lead < 0x80 ? 1 : (l == 4 ? 4 : 2);  // a pair of surrogates weighs 2 + 2
    i += l;
  }
  return n;
}

void HVChangeNicknameViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setRegisterUI();
  view()->setBackgroundColor(UIColor::whiteColor());
}

void HVChangeNicknameViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (!defaults().boolForKey(acc::kDownloadDNS)) acc::Services::shared().downLoadDNS();
  // Pairs with viewWillDisappear, which sets the bar back for the page that follows.
  acc::setBarHidden(*this, true);
}

void HVChangeNicknameViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  acc::setBarHidden(*this, false);
}

void HVChangeNicknameViewController::setRegisterUI() {
  const double u = acc::unit();
  auto v = view();
  const double W = v->bounds().size.width, width = W - 120 * u;
  auto back = acc::makeBackButton(W);
  back->addTarget(self(), &HVChangeNicknameViewController::backBtnClick, UIControlEventTouchUpInside);
  v->addSubview(back);
  auto title = acc::makePageTitle(CGRectMake(60 * u, acc::topBand() + 30 * u, width, 0), T("changeNickname"), false);
  v->addSubview(title);
  // The title is requested with height 0 and its frame read back, so the field and the rows under
  // it follow the height it ends up with.
  const double y = title->frame().origin.y + title->frame().size.height + 80 * u;
  userNameWithFiled = std::make_shared<UITextField>(CGRectMake(60 * u, y, width, 104 * u));
  auto& f = *userNameWithFiled;
  f.setBackgroundColor(UIColor::whiteColor());
  f.font = UIFont::systemFontOfSize(15);
  f.textColor = acc::rgb(50, 54, 58);
  f.setTintColor(acc::teal());
  f.placeholder = T("mydev_edit_placeHolder_new");
  NSStringAttributes hint;
  hint[NSFontAttributeName] = UIFont::boldSystemFontOfSize(15);
  hint[NSForegroundColorAttributeName] = acc::rgb(190, 194, 198);
  f.attributedPlaceholder = std::make_shared<NSAttributedString>(f.placeholder, hint);
  f.returnKeyType = UIReturnKeyGo;
  // nickName has to be set before the view loads, since it is copied into the field only here.
  f.setText(nickName);
  f.delegate = self();
  v->addSubview(userNameWithFiled);
  delUser = std::make_shared<UIButton>(CGRectMake(W - 60 * u - 40 * u, y + 32 * u, 40 * u, 40 * u));
  delUser->setImage(UIImage::imageNamed("btn_del_n_new"), UIControlStateNormal);
  delUser->setHidden(true);
  delUser->addTarget(self(), &HVChangeNicknameViewController::delUserClick, UIControlEventTouchUpInside);
  v->addSubview(delUser);
  auto line = std::make_shared<UIView>(CGRectMake(60 * u, y + 104 * u, width, u));
  line->setBackgroundColor(acc::rgb(236, 238, 240));
  v->addSubview(line);
  nextBtn = std::make_shared<UIButton>(CGRectMake(60 * u, y + 104 * u + 110 * u, width, 80 * u));
  nextBtn->setTitle(T("sure"), UIControlStateNormal);
  nextBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  nextBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  nextBtn->layer()->cornerRadius = 40 * u;
  nextBtn->setClipsToBounds(true);
  acc::setArmed(*nextBtn, true);
  nextBtn->addTarget(self(), &HVChangeNicknameViewController::nextBtnClicked, UIControlEventTouchUpInside);
  v->addSubview(nextBtn);
}

void HVChangeNicknameViewController::backBtnClick() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// Setting the text from code doesn't go through the field's change callback, so the clear button
// and nextBtn are updated by hand.
void HVChangeNicknameViewController::delUserClick() {
  userNameWithFiled->setText("");
  delUser->setHidden(true);
  acc::setArmed(*nextBtn, false);
}

bool HVChangeNicknameViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    UITextField& field, NSRange range, const std::string& string) {
  // The callback comes before the change, so field.text() still holds the old text and the result
  // is worked out here.
  const std::string next = acc::replaced(field.text(), range, string);
  acc::setArmed(*nextBtn, !next.empty());
  delUser->setHidden(next.empty());
  // Refused only if the text is both over the limit and growing: after 20 letters a 21st is turned
  // away, while an overlong name of 25 can be cut to 24. Without the second test such a name
  // couldn't be shortened step by step.
  if (textLength(next) >= 21 && acc::length16(next) > acc::length16(field.text())) {
    acc::Services::shared().toast(T("nickNameErr"));
    return false;
  }
  return true;
}

void HVChangeNicknameViewController::textFieldDidBeginEditing(UITextField& field) {
  delUser->setHidden(field.text().empty());
}

void HVChangeNicknameViewController::textFieldDidEndEditing(UITextField&) { delUser->setHidden(true); }

bool HVChangeNicknameViewController::textFieldShouldReturn(UITextField&) {
  view()->endEditing(true);
  delUser->setHidden(true);
  return true;
}

void HVChangeNicknameViewController::nextBtnClicked() {
  auto& s = acc::Services::shared();
  const std::string name = userNameWithFiled->text();
  Json::Value p(Json::objectValue);
  p["nickName"] = name;
  s.track("modifyNickName", p);
  if (name.empty()) return s.toast(T("nickNameNotNil"));
  // Same bound as while typing: a weight of 20 passes, 21 fails.
  if (!QLRegularUtils::judgeNickname(name) || textLength(name) > 20) {
    ProgressHUD::dismiss();
    return s.toast(T("nickNameErr"));
  }
  ProgressHUD::show("");
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["nickName"] = name;
  const std::string path = "/accountManage/accountmodifyInfo.do";
  // The strong reference keeps the page there for the success callback. The delegate is held
  // weakly and may be gone by then, hence the lock.
  auto me = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(acc::kAccountService, path), path, params,
      [me, name](const Json::Value&) {
        ProgressHUD::showSuccess(T("changeSuccess"));
        // Written before the notification and the delegate call, so a listener that reads the
        // database in answer finds the new name.
        HVDatabaseHelper::sqliteEngine().setUserInfo(defaults().stringForKey(acc::kUser), "nickName", name);
        NSNotificationCenter::defaultCenter().postNotificationName(acc::kReloadData);
        if (auto d = me->delegate.lock()) d->changNickname(name);
        if (auto nav = me->navigationController()) nav->popViewControllerAnimated(false);
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        acc::Services::shared().toast(e.errormsg);
      });
}
