// AppDelegate: construction, the launch in its fixed order, the root-screen switches and the ports' defaults.
#include "app/shell/AppDelegate.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/shell/BaseViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/HVDefaultViewController.h"
#include "app/shell/HVFirsLaunchViewController.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/ShellInternal.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/url_session.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"

using namespace shell;

namespace {
std::mutex g_sharedLock;
std::weak_ptr<AppDelegate> g_shared;  // guarded by g_sharedLock

const char* const kCredentialService = "Tollivane.account";
}  // namespace

// --- Ports' defaults -----------------------------------------------------------------------------------------

std::string ShellNetPort::wifiName() const { return tv::NetworkInfo::wifiSSID(); }

std::string ShellNetPort::ipAddress() const {
  for (const auto& i : tv::NetworkInfo::interfaces())
    if (!i.ipv4.empty() && i.name != "lo") return i.ipv4.front().address;
  return "";
}

// The platform's language setting, so the stored language and the string tables never disagree (it honours
// the host's options as well as the machine's locale).
std::string ShellNetPort::preferredLanguage() const { return tv::Environment::language(); }

std::string ShellCredentials::password(const std::string& user) {
  return tv::SecureStore::passwordForService(kCredentialService, user).value_or("");
}

void ShellCredentials::setPassword(const std::string& user, const std::string& password) {
  tv::SecureStore::setPassword(password, kCredentialService, user);
}

std::string shellScreenName(const std::shared_ptr<UIViewController>& vc) {
  if (!vc) return "";
  if (auto named = std::dynamic_pointer_cast<ShellNamedScreen>(vc)) return named->name;
  return vc->className();
}

std::shared_ptr<UIViewController> shellScreen(const std::string& name, const Json::Value& params,
                                              const ShellUiPort::ScreenObjects& objects) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params, objects);
  return vc ? vc : std::make_shared<ShellNamedScreen>(name, params);
}

// --- Construction ----------------------------------------------------------------------------------------------

AppDelegate::AppDelegate(std::shared_ptr<ShellAccountPort> account, std::shared_ptr<ShellDeviceSdkPort> sdk,
                         std::shared_ptr<ShellUiPort> ui, std::shared_ptr<ShellNetPort> net, ShellSettings settings)
    : account_(account ? std::move(account) : std::make_shared<ShellAccountPort>()),
      sdk_(sdk ? std::move(sdk) : std::make_shared<ShellDeviceSdkPort>()),
      ui_(ui ? std::move(ui) : std::make_shared<ShellUiPort>()),
      net_(net ? std::move(net) : std::make_shared<ShellNetPort>()),
      settings_(std::move(settings)) {}

AppDelegate::AppDelegate() : AppDelegate(std::make_shared<AccountFacadePort>(), nullptr, nullptr, nullptr) {}

AppDelegate::~AppDelegate() {
  alive_->store(false);
  if (reachability) reachability->stopNotifier();
  if (verificationCodeTimer) verificationCodeTimer->invalidate();
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  return g_shared.lock();
}

void AppDelegate::setShared(const std::shared_ptr<AppDelegate>& delegate) {
  std::lock_guard<std::mutex> lock(g_sharedLock);
  g_shared = delegate;
}

bool AppDelegate::onApWifi() const { return isApWifi(net_->wifiName()); }

std::string AppDelegate::storedPassword() const { return ShellCredentials::password(defaults().stringForKey("user")); }

void AppDelegate::accountLogin() {
  auto& d = defaults();
  account_->BizAccOnline(d.stringForKey("user"), storedPassword(), d.stringForKey("UserToken"));
}

void AppDelegate::postName(const std::string& name) {
  NSNotificationCenter::defaultCenter().postNotificationName(name);
}

void AppDelegate::sync() { defaults().synchronize(); }

std::shared_ptr<UIViewController> AppDelegate::screen(const std::string& name, const Json::Value& params) {
  if (auto vc = ui_->makeScreen(name, params)) return vc;
  // The shell's own screens.
  if (name == "HVDefaultViewController") {
    auto splash = std::make_shared<HVDefaultViewController>();
    splash->needCheckNet = safe::boolean(params, "needCheckNet").value_or(false);
    splash->loginOperation = safe::boolean(params, "loginOperation").value_or(false);
    return splash;
  }
  if (name == "HVFirsLaunchViewController") {
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    return std::make_shared<HVFirsLaunchViewController>([weak]() -> std::shared_ptr<UIViewController> {
      auto self = weak.lock();
      return self ? self->screen("HVLoginViewController") : nullptr;
    });
  }
  return std::make_shared<ShellNamedScreen>(name, params);
}

