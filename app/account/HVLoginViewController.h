// The login page: account and password, the login through the account session facade and the hand-over to
// the main screen; the entries to registration, password recovery, the live video's experience mode and the
// log viewer; the drop-down of saved accounts and the agreement line with its first-run alert. One instance
// serves the whole process.
//
// Threads: main thread; loginCallBackWithStatus comes on the account library's thread and hops to the main
// queue.
#pragma once

#include <memory>
#include <string>

#include "BizAccSDK/Account.h"
#include "app/account/HVUserListView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/text_view.h"

class HVLoginViewController : public BaseViewController,
                              public UITextFieldDelegate,
                              public UITextViewDelegate,
                              public QLKAccountloginDelegate,
                              public userListDelegate,
                              public QLAlertViewDelegate {
 public:
  static std::shared_ptr<HVLoginViewController> shareLoginVC();
  // Drops the process's instance (tests).
  static void resetShared();

  HVLoginViewController();
  ~HVLoginViewController() override;

  void layoutDidLoaded(UIViewController&) override;
  void viewWillAppear(bool animated) override;
  void layoutWillAppear(UIViewController&) override;
  void viewDidAppear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  void loginClicked();
  static bool checkoutUserName(const std::string& text) { return !text.empty(); }
  static bool checkoutPassword(const std::string& text) { return !text.empty(); }
  void loginCallBackWithStatus(int status) override;
  void showLoginErrorInfoWithStatus(int status);
  void showLoginError();
  void gotoMainViewController();
  void setUser();
  void lookPassWordClick();
  void delUserClick();
  void delPassWordClick();
  void handleSingleFingerEvent();
  void registerClick();
  void noDeviceLoginClick();
  void longPressToDo(UIGestureRecognizer& g);
  void gotologoVC();
  void saveUserToDB();
  void showUserListClick();

  // Text fields.
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  bool textFieldShouldReturn(UITextField& field) override;

  // Saved accounts.
  void didSelectItem(const std::string& user) override;
  void clearTextfield() override;
  void hiddenView() override;
  void updateFrame(int count) override;
  void onShow() override {}
  void onHide() override;

  // Agreement.
  void creatAlertView();
  bool textViewShouldInteractWithURLInRange(UITextView& textView, const std::string& url, NSRange range) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UITextField> userTextField;
  std::shared_ptr<UITextField> passwordTextField;
  std::shared_ptr<UIButton> loginBtn;
  std::shared_ptr<UIButton> delUser, delPassWord;
  std::shared_ptr<UIButton> showUserList;
  std::shared_ptr<UIButton> lookPassWord;
  std::shared_ptr<UIImageView> userTextFieldLine, passwordTextFieldLine;
  std::shared_ptr<UILabel> forgetPassWordLable, registLable;
  std::shared_ptr<UILabel> noDeviceLogin;
  std::shared_ptr<HVUserListView> userListView;
  std::shared_ptr<NSTimer> timer;
  int64_t loginTime = 0;
  bool showLoginSuccess = false;
  bool reEdit = false;
  bool isChangeEye = false;
  bool isFirstComein = false;
  bool isPushAgreement = false;
  std::shared_ptr<QLAlertView> tipAlertView;
  std::shared_ptr<UITextView> agreementTextView;
  std::shared_ptr<QLAlertView> codeAlertView;
  std::shared_ptr<UIView> probeWebView;

  // Alert tags.
  static constexpr long kAgreementTag = 101;
  static constexpr long kLogCodeTag = 102;

 private:
  std::shared_ptr<HVLoginViewController> self();
  void buildViews();
  void buildAgreementLine();
  void placeLowerPart(double shift);
  void arrangeArrowByAccounts();
  void pauseTimer();
  void openDocument(const std::string& scheme);
  void showAgreementWhenKey(int triesLeft);
  void sendVisit();
  std::shared_ptr<NSNotificationObserver> visitObserver_;
  // The attempt ended without the page taking its result (refused at once, or dropped while another page was
  // in front): the timer stops after its next tick instead of repeating its time-out message.
  bool attemptOver_ = false;
};
