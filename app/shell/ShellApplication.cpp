#include "app/shell/ShellApplication.h"

#include "app/shell/ShellSdkPortImpl.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/services/stand_ins.h"
#include "sdk/QLKNimbrelSDK.h"

void ServicesSplashAdvertSdk::startFirst(const std::shared_ptr<HVDefaultViewController>& splash) {
  std::weak_ptr<HVDefaultViewController> weak = splash;
  tv::services::firstAdvertising().loadAd(firstSlotId_, [weak](const std::string& event, const std::string&) {
    auto s = weak.lock();
    if (!s) return;
    if (event == "loaded") s->firstAdLoaded();
    if (event == "failed") s->firstAdFailed();
    if (event == "clicked") s->firstAdClicked();
    if (event == "closed") s->firstAdWillClose();
    if (event == "pageClosed") s->firstAdPageClosed();
  });
}

void ServicesSplashAdvertSdk::startSecond(const std::shared_ptr<HVDefaultViewController>& splash,
                                          const std::string& placement) {
  std::weak_ptr<HVDefaultViewController> weak = splash;
  tv::services::secondAdvertising().loadAd(placement.empty() ? secondPlacementId_ : placement,
                                           [weak](const std::string& event, const std::string&) {
                                             auto s = weak.lock();
                                             if (!s) return;
                                             if (event == "loaded") s->secondAdLoaded();
                                             if (event == "shown") s->secondAdShown();
                                             if (event == "failed") s->secondAdFailed();
                                             if (event == "closed") s->secondAdClosed();
                                             if (event == "pageClosed") s->secondAdPageWillClose();
                                           });
}

ShellApplication makeShellApplication(ShellSettings settings) {
  ShellApplication app;
  SplashAdvertSdk::shared() =
      std::make_shared<ServicesSplashAdvertSdk>(settings.advertSlotId, settings.secondAdvertPlacementId);
  app.ui = std::make_shared<ShellUiPortImpl>();
  app.delegate =
      std::make_shared<AppDelegate>(std::make_shared<AccountFacadePort>(), std::make_shared<ShellSdkPortImpl>(), app.ui,
                                    std::make_shared<ShellNetPort>(), std::move(settings));
  QLKAlertHelper::setCurrentViewControllerProvider([]() -> std::shared_ptr<UIViewController> {
    auto d = AppDelegate::shared();
    return d ? d->getCurrentViewController() : nullptr;
  });
  HVBackView::setChannelDisconnector([](int channel) { QLKNimbrelSDK::shareQLKNimbrelSDK()->disconnect(channel); });
  return app;
}