void AppDelegate::setRoot(const std::shared_ptr<UIViewController>& vc) {
  if (window) window->setRootViewController(vc);
}

// --- Launch ----------------------------------------------------------------------------------------------------

bool AppDelegate::applicationDidFinishLaunchingWithOptions(UIApplication& app, const Json::Value& launchOptions) {
  {
    std::lock_guard<std::mutex> lock(g_sharedLock);
    g_shared = shared_from_this();
  }
  auto& d = defaults();
  // What a restart needs survives a settings file that is damaged or grew too large: the login and the account's id
  // (the user's folders of pictures and videos), that this is not the first start and the China mode that only a
  // first start writes, the language, the service hosts (the screens' until the address list comes in again) and the
  // gesture lock, which must not come off with a file set aside. The passwords live in the secure store.
  d.keepThroughDamage({"user", "UserLoginStatus", "UserToken", "loginUser", "userId", "everLaunched", "isInChina",
                       "languages", "deviceService", "accountService", "alarmService", "otherService", "ThirdService",
                       "csPlay", "kNeedPassword", "kShowTrack"});
  // A peer that closes a socket must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  d.setBool(false, "DelGusterBack");
  auto& ed = PELLIXIntModel::sharedInstance();
  ed.setInternational(false);
  ed.setShowCloud(true);
  ed.setShowWebSite(true);
  ed.setShowAllDevice(true);
  ed.setShowFeedback(true);
  ed.setShowService(true);
  ed.setShowAdScroll(true);
  ed.setShowStore(true);
  ed.setShowScreenAdvertising(true);
  d.removeObjectForKey("kSearchLanDict");
  sync();
  startOutsideSdks();
  getADStart = false;
  freeSDK = false;
  needAutoLogin = false;
  loginWithChangeNet = false;
  setPush();
  ui_->setShowADType(0);
  d.setBool(true, "showAD");
  d.setDouble(NSDate().timeIntervalSince1970(), "BackgroundDate");
  d.setObject(NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString"), "streamId");
  app.statusBarStyle = 0;
  if (!settings_.crashReporterAppId.empty()) tv::services::crashReporter().startWithAppId(settings_.crashReporterAppId);
  app.rotateInterfaceTo(UIInterfaceOrientationPortrait);
  needRegetCatRing = false;
  d.setBool(true, "isHomeViewController");
  d.setBool(false, "disconnectNoBack");
  sync();
  firstLaunch();
  getPhoneLanguage();
  window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
  // The application's tint: the platform's own alerts and controls take the brand's teal, as its dialogs do.
  window->setTintColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
  // Web pages of the last run leave nothing behind.
  auto& jar = NSHTTPCookieStorage::sharedHTTPCookieStorage();
  for (const auto& c : jar.cookies()) jar.deleteCookie(c);
  auto& cache = NSURLCache::sharedURLCache();
  cache.removeAllCachedResponses();
  cache.setDiskCapacity(0);
  cache.setMemoryCapacity(0);
  initAccountSDK();
  resignNotificationTypes();
  initNimbrelSdk();
  if (d.boolForKey("UserLoginStatus")) sdk_->deviceMediaResetUsername(d.stringForKey("user"));
  initWaitView();
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.openDB();
  db.judgeToAddKeyword();
  d.setBool(false, "HVCloudAlarmPlay");
  sync();
  setNotice();
  // A loss found before the observer was there (the database's start-up read the passwords) is not missed.
  if (db.devicePasswordsLost()) devicePasswordsUnavailable();
  creattipView();
  setPlayStatus();
  auto& base = BaseScreenServices::shared();
  std::weak_ptr<ShellUiPort> ui = ui_;
  std::weak_ptr<ShellDeviceSdkPort> sdk = sdk_;
  base.setTextDataDelegate = [sdk](const std::shared_ptr<UIViewController>& vc) {
    if (auto s = sdk.lock()) s->setNbrNWTDDelegate(vc);
  };
  base.pageBegin = [ui](const std::string& page) {
    if (auto u = ui.lock()) u->pageView(page, true);
  };
  base.pageEnd = [ui](const std::string& page) {
    if (auto u = ui.lock()) u->pageView(page, false);
  };
  base.dismissHUD = [ui] {
    if (auto u = ui.lock()) u->dismissHUD();
  };
  screen("HVLoginViewController");
  creatAlarmVideoView();
  account_->setDelegate(shared_from_this());
  hostStr = settings_.publicProbeHost;
  isChanged = false;
  startReachabilityMonitoring();
  if (!settings_.analyticsAppKey.empty()) tv::services::analytics().startWithAppKey(settings_.analyticsAppKey);
  updateTip();
  app.applicationIconBadgeNumber = 0;
  initStorefront();

  // A push that launched the application.
  const Json::Value payload =
      launchOptions.isObject() ? launchOptions[UIApplicationLaunchOptionsRemoteNotificationKey] : Json::Value();
  if (launchOptions.isNull() || (launchOptions.isObject() && launchOptions.empty())) {
    gotoRootVC();
    isLaunchedByNotification = false;
  } else {
    const long type = safe::integer<long>(payload, "atype").value_or(0);
    const long age =
        static_cast<long>(std::strtod(intervalSinceNow(safe::text(payload, "atime").value_or("")).c_str(), nullptr));
    const bool fresh =
        (type == 20 && age < 60) || (type == 14 && age < 45) || (startsWith(std::to_string(type), "31") && age <= 29);
    if (fresh) {
      isGotoSmartVCWithDict(payload, false);
    } else {
      gotoRootVC();
    }
    setLaunchedByNotificationWithUserInfo(payload);
  }

  // The answer is not used: asking early only spares the talk screens the question later.
  AVAudioSession::sharedInstance().requestRecordPermission([](bool) {});
  sdk_->VTLSetAllMessegeUserName(d.stringForKey("user"));
  const Json::Value bells = d.arrayForKey("bellGuidArray");
  for (const auto& b : bells) d.removeObjectForKey("bellLineStaus_" + safe::text(b).value_or(""));
  alarmGuidArray.clear();
  splashView = std::make_shared<UIImageView>(window->bounds());
  splashView->setContentMode(UIViewContentModeScaleAspectFit);
  setSplaViewImage();
  // The platform does not show a delegate's window by itself.
  if (!windowForAD && UIApplication::sharedApplication().keyWindow() != window) window->makeKeyAndVisible();
  return true;
}

void AppDelegate::getPhoneLanguage() {
  auto& d = defaults();
  const std::string first = net_->preferredLanguage();
  std::string language;
  for (const char* l : {"zh-Hans", "zh-Hant", "en"})
    if (first.find(l) != std::string::npos) {
      language = l;
      break;
    }
  if (!language.empty()) {
    d.setObject(language, "languages");
    PELLIXIntModel::sharedInstance().setShowCloud(true);
  }
  sync();
}

void AppDelegate::firstLaunch() {
  auto& d = defaults();
  if (!d.boolForKey("everLaunched")) {
    d.setBool(true, "everLaunched");
    d.setBool(true, "firstLaunch");
  } else {
    d.setBool(false, "firstLaunch");
  }
}

void AppDelegate::initAccountSDK() {
  auto& d = defaults();
  d.setBool(false, "KAccountInitSuccess");
  sync();
  d.setBool(!d.boolForKey("netCon"), "KAccountInitWithNotNet");
  sync();
  account_->setAccInitdelegate(shared_from_this());
  account_->downLoadDNSConfig();
  account_->BizAccInitWithappid(1);
}

void AppDelegate::accountInitSDKCallBack(int result) {
  if (result != 0) return;
  defaults().setBool(true, "KAccountInitSuccess");
  sync();
  if (!defaults().boolForKey("UserLoginStatus")) return;
  mainAsync(alive_, [this] {
    DoLogin = true;
    account_->setAccLoginDelegate(shared_from_this());
  });
}

void AppDelegate::downLoadDNS() { account_->downLoadDNSConfig(); }

void AppDelegate::initNimbrelSdk() {
  sdk_->creatPhotoAlbum("PELLIX_Videos");
  sdk_->creatPhotoAlbum("PELLIX_Photos");
  const std::string dir = tv::sandbox::documents() + "/NimbrelLOG";
  NSFileManager::defaultManager().createDirectoryAtPath(dir, true);
  sdk_->initNimbrelSdk(dir, defaults().stringForKey("DeviceState").empty(), onApWifi() ? 999 : 0);
}

void AppDelegate::reInitNBRSDK() {
  const std::string dir = tv::sandbox::documents() + "/NimbrelLOG";
  NSFileManager::defaultManager().createDirectoryAtPath(dir, true);
  sdk_->reInitNimbrelSdk(dir, defaults().stringForKey("DeviceState").empty(), onApWifi() ? 999 : 0);
}

void AppDelegate::setNotice() {
  auto self = shared_from_this();
  auto& c = NSNotificationCenter::defaultCenter();
  const std::pair<const char*, void (AppDelegate::*)()> table[] = {
      {"gotoLogin", &AppDelegate::gotoLoginView},
      {"autoLogin", &AppDelegate::autoLogin},
      {"getUserInfo", &AppDelegate::getUserInfo},
      {"reLogin", &AppDelegate::reLoadDNS},
      {"hiddenTipView", &AppDelegate::hiddenTipView},
      {"showWait", &AppDelegate::showWait},
      {"hiddenWait", &AppDelegate::hiddenWait},
      {"hiddenAlarmTip", &AppDelegate::hiddenAlarmTip},
      {"getUrl", &AppDelegate::getUrl},
      {"readAlarmView", &AppDelegate::readAlarmView},
      {"alertWithoutSd", &AppDelegate::alertWithoutSd},
      {"closeAlarmView", &AppDelegate::closeAlarmView},
      {kDevicePasswordsUnavailableNotification, &AppDelegate::devicePasswordsUnavailable},
  };
  for (const auto& [name, handler] : table) c.addObserver(self, handler, name);
}

void AppDelegate::resignNotificationTypes() { UIApplication::sharedApplication().registerForRemoteNotifications(); }

void AppDelegate::setPush() { account_->setPushDelegate(shared_from_this()); }

void AppDelegate::reLoadDNS() { account_->TriggerReconnect(); }

void AppDelegate::startOutsideSdks() {
  if (!settings_.advertAppId.empty()) {
    Json::Value start(Json::objectValue);
    start["appId"] = settings_.advertAppId;
    start["logLevel"] = 2;
    start["paid"] = false;
    tv::services::firstAdvertising().request("startWithAppId", start);
  }
  if (!settings_.secondAdvertAppId.empty())
    tv::services::secondAdvertising().request("registerAppId", Json::Value(settings_.secondAdvertAppId));
}

void AppDelegate::initStorefront() {
  if (settings_.storefrontClientId.empty() || settings_.storefrontClientSecret.empty()) return;
  // The package answers the application on its first declared URL scheme.
  const Json::Value types = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleURLTypes");
  Json::Value config(Json::objectValue);
  config["clientId"] = settings_.storefrontClientId;
  if (const Json::Value& scheme = safe::at(types, 0, "CFBundleURLSchemes", 0); scheme.isString())
    config["urlScheme"] = scheme;
  tv::services::storefront().request("initWithConfiguration", config);
  // The client secret travels only over HTTPS and only in the request body, never in a URL.
  const std::string url = "https://" + settings_.ownPageHost + "/tavrin/initToken";
  Json::Value params;
  params["client_id"] = settings_.storefrontClientId;
  params["client_secret"] = settings_.storefrontClientSecret;
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
      url, url, params,
      [weak](const Json::Value& data) {
        if (auto self = weak.lock())
          if (safe::objectForKey(data, "access_token").isString())
            self->access_token = *safe::text(data, "access_token");
      },
      [](const HVNetError&) {});
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication&,
                                                                              const std::vector<uint8_t>& token) {
  auto text = tokenText(token);
  if (!text) return;
  defaults().setObject(*text, "UserToken");
  sync();
}

