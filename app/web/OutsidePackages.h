// The outside packages the help and banner pages drive, over the platform's recording stand-ins: the
// customer-service chat client (organisation, customer, configuration, styles and the chat screen pushed into a
// page) and the storefront package (its web view with load events and login notices, and its SDK object that
// takes the user's access token and logs out). Their inner working belongs to the packages; only the calls the
// pages make are here, each recorded on the stand-in under its name.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/media/web_view.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

namespace web::chat {

struct Organization {
  std::string domain, appKey, appId;
};
struct Customer {
  std::string sdkToken, nickName, email, cellphone, description;
};
struct Style {
  std::shared_ptr<UIColor> titleColor, backButtonColor, transferButtonColor, recordViewColor, navigationColor;
};
struct Configuration {
  int languageType = 0;
  Style style;
  bool hasStyle = false;
};

class Client {
 public:
  static Client& shared();
  // Sends the customer's details to the service; the completion runs when it answers.
  void updateCustomer(const Customer& customer, std::function<void()> completion = nullptr);
  void initWithOrganization(const Organization& organization, const Customer& customer);
  // What the client was last initialised with.
  const Organization& organization() const { return organization_; }
  const Customer& customer() const { return customer_; }
  Configuration& sharedConfiguration() { return configuration_; }
  static Style defaultStyle();
  Style& sharedCustomStyle() { return customStyle_; }
  // Pushes the chat screen onto `host`'s navigation stack; `completion` runs once it is shown.
  void pushChat(const Style& style, const Configuration* configuration, const std::shared_ptr<UIViewController>& host,
                std::function<void()> completion = nullptr);
  // Tests: back to a fresh client.
  void reset();

 private:
  Configuration configuration_;
  Style customStyle_;
  Organization organization_;
  Customer customer_;
};

// The chat screen of the package: its view shows the stand-in's chat view; when that cannot be had, the chat
// service's web chat of the organisation's domain (https), and when there is none or it fails to load, a notice
// that says so in place of an empty screen.
class CustomerChatViewController : public UIViewController, public WKNavigationDelegate {
 public:
  explicit CustomerChatViewController(Json::Value user) : user_(std::move(user)) {}
  void viewDidLoad() override;
  void didFailProvisionalNavigation(WKWebView& webView, const NSError& error) override;
  // The web chat's address for an organisation and a customer; `languageType` 1 asks for English, any other
  // follows the phone's language (`phoneLanguage`: "en", "zh-Hans", "zh-Hant").
  static std::string webChatAddress(const Organization& organization, const Customer& customer, int languageType,
                                    const std::string& phoneLanguage);
  Style style;
  std::shared_ptr<WKWebView> webChat;         // nil unless the web chat was opened
  std::shared_ptr<UILabel> unavailableLabel;  // nil until the chat failed to open

 private:
  void showWebChatOrUnavailable();
  void showUnavailable();
  Json::Value user_;
};

}  // namespace web::chat

namespace web::store {

class StorefrontWebView;

class StorefrontWebViewDelegate {
 public:
  virtual ~StorefrontWebViewDelegate() = default;
  virtual bool storefrontShouldStartLoad(StorefrontWebView& view, const std::string& url) {
    (void)view, (void)url;
    return true;
  }
  virtual void storefrontDidStartLoad(StorefrontWebView& view) { (void)view; }
  virtual void storefrontDidFinishLoad(StorefrontWebView& view) { (void)view; }
  virtual void storefrontDidFailLoad(StorefrontWebView& view) { (void)view; }
  // A notice of the storefront's pages (type 1: the page asks for a login).
  virtual void storefrontNotice(StorefrontWebView& view, int type) { (void)view, (void)type; }
};

// The storefront package's web view: a web view of its own that tells its delegate of each load.
class StorefrontWebView : public UIView, public WKNavigationDelegate {
 public:
  explicit StorefrontWebView(CGRect frame);
  std::weak_ptr<StorefrontWebViewDelegate> delegate;
  std::weak_ptr<StorefrontWebViewDelegate> noticeDelegate;
  void loadRequest(const NSURLRequest& request);
  bool canGoBack() const { return web_ && web_->canGoBack(); }
  void goBack();
  void evaluateJavaScript(const std::string& script, std::function<void(const Json::Value&)> done);
  // What the package's pages send (tests and the package).
  void postNotice(int type);
  std::shared_ptr<WKWebView> webView() const { return web_; }

  void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didStartProvisionalNavigation(WKWebView& webView) override;
  void didFinishNavigation(WKWebView& webView) override;
  void didFailProvisionalNavigation(WKWebView& webView, const NSError& error) override;
  void didFailNavigation(WKWebView& webView, const NSError& error) override;

 private:
  void ensureWeb();
  std::shared_ptr<WKWebView> web_;
};

// The package's shared SDK object.
class StorefrontSDK {
 public:
  static StorefrontSDK& shared();
  // Hands the user's access token over, with the cookie the storefront's pages read.
  void syncToken(const std::string& accessToken, const std::string& cookieKey, const std::string& cookieValue);
  void logout();
};

}  // namespace web::store
