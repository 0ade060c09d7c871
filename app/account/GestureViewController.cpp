/*
 * Runs the tasks of the gesture lock on one screen: unlocking the app (mode 1), checking or
 * confirming a pattern (mode 0) and recording a new one (mode 2). viewDidLoad builds the texts and
 * the pad from the mode and flags; the pad then calls verification or resetPassword at the end of
 * a stroke, and the result opens the next step, returns to the settings or shows an error. Each
 * step of a change is a new screen, so what must outlast a step is kept in two static values,
 * isChangeVerified and pendingPattern. The stored lock switch is written before the screen leaves,
 * as the settings page reads it again on "isSettingNotice".
 */
#include "app/account/GestureViewController.h"

#include "app/account/AccountLayout.h"
#include "app/account/AccountServices.h"
#include "app/account/AccountText.h"
#include "app/account/HVUserOperationCell.h"
#include "app/account/PasswordAccount.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellSettings.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/view_controller.h"

using acc::fill;

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
void post(const char* name) { NSNotificationCenter::defaultCenter().postNotificationName(name); }
}  // namespace

// Shared by all screens of this class: set once the old pattern has been confirmed, read by the
// later screen that confirms the new one, and cleared there.
bool& GestureViewController::isChangeVerified() {
  static bool verified = false;
  return verified;
}

// Holds a changed pattern between the screen that records it and the one that confirms it, so the
// stored pattern stays in force until then.
std::string& GestureViewController::pendingPattern() {
  static std::string pattern;
  return pattern;
}

std::shared_ptr<GestureViewController> GestureViewController::self() {
  return std::static_pointer_cast<GestureViewController>(shared_from_this());
}

void GestureViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  inputCnt = 0;
  const double u = acc::unit();
  auto v = view();
  v->setBackgroundColor(UIColor::whiteColor());
  const double W = v->bounds().size.width, H = v->bounds().size.height;
  // Mode 1 sets neither key, so its title and prompt are empty; it shows a photo and a welcome
  // line instead.
  std::string titleKey, promptKey;
  if (mode == 2) {
    titleKey = isChangePwd ? "tips_gesture_change_password" : "tips_gesture_setting";
    promptKey = isChangePwd ? "tips_gesture_please_input_newpassword" : "tips_gesture_record";
  } else if (mode == 0) {
    // isFormer is tested before isChangePwd, so a check of the existing pattern keeps its own
    // title even if both are set.
    if (isFormer) {
      titleKey = "tips_gesture_validate";
      promptKey = isClosePwd ? "tips_gesture_please_input_password" : "tips_gesture_please_input";
    } else if (isChangePwd) {
      titleKey = "tips_gesture_change_password";
      promptKey = isShowAgin ? "tips_gesture_please_reinput" : "tips_gesture_please_input_password";
    } else {
      titleKey = "tips_gesture_setting";
      promptKey = "tips_gesture_please_reinput";
    }
  }
  titleLabel = std::make_shared<UILabel>(CGRectMake(60 * u, 30 * u, W - 120 * u, 34));
  titleLabel->setText(titleKey.empty() ? "" : T(titleKey));
  titleLabel->setFont(UIFont::systemFontOfSize(defaults().stringForKey(acc::kLanguages) == "en" ? 22 : 24));
  titleLabel->setTextColor(acc::rgb(50, 54, 58));
  v->addSubview(titleLabel);
  oneInfoLable = std::make_shared<UILabel>(CGRectMake(60 * u, 30 * u + 34 + 24 * u, W - 120 * u, 20));
  oneInfoLable->setText(promptKey.empty() ? "" : T(promptKey));
  oneInfoLable->setNumberOfLines(0);
  oneInfoLable->setFont(UIFont::systemFontOfSize(14));
  oneInfoLable->setTextColor(acc::rgb(110, 114, 118));
  // showError puts this text back after its message, so it must be taken after the prompt is set.
  oneInfoLableSave = oneInfoLable->text();
  v->addSubview(oneInfoLable);

  passwordBtn = std::make_shared<UIButton>(CGRectMake(W - 110, 5, 100, 35));
  passwordBtn->setTitle(T("tips_gesture_use_password"), UIControlStateNormal);
  passwordBtn->setTitleColor(acc::rgb(110, 114, 118), UIControlStateNormal);
  passwordBtn->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  // The account password is offered as a way out just when the user is switching the lock off.
  passwordBtn->setHidden(!(mode == 0 && isFormer && isClosePwd));
  passwordBtn->addTarget(self(), &GestureViewController::closeClick, UIControlEventTouchUpInside);
  v->addSubview(passwordBtn);

  const double padW = 620 * u, padH = 560 * u;
  const double B = acc::topBand();
  // Moves the pad half a top band down under the photo and welcome line of mode 1, and half a band
  // up in the other modes.
  const double padY = (H - padH) / 2 + (mode == 1 ? B / 2 : -B / 2);
  auto container = std::make_shared<UIView>(CGRectMake((W - padW) / 2, padY, padW, padH));
  v->addSubview(container);
  // The index gives both the place and the digit of a dot, so buttonArray must be filled in this
  // order. With u = 0.5 the pad is 310 by 280, and the last row runs from 206 to 274.
  for (int i = 0; i < 9; ++i) {
    auto dot = std::make_shared<PasswordButton>(GestureView::dotFrame(padW, i));
    dot->setTag(i);
    container->addSubview(dot);
    buttonArray.push_back(dot);
  }
  // Takes the container's bounds so that touch points and dot frames share one coordinate system,
  // and is added after the dots so that the track is drawn over them.
  tentacleView = std::make_shared<GestureView>(container->bounds());
  tentacleView->style = mode;
  tentacleView->buttonArray = buttonArray;
  // Held weakly by the pad: this screen owns the pad, so a strong pointer back would keep both
  // alive.
  tentacleView->caseDelegate_ = self();
  tentacleView->setAccessibilityIdentifier("tentacleView");
  container->addSubview(tentacleView);

  if (mode == 1) {
    auto head = std::make_shared<UIImageView>(CGRectMake((W - 71) / 2, B, 71, 71));
    // With 35 on a side of 71 the clipped photo is almost a circle.
    head->layer()->cornerRadius = 35;
    head->setClipsToBounds(true);
    auto photo = HVUserOperationCell::storedHeadPhoto();
    head->setImage(photo ? photo : UIImage::imageNamed("icon-center-headImage_large"));
    v->addSubview(head);
    auto welcome = std::make_shared<UILabel>(CGRectMake(0, B + 71 + 30 * u, W, 20));
    welcome->setText(fill(T("tips_gesture_welcome"), defaults().stringForKey(acc::kUser)));
    welcome->setFont(UIFont::systemFontOfSize(17));
    welcome->setTextColor(acc::rgb(50, 54, 58));
    welcome->setTextAlignment(NSTextAlignmentCenter);
    v->addSubview(welcome);
    oneInfoLable->setFrame(CGRectMake(0, B + 71 + 30 * u + 20 + 5 * u, W, 20));
    oneInfoLable->setTextAlignment(NSTextAlignmentCenter);
    auto link = std::make_shared<UILabel>(CGRectZero);
    NSStringAttributes a;
    a[NSFontAttributeName] = UIFont::systemFontOfSize(13);
    a[NSForegroundColorAttributeName] = acc::rgb(140, 144, 148);
    a[NSUnderlineStyleAttributeName] = long(NSUnderlineStyleSingle);
    link->setText(T("tips_gesture_login"));
    // The plain text is set first so that sizeToFit measures it; the underlined version in the
    // same font then goes into that size.
    link->setFont(UIFont::systemFontOfSize(13));
    link->sizeToFit();
    link->setAttributedText(std::make_shared<NSAttributedString>(T("tips_gesture_login"), a));
    const CGSize ls = link->frame().size;
    link->setFrame(CGRectMake((W - ls.width) / 2, H - 70 * u - ls.height, ls.width, ls.height));
    link->setUserInteractionEnabled(true);
    // Keeps the link at its distance from the bottom edge when the height of the view changes.
    link->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->addTarget(self(), &GestureViewController::btnClick);
    link->addGestureRecognizer(tap);
    v->addSubview(link);
  }
}

void GestureViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Set while this screen is the visible one; viewWillDisappear takes it back.
  defaults().setBool(true, "DelGusterBack");
}

void GestureViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  defaults().setBool(false, "DelGusterBack");
  // Also reached when the user goes back without finishing, so the settings page then returns its
  // switch to the stored state.
  post("isSettingNotice");
}