void AppDelegate::didRegisterWithDeviceTokenDescription(const std::string& description) {
  std::string s = description;
  while (!s.empty() && (s.front() == '<' || s.front() == '>')) s.erase(s.begin());
  while (!s.empty() && (s.back() == '<' || s.back() == '>')) s.pop_back();
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  defaults().setObject(out, "UserToken");
  sync();
}

std::optional<std::string> AppDelegate::tokenText(const std::vector<uint8_t>& token) {
  if (token.size() != 32) return std::nullopt;
  std::string out;
  char buf[9];
  for (size_t w = 0; w < 8; ++w) {
    const uint32_t v = (uint32_t(token[w * 4]) << 24) | (uint32_t(token[w * 4 + 1]) << 16) |
                       (uint32_t(token[w * 4 + 2]) << 8) | uint32_t(token[w * 4 + 3]);
    std::snprintf(buf, sizeof buf, "%08x", v);
    out += buf;
  }
  return out;
}

// --- Root screens ----------------------------------------------------------------------------------------------

void AppDelegate::gotoRootVC() {
  if (defaults().boolForKey("firstLaunch")) {
    setRoot(DEMONavigationController::withRoot(screen("HVFirsLaunchViewController")));
    defaults().setBool(true, "isInChina");
  } else {
    Json::Value params;
    params["needCheckNet"] = true;
    setRoot(screen("HVDefaultViewController", params));
    alreadyPop = false;
  }
}

