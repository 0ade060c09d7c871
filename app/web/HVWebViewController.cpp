/*
 * Runs one web page and, in purchase mode, carries a web payment through to the cloud-storage
 * centre. The web view is built once the view loads, so the opener must set link and the mode
 * flags before that. Navigation callbacks keep loadSuccess and the title current; in purchase mode
 * they also pass each address to the pay interceptor, whose callbacks set isloadAlipay or deliver
 * the result to payResult. A success ends in buySuccess, which reworks the navigation stack, while
 * a page that reappears after a payment hand-over goes through reloadCloudWebView. Callbacks that
 * may outlive the page hold it weakly.
 */
#include "app/web/HVWebViewController.h"

#include <cstdlib>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/web/WebServices.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// The scheme the payment app returns to.
std::string returnScheme() {
  // A configured scheme wins over the first one the bundle declares; with neither, the result is
  // an empty string.
  if (!web::settings().returnScheme.empty()) return web::settings().returnScheme;
  const auto schemes = NSBundle::mainBundle().urlSchemes();
  return schemes.empty() ? "" : schemes.front();
}
}  // namespace

HVWebViewController::~HVWebViewController() {
  // wkWebView is null until viewDidLoad has run, so a page dropped before it was shown has nothing
  // to stop.
  if (wkWebView) {
    wkWebView->titleObserver = nullptr;
    wkWebView->stopLoading();
  }
  NSNotificationCenter::defaultCenter().removeObserver(this);
}

// Works only while a shared_ptr owns the page, so it must not be called from a constructor or the
// destructor; that is why the destructor passes plain this when it removes the observer.
std::shared_ptr<HVWebViewController> HVWebViewController::me() {
  return std::static_pointer_cast<HVWebViewController>(shared_from_this());
}

void HVWebViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // The back button is this page's own (it may step back in the web history).
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("BackClick");
  back->addTarget(me(), &HVWebViewController::BackClick, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(back)};

  auto& center = NSNotificationCenter::defaultCenter();
  center.addObserver(me(), &HVWebViewController::backCloudWebView, web::kCloudStorageBuyERROR);
  // The notice is the resign-active one, which iOS also sends for short interruptions, so the
  // handler can run without the application reaching the background.
  center.addObserver(me(), &HVWebViewController::applicationDidEnterBackground,
                     UIApplicationWillResignActiveNotification);
  view()->setBackgroundColor(UIColor::whiteColor());
  // Cleared before creatWebView starts the load, because the interceptor's callback may set it
  // once navigation begins.
  isloadAlipay = false;
  creatWebView();
  setTitleV();
  if (haveRightBtn) {
    rightButton = std::make_shared<UIButton>(CGRectMake(0, 0, 80, 35));
    rightButton->setTitle(web::L("cloud_use_help"), UIControlStateNormal);
    rightButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    rightButton->setTitleColor(web::rgb(80, 84, 88, 1), UIControlStateNormal);
    rightButton->setTitleColor(web::rgb(80, 84, 88, 0.6), UIControlStateHighlighted);
    rightButton->contentHorizontalAlignment = UIControlContentHorizontalAlignmentRight;
    rightButton->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
    rightButton->addTarget(me(), &HVWebViewController::ShowCloudHelp, UIControlEventTouchUpInside);
    auto fixed = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
    fixed->width = -5;
    navigationItem().rightBarButtonItems = {fixed, UIBarButtonItem::itemWithCustomView(rightButton)};
  }
}

void HVWebViewController::creatWebView() {
  const CGSize size = view()->bounds().size;
  wkWebView = std::make_shared<WKWebView>(CGRectMake(0, 0, size.width, size.height - 64));
  wkWebView->setBackgroundColor(UIColor::whiteColor());
  // The delegate and the title observer are in place before loadRequest, so the first load already
  // reports to this page.
  wkWebView->navigationDelegate = me();
  // The page owns the web view and the web view owns this closure; a strong pointer here would
  // keep both alive for good.
  std::weak_ptr<HVWebViewController> weak = me();
  wkWebView->titleObserver = [weak](const std::string& title) {
    if (auto s = weak.lock()) s->webTitleChanged(title);
  };
  view()->addSubview(wkWebView);
  wkWebView->loadRequest(link);
}

