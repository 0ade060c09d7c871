// AppDelegate: network reachability, the network state the screens read, and what a network change repairs.
#include "app/shell/AppDelegate.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/ShellInternal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/reachability.h"

using namespace shell;

namespace {
// The mobile-data warning is shown when the user asked for it and no access-point provisioning is under way.
bool wantsWanTip() {
  auto& d = defaults();
  return HVDatabaseHelper::sqliteEngine().queryRecords("networkMonitoring", d.stringForKey("user")).value_or("") ==
             "1" &&
         !d.boolForKey("isAPLink");
}
}  // namespace

void AppDelegate::startReachabilityMonitoring() {
  if (!settings_.monitorReachability) return;
  reachability = Reachability::reachabilityWithHostname(hostStr);
  auto alive = alive_;
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  reachability->reachableBlock = [weak, alive](const std::shared_ptr<Reachability>& r) {
    const bool wifi = r->isReachableViaWiFi(), wwan = r->isReachableViaWWAN();
    mainAsync(alive, [weak, wifi, wwan] {
      if (auto self = weak.lock()) self->reachableReport(wifi, wwan);
    });
  };
  reachability->unreachableBlock = [weak, alive](const std::shared_ptr<Reachability>&) {
    mainAsync(alive, [weak] {
      if (auto self = weak.lock()) self->unreachableReport();
    });
  };
  NSNotificationCenter::defaultCenter().addObserver(
      weak,
      [weak](const NSNotification&) {
        auto self = weak.lock();
        if (self && self->reachability) self->reachabilityChanged(self->reachability->currentReachabilityStatus());
      },
      kReachabilityChangedNotification);
  reachability->startNotifier();
}

void AppDelegate::reachableReport(bool viaWiFi, bool viaWWAN) {
  if (isChanged) return;
  auto& d = defaults();
  if (viaWiFi) {
    const std::string name = net_->wifiName();
    webReachability = true;
    currentNetStatus = 0;
    postName("hiddenNoNet");
    d.setBool(true, "netCon");
    d.setObject("6", "netType");
    d.setObject(name, "mobileWiFiName");
    d.setObject(net_->ipAddress(), "mobileIp");
    if (isApWifi(name)) {
      currentNetStatus = 2;
      webReachability = false;
      postName("showNoNet");
      d.setBool(false, "netCon");
      d.setBool(true, "isDirect");
    } else {
      d.setBool(false, "isDirect");
    }
    sync();
  }
  if (viaWWAN) {
    webReachability = true;
    currentNetStatus = 1;
    postName("hiddenNoNet");
    d.setBool(true, "netCon");
    d.setObject("1", "netType");
    sync();
    if (wantsWanTip()) ui_->toast(NSLocalizedString("wanTip"));
    d.removeObjectForKey("kSearchLanDict");
    sync();
  }
  isChanged = true;
}

void AppDelegate::unreachableReport() {
  // The first unreachable report only moves the probe to the maker's host; the monitor keeps watching the
  // host it was made for, so only a second report counts.
  if (hostStr == settings_.publicProbeHost) {
    hostStr = settings_.makerProbeHost;
    return;
  }
  auto& d = defaults();
  isChanged = true;
  currentNetStatus = 2;
  hostStr = settings_.publicProbeHost;
  webReachability = false;
  postName("showNoNet");
  d.setBool(false, "netCon");
  d.setBool(onApWifi(), "isDirect");
  sync();
}

void AppDelegate::reachabilityChanged(long status) {
  auto& d = defaults();
  if (status == NotReachable) {
    d.setBool(onApWifi(), "isDirect");
    if (currentNetStatus != 2) {
      currentNetStatus = 2;
      webReachability = false;
      postName("showNoNet");
      d.setBool(false, "netCon");
      sync();
    }
    return;
  }
  if (status == ReachableViaWiFi) {
    const std::string ip = net_->ipAddress();
    const std::string name = net_->wifiName();
    const std::string storedIp = d.stringForKey("mobileIp");
    const std::string storedName = d.stringForKey("mobileWiFiName");
    writefile(name);
    auto apState = [&] {
      currentNetStatus = 2;
      webReachability = false;
      postName("showNoNet");
      d.setBool(false, "netCon");
      d.setBool(true, "isDirect");
    };
    if (isApWifi(name)) {
      apState();
    } else {
      d.setBool(false, "isDirect");
      if (account_->loginStatus() == 0) backgroundRelogin(true);
    }
    sync();
    postName("wifiChanged");
    if (ip != storedIp || storedName != name) clearHelpLocalCache();
    d.setObject(name, "mobileWiFiName");
    sync();
    if (currentNetStatus == 0) {
      postName("hiddenNoNet");
      d.setBool(true, "netCon");
      return;
    }
    currentNetStatus = 0;
    webReachability = true;
    if (d.boolForKey("KAccountInitWithNotNet")) initAccountSDK();
    postName("hiddenNoNet");
    d.setBool(true, "netCon");
    if (isApWifi(name)) {
      apState();
    } else {
      d.setBool(false, "isDirect");
    }
    sync();
  } else if (status == ReachableViaWWAN) {
    if (currentNetStatus == 1) return;
    if (account_->loginStatus() == 0) backgroundRelogin(false);
    currentNetStatus = 1;
    webReachability = true;
    postName("hiddenNoNet");
    d.setBool(true, "netCon");
    if (wantsWanTip()) ui_->toast(NSLocalizedString("wanTip"));
    d.removeObjectForKey("kSearchLanDict");
    sync();
  }
  if (!d.boolForKey("KAccountInitSuccess")) mainAsync(alive_, [this] { accountReinit(changeInitCount); });
  if (!d.boolForKey("downloadDNS")) downLoadDNS();
}

void AppDelegate::backgroundRelogin(bool testGestureLock) {
  // Queued to the main thread rather than a global queue: it sets DoLogin, which the login result reads there.
  mainAsync(alive_, [this, testGestureLock] {
    auto& d = defaults();
    if (!d.boolForKey("UserLoginStatus") || !loginWithChangeNet) return;
    if (testGestureLock && ui_->gestureLockOn()) return;
    account_->TriggerReconnect();
    account_->setQLKAccountSaveDelegate(shared_from_this());
    DoLogin = true;
    account_->setAccLoginDelegate(shared_from_this());
    accountLogin();
  });
}

void AppDelegate::accountReinit(int& counter) {
  if (counter > 0) initAccountSDK();
  ++counter;
}

void AppDelegate::clearHelpLocalCache() {
  auto& d = defaults();
  sdk_->clearHelpCache();
  d.removeObjectForKey("kSearchLanDict");
  sync();
  if (d.boolForKey("UserLoginStatus")) ui_->homeStartLANSerchAllDevice();
}
