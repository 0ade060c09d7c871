// The splash screen: a launch picture (the saved advert picture of the user's language when there is one),
// an optional splash advert of one of two advertising SDKs, a background refresh of the saved picture, and
// exactly one hand-over to the application delegate.
//
// Threads: main thread; mainLogin may be called from any thread and hops to the main queue.
#pragma once

#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVDefaultViewController;

// The two advertising SDKs' splash adverts. Their events come back through the splash's first* and second*
// methods. The default stands for SDKs this build does not carry: both report at once that no advert is
// available.
class SplashAdvertSdk {
 public:
  virtual ~SplashAdvertSdk() = default;
  virtual void startFirst(const std::shared_ptr<HVDefaultViewController>& splash);
  virtual void startSecond(const std::shared_ptr<HVDefaultViewController>& splash, const std::string& placement);
  // The SDKs the splash screens use (tests install scripted ones).
  static std::shared_ptr<SplashAdvertSdk>& shared();
};

class HVDefaultViewController : public BaseViewController {
 public:
  HVDefaultViewController() = default;
  ~HVDefaultViewController() override;

  void layoutDidLoaded(UIViewController&) override;
  void mainLogin();
  void login();
  void background() { mainLogin(); }
  void savedAdImage();
  void setBottomView();
  void getFlag();
  void setImageWithFlag(long flag);

  // First SDK's events.
  void firstAdLoaded();
  void firstAdFailed();
  void firstAdClicked() { clicked_ = true; }
  void firstAdWillClose();
  void firstAdPageClosed() { mainLogin(); }
  // Second SDK's events.
  void secondAdLoaded() { showAdSuccess = true; }
  void secondAdShown() { showAdSuccess = true; }
  void secondAdFailed();
  void secondAdClosed() { mainLogin(); }
  void secondAdPageWillClose();

  // The picture suffix of a language ("ch", "tw", "en"; empty for any other).
  static std::string suffixFor(const std::string& language);

  bool needCheckNet = false;
  bool loginOperation = false;
  bool showAdSuccess = false;
  std::shared_ptr<UIImageView> showImageView;
  std::shared_ptr<UIImageView> bottomImageView;
  std::shared_ptr<UIView> brandStrip;
  // What was chosen, by name (a picture file may be missing).
  std::string launchImageName;
  std::string secondLaunchImageName;
  // Hands over (default: the application delegate's logininWithOutView).
  std::function<void()> handOver;

 private:
  static std::string HVNetInfoName();
  bool clicked_ = false;
  std::string suffix_;
};