void HVWebViewController::webTitleChanged(const std::string& title) {
  if (noChangeTitle) return;
  setTitle(title);
  web::refreshTitleBar(*this);
}

// Uses a BaseTitleView only for a title too wide for the bar: a view 375 points wide gives a limit
// of 275. It runs at load and again after each finished navigation, so an earlier title view is
// told to quit before another replaces it.
void HVWebViewController::setTitleV() {
  const double limit = view()->bounds().size.width - 100;
  if (BaseTitleView::setTitleViewText(title()) <= limit) return;
  if (baseTitleV) baseTitleV->isQuit = true;
  baseTitleV = std::make_shared<BaseTitleView>(CGRectMake(0, 0, limit, 44));
  baseTitleV->setTitleView(title());
  navigationItem().titleView = baseTitleV;
  web::refreshTitleBar(*this);
}

void HVWebViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  reloadCloudWebView();
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void HVWebViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  if (baseTitleV) baseTitleV->isQuit = true;
  // The help lies on the window, not on the page: left up, it stays over whatever page comes next, drawn for
  // this one (the page leaves by itself after a payment hand-over, with the help still open).
  if (helpAlert && helpAlert->isOnShowing()) helpAlert->hide();
}

// --- Navigation ---------------------------------------------------------------------------------------------

void HVWebViewController::decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                                          std::function<void(WKNavigationActionPolicy)> decide) {
  // A link that asks for a new window opens here.
  if (!action.hasTargetFrame) webView.loadRequest(action.request);
  const std::string address = web::percentDecode(action.request.URL);
  if (isCloudStorageBuy) {
    // Cleared on each navigation and set again when the application resigns active. buySuccess
    // therefore posts its notices only if the user left the application after the last navigation,
    // as happens when paying in another one.
    sendNotice = false;
    std::weak_ptr<HVWebViewController> weak = me();
    if (auto& intercept = web::Services::shared().payInterceptor) {
      intercept(
          address, returnScheme(),
          [weak] {
            // Two records of the hand-over: the stored flag outlives this page, while isloadAlipay
            // makes the next viewWillAppear fetch the cloud page or leave.
            auto s = weak.lock();
            if (!s) return;
            defaults().setBool(true, web::kNeedManagerAlipay);
            s->isloadAlipay = true;
          },
          [weak](const Json::Value& result) {
            if (auto s = weak.lock()) s->payResult(result);
          });
    }
    // A purchase finished inside the page: only the application's own pages can say so.
    if (address.find("userCenterAPP.html") != std::string::npos && web::isOwnHost(address)) {
      buySuccess();
      defaults().setBool(false, web::kNeedManagerAlipay);
    }
  }
  // Each path ends in this one call; WebKit requires the decision handler to be called exactly
  // once per action.
  decide(WKNavigationActionPolicyAllow);
}

void HVWebViewController::didStartProvisionalNavigation(WKWebView&) { ProgressHUD::show(""); }

// The indicator goes as soon as content starts to arrive, not when the whole page is done.
void HVWebViewController::didCommitNavigation(WKWebView&) { ProgressHUD::dismiss(); }

void HVWebViewController::didFinishNavigation(WKWebView&) {
  // BackClick steps through the web history only while this is true; a failed provisional load
  // turns it off, and the back button then leaves the page.
  loadSuccess = true;
  ProgressHUD::dismiss();
  setTitleV();
}

void HVWebViewController::didFailProvisionalNavigation(WKWebView&, const NSError&) {
  ProgressHUD::dismiss();
  loadSuccess = false;
}

