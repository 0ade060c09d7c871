// The accessory pairing page: the maker's accessory catalogue in the user's language; choosing a kind (an
// address carrying "device=<kind>") lays the kind's learning page over the whole window, asks the camera to learn
// that kind and counts 15 seconds. The camera's answer closes the overlay: on success the rename page opens for
// the new accessory, on failure a toast says why; the time-out and the back button close it silently.
//
// Only HTTPS addresses on the catalogue host are followed, and only they are read for a kind.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/alarm/zones/ThirdAlarmPort.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/media/web_view.h"

class HVThirdAlarmDevConfigViewController : public BaseViewController,
                                            public WKNavigationDelegate,
                                            public QLThirdAlarmManagerDelegate {
 public:
  static constexpr long kLearnTicks = 15;

  int selectLocalChannel = 1;
  std::shared_ptr<WKWebView> webView;
  std::shared_ptr<UIView> helpIView;
  std::shared_ptr<NSTimer> addDeviceTimer;
  long countNum = 0;
  long deviceType = 0;
  std::shared_ptr<QLThirdAlarmModel> model;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initDevicesWebView();
  // "ch", "tw" or "en" by the phone's first language.
  static std::string languageCode();
  // The integer after the first `key` up to the next "&"; 0 when the key or its digits are missing.
  static long getValue(const std::string& key, const std::string& text);
  static std::string percentDecoded(const std::string& text);

  void decidePolicyForNavigationAction(WKWebView& web, const WKNavigationAction& action,
                                       std::function<void(WKNavigationActionPolicy)> decisionHandler) override;
  void didStartProvisionalNavigation(WKWebView& web) override;
  void didCommitNavigation(WKWebView& web) override;
  void didFinishNavigation(WKWebView& web) override;
  void didFailProvisionalNavigation(WKWebView& web, const NSError& error) override;

  void addLockDeviceByWeb(long kind, const std::string& url);
  void startTimer();
  void stopTimer();
  void removeLearnView();
  void timeOut();
  void BackClick() override;
  void gotoEditNickViewController();

  void refreshThirdAlarms() override {}
  void refreshThirdAlarmAtIndex(long index, int type) override;
  void refreshFailedAtIndex(long index, int type, int reason) override;

  std::shared_ptr<ThirdAlarmPort> port();

 protected:
  virtual std::shared_ptr<ThirdAlarmPort> makePort();
  virtual std::shared_ptr<UIViewController> makeRenamePage();
  // The open-channel page also keeps the swipe-back gesture off and ends the busy indicator on a commit.
  virtual bool holdsSwipeBack() const { return true; }
  virtual bool commitEndsBusy() const { return true; }

 private:
  std::shared_ptr<ThirdAlarmPort> port_;
};