void AppDelegate::gotoMainViewController() {
  std::weak_ptr<AppDelegate> weak = shared_from_this();
  auto tabs = ui_->makeScreen("DEMOTableBarViewController", Json::Value());
  if (!tabs)
    tabs = std::make_shared<DEMOTableBarViewController>([weak](const std::string& name, const Json::Value& params) {
      auto self = weak.lock();
      return self ? self->screen(name, params) : nullptr;
    });
  // The tab bar is the content; the group list slides in from the left.
  auto menu = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(
      tabs, screen("DEMOGroupViewController"));
  menu->view()->setBackgroundColor(UIColor::whiteColor());
  menu->backgroundImage = QLRegularUtils::imageWithColor(UIColor::whiteColor());
  menu->menuViewControllerTransformation =
      CGAffineTransformMakeTranslation(-UIScreen::mainScreen().bounds().size.width / 4, 0);
  menu->contentViewScaleValue = 1;
  menu->scaleBackgroundImageView = false;
  menu->menuPreferredStatusBarStyle = UIStatusBarStyleDefault;
  sideMenuViewController = menu;
  setRoot(menu);
  if (jumpCloudNbrNumber && !jumpCloudNbrNumber->empty()) {
    ui_->homeJumpCloud(*jumpCloudNbrNumber);
    jumpCloudNbrNumber.reset();
  }
}