// --- Purchase ---------------------------------------------------------------------------------------------------

void HVWebViewController::payResult(const Json::Value& result) {
  // The stored flag is raised first and lowered only for a success or a cancel, so any other
  // result code leaves it set.
  auto& d = defaults();
  d.setBool(true, web::kNeedManagerAlipay);
  d.synchronize();
  auto nav = navigationController();
  // Text that is not a number becomes 0, which matches neither branch; only returnUrl is then
  // acted on.
  const int code = std::atoi(web::textValue(web::member(result, "resultCode")).c_str());
  if (code == 9000) {
    d.setBool(false, web::kNeedManagerAlipay);
    d.synchronize();
    buySuccess();
  } else if (code == 6001) {
    d.setBool(false, web::kNeedManagerAlipay);
    d.synchronize();
    web::toastKey("cloud_buy_user_cancel");
    if (nav) nav->popViewControllerAnimated(true);
  }
  const std::string returnUrl = web::textValue(web::member(result, "returnUrl"));
  if (!returnUrl.empty()) {
    // The page may have left its stack above: the new page goes on the stack it was on.
    auto page = std::make_shared<HVWebViewController>();
    // The new page keeps isCloudStorageBuy false, so it is a plain page that neither intercepts
    // payments nor completes a purchase.
    page->link = NSURLRequest(returnUrl);
    if (auto current = navigationController()) nav = current;
    if (nav) nav->pushViewController(page, true);
  }
}

// Leads the user to the cloud centre in one of three ways. If an HVCloudOpenViewController is in
// the stack, it is replaced: [Home, HVCloudOpenViewController, HVWebViewController] loses the
// middle page, gains the centre on top, then loses the web page, leaving [Home, centre]. Otherwise
// an existing centre is told of the purchase and this page is popped. With neither, a new centre
// is pushed over this page.
void HVWebViewController::buySuccess() {
  web::toastKey("cloud_buy_success");
  auto& center = NSNotificationCenter::defaultCenter();
  if (sendNotice) {
    center.postNotificationName(web::kGetVideoCard);
    Json::Value info(Json::objectValue);
    info["deviceGuid"] = cloudDeviceguid;
    center.postNotificationName(web::kGetVideoCardGuid, nullptr, info);
  }
  auto nav = navigationController();
  if (!nav) return;
  auto& services = web::Services::shared();
  auto stack = nav->viewControllers();
  Json::Value device;
  bool offer = false;
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    if (web::screenName(*it) != "HVCloudOpenViewController") continue;
    // The device model is read before the erase, as the page may not live on once it is out of the
    // stack.
    if (services.cloudDeviceModel) device = services.cloudDeviceModel(*it);
    // Erasing invalidates the iterator, so the loop must end here; only the first match is
    // removed.
    stack.erase(it);
    offer = true;
    break;
  }
  // The loop worked on a copy of the stack, so the change takes effect only here.
  nav->setViewControllers(stack, false);
  // Yields null when no screen factory is set, so callers test it before pushing. A null model
  // leaves "deviceModel" out of the parameters.
  auto makeCentre = [&](const Json::Value& model) {
    Json::Value p(Json::objectValue);
    if (!model.isNull()) p["deviceModel"] = model;
    p["getVideomember"] = true;
    auto centre = services.makeScreen ? services.makeScreen("HVCloudCenterViewController", p) : nullptr;
    if (centre && services.setGetVideomember) services.setGetVideomember(centre, true);
    return centre;
  };
  if (offer) {
    if (auto centre = makeCentre(device)) nav->pushViewController(centre, false);
    // Read afresh, because the push has just added the centre and the earlier copy lacks it.
    auto again = nav->viewControllers();
    for (auto it = again.begin(); it != again.end(); ++it) {
      if (web::screenName(*it) != "HVWebViewController") continue;
      again.erase(it);
      break;
    }
    nav->setViewControllers(again, false);
    return;
  }
  for (const auto& page : nav->viewControllers()) {
    if (web::screenName(page) != "HVCloudCenterViewController") continue;
    if (services.setGetVideomember) services.setGetVideomember(page, true);
    // Takes off one page only, so the user lands on the centre when it lies directly under this
    // page.
    nav->popViewControllerAnimated(false);
    return;
  }
  if (auto centre = makeCentre(Json::Value())) nav->pushViewController(centre, false);
}

