// The help page of the personal centre: the help pages of the application's web site in a web view, always
// over HTTPS, and the customer-service chat (opened at once for English users). Each opening presents the
// chat service with a fresh random customer token.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/media/web_view.h"

class HVMyHelpViewController : public BaseViewController, public WKNavigationDelegate {
 public:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void setNavigationBar();
  void creatWebView();
  void creatNoWanView();
  void onlineService();
  void back() override;
  // The help address of the "help" setting: "https:" for "http:", then "?" or "&" and the platform and language.
  static std::string helpAddress(const std::string& help, const std::string& lan);

  void didStartProvisionalNavigation(WKWebView& webView) override;
  void didFinishNavigation(WKWebView& webView) override;
  void didFailProvisionalNavigation(WKWebView& webView, const NSError& error) override;

  std::shared_ptr<WKWebView> wkwebView;
  std::shared_ptr<UIView> noNetView;
  // The token the chat customer carries on this opening.
  std::string sdkToken;

 private:
  std::shared_ptr<HVMyHelpViewController> me();
};
