// The look and state of the standard controls: labels, buttons, image views, text fields, activity
// indicators, progress views and the blur view. (Their touch events come with the touch handling.)
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"
#include "platform/uikit/view.h"

class UILabel : public UIView {
 public:
  explicit UILabel(CGRect frame = CGRectZero);

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  std::shared_ptr<NSAttributedString> attributedText() const { return attributedText_; }
  void setAttributedText(const std::shared_ptr<NSAttributedString>& text);
  std::shared_ptr<UIFont> font() const { return font_; }
  void setFont(const std::shared_ptr<UIFont>& font);
  std::shared_ptr<UIColor> textColor() const { return textColor_; }
  void setTextColor(const std::shared_ptr<UIColor>& color);
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment a);
  long numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(long n);
  NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(NSLineBreakMode m);
  bool adjustsFontSizeToFitWidth = false;
  double minimumScaleFactor = 0;
  double preferredMaxLayoutWidth = 0;

  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  void drawRect(CGRect rect) override;
  std::string dumpText() const override { return attributedText_ ? attributedText_->string() : text_; }
  // The layout drawn in the current bounds (lines, truncation), for tests and the dump.
  tv::TextLayout currentLayout() const;

 protected:
  UILabel(const std::string& className, CGRect frame);

 private:
  tv::TextLayout layoutFor(const std::shared_ptr<UIFont>& font, double width, double height) const;
  std::shared_ptr<UIFont> fittingFont() const;

  std::string text_;
  std::shared_ptr<NSAttributedString> attributedText_;
  std::shared_ptr<UIFont> font_ = UIFont::systemFontOfSize(17);
  std::shared_ptr<UIColor> textColor_ = UIColor::blackColor();
  NSTextAlignment alignment_ = NSTextAlignmentNatural;
  long numberOfLines_ = 1;
  NSLineBreakMode lineBreakMode_ = NSLineBreakByTruncatingTail;
};

class UIImageView : public UIView {
 public:
  explicit UIImageView(CGRect frame = CGRectZero);
  explicit UIImageView(const std::shared_ptr<UIImage>& image);

  std::shared_ptr<UIImage> image() const { return image_; }
  void setImage(const std::shared_ptr<UIImage>& image);
  std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(const std::shared_ptr<UIImage>& image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h);
  // Frames shown in turn on the main loop's clock while animating: a whole cycle takes animationDuration
  // (0: 1/30 s a frame), repeated animationRepeatCount times (0: for ever). An animated picture given as
  // the image plays the same way, on its own duration, from the moment it is set.
  std::vector<std::shared_ptr<UIImage>> animationImages;
  double animationDuration = 0;
  long animationRepeatCount = 0;
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const;
  // The picture on screen now.
  std::shared_ptr<UIImage> shownImage() const;
  void displayLayer(CALayer& layer) override;

  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  void layoutSubviews() override;
  std::string dumpImageName() const override;

 private:
  void refresh();
  // The frame of `frames` at the loop's time, cycling every `cycle` seconds from `startUs`.
  static std::shared_ptr<UIImage> frameAt(const std::vector<std::shared_ptr<UIImage>>& frames, double cycle,
                                          int64_t startUs);
  std::shared_ptr<UIImage> image_, highlightedImage_;
  bool highlighted_ = false;
  bool animating_ = false;
  int64_t animationStartUs_ = 0;
  int64_t imageStartUs_ = 0;
};

enum UIControlState : unsigned {
  UIControlStateNormal = 0,
  UIControlStateHighlighted = 1 << 0,
  UIControlStateDisabled = 1 << 1,
  UIControlStateSelected = 1 << 2
};
enum UIControlContentHorizontalAlignment {
  UIControlContentHorizontalAlignmentCenter = 0,
  UIControlContentHorizontalAlignmentLeft,
  UIControlContentHorizontalAlignmentRight,
  UIControlContentHorizontalAlignmentFill
};
enum UIControlContentVerticalAlignment {
  UIControlContentVerticalAlignmentCenter = 0,
  UIControlContentVerticalAlignmentTop,
  UIControlContentVerticalAlignmentBottom,
  UIControlContentVerticalAlignmentFill
};

