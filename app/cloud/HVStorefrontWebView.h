// The outside storefront package as the store page uses it: a web view that shows the shop's pages and reports
// its load events, evaluates a script, goes back and gives its current address; a notice channel (the page
// needs the user's login, the page is ready); and the hand-over of the storefront login's access token and
// cookie. The pages load in the platform's web view; what the package itself decides (the notices a page
// raises, what the hand-over does) comes from its stand-in, which tests and the simulated world script.
//
// Threads: main thread; every event arrives on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/media/web_view.h"

class HVStorefrontWebView;

class HVStorefrontWebViewDelegate {
 public:
  virtual ~HVStorefrontWebViewDelegate() = default;
  virtual bool storefrontShouldStartLoad(HVStorefrontWebView&, const NSURLRequest&) { return true; }
  virtual void storefrontDidStartLoad(HVStorefrontWebView&) {}
  virtual void storefrontDidFinishLoad(HVStorefrontWebView&) {}
  virtual void storefrontDidFailLoad(HVStorefrontWebView&, const NSError&) {}
  // A notice of the page: kNoticeLogin, kNoticeReady or another kind.
  virtual void storefrontDidReceiveNotice(HVStorefrontWebView&, const std::string&) {}
};

class HVStorefrontWebView : public UIView, public WKNavigationDelegate {
 public:
  static constexpr const char* kNoticeLogin = "login";
  static constexpr const char* kNoticeReady = "ready";

  explicit HVStorefrontWebView(CGRect frame);
  static std::shared_ptr<HVStorefrontWebView> make(CGRect frame);

  std::weak_ptr<HVStorefrontWebViewDelegate> delegate;
  std::shared_ptr<WKWebView> webView;

  void loadRequest(const NSURLRequest& request);
  bool canGoBack() const { return webView->canGoBack(); }
  void goBack() { webView->goBack(); }
  std::string currentURL() const { return webView->URL(); }
  void evaluateJavaScript(const std::string& script, std::function<void(const std::string& result)> done);

  // The token hand-over: the shop recognises the user from here on.
  static void syncToken(const std::string& accessToken, const std::string& cookieKey, const std::string& cookieValue);

  void decidePolicyForNavigationAction(WKWebView& web, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didStartProvisionalNavigation(WKWebView& web) override;
  void didFinishNavigation(WKWebView& web) override;
  void didFailProvisionalNavigation(WKWebView& web, const NSError& error) override;
  void didFailNavigation(WKWebView& web, const NSError& error) override;
  void layoutSubviews() override;
};
