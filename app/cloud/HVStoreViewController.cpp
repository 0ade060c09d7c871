/*
 * Shows a web shop as one process-wide page and logs the current account in to it before loading.
 * Showing the page or a login notice from the web view sends the login; the reply's token and
 * cookie go to the web view class first, and only then is an address loaded. Web view events drive
 * the rest: they remember the current address, switch the share button, fetch the title and
 * dismiss the progress display. Callbacks hold the page weakly, so dropping the shared pointer can
 * destroy it while requests are pending, and its destructor then sends the logout.
 */
#include "app/cloud/HVStoreViewController.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudKeys.h"
#include "app/cloud/CloudSettings.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

using namespace cloud;

namespace {

std::mutex g_storeLock;
std::shared_ptr<HVStoreViewController> g_store;  // guarded by g_storeLock
// Set once the application is told it ends: the page kept for the process is let go then, while the settings,
// the database and the web engine it uses still stand (left to the static destructors it ran after them, and its
// web view kept the engine's threads past the end of the run). An ending application signs nobody out of the store:
// a phone's ending app never deallocates the page.
std::atomic<bool> g_terminating{false};

// Reads one column for the user stored in the defaults at the moment of the call, so a caller sees
// the current account and not the one the page was opened with. A missing value and an empty
// string are different results, and loginParameters treats them differently.
std::optional<std::string> column(const std::string& name) {
  return HVDatabaseHelper::sqliteEngine().queryRecords(name, defaults().stringForKey(kUser));
}

std::string gatewayAddress(const char* path) { return settings().storefrontGateway + path; }

// Both values are needed. Without them no login or logout is sent, and the shop address is loaded
// directly.
bool configured() { return !settings().storefrontClientId.empty() && !settings().storefrontClientSecret.empty(); }

void hideBarLine(UIViewController& vc) {
  if (auto nav = vc.navigationController())
    if (auto line = BaseViewController::getLineViewInNavigationBar(nav->navigationBar())) line->setHidden(true);
}

}  // namespace

HVStoreViewController::HVStoreViewController() = default;

// Runs when the last shared_ptr goes, which may be later than storeVCDealloc if someone else still
// holds the page. The user id is looked up here, so the page has to go before the stored user
// changes for the logout to name the account that is leaving. The reply handlers capture nothing,
// since the page no longer exists when they run.
HVStoreViewController::~HVStoreViewController() {
  if (!configured() || g_terminating) return;
  Json::Value params(Json::objectValue);
  params["client_id"] = settings().storefrontClientId;
  params["client_secret"] = settings().storefrontClientSecret;
  if (auto id = column("userId")) params["open_user_id"] = *id;
  const std::string url = gatewayAddress(kStoreLogoutPath);
  // The client secret travels only in a form body over the gateway's HTTPS, never in a URL.
  HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
      url, url, params, [](const Json::Value&) {}, [](const HVNetError&) {});
}

std::shared_ptr<HVStoreViewController> HVStoreViewController::shareStoreVC() {
  // A function-level static, so the observer is registered once, on the first call. Its handler
  // ends in storeVCDealloc, which takes g_storeLock; std::mutex is not recursive, so the
  // termination notification must not be posted by code holding that lock.
  static const auto onEnd = NSNotificationCenter::defaultCenter().addObserverForName(
      UIApplicationWillTerminateNotification, NotificationObject(), [](const NSNotification&) {
        // Set before the drop, because the destructor reads it to skip the logout.
        g_terminating = true;
        storeVCDealloc();
      });
  (void)onEnd;
  std::lock_guard<std::mutex> lock(g_storeLock);
  if (!g_store) {
    g_terminating = false;  // a new run in the same process
    g_store = std::make_shared<HVStoreViewController>();
  }
  return g_store;
}

// The result is always null, so assigning it to a holder clears that holder too. Calling it with
// no page is harmless: the swap exchanges two null pointers.
std::shared_ptr<HVStoreViewController> HVStoreViewController::storeVCDealloc() {
  std::shared_ptr<HVStoreViewController> dropped;
  {
    std::lock_guard<std::mutex> lock(g_storeLock);
    dropped.swap(g_store);
  }
  // The page (and its logout) goes outside the lock.
  dropped.reset();
  return nullptr;
}

