#include "app/web/HVBannerWebViewController.h"

#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/web/WebPageParts.h"
#include "app/web/WebServices.h"
#include "platform/uikit/window.h"

namespace {
bool hasStoreCredentials() {
  const auto a = web::Services::shared().accountSettings();
  return !a.storefrontClientId.empty() && !a.storefrontClientSecret.empty();
}
}  // namespace

std::shared_ptr<HVBannerWebViewController> HVBannerWebViewController::me() {
  return std::static_pointer_cast<HVBannerWebViewController>(shared_from_this());
}

HVBannerWebViewController::~HVBannerWebViewController() {
  if (wkWebView) {
    wkWebView->titleObserver = nullptr;
    wkWebView->stopLoading();
  }
  // The storefront session ends with the page, whichever web view it showed.
  if (!hasStoreCredentials()) return;
  HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
      storeAddress(web::kStoreLogoutPath), storeAddress(web::kStoreLogoutPath), storeParameters(false),
      [](const Json::Value&) { web::store::StorefrontSDK::shared().logout(); }, [](const HVNetError&) {});
}

bool HVBannerWebViewController::isStorefrontAddress(const std::string& address) {
  const std::string host = web::urlHost(address);
  if (host.empty()) return false;
  const std::string store = web::settings().storefrontPageHost;
  return host.rfind("shop", 0) == 0 || (!store.empty() && host == web::urlHost("https://" + store));
}

std::string HVBannerWebViewController::storeAddress(const char* path) {
  // The storefront bridge takes the client secret: HTTPS only, whatever the web services speak.
  return "https://" + web::Services::shared().accountSettings().ownPageHost + path;
}

Json::Value HVBannerWebViewController::storeParameters(bool login) {
  const auto a = web::Services::shared().accountSettings();
  Json::Value p(Json::objectValue);
  p["client_id"] = a.storefrontClientId;
  p["client_secret"] = a.storefrontClientSecret;
  p["open_user_id"] = web::userColumn("userId");
  if (login) {
    const std::string phone = web::userColumn("phone");
    p["nick_name"] = "HVI_" + (!phone.empty() ? phone : web::userColumn("mail"));
    p["telephone"] = phone;
  }
  return p;
}

void HVBannerWebViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto back = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  back->setAccessibilityIdentifier("BackClick");
  back->addTarget(me(), &HVBannerWebViewController::BackClick, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(back)};
  view()->setBackgroundColor(UIColor::whiteColor());
  setNavigation();
  creatWebView();
  creatNoWanView();
}

void HVBannerWebViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  ProgressHUD::dismiss();
  if (baseTitleV) baseTitleV->isQuit = true;
}

void HVBannerWebViewController::setNavigation() {
  auto close = std::make_shared<UIButton>(CGRectMake(0, 0, 25, 25));
  close->setImage(UIImage::imageNamed("ic_close_normal"), UIControlStateNormal);
  close->setImage(UIImage::imageNamed("ic_close_pressed"), UIControlStateHighlighted);
  close->setAccessibilityIdentifier("close");
  close->addTarget(me(), &HVBannerWebViewController::BackClick, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, nullptr);
  space->width = 5;
  navigationItem().rightBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(close)};
}

void HVBannerWebViewController::creatWebView() {
  const CGSize size = view()->bounds().size;
  auto self = me();
  if (isStorefrontAddress(indexUrl)) {
    storeWebView = std::make_shared<web::store::StorefrontWebView>(CGRectMake(0, 0, size.width, size.height - 64));
    storeWebView->delegate = self;
    storeWebView->noticeDelegate = self;
    loginAndloadUrl(indexUrl);
    view()->addSubview(storeWebView);
    return;
  }
  const double d = web::tallScreen() ? 88 : 64;
  wkWebView = std::make_shared<WKWebView>(CGRectMake(0, 0, size.width, size.height - d));
  wkWebView->setBackgroundColor(UIColor::whiteColor());
  wkWebView->navigationDelegate = self;
  std::weak_ptr<HVBannerWebViewController> weak = self;
  wkWebView->titleObserver = [weak](const std::string& title) {
    auto s = weak.lock();
    if (!s) return;
    s->setTitle(title);
    s->settitleStr();
  };
  view()->addSubview(wkWebView);
  wkWebView->loadRequest(NSURLRequest(indexUrl));
}

void HVBannerWebViewController::creatNoWanView() {
  noNetView = web::makeNoNetView(view()->bounds().size);
  view()->addSubview(noNetView);
}

