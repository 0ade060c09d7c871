// The store tab: the maker's shop on an outside storefront, shown in the storefront package's web view with the
// account logged in to the storefront through the application server's gateway (its access token and cookie
// handed to the package before the first shop page loads). One shared page for the life of the tab bar; its
// destruction logs the account out of the storefront again.
//
// Threads: main thread; the shared-page getter and drop take a lock.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "app/cloud/HVStorefrontWebView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/KTPageControl.h"
#include "app/uikit/QLAlertView.h"

class HVStoreViewController : public BaseViewController,
                              public HVStorefrontWebViewDelegate,
                              public QLAlertViewDelegate {
 public:
  HVStoreViewController();
  ~HVStoreViewController() override;

  static std::shared_ptr<HVStoreViewController> shareStoreVC();
  // Drops the shared page (the next shareStoreVC makes a new one).
  static std::shared_ptr<HVStoreViewController> storeVCDealloc();

  std::string indexUrl;
  std::string webRequest;  // set by the opener; the page never loads it
  long type = 0;           // set by the opener; the page never reads it
  std::shared_ptr<HVStorefrontWebView> webView;
  bool loadSuccess = false;
  std::string linkStr;
  std::shared_ptr<UIButton> leftNavBtn, shareBtn;
  std::shared_ptr<BaseTitleView> baseTitleV;
  bool isShow = false;

  void setIndexUrl(const std::string& url) { indexUrl = url; }
  void setWebRequest(const std::string& request) { webRequest = request; }
  void setType(long t) { type = t; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loginAndloadUrl(const std::string& address);
  void loadWithString(const std::string& address);
  void BackClicked();
  void gotoShare();
  void rightBarClicked(const std::shared_ptr<UIButton>& sender) override;
  void setNavBarItem();
  void setTitleV();

  // The storefront login's parameters for the current account (client id and secret, then as far as the
  // account's row gives them: open_user_id, nick_name, telephone); null when the account has neither phone nor
  // mail.
  static Json::Value loginParameters();

  bool storefrontShouldStartLoad(HVStorefrontWebView& web, const NSURLRequest& request) override;
  void storefrontDidStartLoad(HVStorefrontWebView& web) override;
  void storefrontDidFinishLoad(HVStorefrontWebView& web) override;
  void storefrontDidFailLoad(HVStorefrontWebView& web, const NSError& error) override;
  void storefrontDidReceiveNotice(HVStorefrontWebView& web, const std::string& kind) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

 private:
  std::weak_ptr<HVStoreViewController> weakSelf();
  // Sends the login; `done` gets the reply's data, `failed` any failure.
  static void sendLogin(const Json::Value& params, std::function<void(const Json::Value&)> done,
                        std::function<void()> failed);
  void setTitleFromPage(bool dismissHud);
  // Shows the navigation items and title as they are now.
  void refreshBar();
};