std::weak_ptr<HVStoreViewController> HVStoreViewController::weakSelf() {
  return std::static_pointer_cast<HVStoreViewController>(shared_from_this());
}

// --- Life cycle ------------------------------------------------------------------------------------------------

void HVStoreViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setNavBarItem();
  edgesForExtendedLayout = 0;
  const double W = view()->bounds().size.width;
  auto white = std::make_shared<UIView>(CGRectMake(0, 0, W, UIScreen::mainScreen().bounds().size.height));
  white->setBackgroundColor(UIColor::whiteColor());
  view()->addSubview(white);
  webView = HVStorefrontWebView::make(CGRectMake(0, 0, W, view()->bounds().size.height - 64));
  // shared_from_this needs an owning shared_ptr, which shareStoreVC provides; a page built on the
  // stack would throw here.
  webView->delegate = std::static_pointer_cast<HVStorefrontWebViewDelegate>(
      std::static_pointer_cast<HVStoreViewController>(shared_from_this()));
  // Must follow the creation of webView, since loadWithString returns without loading while it is
  // null.
  loginAndloadUrl(indexUrl);
  view()->addSubview(webView);
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitleV();
}

void HVStoreViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  isShow = true;
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
  hideBarLine(*this);
  // On these three screen sizes the web view fills the whole view, replacing the frame from
  // viewDidLoad that is 64 points shorter.
  if (screenMode(1125, 2436) || screenMode(1242, 2688) || screenMode(828, 1792)) webView->setFrame(view()->bounds());
  // Until one page load has finished, each appearance tries the login and load again. After that
  // the flag stays set, and returning to the tab keeps the page the user left.
  if (!loadSuccess) {
    ProgressHUD::show("");
    loginAndloadUrl(indexUrl);
  }
  trackUserEvent("tab_store_click", "userName");
}

void HVStoreViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void HVStoreViewController::viewWillDisappear(bool animated) {
  UIViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  // Cleared before the tab bar is shown again: refreshBar hides the bar while isShow is true, and
  // a title reply can still arrive after the page has gone from view.
  isShow = false;
  if (auto alert = std::dynamic_pointer_cast<QLAlertView>(view()->viewWithTag(101))) alert->hide();
  if (baseTitleV) baseTitleV->isQuit = true;
  // The store hides the tab bar while it shows; the tab the user goes to gets it back.
  if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(false);
}

// --- Login and load ---------------------------------------------------------------------------------------------

Json::Value HVStoreViewController::loginParameters() {
  const auto phone = column("phone"), mail = column("mail"), userId = column("userId");
  Json::Value p(Json::objectValue);
  p["client_id"] = settings().storefrontClientId;
  p["client_secret"] = settings().storefrontClientSecret;
  // The list ends at the first value the account's row does not have.
  if (!userId) return p;
  p["open_user_id"] = *userId;
  // An empty phone falls back to the mail for the nickname but is still sent as telephone. With
  // phone "" and mail "m" the result has nick_name "HVI_m" and telephone ""; with no phone value
  // at all, telephone is left out.
  const std::string nick = phone && !phone->empty() ? *phone : mail.value_or("");
  p["nick_name"] = "HVI_" + nick;
  if (!phone) return p;
  p["telephone"] = *phone;
  return p;
}

void HVStoreViewController::sendLogin(const Json::Value& params, std::function<void(const Json::Value&)> done,
                                      std::function<void()> failed) {
  const std::string url = gatewayAddress(kStoreLoginPath);
  HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
      url, url, params, [done](const Json::Value& data) { done(data); }, [failed](const HVNetError&) { failed(); });
}

