// Factories for the labels, buttons, text fields and image views the screens build, the header button with
// its underline bar, and the underlined text field. Actions are callables (the screens' target and
// selector); a callable must not hold the control strongly. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/uikit/QLKCreatImage.h"
#include "platform/uikit/controls.h"

class QLKControlFactory {
 public:
  using Action = std::function<void()>;
  static std::shared_ptr<UILabel> creatLabelWithFrame(CGRect frame, const std::shared_ptr<UIColor>& backgroundColor);
  // A tap on the label runs `action` when one is given.
  static std::shared_ptr<UILabel> creatLabelWithFrame(CGRect frame, const std::string& text,
                                                      const std::shared_ptr<UIFont>& font,
                                                      const std::shared_ptr<UIColor>& textColor, Action action);
  // The two texts one after the other, each in its own colour.
  static std::shared_ptr<UILabel> creatLabelWithFrame(CGRect frame, const std::string& textOne,
                                                      const std::string& textTow, const std::shared_ptr<UIFont>& font,
                                                      const std::shared_ptr<UIColor>& textOneColor,
                                                      const std::shared_ptr<UIColor>& textTowColor, Action action);
  static std::shared_ptr<ColorButton> creatButtonWithGradient(CGRect frame, const std::string& title, Action action,
                                                              long tag,
                                                              const std::vector<std::shared_ptr<UIColor>>& normal,
                                                              const std::vector<std::shared_ptr<UIColor>>& highlight,
                                                              int gradientType, int cornerRadius = 5);
  static std::shared_ptr<UIButton> creatButtonWithFrame(CGRect frame, const std::string& title, Action action, long tag,
                                                        const std::shared_ptr<UIColor>& backgroundColor);
  // Pictures as background (normal, highlighted) or as the button's image for `state` (selected or
  // highlighted).
  static std::shared_ptr<UIButton> creatButtonWithBackgroundImages(CGRect frame, const std::string& title,
                                                                   Action action, long tag,
                                                                   const std::shared_ptr<UIImage>& normal,
                                                                   const std::shared_ptr<UIImage>& highlighted);
  static std::shared_ptr<UIButton> creatButtonWithImages(CGRect frame, const std::string& title, Action action,
                                                         long tag, const std::shared_ptr<UIImage>& normal,
                                                         const std::shared_ptr<UIImage>& other, unsigned state);
  // A placeholder colour, when given, draws the placeholder in it.
  static std::shared_ptr<UITextField> creatTextFieldWithFrame(
      CGRect frame, const std::string& placeHolder, std::weak_ptr<UITextFieldDelegate> delegate, long tag,
      const std::shared_ptr<UIColor>& textColor, const std::shared_ptr<UIColor>& placeholderTextColor = nullptr);
  static std::shared_ptr<UIImageView> creatImageViewWithFrame(CGRect frame, const std::string& image);
};

// The label makers of the shared control helper and the label category.
namespace HVControlHelp {
std::shared_ptr<UILabel> labelWithText(const std::string& text);
// Wraps within 200 points, at least 36 high.
std::shared_ptr<UILabel> labelWithText(const std::string& text, int textFontSize);
CGSize textWidthWithText(const std::string& text, double fontSize, double height);
// `frame` raised to the height the text needs within its width; never lowered.
CGRect getSize(const std::string& text, CGRect labelFrame, double fontSize);
std::shared_ptr<UILabel> initWithText(const std::string& text, int fontSize, const std::shared_ptr<UIColor>& color,
                                      CGSize maxSize);
// An image view of the picture's size showing the bundle file "name.ext" (or its "@2x" form).
std::shared_ptr<UIImageView> imageViewWithImage(const std::string& fileName);
// A 100 x 45 button, or the size of the first given picture: background pictures for the normal and the
// selected states (empty names: none).
std::shared_ptr<UIButton> buttonWithTitile(const std::string& title, const std::string& normalImage,
                                           const std::string& horverimage);
// A text field of the bundle picture's size with the picture tiled behind it, the text after a label of
// `text` (13 points) on its left and a blank 10-point margin on its right. An empty file name takes
// "con_fieldUnSec.png".
std::shared_ptr<UITextField> textFieldWithLeftLabelText(const std::string& text, const std::string& backGroundImage);
// The same field with the placeholder and blank 10-point margins on both sides.
std::shared_ptr<UITextField> textFieldWithPlaceHold(const std::string& placeHold, const std::string& backGroundImage);
// The label of labelWithText(text, fontSize), its whole text underlined (from system version 6 on).
std::shared_ptr<UILabel> labelWithUnderLine(const std::string& text, int fontSize);
// Underlines the label's whole text.
void labelWithDownLine(UILabel& label);
}  // namespace HVControlHelp

// A text field over a thin bottom line; the field has tag 1001.
class NRXTextField : public UIView {
 public:
  static std::shared_ptr<NRXTextField> creatTextFieldWithFrame(CGRect frame, const std::string& placeHolder,
                                                               const std::shared_ptr<UIColor>& botttomColor);
  std::shared_ptr<UITextField> field() const;
  // A 20 x 20 picture at the field's left or right end.
  void setLetfImageWithString(const std::string& name);
  void setRighfImageWithString(const std::string& name);
  explicit NRXTextField(CGRect frame) : UIView(frame) { setClassName("NRXTextField"); }
};

// A tab-like header button: green title and an underline bar (tag 120) when chosen, grey without.
class HVHeadButton : public UIButton {
 public:
  static std::shared_ptr<HVHeadButton> initButtonWithFrame(CGRect frame, const std::string& title);
  // YES: not chosen (bar hidden, grey title); NO: chosen.
  void changeButtonStatus(bool status);
  explicit HVHeadButton(CGRect frame) : UIButton(frame, UIButtonTypeCustom) { setClassName("HVHeadButton"); }
};
