// Names a newly paired accessory: one text field (at most 10 characters with a simplified-Chinese keyboard, 20
// otherwise), and a confirm button that sends the trimmed name as an edit, which also switches the accessory on.
// On success the user goes back to the accessory list.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "app/alarm/zones/ThirdAlarmPort.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"

class HVThirdAlarmEditNickViewController : public BaseViewController,
                                           public UITextFieldDelegate,
                                           public QLThirdAlarmManagerDelegate {
 public:
  int selectLocalChannel = 1;
  std::shared_ptr<UITextField> textFieldNick;
  std::string strTextFieldIndex;
  std::shared_ptr<UIButton> confirmButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void initContentView();
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  void finishEditDeviceNick();
  // The key of the toast a trimmed name earns ("" when it may be sent).
  static std::string checkoutNickName(const std::string& trimmed);
  static std::string trimmed(const std::string& text);
  // Characters the field takes: 10 with a simplified-Chinese keyboard, 20 otherwise.
  static long lengthLimit();

  void refreshThirdAlarmAtIndex(long index, int type) override;
  void refreshFailedAtIndex(long index, int type, int reason) override;

  std::shared_ptr<ThirdAlarmPort> port();

 protected:
  virtual std::shared_ptr<ThirdAlarmPort> makePort();
  // The list to go back to: the first of its class in the navigation stack.
  virtual bool isList(const std::shared_ptr<UIViewController>& vc) const;

 private:
  std::shared_ptr<ThirdAlarmPort> port_;
};
