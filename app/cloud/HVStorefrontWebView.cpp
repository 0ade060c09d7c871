/*
 * Wraps a platform web view in a UIView and passes its navigation callbacks on to a weakly held
 * delegate, with this view as the sender. A load goes through the decision, the start and then the
 * finish or a failure; a finished page also starts a "pageNotices" request to the storefront
 * service, whose events reach the same delegate. The token hand-over goes to that service as well
 * and doesn't touch the web view. Build instances through make(), because the constructor alone
 * sets no navigation delegate.
 */
#include "app/cloud/HVStorefrontWebView.h"

#include "platform/foundation/safe_json.h"
#include "platform/services/stand_ins.h"

HVStorefrontWebView::HVStorefrontWebView(CGRect frame) : UIView(frame) {
  setClassName("HVStorefrontWebView");
  webView = std::make_shared<WKWebView>(bounds());
  addSubview(webView);
}

std::shared_ptr<HVStorefrontWebView> HVStorefrontWebView::make(CGRect frame) {
  auto v = std::make_shared<HVStorefrontWebView>(frame);
  // This can't move into the constructor: the view has no owning shared pointer to hand out until
  // make_shared has returned.
  v->webView->navigationDelegate = std::static_pointer_cast<WKNavigationDelegate>(v);
  return v;
}

void HVStorefrontWebView::layoutSubviews() {
  UIView::layoutSubviews();
  webView->setFrame(bounds());
}

void HVStorefrontWebView::loadRequest(const NSURLRequest& request) { webView->loadRequest(request); }

void HVStorefrontWebView::evaluateJavaScript(const std::string& script,
                                             std::function<void(const std::string& result)> done) {
  webView->evaluateJavaScript(script, [done](const Json::Value& result, const std::shared_ptr<NSError>&) {
    // A number, an object or null reaches the caller as an empty string. The error is dropped, so
    // the caller can't tell a failed script from one that gave empty text.
    if (done) done(result.isString() ? safe::text(result).value_or("") : "");
  });
}

void HVStorefrontWebView::syncToken(const std::string& accessToken, const std::string& cookieKey,
                                    const std::string& cookieValue) {
  Json::Value token(Json::objectValue);
  token["accessToken"] = accessToken;
  token["cookieKey"] = cookieKey;
  token["cookieValue"] = cookieValue;
  tv::services::storefront().request("syncToken", token);
}

void HVStorefrontWebView::decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                                          std::function<void(WKNavigationActionPolicy)> decide) {
  const bool allow = [&] {
    auto d = delegate.lock();
    // With no delegate set, or one already gone, the load is allowed, the same answer as the
    // delegate's default method gives.
    return d ? d->storefrontShouldStartLoad(*this, action.request) : true;
  }();
  decide(allow ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

void HVStorefrontWebView::didStartProvisionalNavigation(WKWebView&) {
  if (auto d = delegate.lock()) d->storefrontDidStartLoad(*this);
}

void HVStorefrontWebView::didFinishNavigation(WKWebView&) {
  if (auto d = delegate.lock()) d->storefrontDidFinishLoad(*this);
  // The package tells what the finished page needs (its login, or that it is ready).
  std::weak_ptr<HVStorefrontWebView> weak = std::static_pointer_cast<HVStorefrontWebView>(shared_from_this());
  // The callback may run after the page has been closed, so it holds the view weakly and looks up
  // the delegate anew. A "failed" event is dropped here and never reaches the delegate as a
  // notice.
  tv::services::storefront().request("pageNotices", Json::Value(currentURL()),
                                     [weak](const std::string& event, const std::string&) {
                                       if (event == "failed") return;
                                       auto s = weak.lock();
                                       if (!s) return;
                                       if (auto d = s->delegate.lock()) d->storefrontDidReceiveNotice(*s, event);
                                     });
}

void HVStorefrontWebView::didFailProvisionalNavigation(WKWebView&, const NSError& error) {
  if (auto d = delegate.lock()) d->storefrontDidFailLoad(*this, error);
}

void HVStorefrontWebView::didFailNavigation(WKWebView&, const NSError& error) {
  if (auto d = delegate.lock()) d->storefrontDidFailLoad(*this, error);
}
