// The gesture-lock screen behind every lock step: record a new pattern (mode 2), confirm it or verify the
// pattern in force (mode 0), and unlock the application at start (mode 1, five attempts). It owns the pad and
// chains a flow's steps by pushing further instances of itself.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/account/GestureView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"

class GestureViewController : public BaseViewController, public caseDelegate, public QLAlertViewDelegate {
 public:
  explicit GestureViewController(long caseMode = 0) : mode(caseMode) {}
  static std::shared_ptr<GestureViewController> initWithCaseMode(long caseMode) {
    return std::make_shared<GestureViewController>(caseMode);
  }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  bool verification(const std::string& pattern) override;
  bool resetPassword(const std::string& pattern) override;
  void btnClick();
  void closeClick();
  void pop();
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // Whether the current pattern has been verified in a change flow and the new one is still to come.
  static bool& isChangeVerified();
  // The new pattern of a change flow, kept apart until it is confirmed (the old one stays in force till then).
  static std::string& pendingPattern();

  long mode = 0;
  bool isFormer = false;
  bool resetPasswordFlag = false;
  bool isChangePwd = false;
  bool isClosePwd = false;
  bool isShowAgin = false;
  int inputCnt = 0;
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UILabel> oneInfoLable;
  std::string oneInfoLableSave;
  std::shared_ptr<UIButton> passwordBtn;
  std::shared_ptr<GestureView> tentacleView;
  std::vector<std::shared_ptr<PasswordButton>> buttonArray;
  std::shared_ptr<QLAlertView> passwordAlert;

 private:
  std::shared_ptr<GestureViewController> self();
  void showError(const std::string& text);
  void pushStep(long nextMode, bool former, bool confirm, bool change, bool again);
  void lockOut(const std::string& hudKey, double seconds, bool toLogin);
};
