// The small panel over the video area where the user picks how many windows the multi view shows: four, nine
// or sixteen. It reports the choice and stays open; closing it is the receiver's business.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/controls.h"

class HVChangeScreenClickDelegate {
 public:
  virtual ~HVChangeScreenClickDelegate() = default;
  virtual void switchScreenNumber(int windowNumber) { (void)windowNumber; }
};

class HVChangeMoreView : public UIView {
 public:
  // index 1, 2 or 3 marks four, nine or sixteen windows; any other marks none.
  static std::shared_ptr<HVChangeMoreView> initWithFrame(CGRect frame, int index);

  std::weak_ptr<HVChangeScreenClickDelegate> delegate;
  std::function<void()> touchBlock;
  int selectIndex = 0;

  void tapClick(const std::shared_ptr<UIButton>& sender);
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

 private:
  explicit HVChangeMoreView(CGRect frame);
  void build(int index);
  void mark(int i, bool on);
};
