// WKWebView as the in-app pages use it: loads http and https pages through the platform's URL loading,
// asks its navigation delegate before every navigation, reports start, commit, finish and failure on the
// main thread, keeps a back list, and knows the page's title. It runs no page script: of JavaScript it
// answers only `document.title`. Other URL schemes go to the delegate's decision and then fail as
// unsupported, so nothing but http and https is ever fetched.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/url_request.h"
#include "platform/uikit/view.h"

class NSURLSessionTask;
class WKWebView;

enum WKNavigationType {
  WKNavigationTypeLinkActivated = 0,
  WKNavigationTypeBackForward = 2,
  WKNavigationTypeReload = 3,
  WKNavigationTypeOther = -1,
};
enum WKNavigationActionPolicy { WKNavigationActionPolicyCancel = 0, WKNavigationActionPolicyAllow = 1 };

struct WKNavigationAction {
  NSURLRequest request;
  WKNavigationType navigationType = WKNavigationTypeOther;
};

// Every method runs on the main thread; a delegate that does not decide lets every navigation go.
class WKNavigationDelegate {
 public:
  virtual ~WKNavigationDelegate() = default;
  virtual void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                               std::function<void(WKNavigationActionPolicy)> decisionHandler) {
    (void)webView, (void)action;
    decisionHandler(WKNavigationActionPolicyAllow);
  }
  virtual void didStartProvisionalNavigation(WKWebView& webView) { (void)webView; }
  virtual void didCommitNavigation(WKWebView& webView) { (void)webView; }
  virtual void didFinishNavigation(WKWebView& webView) { (void)webView; }
  virtual void didFailProvisionalNavigation(WKWebView& webView, const NSError& error) { (void)webView, (void)error; }
};

class WKWebView : public UIView {
 public:
  explicit WKWebView(CGRect frame = CGRectZero);
  ~WKWebView() override;

  std::weak_ptr<WKNavigationDelegate> navigationDelegate;
  // Told of every change of `title` (what observing the "title" key gives), on the main thread.
  std::function<void(const std::string& title)> titleObserver;

  void loadRequest(const NSURLRequest& request);
  void goBack();
  bool canGoBack() const { return current_ > 0; }
  void reload();
  void stopLoading();
  bool isLoading() const { return bool(task_); }
  std::string title() const { return title_; }
  // The committed page's address (after redirects), empty before the first commit.
  std::string URL() const { return url_; }
  // Answers `document.title` (the page's title); any other script fails without running.
  void evaluateJavaScript(const std::string& script,
                          std::function<void(const Json::Value& result, const std::shared_ptr<NSError>& error)> done);

  // Largest page taken (default 8 MB); a larger one fails.
  static constexpr int64_t kMaxPageBytes = 8 << 20;

 private:
  void navigate(const NSURLRequest& request, WKNavigationType type, long historyIndex);
  void start(const NSURLRequest& request, long historyIndex, uint64_t generation);
  void setTitle(const std::string& title);

  std::shared_ptr<NSURLSessionTask> task_;
  uint64_t generation_ = 0;  // bumped by every new navigation and by stopLoading
  std::vector<NSURLRequest> history_;
  long current_ = -1;
  std::string title_;
  std::string url_;
};

namespace tv::media {
// The text of the first <title> element of an HTML page, with entities decoded and white space collapsed.
std::string htmlTitle(const std::string& html);
}  // namespace tv::media
