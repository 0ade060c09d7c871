/*
 * Gives the help and banner pages one way into two packages: a customer chat and a storefront.
 * Calls go out as named requests with JSON arguments to the service objects, while the screens and
 * web views are built here. The chat screen tries the service's own view, then a web chat, then a
 * notice; the web chat reads the organization and customer that initWithOrganization stored, so
 * that call has to come first. The storefront's web view turns navigation callbacks into delegate
 * calls, and its delegates are held weakly, so whoever sets them must keep them alive.
 */
#include "app/web/OutsidePackages.h"

#include <algorithm>
#include <cctype>

#include "app/web/WebServices.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/url_session.h"
#include "platform/services/stand_ins.h"
#include "platform/services/stand_ins_views.h"
#include "platform/uikit/font.h"

namespace web::chat {

Client& Client::shared() {
  static Client c;
  return c;
}

// Puts back every data member of the class; a member added later needs its line here too.
void Client::reset() {
  configuration_ = Configuration();
  customStyle_ = Style();
  organization_ = Organization();
  customer_ = Customer();
}

// The completion runs on any answer, since both reply strings are ignored. The stored customer_ is
// not touched, so the web chat goes on using the details given to initWithOrganization.
void Client::updateCustomer(const Customer& customer, std::function<void()> completion) {
  Json::Value a(Json::objectValue);
  a["sdkToken"] = customer.sdkToken;
  a["nickName"] = customer.nickName;
  a["email"] = customer.email;
  a["cellphone"] = customer.cellphone;
  a["description"] = customer.description;
  tv::services::customerChat().request("updateCustomer", a, [completion](const std::string&, const std::string&) {
    if (completion) completion();
  });
}

void Client::initWithOrganization(const Organization& organization, const Customer& customer) {
  Json::Value a(Json::objectValue);
  a["domain"] = organization.domain;
  a["appKey"] = organization.appKey;
  a["appId"] = organization.appId;
  a["sdkToken"] = customer.sdkToken;
  // The request carries only the token, but the whole customer is kept: the web chat's address
  // also needs the nickname.
  organization_ = organization;
  customer_ = customer;
  tv::services::customerChat().request("initWithOrganization", a);
}

// Only the title and navigation colours are filled in; the other colours stay null, so a reader of
// the style must allow for that.
Style Client::defaultStyle() {
  Style s;
  s.titleColor = UIColor::blackColor();
  s.navigationColor = UIColor::whiteColor();
  return s;
}

// The completion is queued on the main queue on both paths, so it never runs inside this call. A
// null host, or one without a navigation stack, still sends the request and runs the completion,
// but no screen appears.
void Client::pushChat(const Style& style, const Configuration* configuration,
                      const std::shared_ptr<UIViewController>& host, std::function<void()> completion) {
  Json::Value a(Json::objectValue);
  a["languageType"] = configuration ? configuration->languageType : 0;
  a["customStyle"] = configuration && configuration->hasStyle;
  tv::services::customerChat().request("pushChatView", a);
  auto nav = host ? host->navigationController() : nullptr;
  if (!nav) {
    if (completion) dispatch_async(dispatch_get_main_queue(), completion);
    return;
  }
  // The request's arguments double as the screen's user data, from which the web chat later reads
  // languageType.
  auto screen = std::make_shared<CustomerChatViewController>(a);
  // Set before the push, because viewDidLoad takes the background colour from it.
  screen->style = style;
  nav->pushViewController(screen, true);
  if (completion) dispatch_async(dispatch_get_main_queue(), completion);
}

void CustomerChatViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setTitle(L("customer_service"));
  view()->setBackgroundColor(style.navigationColor ? style.navigationColor : UIColor::whiteColor());
  // The chat view may report after the screen is gone, so the callback must not own it. Of its
  // events only "failed" matters here.
  std::weak_ptr<CustomerChatViewController> weak =
      std::static_pointer_cast<CustomerChatViewController>(shared_from_this());
  tv::services::showChat(tv::services::customerChat(), view(), view()->bounds(), user_,
                         [weak](const std::string& event, const std::string&) {
                           if (event != "failed") return;
                           if (auto self = weak.lock()) self->showWebChatOrUnavailable();
                         });
}

std::string CustomerChatViewController::webChatAddress(const Organization& organization, const Customer& customer,
                                                       int languageType, const std::string& phoneLanguage) {
  // Only the query values are encoded; the domain goes in as it is, so the caller must have
  // checked it. Language type 1 gives en-us whatever the phone uses; with type 0, a phone on "en"
  // gives en-us, "zh-Hant" gives zh-tw and everything else, "zh-Hans" included, zh-cn.
  return "https://" + organization.domain + "/im/chat?app_id=" + queryEncode(organization.appId) +
         "&customer_token=" + queryEncode(customer.sdkToken) + "&nick_name=" + queryEncode(customer.nickName) +
         "&language=" +
         (languageType == 1 || phoneLanguage == "en" ? "en-us"
          : phoneLanguage == "zh-Hant"               ? "zh-tw"
                                                     : "zh-cn");
}