// Shows the message in red, shakes it and restores the prompt after 2 s. While the pad is in a
// window, GestureView blocks touches for the same time after a rejection, so the next stroke finds
// the label back in place.
void GestureViewController::showError(const std::string& text) {
  oneInfoLable->setText(text);
  oneInfoLable->setTextColor(acc::rgb(255, 102, 102));
  // The shake: left 10, right 20, left 10, twice, 0.8 s in all.
  const CGRect home = oneInfoLable->frame();
  std::weak_ptr<UILabel> label = oneInfoLable;
  // Pairs of offset from the rest position and seconds until the next step, so the moves start at
  // 0, 0.1, 0.3, 0.4, 0.5 and 0.7 s. The last offset must be 0 to bring the label home.
  const double steps[][2] = {{-10, 0.1}, {10, 0.2}, {0, 0.1}, {-10, 0.1}, {10, 0.2}, {0, 0.1}};
  double at = 0;
  for (const auto& s : steps) {
    const double dx = s[0];
    tv::RunLoop::main().postAfter(int64_t(at * 1e6), [label, home, dx] {
      if (auto l = label.lock())
        l->setFrame(CGRectMake(home.origin.x + dx, home.origin.y, home.size.width, home.size.height));
    });
    at += s[1];
  }
  std::weak_ptr<GestureViewController> weak = self();
  tv::RunLoop::main().postAfter(2000000, [weak] {
    auto me = weak.lock();
    if (!me) return;
    me->oneInfoLable->setText(me->oneInfoLableSave);
    me->oneInfoLable->setTextColor(acc::rgb(110, 114, 118));
  });
}

// The next step is pushed on top of this one, so the screens of a change pile up until pop goes
// back to the settings page in one move.
void GestureViewController::pushStep(long nextMode, bool former, bool confirm, bool change, bool again) {
  Json::Value p(Json::objectValue);
  p["caseMode"] = Json::Int(nextMode);
  p["isFormer"] = former;
  p["resetPassword"] = confirm;
  p["isChangePwd"] = change;
  p["isShowAgin"] = again;
  if (auto nav = navigationController())
    nav->pushViewController(acc::Services::shared().makeScreen("GestureViewController", p), true);
}

// Blocks this screen's view for the given time, then goes to the login or back to the settings.
// The timer holds the screen weakly, so nothing happens if it has gone by then.
void GestureViewController::lockOut(const std::string& hudKey, double seconds, bool toLogin) {
  ProgressHUD::showSuccess(T(hudKey));
  view()->setUserInteractionEnabled(false);
  std::weak_ptr<GestureViewController> weak = self();
  tv::RunLoop::main().postAfter(int64_t(seconds * 1e6), [weak, toLogin] {
    auto me = weak.lock();
    if (!me) return;
    if (toLogin)
      me->btnClick();
    else
      me->pop();
  });
}

