// The card shown over a dimmed screen when a scanned cat-eye number is too old to carry a check digest: the
// title "newVersionTitle", the text "cat_foundNewVersion" and one button that tells the delegate and closes
// the dimmed layer.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"

class HVCatClickDelegate {
 public:
  virtual ~HVCatClickDelegate() = default;
  virtual void catCallBack() {}
};

class HVCatUpdateAlertView : public UIView {
 public:
  static std::shared_ptr<HVCatUpdateAlertView> initWithFrame(CGRect frame);
  // The height the callers give the card: 190 plus the text's height at system font 15 within 240 points.
  static double cardHeight();

  std::shared_ptr<HVCatClickDelegate> catClickDelegate;  // kept for the card's lifetime
  std::shared_ptr<UIButton> button;
  void btnClicked();

 private:
  explicit HVCatUpdateAlertView(CGRect frame) : UIView("HVCatUpdateAlertView", frame) {}
  void build();
};
