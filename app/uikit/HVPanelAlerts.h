// Self-drawn panels that a screen puts into a container of its own (a dimming view) and that close by
// removing that container: a framed panel with any content, a framed single-choice list, and a bottom
// sheet with "delete" and "cancel". Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class HVAlertListView;

class HVAlertSureButtonClickDelegate {
 public:
  virtual ~HVAlertSureButtonClickDelegate() = default;
  virtual void alertSureCallBackWithIndex(int index) { (void)index; }
  virtual void alertListView(HVAlertListView& view, int index) { (void)view, (void)index; }
};

// Header picture, white panel, title and the 30-point buttons (tag 101 outlined, 102 filled).
class HVPanelFrame : public UIView {
 public:
  std::shared_ptr<UIImageView> headerView;
  std::shared_ptr<UIView> panel;
  std::shared_ptr<UILabel> titleLabel;

 protected:
  HVPanelFrame(CGRect frame, const std::string& title, const char* header);
  std::shared_ptr<UIButton> addButton(const std::string& key, CGRect frame, bool filled, long tag);
  virtual void btnClicked(const std::shared_ptr<UIButton>& sender) = 0;
  void closeContainer();
};

class HVAlertView : public HVPanelFrame {
 public:
  // `buttonType` 0: "cancel" and "sure"; 1: one "sure" that only closes; other: no button.
  static std::shared_ptr<HVAlertView> initWithFrame(CGRect frame, const std::string& title,
                                                    const std::shared_ptr<UIView>& view, int buttonType);
  // What the acting button ("sure" of type 0) performs.
  std::function<void()> action;
  void btnClicked(const std::shared_ptr<UIButton>& sender) override;
  HVAlertView(CGRect frame, const std::string& title) : HVPanelFrame(frame, title, "icon-vip-alert") {}
};

class HVAlertListView : public HVPanelFrame {
 public:
  // A choice outside the rows picks the last row.
  static std::shared_ptr<HVAlertListView> initWithFrame(CGRect frame, const std::string& titile,
                                                        const std::vector<std::string>& array, int selectedIndex);
  int selectedIndex = 0;
  std::string selectedTime;
  int alertType = 0;
  std::shared_ptr<HVAlertSureButtonClickDelegate> alertSureClickDelegate;
  std::shared_ptr<UIScrollView> scrollView;
  void buttonClicked(const std::shared_ptr<UIButton>& sender);
  void btnClicked(const std::shared_ptr<UIButton>& sender) override;
  HVAlertListView(CGRect frame, const std::string& title) : HVPanelFrame(frame, title, "Alert_head") {}

 private:
  std::vector<std::string> rows_;
};

class HVBottomAlertView : public UIView {
 public:
  static std::shared_ptr<HVBottomAlertView> initWithFrame(CGRect frame, const std::string& title);
  std::function<void()> action;  // what "delete" performs
  std::shared_ptr<UIButton> deleteButton, cancelButton;
  void btnClicked(const std::shared_ptr<UIButton>& sender);
  explicit HVBottomAlertView(CGRect frame) : UIView(frame) { setClassName("HVBottomAlertView"); }
};