// Asks the server for the address of the user's cloud page and opens it in this same web view. An
// error reply and a reply without "goToUrl" end in the same toast.
void HVWebViewController::getCloudURL() {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = cloudDeviceguid;
  p["lan"] = web::L("lan");
  std::weak_ptr<HVWebViewController> weak = me();
  // Captures nothing, so both reply handlers can hold a copy without keeping the page alive.
  auto failed = [] {
    ProgressHUD::dismiss();
    if (auto& t = web::Services::shared().toast) t("获取我的云存储失败");
  };
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(web::kOtherService, web::kMyCloudPath), web::kMyCloudPath, p,
      [weak, failed](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const std::string address = web::textValue(web::member(data, "goToUrl"));
        if (address.empty()) return failed();
        ProgressHUD::dismiss();
        s->gotoMyCloudViewWithURLString(address);
      },
      [weak, failed](const HVNetError&) {
        if (weak.lock()) failed();
      });
  addSessionDataTask(task);
}

void HVWebViewController::gotoMyCloudViewWithURLString(const std::string& address) {
  std::string url = address;
  // The host is tested on the address as received, before anything is added. An own address ends
  // up with both sid and version=new, any other with version=new alone.
  if (web::isOwnHost(url)) url = web::withQuery(url, "sid", AccountSessionStore::userSession());
  url = web::withQuery(url, "version", "new");
  link = NSURLRequest(url);
  // Without a web view yet, the stored link is enough: creatWebView loads it later.
  if (wkWebView) wkWebView->loadRequest(link);
}

// Called on every appearance, but acts only in purchase mode after a payment hand-over. With the
// stored language "zh-Hans" it fetches the cloud page again; with any other it leaves this page.
void HVWebViewController::reloadCloudWebView() {
  if (!isCloudStorageBuy || !isloadAlipay) return;
  if (defaults().stringForKey(web::kLanguages) == "zh-Hans") {
    getCloudURL();
  } else if (auto nav = navigationController()) {
    nav->popViewControllerAnimated(false);
  }
}

void HVWebViewController::backCloudWebView() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVWebViewController::gotoWebVCWithRequest(const NSURLRequest& request) {
  auto page = std::make_shared<HVWebViewController>();
  page->link = request;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVWebViewController::applicationDidEnterBackground() { sendNotice = true; }

// --- Buttons ------------------------------------------------------------------------------------------------------

void HVWebViewController::ShowCloudHelp() {
  // Kept in a member so that viewWillDisappear can take the help down.
  helpAlert =
      QLAlertView::initWithUpdate(web::L("cloud_use_help"), web::L("cloud_use_help_info"), me(), "", web::L("I_know"));
  helpAlert->setIsReminder(true);
  helpAlert->setHiddenSelectBtn(true);
  helpAlert->setTag(101);
  helpAlert->show();
}

void HVWebViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long, const std::string&, int,
                                                        const std::string&, int) {
  alert.hide();
}

void HVWebViewController::BackClick() {
  auto nav = navigationController();
  // These cases leave at once without looking at the web history: webReachability set, no
  // successful load, or purchase mode. Otherwise the button steps back in the history first and
  // leaves only when there is none.
  if (webReachability || !loadSuccess || isCloudStorageBuy) {
    if (nav) nav->popViewControllerAnimated(false);
    return;
  }
  if (wkWebView && wkWebView->canGoBack()) {
    wkWebView->goBack();
    return;
  }
  if (nav) nav->popViewControllerAnimated(false);
}
