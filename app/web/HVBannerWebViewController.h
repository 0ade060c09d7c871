// The target of a home-screen banner and the user's page at the outside storefront. Storefront pages (a host
// whose name begins "shop", or the storefront's own host) open in the storefront package's web view after the
// user has been logged in to the storefront through the application server; every other address opens in a
// web view of its own. Leaving the page logs the user out of the storefront again.
//
// Threads: main thread (web replies arrive there).
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "app/uikit/KTPageControl.h"
#include "app/web/OutsidePackages.h"
#include "platform/media/web_view.h"

class HVBannerWebViewController : public BaseViewController,
                                  public WKNavigationDelegate,
                                  public web::store::StorefrontWebViewDelegate {
 public:
  ~HVBannerWebViewController() override;

  std::string indexUrl;
  NSURLRequest webRequest;
  long type = 0;
  bool webReachability = false;
  bool loadSuccess = false;
  std::string linkStr;
  std::shared_ptr<WKWebView> wkWebView;
  std::shared_ptr<web::store::StorefrontWebView> storeWebView;
  std::shared_ptr<UIView> noNetView;
  std::shared_ptr<BaseTitleView> baseTitleV;

  // Whether an address opens in the storefront's web view.
  static bool isStorefrontAddress(const std::string& address);

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void setNavigation();
  void creatWebView();
  void creatNoWanView();
  void loginAndloadUrl(const std::string& address);
  void loadWithString(const std::string& address);
  void settitleStr();
  void BackClick() override;

  // WebKit mode.
  void didStartProvisionalNavigation(WKWebView& webView) override;
  void didFinishNavigation(WKWebView& webView) override;
  void didFailProvisionalNavigation(WKWebView& webView, const NSError& error) override;
  // Storefront mode.
  bool storefrontShouldStartLoad(web::store::StorefrontWebView& view, const std::string& url) override;
  void storefrontDidStartLoad(web::store::StorefrontWebView& view) override;
  void storefrontDidFinishLoad(web::store::StorefrontWebView& view) override;
  void storefrontDidFailLoad(web::store::StorefrontWebView& view) override;
  void storefrontNotice(web::store::StorefrontWebView& view, int type) override;

 private:
  std::shared_ptr<HVBannerWebViewController> me();
  // The storefront login call; `done` gets the reply data (null on failure).
  void storeLogin(std::function<void(const Json::Value& data, bool ok)> done);
  static Json::Value storeParameters(bool login);
  static std::string storeAddress(const char* path);
};
