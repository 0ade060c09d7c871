// WKWebView as the in-app pages use it, on a real browser engine (WPE WebKit, headless): pages load, run
// their scripts and draw into shared-memory pictures that the view shows as its contents. The navigation
// delegate decides every navigation (the view's own loads, links, scripts, redirects) on the main thread;
// start, commit, finish and failure, the title and the load progress are reported on the main thread.
// Only http and https pages are fetched: any other scheme goes to the delegate's decision and then fails as
// unsupported. Cookies live in memory for the process (nothing of the engine is written to disk). HTTPS pages are
// checked against the system's authorities, except on a host that a setting pins to a certificate of its own
// (tv::trustCertificateForHost, platform/foundation/url_session.h), which must show that certificate. A finger on
// the view is the engine's primary button, so a tap follows the link under it.
//
// Threads: every method is called on the main thread. The engine runs on one thread of its own ("tv-web"),
// which runs the engine's main loop; it is started by the first view and joined when the process ends
// (the engine cannot move to another thread once started).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/url_request.h"
#include "platform/foundation/url_session.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

class WKWebView;

enum WKNavigationType {
  WKNavigationTypeLinkActivated = 0,
  WKNavigationTypeFormSubmitted = 1,
  WKNavigationTypeBackForward = 2,
  WKNavigationTypeReload = 3,
  WKNavigationTypeFormResubmitted = 4,
  WKNavigationTypeOther = -1,
};
enum WKNavigationActionPolicy { WKNavigationActionPolicyCancel = 0, WKNavigationActionPolicyAllow = 1 };

struct WKNavigationAction {
  NSURLRequest request;
  WKNavigationType navigationType = WKNavigationTypeOther;
  // False for a link that asks for a new window (the action's target frame is nil): the view opens no other
  // windows, so nothing loads for it whatever the decision; the delegate may load the request itself.
  bool hasTargetFrame = true;
};

// Every method runs on the main thread; a delegate that does not decide lets every navigation go. A
// decision handler may be kept and called later; one that is dropped unanswered refuses the navigation.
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
  // A committed page that failed to load to its end.
  virtual void didFailNavigation(WKWebView& webView, const NSError& error) { (void)webView, (void)error; }
};

// The web views' cookies (WKHTTPCookieStore); completions run on the main thread.
class WKHTTPCookieStore {
 public:
  static WKHTTPCookieStore& shared();
  void setCookie(const NSHTTPCookie& cookie, std::function<void()> completion = nullptr);
  // The cookies a request to `url` would carry.
  void getCookiesForURL(const std::string& url, std::function<void(std::vector<NSHTTPCookie>)> completion);
};

class WKWebView : public UIView {
 public:
  explicit WKWebView(CGRect frame = CGRectZero);
  ~WKWebView() override;

  std::weak_ptr<WKNavigationDelegate> navigationDelegate;
  // Told of every change of `title` (what observing the "title" key gives), on the main thread.
  std::function<void(const std::string& title)> titleObserver;
  // Told of every change of `estimatedProgress` (0 to 1), on the main thread.
  std::function<void(double progress)> progressObserver;

  void loadRequest(const NSURLRequest& request);
  void goBack();
  bool canGoBack() const { return canGoBack_; }
  void reload();
  void stopLoading();
  bool isLoading() const { return apiPending_ || engineLoading_; }
  std::string title() const { return title_; }
  double estimatedProgress() const { return progress_; }
  // The committed page's address (after redirects), empty before the first commit.
  std::string URL() const { return url_; }
  // Runs `script` in the page; the result is its value as JSON (undefined: null), or an error.
  void evaluateJavaScript(const std::string& script,
                          std::function<void(const Json::Value& result, const std::shared_ptr<NSError>& error)> done);

  // The page's last drawn picture (nil before the first), and how many the engine has drawn.
  std::shared_ptr<UIImage> contentsImage() const { return contents_; }
  uint64_t framesDrawn() const { return framesDrawn_; }

  // The error of a page on a port the engine keeps web pages away from (WebKitErrorDomain).
  static constexpr long kWebKitErrorCannotUseRestrictedPort = 103;

  void drawRect(CGRect rect) override;
  void boundsSizeChanged(CGSize oldSize) override;
  // A finger on the page is the engine's primary button at that point: a tap follows a link, as on the phone.
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

  // The engine's side of one view, living on the engine thread.
  struct Page;

 private:
  friend struct Page;
  void ensurePage();
  void ask(const NSURLRequest& request, WKNavigationType type, std::function<void(bool allowed)> then);
  void askNewWindow(const NSURLRequest& request, WKNavigationType type);
  // The engine's page type (WebKitWebView), named here without its headers.
  void navigateAfterAsking(const NSURLRequest& request, WKNavigationType type, void (*step)(struct _WebKitWebView*));
  void engineEvent(const std::string& kind, const std::string& uri, const std::shared_ptr<NSError>& error);
  void setTitle(const std::string& title);
  void pointerButton(const UITouchSet& touches, bool down);
  void holdWork();
  void releaseWork();

  std::shared_ptr<Page> page_;
  bool apiPending_ = false;     // a load of ours is on its way to the engine
  bool engineLoading_ = false;  // the engine is loading a page
  bool failed_ = false;         // the current navigation failed (its finish is not reported)
  std::string startedURL_;      // the page the current navigation started for
  bool canGoBack_ = false;
  std::string backURL_;
  double progress_ = 0;
  std::string title_;
  std::string url_;
  std::shared_ptr<UIImage> contents_;
  uint64_t framesDrawn_ = 0;
  uint64_t generation_ = 0;         // bumped by every load of ours and by stopLoading
  tv::RunLoop::ExternalWork work_;  // held while a navigation is under way, so tests wait for it
};

namespace tv::media {
// The text of the first <title> element of an HTML page, with entities decoded and white space collapsed.
std::string htmlTitle(const std::string& html);
// Whether this process has opened the engine's libraries (they open with the first use of the engine: a view's
// first page, script or cookie); a test's view of the launch.
bool webEngineLoaded();
namespace detail {
// For tests, before any use of the engine: the engine's own file to open in place of the installed one.
void setWebEngineFileForTest(const char* file);
}  // namespace detail
}  // namespace tv::media
