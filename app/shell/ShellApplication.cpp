/*
 * Assembles the application delegate with its ports and connects the advertising events to the
 * splash screen. makeShellApplication installs the advert SDK, builds the delegate around a UI
 * port it also returns, then registers two callbacks for the UI kit. Once a splash starts an
 * advert, the events come back by name through splashListener, which calls the matching splash
 * method.
 */
#include "app/shell/ShellApplication.h"

#include <utility>
#include <vector>

#include "app/shell/ShellSdkPortImpl.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/services/stand_ins.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {
using SplashEvent = std::pair<const char*, void (HVDefaultViewController::*)()>;

// A stand-in's listener that calls the splash's method of each known event while the splash exists.
tv::services::StandInListener splashListener(const std::shared_ptr<HVDefaultViewController>& splash,
                                             std::vector<SplashEvent> events) {
  // Held weakly so that a listener outliving the splash does not keep it alive.
  std::weak_ptr<HVDefaultViewController> weak = splash;
  return [weak, events = std::move(events)](const std::string& event, const std::string&) {
    // The locked pointer keeps the splash alive until the called method returns, even if that
    // method drops its last other owner.
    auto s = weak.lock();
    if (!s) return;
    for (const auto& [name, method] : events)
      if (event == name) ((*s).*method)();
  };
}
}  // namespace

// The listener ignores the event's second string; only the name picks the method.
void ServicesSplashAdvertSdk::startFirst(const std::shared_ptr<HVDefaultViewController>& splash) {
  tv::services::firstAdvertising().loadAd(
      firstSlotId_, splashListener(splash, {{"loaded", &HVDefaultViewController::firstAdLoaded},
                                            {"failed", &HVDefaultViewController::firstAdFailed},
                                            {"clicked", &HVDefaultViewController::firstAdClicked},
                                            {"closed", &HVDefaultViewController::firstAdWillClose},
                                            {"pageClosed", &HVDefaultViewController::firstAdPageClosed}}));
}

// A non-empty placement applies to this load only; the stored id is left unchanged.
void ServicesSplashAdvertSdk::startSecond(const std::shared_ptr<HVDefaultViewController>& splash,
                                          const std::string& placement) {
  tv::services::secondAdvertising().loadAd(
      placement.empty() ? secondPlacementId_ : placement,
      splashListener(splash, {{"loaded", &HVDefaultViewController::secondAdLoaded},
                              {"shown", &HVDefaultViewController::secondAdShown},
                              {"failed", &HVDefaultViewController::secondAdFailed},
                              {"closed", &HVDefaultViewController::secondAdClosed},
                              {"pageClosed", &HVDefaultViewController::secondAdPageWillClose}}));
}

ShellApplication makeShellApplication(ShellSettings settings) {
  ShellApplication app;
  // Must come before the settings are moved into the delegate below, since both ids are copied
  // from them here.
  SplashAdvertSdk::shared() =
      std::make_shared<ServicesSplashAdvertSdk>(settings.advertSlotId, settings.secondAdvertPlacementId);
  app.ui = std::make_shared<ShellUiPortImpl>();
  // The delegate shares `app.ui`, so screens registered through the returned struct are the ones
  // it can open.
  app.delegate =
      std::make_shared<AppDelegate>(std::make_shared<AccountFacadePort>(), std::make_shared<ShellSdkPortImpl>(), app.ui,
                                    std::make_shared<ShellNetPort>(), std::move(settings));
  // The delegate is looked up at each call instead of being captured, so the callback does not
  // extend its life and gives null when there is none.
  QLKAlertHelper::setCurrentViewControllerProvider([]() -> std::shared_ptr<UIViewController> {
    auto d = AppDelegate::shared();
    return d ? d->getCurrentViewController() : nullptr;
  });
  HVBackView::setChannelDisconnector([](int channel) { QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(channel); });
  return app;
}