enum UIControlEvents : unsigned {
  UIControlEventTouchDown = 1 << 0,
  UIControlEventTouchDownRepeat = 1 << 1,
  UIControlEventTouchDragInside = 1 << 2,
  UIControlEventTouchDragOutside = 1 << 3,
  UIControlEventTouchDragEnter = 1 << 4,
  UIControlEventTouchDragExit = 1 << 5,
  UIControlEventTouchUpInside = 1 << 6,
  UIControlEventTouchUpOutside = 1 << 7,
  UIControlEventTouchCancel = 1 << 8,
  UIControlEventValueChanged = 1 << 12,
  UIControlEventEditingDidBegin = 1 << 16,
  UIControlEventEditingChanged = 1 << 17,
  UIControlEventEditingDidEnd = 1 << 18,
  UIControlEventEditingDidEndOnExit = 1 << 19,
  UIControlEventAllTouchEvents = 0x00000FFF,
  UIControlEventAllEditingEvents = 0x000F0000,
  UIControlEventAllEvents = 0xFFFFFFFF
};

class UIControl : public UIView {
 public:
  explicit UIControl(CGRect frame = CGRectZero) : UIControl("UIControl", frame) {}

  // addTarget:action:forControlEvents: — the target is held weakly: a released target is skipped. The
  // action takes nothing or the sender (cast to the type the action names; skipped when it is not one).
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(), unsigned events) {
    std::weak_ptr<T> weak = target;
    addEntry(target.get(), events, [weak, action](UIControl&) {
      if (auto t = weak.lock()) ((*t).*action)();
    });
  }
  template <class T, class S>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<S>& sender),
                 unsigned events) {
    std::weak_ptr<T> weak = target;
    addEntry(target.get(), events, [weak, action](UIControl& c) {
      auto sender = std::dynamic_pointer_cast<S>(c.shared_from_this());
      if (auto t = weak.lock(); t && sender) ((*t).*action)(sender);
    });
  }
  // A closure with no target (held strongly: it must not hold its owner).
  void addAction(std::function<void(UIControl& sender)> action, unsigned events) {
    addEntry(nullptr, events, std::move(action));
  }
  // removeTarget:action:forControlEvents: with any action of `target` (nil: every entry) for `events`.
  void removeTarget(const void* target, unsigned events = UIControlEventAllEvents);
  // The events some live target or closure listens for.
  unsigned allControlEvents() const;
  size_t targetCount() const;
  void sendActionsForControlEvents(unsigned events);

  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isSelected() const { return selected_; }
  void setSelected(bool on);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool on);
  unsigned state() const;
  UIControlContentHorizontalAlignment contentHorizontalAlignment = UIControlContentHorizontalAlignmentCenter;
  UIControlContentVerticalAlignment contentVerticalAlignment = UIControlContentVerticalAlignmentCenter;

 protected:
  UIControl(const std::string& className, CGRect frame) : UIView(className, frame) {}
  virtual void stateChanged() {}
  // A touch that lifted inside: the control's own reaction (a switch flips) before its actions run.
  virtual void tapped() {}
  // Tracks a moving touch (a slider follows it); the base does nothing.
  virtual void tracked(CGPoint point) { (void)point; }
  bool touchInside(const UITouch& touch);

 private:
  struct Target {
    const void* key;
    unsigned events;
    std::function<void(UIControl&)> action;
  };
  void addEntry(const void* key, unsigned events, std::function<void(UIControl&)> action);
  std::vector<Target> targets_;
  bool tracking_ = false, inside_ = false;

  bool enabled_ = true, selected_ = false, highlighted_ = false;
};

enum UIButtonType { UIButtonTypeCustom = 0, UIButtonTypeSystem = 1 };

