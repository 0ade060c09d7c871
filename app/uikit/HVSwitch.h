// The application's own on/off switch: a coloured track with a round knob carrying the text, or pictures
// (background, knob) with a text beside the knob in one of two layouts. A tap or a swipe either way flips
// it and tells the delegate the new state with the caller's `row`; `setIsOn` never tells anyone.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"

class HVSwitchChangeDelegate {
 public:
  virtual ~HVSwitchChangeDelegate() = default;
  virtual void HVSwitchChange(bool isOn, int row) {
    (void)isOn;
    (void)row;
  }
};

class HVSwitch : public UIView {
 public:
  // The colour kind; nil arguments take the defaults. It starts off.
  static std::shared_ptr<HVSwitch> initWithFrame(CGRect frame, std::shared_ptr<UIFont> textFont, std::string onText,
                                                 std::string offText, std::shared_ptr<UIColor> onBackGroundColor,
                                                 std::shared_ptr<UIColor> offBackGroundColor,
                                                 std::shared_ptr<UIColor> onButtonColor,
                                                 std::shared_ptr<UIColor> offButtonColor,
                                                 std::shared_ptr<UIColor> onTextColor,
                                                 std::shared_ptr<UIColor> offTextColor);
  // The image kind; only the frame's origin is kept, the layout sets the size. `newType` 1: the images'
  // own sizes; 2: scaled with the screen.
  static std::shared_ptr<HVSwitch> initWithFrameImages(CGRect frame, std::shared_ptr<UIFont> textFont,
                                                       std::shared_ptr<UIImage> onBackGroundImage,
                                                       std::shared_ptr<UIImage> offBackGroundImage,
                                                       std::shared_ptr<UIImage> onButtonImage,
                                                       std::shared_ptr<UIImage> offButtonImage, std::string onText,
                                                       std::string offText, std::shared_ptr<UIColor> onTextColor,
                                                       std::shared_ptr<UIColor> offTextColor, bool isOn, int newType);

  bool isOn() const { return isOn_; }
  // Stores the state and lays the switch out again (0.2 s animation); the delegate hears nothing.
  void setIsOn(bool on);
  // The gestures' action: flips the state, then tells the delegate.
  void changeState();

  bool isImageSwitch = false;
  int newType = 1;
  int row = 0;
  std::weak_ptr<HVSwitchChangeDelegate> delegate;

  std::string onText, offText;
  std::shared_ptr<UIFont> textFont;
  std::shared_ptr<UIColor> textOnColor, textOffColor;
  std::shared_ptr<UIColor> bgOnColor, bgOffColor, btnOnColor, btnOffColor;
  std::shared_ptr<UIImage> bgOnImage, bgOffImage, btnOnImage, btnOffImage;

  // Colour kind: the knob and its label (made on first use).
  std::shared_ptr<UIView> btnView();
  std::shared_ptr<UILabel> contentLabel();
  // Image kind.
  std::shared_ptr<UIImageView> bgImv, btnImv;
  std::shared_ptr<UILabel> textlable;
  std::shared_ptr<UITapGestureRecognizer> tapGes();
  std::shared_ptr<UISwipeGestureRecognizer> leftSwipeGestureRecognizer();
  std::shared_ptr<UISwipeGestureRecognizer> rightSwipeGestureRecognizer();

  explicit HVSwitch(CGRect frame);

 private:
  void createUI();
  void turnOn();
  void turnOff();
  void createUIT();
  void newCreateUIT();
  void relayout();
  void addGestures();
  // The swipe recogniser of `slot`, made on first use.
  std::shared_ptr<UISwipeGestureRecognizer> swipe(std::shared_ptr<UISwipeGestureRecognizer>& slot, unsigned direction);
  CGSize textSize(const std::string& text) const;

  bool isOn_ = false;
  std::shared_ptr<UIView> btnView_;
  std::shared_ptr<UILabel> contentLabel_;
  std::shared_ptr<UITapGestureRecognizer> tapGes_;
  std::shared_ptr<UISwipeGestureRecognizer> leftSwipe_, rightSwipe_;
};
