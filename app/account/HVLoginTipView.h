// A full-window notice that the account was logged in elsewhere: a dimmed window, a panel with the message, a
// 15-second countdown and two buttons (log in again, log out). The choice, or log out when the countdown runs
// out, goes to the listener.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"

class reloginDelegate {
 public:
  virtual ~reloginDelegate() = default;
  virtual void reloginUser(bool relogin) { (void)relogin; }
};

class HVLoginTipView : public UIView {
 public:
  static std::shared_ptr<HVLoginTipView> make(CGRect frame);
  explicit HVLoginTipView(CGRect frame);
  ~HVLoginTipView() override;
  void showLoginTip();
  void refreshLasttime();
  void btnClick(long tag);
  void stopTimer();
  void updateFrame(CGRect frame);

  std::shared_ptr<reloginDelegate> delegate;
  std::shared_ptr<UIView> shadowView;
  std::shared_ptr<UIView> tipBackView;
  std::shared_ptr<UILabel> tipLabel;
  std::shared_ptr<UILabel> timeLabel;
  std::shared_ptr<NSTimer> timer;
  int64_t timeAll = 14;

 private:
  void build();
};
