// Two published packages the screens use, by kind: the dialog container (a custom view in a white box with
// a row of buttons, over a dimmed key window) and the date selection sheet (a date picker in a sheet at the
// bottom of the screen with Select and Cancel, reporting to its delegate).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/uikit/picker.h"
#include "platform/uikit/view_controller.h"

class DialogContainer;

class DialogContainerDelegate {
 public:
  virtual ~DialogContainerDelegate() = default;
  virtual void dialogButtonTouchUpInside(DialogContainer& dialog, long buttonIndex) {
    (void)dialog;
    (void)buttonIndex;
  }
};

class DialogContainer : public UIView {
 public:
  static constexpr double kButtonHeight = 50;
  DialogContainer();

  // The dialog's content (laid out by the screen) and its buttons, left to right.
  std::shared_ptr<UIView> containerView;
  std::vector<std::string> buttonTitles{"Close"};
  bool useMotionEffects = false;  // kept for the calling code; nothing moves with the device here
  std::weak_ptr<DialogContainerDelegate> delegate;
  // Called with the button's index when no delegate takes it (or as well, when both are set).
  std::function<void(DialogContainer& dialog, long buttonIndex)> onButtonTouchUpInside;

  // Over the whole key window; nothing without one.
  void show();
  void close();
  // The buttons as shown (tests tap them).
  const std::vector<std::shared_ptr<UIButton>>& buttons() const { return buttons_; }
  std::shared_ptr<UIView> dialogView() const { return box_; }

 private:
  void pressed(long index);
  std::shared_ptr<UIView> box_;
  std::vector<std::shared_ptr<UIButton>> buttons_;
};

class DateSelectionSheet;

class DateSelectionSheetDelegate {
 public:
  virtual ~DateSelectionSheetDelegate() = default;
  virtual void dateSelectionSheetDidSelectDate(DateSelectionSheet& sheet, const NSDate& date) {
    (void)sheet;
    (void)date;
  }
  virtual void dateSelectionSheetDidCancel(DateSelectionSheet& sheet) { (void)sheet; }
};

class DateSelectionSheet : public UIViewController {
 public:
  DateSelectionSheet();
  std::weak_ptr<DateSelectionSheetDelegate> delegate;
  // The sheet's picker (date mode by default); set it up before showing.
  std::shared_ptr<UIDatePicker> datePicker() const { return picker_; }
  // Presented over `presenter`, animated.
  void showFrom(const std::shared_ptr<UIViewController>& presenter);
  // The buttons' actions: each dismisses the sheet, then tells the delegate once.
  void select();
  void cancel();

  void viewDidLoad() override;

 private:
  void finish(bool selected);
  std::shared_ptr<UIDatePicker> picker_;
  bool finished_ = false;
};
