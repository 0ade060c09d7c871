// System alerts: UIAlertController (alerts and action sheets, presented like any controller) and the older
// UIAlertView with its delegate. Both show on the key window; a person taps a button, a test answers by title.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

enum UIAlertControllerStyle { UIAlertControllerStyleActionSheet = 0, UIAlertControllerStyleAlert };
enum UIAlertActionStyle { UIAlertActionStyleDefault = 0, UIAlertActionStyleCancel, UIAlertActionStyleDestructive };

class UIAlertAction {
 public:
  using Handler = std::function<void(const std::shared_ptr<UIAlertAction>& action)>;
  static std::shared_ptr<UIAlertAction> actionWithTitle(const std::string& title, UIAlertActionStyle style,
                                                        Handler handler);
  std::string title;
  UIAlertActionStyle style = UIAlertActionStyleDefault;
  bool enabled = true;
  Handler handler;
};

class UIAlertController : public UIViewController {
 public:
  static std::shared_ptr<UIAlertController> alertControllerWithTitle(const std::string& title,
                                                                     const std::string& message,
                                                                     UIAlertControllerStyle style);
  std::string message;
  UIAlertControllerStyle preferredStyle = UIAlertControllerStyleAlert;
  const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
  void addAction(const std::shared_ptr<UIAlertAction>& action);
  void addTextFieldWithConfigurationHandler(const std::function<void(UITextField& field)>& configure);
  const std::vector<std::shared_ptr<UITextField>>& textFields() const { return fields_; }
  // Taps the button of that title: dismisses the alert, then runs the action's handler. False when there is
  // no enabled button of that title.
  bool tapButtonWithTitle(const std::string& title);
  void loadView() override;

 private:
  std::vector<std::shared_ptr<UIAlertAction>> actions_;
  std::vector<std::shared_ptr<UITextField>> fields_;
};

class UIAlertView;

class UIAlertViewDelegate {
 public:
  virtual ~UIAlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(UIAlertView& alert, long index) {
    (void)alert;
    (void)index;
  }
};

class UIAlertView : public UIView {
 public:
  // The cancel button is index 0 when given; the others follow in order.
  UIAlertView(const std::string& title, const std::string& message, std::weak_ptr<UIAlertViewDelegate> delegate,
              const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
  std::string title, message;
  std::weak_ptr<UIAlertViewDelegate> delegate;
  long cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
  long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
  std::string buttonTitleAtIndex(long index) const;
  // Shows the alert over the key window (it stays alive until a button is tapped).
  void show();
  void dismissWithClickedButtonIndex(long index, bool animated);
  bool isVisible() const { return visible_; }
  // The alerts on screen now, oldest first.
  static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();
  void layoutSubviews() override;

 private:
  std::vector<std::string> buttons_;
  bool hasCancel_ = false;
  bool visible_ = false;
};