std::shared_ptr<UITabBarController> AppDelegate::mainTabBar() const {
  auto menu = std::dynamic_pointer_cast<SideMenuViewController>(sideMenuViewController);
  return menu ? std::dynamic_pointer_cast<UITabBarController>(menu->contentViewController()) : nullptr;
}

void AppDelegate::root() {
  Json::Value params;
  params["style"] = 1;
  params["isSetting"] = ui_->gestureLockOn();
  auto nav = std::make_shared<UINavigationController>();
  nav->setViewControllers({screen("GestureSettingViewController", params)}, false);
  setRoot(nav);
}

void AppDelegate::setPath() {
  const std::string dir = tv::sandbox::documents() + "/ImageFile";
  NSFileManager::defaultManager().createDirectoryAtPath(dir, true);
  std::string name = defaults().stringForKey("user");
  for (char& c : name)
    if (c == '.') c = '-';
  HVDatabaseHelper::sqliteEngine().setUserInfo(defaults().stringForKey("user"), "headImagePath",
                                               dir + "/" + name + ".png");
}

AppDelegate::Cover AppDelegate::splashImageFor(double w, double h, bool hasMode) {
  if (hasMode) {
    auto is = [&](double a, double b) { return w == a && h == b; };
    if (is(640, 1136)) return {"6401136"};
    if (is(750, 1334)) return {"7501334"};
    if (is(1125, 2001) || is(1242, 2208)) return {"12422208"};
    if (is(828, 1792)) return {"8281792"};
    if (is(1125, 2436)) return {"11252436"};
    if (is(1242, 2688)) return {"12422688"};
    if (is(640, 960)) return {"640960"};
  }
  return {"12422688", true};
}

void AppDelegate::setSplaViewImage() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  const Cover c = splashImageFor(px.width, px.height);
  splashView->setImage(UIImage::imageNamed(c.image));
  splashView->setContentMode(c.scaleToFill ? UIViewContentModeScaleToFill : UIViewContentModeScaleAspectFit);
  splashImageName = c.image;
}
