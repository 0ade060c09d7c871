// The busy overlay of one view (a video tile while it connects, a list while devices are sought): it blacks
// the view out and shows a spinning gradient ring with a one-line status text beside it, sized by how many
// video windows share the screen (1, 4, 9 or 16). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/layer.h"

// Four gradient quadrants masked to a thin circle with a small gap, the colour running clockwise.
class LSGraintCircleLayer : public CALayer {
 public:
  static std::shared_ptr<LSGraintCircleLayer> layerWithWithBounds(CGRect bounds, CGPoint position,
                                                                  const std::shared_ptr<UIColor>& from,
                                                                  const std::shared_ptr<UIColor>& to, double lineWidth);
  std::string className() const override { return "LSGraintCircleLayer"; }
  // count + 1 colours evenly from `from` to `to`.
  static std::vector<std::shared_ptr<UIColor>> graintFromColor(const std::shared_ptr<UIColor>& from,
                                                               const std::shared_ptr<UIColor>& to, long count);
  static std::shared_ptr<UIColor> midColorWithFromColor(const std::shared_ptr<UIColor>& from,
                                                        const std::shared_ptr<UIColor>& to, double progress);
};

class LSProgressHUD : public UIView {
 public:
  LSProgressHUD(CGRect frame, long windowNumber);
  static std::shared_ptr<LSProgressHUD> showToView(const std::shared_ptr<UIView>& view, const std::string& message,
                                                   long windowNumber);
  static std::shared_ptr<LSProgressHUD> showWithMessage(const std::string& message, long windowNumber);
  static std::shared_ptr<LSProgressHUD> show() { return showWithMessage("", 1); }
  // Removes the topmost HUD of the view (one a call).
  static void hideFromView(const std::shared_ptr<UIView>& view);
  static void hideForView(const std::shared_ptr<UIView>& view) { hideFromView(view); }
  static void hide();
  static bool existFromView(const std::shared_ptr<UIView>& view);
  // Lays every HUD of the view out again to the view's bounds, its ring and text in the middle: a view resized
  // by a turn does not do it itself.
  static void fitToView(const std::shared_ptr<UIView>& view);
  // Lays the topmost HUD out again for a resized tile: the text's measured size and the new font size.
  static void changeFrameView(const std::shared_ptr<UIView>& view, CGSize textSize, int fontSize);
  static void setBackgroundColorWithColor(const std::shared_ptr<UIColor>& background,
                                          const std::shared_ptr<UIColor>& textColor,
                                          const std::shared_ptr<UIColor>& fromCircleColor,
                                          const std::shared_ptr<UIColor>& toCircleColor,
                                          const std::shared_ptr<UIView>& view);
  // The label's font size for a number of video windows.
  static double fontSizeForWindowNumber(long n);

  LSProgressHUD& setViewsMessageAndFrame(const std::string& message, const std::shared_ptr<UIView>& view);
  void updateProgress();

  std::shared_ptr<UIView> contentView;
  std::shared_ptr<UILabel> messageLabel;
  std::shared_ptr<LSGraintCircleLayer> circleLayer;
  std::weak_ptr<UIView> bgView;

 private:
  void setupViewsWindowNumber(long n);
  void relayout(double w, double h, const std::shared_ptr<UIColor>& from, const std::shared_ptr<UIColor>& to);
  void spin();
  CGSize measure(const std::string& text) const;
};
