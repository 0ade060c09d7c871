// The ring that shows how far the wait for a new device has come: a background ring, the progress growing
// clockwise from the top (or a gauge between -endAngle and +endAngle), an inner disc and the percentage or a
// title in the middle.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"

class CircularProgressView : public UIView {
 public:
  static std::shared_ptr<CircularProgressView> initWithFrame(CGRect frame);

  float percent() const { return percent_; }
  void setPercent(float percent);
  float width = 0;  // ring thickness; 0 means 3
  std::string title;
  std::shared_ptr<UIFont> titleFont;
  bool isTitleHidden = false;
  std::shared_ptr<UIColor> centerColor = UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1);
  std::shared_ptr<UIColor> arcBackColor = UIColor::colorWithRed(19 / 255.0, 205 / 255.0, 167 / 255.0, 0.4);
  std::shared_ptr<UIColor> arcFinishColor = UIColor::colorWithRed(19 / 255.0, 206 / 255.0, 167 / 255.0, 1);
  std::shared_ptr<UIColor> arcUnfinishColor = UIColor::colorWithRed(19 / 255.0, 206 / 255.0, 167 / 255.0, 1);
  double startAngle = 0;
  double endAngle = 0;

  void drawRect(CGRect rect) override;
  // The centre text for these values.
  static std::string centerText(float percent, const std::string& title, bool hidden);
  std::shared_ptr<UILabel> centerLabel() const { return label_; }

 private:
  explicit CircularProgressView(CGRect frame) : UIView("CircularProgressView", frame) {}
  float percent_ = 0;
  double lastEnd_ = 0;
  std::shared_ptr<UILabel> label_;
};