void CustomerChatViewController::showWebChatOrUnavailable() {
  const auto& client = Client::shared();
  // A domain is a host with an optional port: anything else would change where the address leads.
  const std::string& domain = client.organization().domain;
  // "chat.example.com:8080" passes, while a slash, an "@" or a "?" fails the test. The unsigned
  // char parameter matters: isalnum is undefined for negative values, which bytes above 127 can be
  // in a plain char.
  const bool hostLike = !domain.empty() && std::all_of(domain.begin(), domain.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':';
  });
  // A web chat that was already opened makes a repeated "failed" do nothing; without a usable
  // domain the notice is shown straight away.
  if (!hostLike || webChat) {
    if (!webChat) showUnavailable();
    return;
  }
  webChat = std::make_shared<WKWebView>(view()->bounds());
  webChat->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  // Set before the load starts, so that a failure to open reaches didFailProvisionalNavigation and
  // brings up the notice.
  webChat->navigationDelegate = std::static_pointer_cast<CustomerChatViewController>(shared_from_this());
  view()->addSubview(webChat);
  webChat->loadRequest(NSURLRequest(webChatAddress(
      client.organization(), client.customer(),
      safe::integer<int>(safe::objectForKey(user_, "languageType")).value_or(0), tv::Environment::language())));
}

void CustomerChatViewController::didFailProvisionalNavigation(WKWebView&, const NSError&) {
  // The view is taken off the screen but the pointer stays set, which keeps a later "failed" from
  // opening the web chat again.
  if (webChat) webChat->removeFromSuperview();
  showUnavailable();
}

void CustomerChatViewController::showUnavailable() {
  // The label doubles as the mark that the notice is up, so repeated failures add no second one.
  if (unavailableLabel) return;
  const CGRect b = view()->bounds();
  // The width leaves 30 points on each side, 260 in a view 320 wide, and stops at zero for views
  // narrower than 60.
  unavailableLabel = std::make_shared<UILabel>(CGRectMake(30, b.size.height / 3, std::max(0.0, b.size.width - 60), 60));
  unavailableLabel->setText(L("customer_service_unavailable"));
  unavailableLabel->setNumberOfLines(0);
  unavailableLabel->setTextAlignment(NSTextAlignmentCenter);
  unavailableLabel->setFont(UIFont::systemFontOfSize(15));
  unavailableLabel->setTextColor(UIColor::grayColor());
  unavailableLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  view()->addSubview(unavailableLabel);
}

}  // namespace web::chat

namespace web::store {

StorefrontWebView::StorefrontWebView(CGRect frame) : UIView(frame) { setClassName("StorefrontWebView"); }

// Builds the inner web view on first use. It cannot be done in the constructor, because
// shared_from_this needs a shared_ptr that already owns the view.
void StorefrontWebView::ensureWeb() {
  if (web_) return;
  web_ = std::make_shared<WKWebView>(bounds());
  web_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  web_->navigationDelegate = std::static_pointer_cast<StorefrontWebView>(shared_from_this());
  addSubview(web_);
}

void StorefrontWebView::loadRequest(const NSURLRequest& request) {
  ensureWeb();
  web_->loadRequest(request);
}

void StorefrontWebView::goBack() {
  if (web_) web_->goBack();
}

// Creates the web view if nothing was loaded yet. The script's error is dropped, so done cannot
// tell a failure from the value it receives.
void StorefrontWebView::evaluateJavaScript(const std::string& script, std::function<void(const Json::Value&)> done) {
  ensureWeb();
  web_->evaluateJavaScript(script, [done](const Json::Value& v, const std::shared_ptr<NSError>&) {
    if (done) done(v);
  });
}

void StorefrontWebView::postNotice(int type) {
  // Notices have a delegate of their own, so load events and login requests can go to different
  // objects; with none set the notice is dropped.
  if (auto d = noticeDelegate.lock()) d->storefrontNotice(*this, type);
}

void StorefrontWebView::decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                                        std::function<void(WKNavigationActionPolicy)> decide) {
  auto d = delegate.lock();
  // Without a living delegate every load is allowed; only a delegate that answers false cancels
  // one.
  const bool go = !d || d->storefrontShouldStartLoad(*this, action.request.URL);
  decide(go ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}

void StorefrontWebView::didStartProvisionalNavigation(WKWebView&) {
  if (auto d = delegate.lock()) d->storefrontDidStartLoad(*this);
}

void StorefrontWebView::didFinishNavigation(WKWebView&) {
  if (auto d = delegate.lock()) d->storefrontDidFinishLoad(*this);
}

void StorefrontWebView::didFailProvisionalNavigation(WKWebView&, const NSError&) {
  if (auto d = delegate.lock()) d->storefrontDidFailLoad(*this);
}

// Failures before and after the page's content began to arrive reach the delegate as the same
// call.
void StorefrontWebView::didFailNavigation(WKWebView&, const NSError&) {
  if (auto d = delegate.lock()) d->storefrontDidFailLoad(*this);
}

StorefrontSDK& StorefrontSDK::shared() {
  static StorefrontSDK s;
  return s;
}

void StorefrontSDK::syncToken(const std::string& accessToken, const std::string& cookieKey,
                              const std::string& cookieValue) {
  // The token is the user's: the record keeps only that one came.
  Json::Value a(Json::objectValue);
  a["hasToken"] = !accessToken.empty();
  a["cookieKey"] = cookieKey;
  tv::services::storefront().request("syncToken", a);
  const std::string host = settings().storefrontPageHost;
  // The request above goes out in any case, but a cookie needs both a name and a configured page
  // host.
  if (cookieKey.empty() || host.empty()) return;
  NSHTTPCookie cookie;
  cookie.name = cookieKey;
  cookie.value = cookieValue;
  // The setting is a bare host, so a scheme is put in front to let urlHost parse it as an address.
  cookie.domain = urlHost("https://" + host);
  // The root path makes the cookie go along with requests for every page of that host.
  cookie.path = '/';
  WKHTTPCookieStore::shared().setCookie(cookie);
}

void StorefrontSDK::logout() { tv::services::storefront().request("logout", Json::Value()); }

}  // namespace web::store
