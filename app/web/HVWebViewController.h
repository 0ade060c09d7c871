// The application's general web page: one page in a web view, titled by the opener or by the page. In
// purchase mode (the cloud-storage purchase) it hands web payments to the payment package, reacts to the
// payment result, opens the user's cloud page and rebuilds the navigation stack so that the user lands on the
// device's cloud-storage centre after a purchase.
//
// The session id goes only to the application's own hosts, encoded, and only an address on them completes a
// purchase.
//
// Threads: main thread only (web replies and the payment result arrive there).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "app/uikit/KTPageControl.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/web_view.h"

class HVWebViewController : public BaseViewController, public WKNavigationDelegate, public QLAlertViewDelegate {
 public:
  HVWebViewController() = default;
  ~HVWebViewController() override;

  // What the opener sets before the page is shown.
  NSURLRequest link;
  std::string indexUrl;
  bool isCloudStorageBuy = false;
  std::string cloudDeviceguid;
  bool haveRightBtn = false;
  bool noChangeTitle = false;
  bool webReachability = false;

  std::shared_ptr<WKWebView> wkWebView;
  bool loadSuccess = false;
  bool isloadAlipay = false;
  bool sendNotice = false;
  std::shared_ptr<BaseTitleView> baseTitleV;
  std::shared_ptr<QLAlertView> helpAlert;
  std::shared_ptr<UIButton> rightButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void creatWebView();
  void setTitleV();
  void ShowCloudHelp();
  void getCloudURL();
  void gotoMyCloudViewWithURLString(const std::string& address);
  void reloadCloudWebView();
  void backCloudWebView();
  void buySuccess();
  void gotoWebVCWithRequest(const NSURLRequest& request);
  void BackClick() override;
  void applicationDidEnterBackground();
  // The payment package's result dictionary ("resultCode", "returnUrl").
  void payResult(const Json::Value& result);

  // WKNavigationDelegate
  void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didStartProvisionalNavigation(WKWebView& webView) override;
  void didCommitNavigation(WKWebView& webView) override;
  void didFinishNavigation(WKWebView& webView) override;
  void didFailProvisionalNavigation(WKWebView& webView, const NSError& error) override;

  // QLAlertViewDelegate
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 private:
  std::shared_ptr<HVWebViewController> me();
  void webTitleChanged(const std::string& title);
};