// Judges a pattern and returns the verdict that colours the pad. Changing a pattern passes here
// twice: first against the stored one, which opens a mode 2 screen, then against pendingPattern,
// which is stored on a match.
bool GestureViewController::verification(const std::string& pattern) {
  // Fewer than 4 dots are refused before any comparison and do not count as a failed try.
  if (pattern.size() < 4) {
    showError(T("tips_gesture_record"));
    return false;
  }
  // The confirmation of a changed pattern is judged against the new one, which is stored only once confirmed.
  const bool confirmingChange = !isFormer && isChangePwd && resetPasswordFlag;
  // Without a stored pattern the target is empty, which nothing of 4 or more dots can equal.
  const std::string target = confirmingChange ? pendingPattern() : PasswordAccount::password().value_or("");
  if (pattern == target) {
    const bool lockOn = PasswordAccount::isOnWithNeedPassword();
    // The order of the branches matters: both isFormer cases come before the change steps, so
    // unlocking and switching off never touch isChangeVerified.
    if (lockOn && isFormer && mode == 1) {
      acc::Services::shared().gotoMainViewController();
      post("autoLogin");
    } else if (lockOn && isFormer) {
      // Must precede pop, whose notice makes the settings page read the switch at once.
      PasswordAccount::needPasswordIsOn(false);
      pop();
    } else if (lockOn && isChangeVerified()) {
      // Has to come before the clear on the next line, which empties the very pattern being
      // stored.
      if (confirmingChange) PasswordAccount::setPassword(pendingPattern());
      pendingPattern().clear();
      PasswordAccount::needPasswordIsOn(true);
      isChangeVerified() = false;
      pop();
    } else if (lockOn) {
      // The pattern in force is kept until the new one is confirmed.
      PasswordAccount::needPasswordIsOn(true);
      isChangeVerified() = true;
      pushStep(2, false, false, true, false);
    } else {
      // With the lock off this ends the creation of a pattern: resetPassword has stored it
      // already, and the switch goes on only now that it has been repeated correctly.
      PasswordAccount::needPasswordIsOn(true);
      pop();
    }
    oneInfoLable->setText(T("tips_gesture_match_ok"));
    oneInfoLable->setTextColor(UIColor::blackColor());
    return true;
  }
  ++inputCnt;
  if (mode == 1) {
    // The third wrong try shows 2 left. The fifth shows 0, deletes the pattern, turns the lock off
    // and drops the login state, and the login opens after 4 s.
    const int left = 5 - inputCnt;
    showError(fill(T("tips_gesture_count_error"), std::to_string(left)));
    if (inputCnt >= 5) {
      PasswordAccount::deletePassword();
      PasswordAccount::needPasswordIsOn(false);
      defaults().setBool(false, acc::kUserLoginStatus);
      defaults().synchronize();
      lockOut("tips_gesture_fail_toomuch", 4, true);
    }
    return false;
  }
  // A failed repeat of a new pattern may be tried again without limit, as this returns before the
  // count is looked at.
  if (resetPasswordFlag) {
    showError(T("tips_gesture_record_retry"));
    return false;
  }
  showError(T("tips_gesture_reset_error"));
  // The first five errors just show the message; the sixth blocks the screen for 3 s if isClosePwd
  // is set, otherwise for 10 s, and then returns to the settings.
  if (inputCnt > 5) lockOut("tips_gesture_fail_toomuch_1", isClosePwd ? 3 : 10, false);
  return false;
}

bool GestureViewController::resetPassword(const std::string& pattern) {
  if (pattern.size() < 4) {
    showError(T("tips_gesture_record"));
    return false;
  }
  // A changed pattern waits in pendingPattern, since the old one must stay valid until the repeat.
  // A first pattern is stored at once, and the lock switch stays as it is until verification
  // accepts the repeat.
  if (isChangePwd)
    pendingPattern() = pattern;
  else
    PasswordAccount::setPassword(pattern);
  pushStep(0, false, true, isChangePwd, true);
  return true;
}

void GestureViewController::btnClick() {
  // Undoes the block set by lockOut, which reaches this method after its delay; a tap on the login
  // link comes here as well.
  if (isViewLoaded()) view()->setUserInteractionEnabled(true);
  post("gotoLogin");
}

void GestureViewController::closeClick() {
  passwordAlert =
      QLAlertView::initWithEdit(T("tips_gesture_use_password"), T("inputPassword"), self(), T("cancel"), T("confirm"));
  passwordAlert->setTag(104);
  passwordAlert->show();
}

void GestureViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText,
                                                          int, const std::string&, int) {
  alert.hide();
  passwordAlert.reset();
  // Index 1 confirms; any other button just closes the alert.
  if (index != 1) return;
  // An empty entry is refused first, so it cannot match a stored password that is empty. A match
  // deletes the pattern and turns the lock off before the screen is popped, so the notice sent on
  // disappearing finds the new state.
  if (!editText.empty() && editText == ShellCredentials::password(defaults().stringForKey(acc::kUser))) {
    PasswordAccount::deletePassword();
    PasswordAccount::needPasswordIsOn(false);
    acc::Services::shared().toast(T("operation_success"));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
  } else {
    acc::Services::shared().toast(T("PWDError"));
  }
}

// Sends the notice first, then goes back past any screens in between to the settings page, known
// by its class name or its shell screen name. If the stack holds no such page, it stays unchanged.
void GestureViewController::pop() {
  post("isSettingNotice");
  auto nav = navigationController();
  if (!nav) return;
  for (const auto& vc : nav->viewControllers())
    if (vc->className() == "GestureSettingViewController" || shellScreenName(vc) == "GestureSettingViewController") {
      nav->popToViewController(vc, true);
      return;
    }
}