class UIButton : public UIControl {
 public:
  explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonTypeCustom);
  static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

  void setTitle(const std::string& title, unsigned state);
  void setTitleColor(const std::shared_ptr<UIColor>& color, unsigned state);
  void setImage(const std::shared_ptr<UIImage>& image, unsigned state);
  void setBackgroundImage(const std::shared_ptr<UIImage>& image, unsigned state);
  void setAttributedTitle(const std::shared_ptr<NSAttributedString>& title, unsigned state);
  // What shows in `state`: its own value, else the normal state's.
  std::string titleForState(unsigned state) const;
  std::shared_ptr<UIColor> titleColorForState(unsigned state) const;
  std::shared_ptr<UIImage> imageForState(unsigned state) const;
  std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;
  std::string currentTitle() const { return titleForState(state()); }
  std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }

  std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
  std::shared_ptr<UIImageView> imageView() const { return imageView_; }
  UIButtonType buttonType() const { return type_; }
  void setContentEdgeInsets(UIEdgeInsets i);
  void setTitleEdgeInsets(UIEdgeInsets i);
  void setImageEdgeInsets(UIEdgeInsets i);
  UIEdgeInsets contentEdgeInsets() const { return contentInsets_; }

  void layoutSubviews() override;
  CGSize sizeThatFits(CGSize size) override;
  CGSize intrinsicContentSize() override;
  void drawRect(CGRect rect) override;
  std::string dumpText() const override { return currentTitle(); }
  std::string dumpImageName() const override;

 protected:
  void stateChanged() override { setNeedsLayout(); }

 private:
  template <typename T>
  static T pick(const std::map<unsigned, T>& m, unsigned state);
  void refresh();
  UIButtonType type_;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, std::shared_ptr<NSAttributedString>> attributedTitles_;
  std::map<unsigned, std::shared_ptr<UIColor>> titleColors_;
  std::map<unsigned, std::shared_ptr<UIImage>> images_, backgrounds_;
  std::shared_ptr<UILabel> titleLabel_;
  std::shared_ptr<UIImageView> imageView_;
  UIEdgeInsets contentInsets_, titleInsets_, imageInsets_;
};

enum UITextBorderStyle {
  UITextBorderStyleNone = 0,
  UITextBorderStyleLine,
  UITextBorderStyleBezel,
  UITextBorderStyleRoundedRect
};

class UITextField;

enum UIReturnKeyType {
  UIReturnKeyDefault = 0,
  UIReturnKeyGo,
  UIReturnKeyNext = 4,
  UIReturnKeySearch = 6,
  UIReturnKeyDone = 9
};
enum UIKeyboardType {
  UIKeyboardTypeDefault = 0,
  UIKeyboardTypeASCIICapable,
  UIKeyboardTypeNumberPad = 4,
  UIKeyboardTypeEmailAddress = 7
};

// When a text field shows a side view.
enum UITextFieldViewMode {
  UITextFieldViewModeNever = 0,
  UITextFieldViewModeWhileEditing,
  UITextFieldViewModeUnlessEditing,
  UITextFieldViewModeAlways
};

class UITextFieldDelegate {
 public:
  virtual ~UITextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(UITextField& field) {
    (void)field;
    return true;
  }
  virtual void textFieldDidBeginEditing(UITextField& field) { (void)field; }
  virtual bool textFieldShouldEndEditing(UITextField& field) {
    (void)field;
    return true;
  }
  virtual void textFieldDidEndEditing(UITextField& field) { (void)field; }
  // textField:shouldChangeCharactersInRange:replacementString: — `range` counts UTF-16 units of the text.
  virtual bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                                       const std::string& string) {
    (void)field;
    (void)range;
    (void)string;
    return true;
  }
  virtual bool textFieldShouldClear(UITextField& field) {
    (void)field;
    return true;
  }
  virtual bool textFieldShouldReturn(UITextField& field) {
    (void)field;
    return true;
  }
};

class UITextField : public UIControl {
 public:
  explicit UITextField(CGRect frame = CGRectZero);

  std::weak_ptr<UITextFieldDelegate> delegate;
  UIReturnKeyType returnKeyType = UIReturnKeyDefault;
  UIKeyboardType keyboardType = UIKeyboardTypeDefault;
  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override { return isEnabled() && !isHidden(); }
  // Asks the delegate, takes the keyboard (posting its notifications) and begins editing.
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  void tapped() override { becomeFirstResponder(); }