void HVStoreViewController::loginAndloadUrl(const std::string& address) {
  const auto phone = column("phone"), mail = column("mail");
  // An account with neither phone nor mail gets no login and no page.
  if (phone.value_or("").empty() && mail.value_or("").empty()) return;
  if (!configured()) return loadWithString(address);
  auto weak = weakSelf();
  sendLogin(
      loginParameters(),
      [weak, address](const Json::Value& data) {
        auto s = weak.lock();
        // A reply that is not an object stops here, with neither a token handed over nor a page
        // loaded.
        if (!s || !data.isObject()) return;
        HVStorefrontWebView::syncToken(textOf(member(data, "access_token")), textOf(member(data, "cookie_key")),
                                       textOf(member(data, "cookie_value")));
        s->loadWithString(address);
      },
      [weak, address] {
        // The failure path touches the progress display and a toast, so it moves to the main
        // queue. The address is loaded even so, just without a new token, and the toast appears
        // only while the page is showing.
        dispatch_async(dispatch_get_main_queue(), [weak, address] {
          ProgressHUD::dismiss();
          auto s = weak.lock();
          if (!s) return;
          if (s->isShow) toastKey("登陆超时，请重试");
          s->loadWithString(address);
        });
      });
}

void HVStoreViewController::loadWithString(const std::string& address) {
  if (!webView) return;
  auto weak = weakSelf();
  auto load = [weak, address] {
    if (auto s = weak.lock()) s->webView->loadRequest(NSURLRequest::requestWithURL(address));
  };
  // On the main thread the load starts before this method returns; from another thread it is
  // queued, and the page may be gone by the time it runs, hence the weak pointer.
  if (tv::RunLoop::main().isMainThread())
    load();
  else
    dispatch_async(dispatch_get_main_queue(), load);
}

// --- Web view events --------------------------------------------------------------------------------------------

bool HVStoreViewController::storefrontShouldStartLoad(HVStorefrontWebView&, const NSURLRequest& request) {
  // Sharing stays off from here until the ready notice. The address is kept so that a login notice
  // can reload the page the user was on instead of the index.
  if (shareBtn) shareBtn->setEnabled(false);
  linkStr = request.URL;
  return true;
}

void HVStoreViewController::storefrontDidStartLoad(HVStorefrontWebView&) {
  UIApplication::sharedApplication().networkActivityIndicatorVisible = true;
}

void HVStoreViewController::storefrontDidFinishLoad(HVStorefrontWebView&) {
  setNavBarItem();
  loadSuccess = true;
  UIApplication::sharedApplication().networkActivityIndicatorVisible = false;
  auto tabs = tabBarController();
  // At tab index 1 the progress display goes now. Otherwise it stays until the ready notice, a
  // failed load or the page's disappearance.
  setTitleFromPage(tabs && tabs->selectedIndex() == 1);
}

void HVStoreViewController::setTitleFromPage(bool dismissHud) {
  if (dismissHud) ProgressHUD::dismiss();
  auto weak = weakSelf();
  // The title arrives through a callback, and setTitleV measures title(), so setTitle has to come
  // first.
  webView->evaluateJavaScript("document.title", [weak](const std::string& title) {
    auto s = weak.lock();
    if (!s) return;
    s->setTitle(title);
    s->setTitleV();
  });
}

void HVStoreViewController::storefrontDidFailLoad(HVStorefrontWebView&, const NSError&) { ProgressHUD::dismiss(); }

void HVStoreViewController::storefrontDidReceiveNotice(HVStorefrontWebView&, const std::string& kind) {
  if (kind == HVStorefrontWebView::kNoticeLogin) {
    if (!configured()) return;
    auto weak = weakSelf();
    sendLogin(
        loginParameters(),
        [weak](const Json::Value& data) {
          auto s = weak.lock();
          if (!s || !data.isObject()) return;
          HVStorefrontWebView::syncToken(textOf(member(data, "access_token")), textOf(member(data, "cookie_key")),
                                         textOf(member(data, "cookie_value")));
          // linkStr is read when the reply arrives, not when the login was sent, so a navigation
          // made in between is the one reloaded. If this login fails, the current page simply
          // stays.
          s->loadWithString(s->linkStr);
        },
        [] {});
  } else if (kind == HVStorefrontWebView::kNoticeReady) {
    ProgressHUD::dismiss();
    if (shareBtn) shareBtn->setEnabled(true);
  }
}

void HVStoreViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                          const std::string&, int) {
  alert.hide();
}

// --- Navigation items ---------------------------------------------------------------------------------------------

