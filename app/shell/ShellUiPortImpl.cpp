#include "app/shell/ShellUiPortImpl.h"

#include "app/shell/AppDelegate.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/HVLoadWaitView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/audio/av_audio_session.h"
#include "platform/services/stand_ins.h"

class ShellUiPortImpl::AlertListener : public QLAlertViewDelegate {
 public:
  AlertAnswer answer;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int, const std::string&,
                                     int) override {
    if (answer) {
      answer(alert.tag(), index);
    } else if (auto app = AppDelegate::shared()) {
      app->alertViewClickedButtonAtIndex(alert.tag(), index);
    }
  }
};

ShellUiPortImpl::ShellUiPortImpl() : listener_(std::make_shared<AlertListener>()) {}

ShellUiPortImpl::~ShellUiPortImpl() = default;

void ShellUiPortImpl::registerScreen(const std::string& name, ScreenFactory factory) {
  if (!factory) return registerScreen(name, ObjectScreenFactory());
  registerScreen(name, [factory = std::move(factory)](const Json::Value& params, const ScreenObjects&) {
    return factory(params);
  });
}

void ShellUiPortImpl::registerScreen(const std::string& name, ObjectScreenFactory factory) {
  if (factory) {
    screens_[name] = std::move(factory);
  } else {
    screens_.erase(name);
  }
}

void ShellUiPortImpl::setAlertAnswer(AlertAnswer answer) { listener_->answer = std::move(answer); }

std::shared_ptr<QLAlertView> ShellUiPortImpl::alertWithTag(long tag) const {
  auto it = alerts_.find(tag);
  return it == alerts_.end() ? nullptr : it->second;
}

std::shared_ptr<UIViewController> ShellUiPortImpl::makeScreen(const std::string& name, const Json::Value& params) {
  return makeScreen(name, params, ScreenObjects());
}

std::shared_ptr<UIViewController> ShellUiPortImpl::makeScreen(const std::string& name, const Json::Value& params,
                                                              const ScreenObjects& objects) {
  auto it = screens_.find(name);
  return it == screens_.end() ? nullptr : it->second(params, objects);
}

std::shared_ptr<UIView> ShellUiPortImpl::makeWaitView(CGRect frame) { return std::make_shared<HVLoadWaitView>(frame); }

void ShellUiPortImpl::toast(const std::string& text) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text);
}

void ShellUiPortImpl::dismissHUD() { ProgressHUD::dismiss(); }

void ShellUiPortImpl::showSuccessHUD(const std::string& text) { ProgressHUD::showSuccess(text); }

void ShellUiPortImpl::showAlert(const ShellAlert& a) {
  QLAlertView::Delegate d;
  if (a.hasDelegate) d = listener_;
  std::shared_ptr<QLAlertView> alert;
  if (a.custom) {
    alert = QLAlertView::initWithCustomStyle(4, a.title, a.custom, d, a.cancelTitle, a.otherTitle);
  } else if (a.loginEntry) {
    alert = QLAlertView::initWithLoginAndPassword(a.title, a.message, a.userPlaceholder, a.passwordPlaceholder, d,
                                                  a.cancelTitle, a.otherTitle);
    alert->setUserName(a.userName);
    alert->setUserEditEnable(a.userEditable);
  } else if (!a.alarmDict.isNull()) {
    alert = QLAlertView::initWithAlarm(a.title, a.message, a.alarmDict, d, a.cancelTitle, a.otherTitle);
  } else {
    alert = QLAlertView::initWithTitle(a.title, a.message, d, a.cancelTitle, a.otherTitle);
  }
  alert->setTag(a.tag);
  // An alert of the same tag still up is replaced, not stacked.
  if (auto old = alertWithTag(a.tag); old && old->isOnShowing()) old->hide();
  alerts_[a.tag] = alert;
  alert->show();
  if (a.logoutMode) alert->setLogout(true);
}

void ShellUiPortImpl::hideAlert(long tag) {
  if (auto a = alertWithTag(tag); a && a->isOnShowing()) a->hide();
}

void ShellUiPortImpl::setAlertDelegate(long tag) {
  if (auto a = alertWithTag(tag)) a->delegate = listener_;
}

bool ShellUiPortImpl::isAlertShowing(long tag) const {
  auto a = alertWithTag(tag);
  return a && a->isOnShowing();
}

std::pair<std::string, std::string> ShellUiPortImpl::alertLogin(long tag) const {
  auto a = alertWithTag(tag);
  return a ? std::pair{a->userName(), a->password()} : std::pair<std::string, std::string>{};
}

void ShellUiPortImpl::disappearBackView() { HVBackView::shareBackView()->disappearView(); }

void ShellUiPortImpl::playSoundFile(const std::string& path) {
  QLKSystemSoundHelper::shareQLKSystemSoundHelper().playSound(path, false);
}

void ShellUiPortImpl::vibrate() { AudioServicesPlaySystemSound(kSystemSoundID_Vibrate); }

void ShellUiPortImpl::track(const std::string& event, const Json::Value& properties) {
  tv::services::analytics().event(event, properties);
}

void ShellUiPortImpl::pageView(const std::string& page, bool begin) {
  if (begin) {
    tv::services::analytics().beginLogPageView(page);
  } else {
    tv::services::analytics().endLogPageView(page);
  }
}

void ShellUiPortImpl::storefrontLogout() { tv::services::storefront().request("logout", Json::Value()); }
