// Controls that hold a value and report its changes with UIControlEventValueChanged: the switch (a tap flips
// it), the slider (the thumb follows the finger) and the page control (a tap beside the current dot moves one
// page towards it).
#pragma once

#include "platform/uikit/controls.h"

class UISwitch : public UIControl {
 public:
  explicit UISwitch(CGRect frame = CGRectZero);
  bool isOn() const { return on_; }
  // In code: no ValueChanged, as on the phone.
  void setOn(bool on, bool animated = false);
  std::shared_ptr<UIColor> onTintColor;
  void drawRect(CGRect rect) override;

 protected:
  void tapped() override;

 private:
  bool on_ = false;
};

class UISlider : public UIControl {
 public:
  explicit UISlider(CGRect frame = CGRectZero);
  double value() const { return value_; }
  // Clamped to the limits; in code: no ValueChanged.
  void setValue(double value, bool animated = false);
  double minimumValue = 0;
  double maximumValue = 1;
  // Whether ValueChanged comes while the thumb moves (else once, as it is let go).
  bool continuous = true;
  std::shared_ptr<UIColor> minimumTrackTintColor, maximumTrackTintColor;
  // The thumb's picture for a state (nil: the round white thumb); a state without one shows the normal
  // state's. The thumb takes the picture's size, and the track runs between its centre's end positions.
  void setThumbImage(const std::shared_ptr<UIImage>& image, unsigned state);
  std::shared_ptr<UIImage> thumbImageForState(unsigned state) const;
  std::shared_ptr<UIImage> currentThumbImage() const { return thumbImageForState(this->state()); }
  std::string dumpImageName() const override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void drawRect(CGRect rect) override;

 protected:
  // Subclasses name themselves (the system volume view's "MPVolumeSlider").
  UISlider(const std::string& className, CGRect frame);
  void tracked(CGPoint point) override;

 private:
  double valueAt(CGPoint point) const;
  double thumbWidth() const;
  double value_ = 0;
  std::map<unsigned, std::shared_ptr<UIImage>> thumbImages_;
  bool moved_ = false;
};

class UIPageControl : public UIControl {
 public:
  explicit UIPageControl(CGRect frame = CGRectZero);
  long numberOfPages() const { return pages_; }
  void setNumberOfPages(long n);
  long currentPage() const { return current_; }
  // Clamped to the pages.
  void setCurrentPage(long page);
  bool hidesForSinglePage = false;
  std::shared_ptr<UIColor> pageIndicatorTintColor, currentPageIndicatorTintColor;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void drawRect(CGRect rect) override;

 private:
  long pages_ = 0, current_ = 0;
};
