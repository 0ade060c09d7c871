// The bar that slides in at the bottom of a page in edit mode: a row of equal buttons (download, delete) acting
// on the marked items. The owner makes the buttons, shows and dismisses the bar and enables its buttons as
// marks change; the bar reports a tapped button by its index, and tells the owner when it came in or went.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

class HVEditionBar;

class HVEditionBarDelegate {
 public:
  virtual ~HVEditionBarDelegate() = default;
  virtual void didItemSelected(int64_t index, const std::shared_ptr<UIButton>& item) = 0;
  virtual void onCancel() = 0;
  virtual void onShow() = 0;
};

class HVEditionBar : public UIControl {
 public:
  // The bar over the given buttons (each titled, coloured and sized by its owner), in their order.
  static std::shared_ptr<HVEditionBar> initWithArray(const std::vector<std::shared_ptr<UIButton>>& buttons);
  HVEditionBar();

  std::weak_ptr<HVEditionBarDelegate> delegate;
  bool isShowing() const { return isShowing_; }
  bool isEnabel() const { return isEnabel_; }
  int64_t itemCount() const { return itemCount_; }
  std::shared_ptr<UIButton> downLoadBtn, cancelBtn;

  // Over the page's view at the bottom of the screen; nothing while showing or without a page.
  void show(const std::shared_ptr<UIViewController>& page);
  // Slides out and goes; nothing while hidden.
  void dismiss();
  // Enables or disables the download and delete buttons (others stay as they are).
  void setIsEnabel(bool enabled);
  void buttonClick(const std::shared_ptr<UIButton>& button);

  // The bar's height, 101/720 of the screen's shorter side.
  static double barHeight();

 private:
  void build(const std::vector<std::shared_ptr<UIButton>>& buttons);
  bool isShowing_ = false, isEnabel_ = false;
  int64_t itemCount_ = 0;
};