void HVBannerWebViewController::storeLogin(std::function<void(const Json::Value&, bool)> done) {
  if (!hasStoreCredentials()) {
    done(Json::Value(), false);
    return;
  }
  std::weak_ptr<HVBannerWebViewController> weak = me();
  // The secret goes in the form body, never in the address (which logs and proxies keep).
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().postFormWithUrl(
      storeAddress(web::kStoreLoginPath), storeAddress(web::kStoreLoginPath), storeParameters(true),
      [weak, done](const Json::Value& data) {
        if (weak.lock()) done(data, true);
      },
      [weak, done](const HVNetError&) {
        if (weak.lock()) done(Json::Value(), false);
      });
  addSessionDataTask(task);
}

void HVBannerWebViewController::loginAndloadUrl(const std::string& address) {
  std::weak_ptr<HVBannerWebViewController> weak = me();
  storeLogin([weak, address](const Json::Value& data, bool ok) {
    auto s = weak.lock();
    if (!s) return;
    if (!ok) {
      s->loadWithString(address);
      return;
    }
    if (!data.isObject()) return;
    web::store::StorefrontSDK::shared().syncToken(web::textValue(web::member(data, "access_token")),
                                                  web::textValue(web::member(data, "cookie_key")),
                                                  web::textValue(web::member(data, "cookie_value")));
    s->loadWithString(address);
  });
}

void HVBannerWebViewController::loadWithString(const std::string& address) {
  if (storeWebView) storeWebView->loadRequest(NSURLRequest(address));
}

// Called after every title change, so the bar shows the new title (plain or scrolling).
void HVBannerWebViewController::settitleStr() {
  const double limit = view()->bounds().size.width - 100;
  if (BaseTitleView::setTitleViewText(title()) > limit) {
    if (baseTitleV) baseTitleV->isQuit = true;
    baseTitleV = std::make_shared<BaseTitleView>(CGRectMake(0, 0, limit, 44));
    baseTitleV->setTitleView(title());
    navigationItem().titleView = baseTitleV;
  }
  web::refreshTitleBar(*this);
}

void HVBannerWebViewController::BackClick() {
  auto nav = navigationController();
  if (webReachability || !loadSuccess) {
    if (nav) nav->popViewControllerAnimated(false);
    return;
  }
  ProgressHUD::dismiss();
  if (storeWebView && storeWebView->canGoBack()) {
    storeWebView->goBack();
    return;
  }
  if (nav) nav->popViewControllerAnimated(false);
}

// --- WebKit mode --------------------------------------------------------------------------------------------------

void HVBannerWebViewController::didStartProvisionalNavigation(WKWebView&) { ProgressHUD::show(""); }

void HVBannerWebViewController::didFinishNavigation(WKWebView&) { ProgressHUD::dismiss(); }

void HVBannerWebViewController::didFailProvisionalNavigation(WKWebView&, const NSError&) {
  if (noNetView) noNetView->setHidden(false);
  ProgressHUD::dismiss();
  web::toastKey("NETQORK_ERROR_PLEASE_MEAKSURE");
}

// --- Storefront mode ----------------------------------------------------------------------------------------------

bool HVBannerWebViewController::storefrontShouldStartLoad(web::store::StorefrontWebView&, const std::string& url) {
  linkStr = url;
  return true;
}

void HVBannerWebViewController::storefrontDidStartLoad(web::store::StorefrontWebView&) {
  if (noNetView) noNetView->setHidden(true);
  ProgressHUD::show("", true);
  UIApplication::sharedApplication().networkActivityIndicatorVisible = true;
}

void HVBannerWebViewController::storefrontDidFinishLoad(web::store::StorefrontWebView& view) {
  loadSuccess = true;
  UIApplication::sharedApplication().networkActivityIndicatorVisible = false;
  ProgressHUD::dismiss();
  std::weak_ptr<HVBannerWebViewController> weak = me();
  view.evaluateJavaScript("document.title", [weak](const Json::Value& v) {
    auto s = weak.lock();
    const std::string title = v.isString() ? web::textValue(v) : "";
    if (!s || !v.isString() || title == s->title()) return;
    s->setTitle(title);
    s->settitleStr();
  });
  if (noNetView) noNetView->setHidden(true);
}

void HVBannerWebViewController::storefrontDidFailLoad(web::store::StorefrontWebView&) {
  ProgressHUD::dismiss();
  loadSuccess = false;
}

void HVBannerWebViewController::storefrontNotice(web::store::StorefrontWebView&, int noticeType) {
  if (noticeType != 1) return;
  std::weak_ptr<HVBannerWebViewController> weak = me();
  storeLogin([weak](const Json::Value& data, bool ok) {
    auto s = weak.lock();
    if (!s || !ok || !data.isObject()) return;
    web::store::StorefrontSDK::shared().syncToken(web::textValue(web::member(data, "access_token")),
                                                  web::textValue(web::member(data, "cookie_key")),
                                                  web::textValue(web::member(data, "cookie_value")));
    if (s->storeWebView) s->storeWebView->loadRequest(NSURLRequest(s->linkStr));
  });
}