  // Typing while editing: each character (a whole code point) is offered to the delegate at the caret (the
  // end of the text) and kept if it agrees. Returns how many were kept.
  size_t insertText(const std::string& text);
  // The key that deletes the last character (a code point: both units of a surrogate pair).
  void deleteBackward();
  // Replaces `range` (UTF-16 units, clamped to the text) with `string` if the delegate agrees.
  bool replaceRange(NSRange range, const std::string& string);
  // The return key: asks the delegate and sends EditingDidEndOnExit.
  void pressReturn();

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  std::string placeholder;
  // The placeholder with its own look (font and colour runs); when set it is drawn instead of `placeholder`,
  // its runs over the field's font and the platform's light grey.
  std::shared_ptr<NSAttributedString> attributedPlaceholder;
  std::shared_ptr<UIFont> font = UIFont::systemFontOfSize(17);
  std::shared_ptr<UIColor> textColor = UIColor::blackColor();
  NSTextAlignment textAlignment = NSTextAlignmentLeft;
  UITextBorderStyle borderStyle = UITextBorderStyleNone;
  bool secureTextEntry = false;

  // Views at the field's left and right ends (a label, an icon, a button), subviews while their mode shows
  // them; the text runs between them. Each keeps its own size, centred vertically at its end.
  std::shared_ptr<UIView> leftView() const { return leftView_; }
  void setLeftView(const std::shared_ptr<UIView>& view);
  UITextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(UITextFieldViewMode mode);
  std::shared_ptr<UIView> rightView() const { return rightView_; }
  void setRightView(const std::shared_ptr<UIView>& view);
  UITextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(UITextFieldViewMode mode);
  CGRect leftViewRectForBounds(CGRect bounds) const;
  CGRect rightViewRectForBounds(CGRect bounds) const;
  // Where the text (or the placeholder) is drawn: inside the border, between the side views shown.
  CGRect textRectForBounds(CGRect bounds) const;
  void layoutSubviews() override;

  // What is shown: the text, or one dot per character when entry is secure.
  std::string displayedText() const;
  void drawRect(CGRect rect) override;
  std::string dumpText() const override { return displayedText(); }

 private:
  bool shows(UITextFieldViewMode mode) const;
  void replaceSideView(std::shared_ptr<UIView>& slot, const std::shared_ptr<UIView>& view);
  // Adds or removes the side views as their modes say, and places them.
  void placeSideViews();
  std::string text_;
  bool editing_ = false;
  std::shared_ptr<UIView> leftView_, rightView_;
  UITextFieldViewMode leftViewMode_ = UITextFieldViewModeNever, rightViewMode_ = UITextFieldViewModeNever;
};

enum UIActivityIndicatorViewStyle {
  UIActivityIndicatorViewStyleWhiteLarge = 0,
  UIActivityIndicatorViewStyleWhite,
  UIActivityIndicatorViewStyleGray
};

class UIActivityIndicatorView : public UIView {
 public:
  explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
  UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
  std::shared_ptr<UIColor> color;
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool on);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void drawRect(CGRect rect) override;

 private:
  UIActivityIndicatorViewStyle style_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

class UIProgressView : public UIView {
 public:
  explicit UIProgressView(CGRect frame = CGRectZero);
  double progress() const { return progress_; }
  void setProgress(double p, bool animated = false);
  std::shared_ptr<UIColor> progressTintColor;
  std::shared_ptr<UIColor> trackTintColor;
  void drawRect(CGRect rect) override;

 private:
  double progress_ = 0;
};

enum UIBlurEffectStyle { UIBlurEffectStyleExtraLight = 0, UIBlurEffectStyleLight, UIBlurEffectStyleDark };

class UIBlurEffect {
 public:
  static std::shared_ptr<UIBlurEffect> effectWithStyle(UIBlurEffectStyle style);
  UIBlurEffectStyle style = UIBlurEffectStyleDark;
};

// The blur view, drawn as a translucent fill of its style (dark: a dark grey at 73 %).
class UIVisualEffectView : public UIView {
 public:
  explicit UIVisualEffectView(const std::shared_ptr<UIBlurEffect>& effect);
  std::shared_ptr<UIBlurEffect> effect;
  std::shared_ptr<UIView> contentView() const { return contentView_; }
  void drawRect(CGRect rect) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<UIView> contentView_;
};