void HVStoreViewController::BackClicked() {
  // Back first walks the web history and leaves the tab only when that is used up.
  if (webView && webView->canGoBack()) return webView->goBack();
  auto tabs = tabBarController();
  if (!tabs) return;
  long before = long(defaults().integerForKey("TabbarSelectedIndexBefore"));
  // The tab bar's own record wins over the stored one: with 3 in the defaults and 0 in the bar,
  // tab 0 is selected. The defaults count only when the tab controller is of another class.
  if (auto bar = std::dynamic_pointer_cast<DEMOTableBarViewController>(tabs)) before = long(bar->selectedIndexBefore);
  tabs->setSelectedIndex(before);
}

void HVStoreViewController::rightBarClicked(const std::shared_ptr<UIButton>&) { gotoShare(); }

void HVStoreViewController::gotoShare() {
  if (!webView) return;
  auto weak = weakSelf();
  webView->evaluateJavaScript("document.title", [weak](const std::string& title) {
    auto s = weak.lock();
    if (!s) return;
    // An empty document title is taken to mean that the page has not loaded yet, so nothing is
    // shared and the user is asked to wait.
    if (!title.empty()) {
      HVShareSDKHandler::shareURL(s->webView->currentURL(), UIImage::imageNamed("appIcon_QR_Icon"), s);
      return;
    }
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow("请等待页面加载完成后分享");
    ProgressHUD::show("");
  });
}

void HVStoreViewController::setNavBarItem() {
  defaults().setBool(false, kIsHomeViewController);
  defaults().synchronize();
  auto self = std::static_pointer_cast<HVStoreViewController>(shared_from_this());
  leftNavBtn = std::make_shared<UIButton>(CGRectMake(0, 0, 25, 25));
  leftNavBtn->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  leftNavBtn->setAccessibilityIdentifier("BackClicked");
  leftNavBtn->addTarget(self, &HVStoreViewController::BackClicked, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(leftNavBtn)};
  if (auto nav = navigationController()) {
    if (auto label = nav->navigationBar()->titleLabel()) {
      label->setFont(UIFont::systemFontOfSize(18));
      label->setTextColor(rgb(50, 54, 58));
    }
  }
  // The share button is rebuilt on each call, including after every finished load, so its state is
  // carried over. Without this, the button disabled at load start would come back enabled before
  // the ready notice. The first call has no old button and starts enabled.
  const bool enabled = shareBtn ? shareBtn->isEnabled() : true;
  setRightItemWithImage("device_share_Icon");
  auto item = navigationItem().rightBarButtonItem();
  shareBtn = item ? std::dynamic_pointer_cast<UIButton>(item->customView) : nullptr;
  if (shareBtn) {
    shareBtn->setAccessibilityIdentifier("gotoShare");
    shareBtn->setEnabled(enabled);
  }
  refreshBar();
}

void HVStoreViewController::setTitleV() {
  const double W = view()->bounds().size.width;
  const std::string t = title();
  const double width = sizeWithAttributes(t, {{NSFontAttributeName, UIFont::systemFontOfSize(19)}}).width;
  // Only a title too wide for the bar gets its own view. With W = 375 the limit is 275: a title
  // measuring 300 goes into a 275 by 44 BaseTitleView, while one of exactly 275 keeps the bar's
  // normal label.
  if (width > W - 100) {
    if (baseTitleV) baseTitleV->isQuit = true;
    baseTitleV = std::make_shared<BaseTitleView>(CGRectMake(0, 0, W - 100, 44));
    baseTitleV->setTitleView(t);
    navigationItem().titleView = baseTitleV;
  } else {
    navigationItem().titleView = nullptr;
  }
  refreshBar();
  hideBarLine(*this);
}

// The isShow test matters at both ends: viewDidLoad gets here before the page is showing, and a
// late title reply gets here after the user has left. In both cases the tab bar must not be hidden
// on this page's behalf.
void HVStoreViewController::refreshBar() {
  if (auto nav = navigationController()) nav->refreshNavigationBar();
  // The bar's refresh also sets the tab bar by the stack; the store keeps it hidden while it shows.
  if (auto tabs = tabBarController(); tabs && isShow) tabs->tabBar()->setHidden(true);
}
