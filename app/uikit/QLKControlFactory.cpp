/*
 * Builds ready-to-place labels, buttons, text fields and image views and hands each back as a
 * shared pointer. The button factories share one path that sets tag, title and action, and the
 * tappable labels share one tap helper. The HVControlHelp functions measure text or look up a
 * bundle picture first and derive the control's frame from the result; the underlined label and
 * the left-labelled field both reuse the measured label. NRXTextField and HVHeadButton keep no
 * pointers to their inner views: they find them again by tag, so the tags set at creation must
 * match the ones looked up later.
 */
#include "app/uikit/QLKControlFactory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/uikit/QLKRGBHelper.h"
#include "app/uikit/ViewFrame.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

namespace {

// The closure keeps its own copy of the action, and the label keeps the recognizer, so an action
// that owned the label would keep both alive for good.
void addTap(const std::shared_ptr<UILabel>& label, QLKControlFactory::Action action) {
  // Calling an empty std::function throws, so a label without an action gets no recognizer and its
  // touch setting stays as it was.
  if (!action) return;
  // A UILabel ignores touches by default; without this the recognizer would never fire.
  label->setUserInteractionEnabled(true);
  auto tap = std::make_shared<UITapGestureRecognizer>();
  tap->addAction([action](UIGestureRecognizer&) { action(); });
  label->addGestureRecognizer(tap);
}

// A template so that a ColorButton keeps its own type while sharing these steps with plain
// buttons.
template <class B>
void setUp(const std::shared_ptr<B>& b, const std::string& title, QLKControlFactory::Action action, long tag) {
  b->setTag(tag);
  b->setTitle(title, UIControlStateNormal);
  // The control passed by the event is dropped because an Action takes no arguments. An empty
  // action registers nothing.
  if (action) b->addAction([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
}

std::shared_ptr<UIButton> button(CGRect frame, const std::string& title, QLKControlFactory::Action action, long tag) {
  auto b = std::make_shared<UIButton>(frame);
  setUp(b, title, std::move(action), tag);
  return b;
}

}  // namespace

std::shared_ptr<UILabel> QLKControlFactory::creatLabelWithFrame(CGRect frame,
                                                                const std::shared_ptr<UIColor>& backgroundColor) {
  auto label = std::make_shared<UILabel>(frame);
  label->setBackgroundColor(backgroundColor);
  return label;
}

std::shared_ptr<UILabel> QLKControlFactory::creatLabelWithFrame(CGRect frame, const std::string& text,
                                                                const std::shared_ptr<UIFont>& font,
                                                                const std::shared_ptr<UIColor>& textColor,
                                                                Action action) {
  auto label = std::make_shared<UILabel>(frame);
  label->setText(text);
  // A null font leaves the label's default font in place.
  if (font) label->setFont(font);
  label->setBackgroundColor(UIColor::clearColor());
  label->setTextColor(textColor);
  addTap(label, std::move(action));
  return label;
}

std::shared_ptr<UILabel> QLKControlFactory::creatLabelWithFrame(
    CGRect frame, const std::string& textOne, const std::string& textTow, const std::shared_ptr<UIFont>& font,
    const std::shared_ptr<UIColor>& textOneColor, const std::shared_ptr<UIColor>& textTowColor, Action action) {
  auto label = std::make_shared<UILabel>(frame);
  if (font) label->setFont(font);
  label->setBackgroundColor(UIColor::clearColor());
  // The font is read back from the label, so it must be set before this line; with a null font the
  // string then carries the label's default one.
  auto text = std::make_shared<NSMutableAttributedString>(textOne + textTow,
                                                          NSStringAttributes{{NSFontAttributeName, label->font()}});
  // Attribute ranges count UTF-16 units, not the bytes of the std::string. For "é:" followed by
  // "10", the first text is 3 bytes but 2 units, so the ranges are {0, 2} and {2, 2}; byte counts
  // would shift the second colour.
  unsigned long one = tv::utf16Length(textOne), two = tv::utf16Length(textTow);
  // A null colour or an empty text adds no attribute for that part.
  if (textOneColor && one) text->addAttribute(NSForegroundColorAttributeName, textOneColor, {0, one});
  if (textTowColor && two) text->addAttribute(NSForegroundColorAttributeName, textTowColor, {one, two});
  label->setAttributedText(text);
  addTap(label, std::move(action));
  return label;
}

// The gradients are painted inside ColorButton::initWithFrame at the size of this frame, so the
// frame has to be final here. An empty colour list gives a null background for that state.
std::shared_ptr<ColorButton> QLKControlFactory::creatButtonWithGradient(
    CGRect frame, const std::string& title, Action action, long tag,
    const std::vector<std::shared_ptr<UIColor>>& normal, const std::vector<std::shared_ptr<UIColor>>& highlight,
    int gradientType, int cornerRadius) {
  auto b = ColorButton::initWithFrame(frame, normal, highlight, gradientType, cornerRadius);
  setUp(b, title, std::move(action), tag);
  return b;
}

std::shared_ptr<UIButton> QLKControlFactory::creatButtonWithFrame(CGRect frame, const std::string& title, Action action,
                                                                  long tag,
                                                                  const std::shared_ptr<UIColor>& backgroundColor) {
  auto b = button(frame, title, std::move(action), tag);
  b->setBackgroundColor(backgroundColor);
  return b;
}

std::shared_ptr<UIButton> QLKControlFactory::creatButtonWithBackgroundImages(
    CGRect frame, const std::string& title, Action action, long tag, const std::shared_ptr<UIImage>& normal,
    const std::shared_ptr<UIImage>& highlighted) {
  auto b = button(frame, title, std::move(action), tag);
  b->setBackgroundImage(normal, UIControlStateNormal);
  b->setBackgroundImage(highlighted, UIControlStateHighlighted);
  return b;
}

// The state should differ from UIControlStateNormal, or the second picture takes the place of the
// first.
std::shared_ptr<UIButton> QLKControlFactory::creatButtonWithImages(CGRect frame, const std::string& title,
                                                                   Action action, long tag,
                                                                   const std::shared_ptr<UIImage>& normal,
                                                                   const std::shared_ptr<UIImage>& other,
                                                                   unsigned state) {
  auto b = button(frame, title, std::move(action), tag);
  b->setImage(normal, UIControlStateNormal);
  b->setImage(other, state);
  return b;
}

std::shared_ptr<UITextField> QLKControlFactory::creatTextFieldWithFrame(
    CGRect frame, const std::string& placeHolder, std::weak_ptr<UITextFieldDelegate> delegate, long tag,
    const std::shared_ptr<UIColor>& textColor, const std::shared_ptr<UIColor>& placeholderTextColor) {
  auto field = std::make_shared<UITextField>(frame);
  field->placeholder = placeHolder;
  // Set after the plain placeholder so that the coloured version is the one shown; without a
  // colour the plain text stays.
  if (placeholderTextColor)
    field->attributedPlaceholder = std::make_shared<NSAttributedString>(
        placeHolder, NSStringAttributes{{NSForegroundColorAttributeName, placeholderTextColor}});
  // Only a weak pointer is handed over, so the caller has to keep the delegate alive.
  field->delegate = std::move(delegate);
  field->setTag(tag);
  if (textColor) field->textColor = textColor;
  return field;
}

// The view keeps the given frame whatever the picture's size, unlike imageViewWithImage, which
// takes its size from the picture.
std::shared_ptr<UIImageView> QLKControlFactory::creatImageViewWithFrame(CGRect frame, const std::string& image) {
  auto view = std::make_shared<UIImageView>(frame);
  view->setImage(UIImage::imageNamed(image));
  return view;
}

namespace HVControlHelp {

// Does no measuring: the frame is 200 x 30 for short and long texts alike.
std::shared_ptr<UILabel> labelWithText(const std::string& text) {
  auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
  label->setBackgroundColor(UIColor::clearColor());
  label->setText(text);
  return label;
}

// Measures twice: first unwrapped to learn the natural width, then within the capped width to
// learn the wrapped height. A text 260 wide is capped to 200; if it then needs a height of 31.2,
// that rounds up to 32 and is raised to 36. A text 80.3 wide is measured again at 81.
std::shared_ptr<UILabel> labelWithText(const std::string& text, int textFontSize) {
  auto font = UIFont::systemFontOfSize(textFontSize);
  NSStringAttributes attrs{{NSFontAttributeName, font}};
  // Rounded up so that the second pass is not a fraction too narrow, which could wrap a text that
  // fits on one line.
  double w1 = std::ceil(boundingRectWithSize(text, CGSizeMake(DBL_MAX, textFontSize + 6), attrs).size.width);
  double w = std::min(w1, 200.0);
  CGRect r = boundingRectWithSize(text, CGSizeMake(w, DBL_MAX), attrs);
  auto label =
      std::make_shared<UILabel>(CGRectMake(0, 0, std::ceil(r.size.width), std::max(std::ceil(r.size.height), 36.0)));
  // Zero means no limit on lines; the default of one would cut off the text the height was
  // measured for.
  label->setNumberOfLines(0);
  label->setFont(font);
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  label->setBackgroundColor(UIColor::clearColor());
  label->adjustsFontSizeToFitWidth = true;
  label->setText(text);
  return label;
}

// Gives both width and height, not rounded, for text measured with no width limit. Round up before
// using it as a frame, or the last word may not fit.
CGSize textWidthWithText(const std::string& text, double fontSize, double height) {
  return boundingRectWithSize(text, CGSizeMake(DBL_MAX, height),
                              {{NSFontAttributeName, UIFont::systemFontOfSize(fontSize)}})
      .size;
}

// The frame comes in by value, so the caller has to use the returned one. With a frame 100 x 20, a
// text needing 47 returns 100 x 47, and one needing 16 returns 100 x 20.
CGRect getSize(const std::string& text, CGRect labelFrame, double fontSize) {
  double h = boundingRectWithSize(text, CGSizeMake(labelFrame.size.width, DBL_MAX),
                                  {{NSFontAttributeName, UIFont::systemFontOfSize(fontSize)}})
                 .size.height;
  if (h > labelFrame.size.height) labelFrame.size.height = h;
  return labelFrame;
}

std::shared_ptr<UILabel> initWithText(const std::string& text, int fontSize, const std::shared_ptr<UIColor>& color,
                                      CGSize maxSize) {
  auto label = std::make_shared<UILabel>();
  label->setBackgroundColor(UIColor::clearColor());
  label->setText(text);
  label->setTextColor(color);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setNumberOfLines(0);
  label->setFont(UIFont::systemFontOfSize(fontSize));
  // The text, the font and the line count must be set before this call, since the fitted size
  // depends on all three.
  CGSize s = label->sizeThatFits(maxSize);
  // The fitted size can exceed the limit, so each side is cut separately: a fit of 180 x 64 within
  // 200 x 50 gives 180 x 50.
  label->setFrame(CGRectMake(0, 0, std::min(s.width, maxSize.width), std::min(s.height, maxSize.height)));
  return label;
}

namespace {
// Falls through to the name lookup both when no path is found and when the file at the path does
// not load. The result may still be null, so callers check it before asking for its size.
std::shared_ptr<UIImage> bundlePicture(const std::string& fileName) {
  auto path = BundlePath::imageBundlePath(fileName);
  if (auto file = path ? UIImage::imageWithContentsOfFile(*path) : nullptr) return file;
  // No file of that name: the picture the bundle's table draws for it.
  return UIImage::imageNamed(fileName);
}
}  // namespace

// When no picture is found the view is still returned, with a zero size and no image.
std::shared_ptr<UIImageView> imageViewWithImage(const std::string& fileName) {
  auto picture = bundlePicture(fileName);
  CGSize s = picture ? picture->size() : CGSizeZero;
  auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, s.width, s.height));
  view->setImage(picture);
  return view;
}

std::shared_ptr<UIButton> buttonWithTitile(const std::string& title, const std::string& normalImage,
                                           const std::string& horverimage) {
  auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 45));
  if (!title.empty()) b->setTitle(title, UIControlStateNormal);
  // Each named picture sets the frame again, so with both given the later, selected one decides:
  // 100 x 45, then 60 x 30 for normal, then 62 x 32 for selected ends at 62 x 32.
  for (auto [name, state] : {std::pair<const std::string&, unsigned>{normalImage, UIControlStateNormal},
                             {horverimage, UIControlStateSelected}}) {
    // An empty name leaves both the frame and that state's background alone, so with two empty
    // names the button stays 100 x 45.
    if (name.empty()) continue;
    auto picture = bundlePicture(name);
    // A name that finds no picture still resizes the button, to zero.
    CGSize s = picture ? picture->size() : CGSizeZero;
    b->setFrame(CGRectMake(0, 0, s.width, s.height));
    b->setBackgroundImage(picture, state);
  }
  b->contentVerticalAlignment = UIControlContentVerticalAlignmentCenter;
  return b;
}

namespace {
// The 13-point font must match the size textFieldWithLeftLabelText measures with, or its left
// label would no longer fit the text.
std::shared_ptr<UILabel> sideLabel(CGRect frame, const std::string& text) {
  auto label = std::make_shared<UILabel>(frame);
  label->setText(text);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setBackgroundColor(UIColor::clearColor());
  label->setFont(UIFont::systemFontOfSize(13));
  return label;
}

// The field over the tiled bundle picture, with its two side labels shown always.
std::shared_ptr<UITextField> pictureField(CGPoint origin, const std::string& backGroundImage,
                                          const std::shared_ptr<UILabel>& left, const std::shared_ptr<UILabel>& right) {
  auto picture = bundlePicture(backGroundImage.empty() ? "con_fieldUnSec.png" : backGroundImage);
  CGSize s = picture ? picture->size() : CGSizeZero;
  auto field = std::make_shared<UITextField>(CGRectMake(origin.x, origin.y, s.width, s.height));
  // Without a picture the field has a zero size and keeps its default background.
  if (picture) field->setBackgroundColor(UIColor::colorWithPatternImage(picture));
  field->keyboardType = UIKeyboardTypeASCIICapable;
  field->contentVerticalAlignment = UIControlContentVerticalAlignmentCenter;
  field->returnKeyType = UIReturnKeyDone;
  field->setLeftView(left);
  field->setLeftViewMode(UITextFieldViewModeAlways);
  field->setRightView(right);
  field->setRightViewMode(UITextFieldViewModeAlways);
  return field;
}
}  // namespace

// The measured label serves only for its frame. A text measured at 60 x 36 gives a left label of
// 65 x 36, the extra 5 points being room beside the text, and a right one of 10 x 36.
std::shared_ptr<UITextField> textFieldWithLeftLabelText(const std::string& text, const std::string& backGroundImage) {
  auto measured = labelWithText(text, 13);
  CGRect f = measured->frame();
  auto left = sideLabel(CGRectMake(15, 10, f.size.width + 5, f.size.height), text);
  auto right = sideLabel(CGRectMake(0, 0, 10, f.size.height), " ");
  return pictureField(CGPointMake(15, 10), backGroundImage, left, right);
}

std::shared_ptr<UITextField> textFieldWithPlaceHold(const std::string& placeHold, const std::string& backGroundImage) {
  // The empty labels act as margins that keep the typed text off the picture's edges.
  auto field = pictureField(CGPointZero, backGroundImage, sideLabel(CGRectMake(0, 0, 10, 30), ""),
                            sideLabel(CGRectMake(0, 0, 10, 30), ""));
  field->placeholder = placeHold;
  return field;
}

// Rebuilds the string from its characters alone, so colours or fonts set on parts of the earlier
// attributed text are not carried over. Apply such attributes after this call.
void labelWithDownLine(UILabel& label) {
  std::string text = label.attributedText() ? label.attributedText()->string() : label.text();
  auto underlined = std::make_shared<NSMutableAttributedString>(text);
  underlined->addAttribute(NSUnderlineStyleAttributeName, NSUnderlineStyleSingle, NSMakeRange(0, underlined->length()));
  label.setAttributedText(underlined);
}

// Underlining comes after the measuring and leaves the frame as labelWithText set it.
std::shared_ptr<UILabel> labelWithUnderLine(const std::string& text, int fontSize) {
  auto label = labelWithText(text, fontSize);
  if (UIDevice::currentDevice().systemMajorVersion() >= 6) labelWithDownLine(*label);
  return label;
}

}  // namespace HVControlHelp

std::shared_ptr<NRXTextField> NRXTextField::creatTextFieldWithFrame(CGRect frame, const std::string& placeHolder,
                                                                    const std::shared_ptr<UIColor>& botttomColor) {
  auto v = std::make_shared<NRXTextField>(frame);
  // The field stops 5 points above the bottom to leave room for the line. In a 200 x 40 frame the
  // field is 200 x 35 and the line starts at y 39.5.
  auto field = std::make_shared<UITextField>(CGRectMake(0, 0, frame.size.width, frame.size.height - 5));
  field->placeholder = placeHolder;
  field->setTag(1001);
  v->addSubview(field);
  auto line = std::make_shared<UIView>(CGRectMake(0, frame.size.height - 0.5, frame.size.width, 0.5));
  line->setBackgroundColor(botttomColor);
  v->addSubview(line);
  return v;
}

// Looks at direct subviews only and stops at the first one tagged 1001, so no other subview placed
// before the field may use that tag. Null when none has it or the one found is not a text field.
std::shared_ptr<UITextField> NRXTextField::field() const {
  for (auto& s : subviews())
    if (s->tag() == 1001) return std::dynamic_pointer_cast<UITextField>(s);
  return nullptr;
}

// Calling it again replaces the earlier left view. Does nothing when the field cannot be found.
void NRXTextField::setLetfImageWithString(const std::string& name) {
  auto f = field();
  if (!f) return;
  auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, 20, 20));
  image->setImage(UIImage::imageNamed(name));
  f->setLeftView(image);
  f->setLeftViewMode(UITextFieldViewModeAlways);
}

void NRXTextField::setRighfImageWithString(const std::string& name) {
  auto f = field();
  if (!f) return;
  auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, 20, 20));
  image->setImage(UIImage::imageNamed(name));
  f->setRightView(image);
  f->setRightViewMode(UITextFieldViewModeAlways);
}

// Starts with the look that changeButtonStatus(false) gives: green title and visible bar.
std::shared_ptr<HVHeadButton> HVHeadButton::initButtonWithFrame(CGRect frame, const std::string& title) {
  auto b = std::make_shared<HVHeadButton>(frame);
  b->setTitle(title, UIControlStateNormal);
  b->titleLabel()->adjustsFontSizeToFitWidth = true;
  b->setTitleColor(rgb(37, 214, 182), UIControlStateNormal);
  auto bar = std::make_shared<UIView>(CGRectMake(0, CGRectGetMaxY(frame) - 2, frame.size.width, 2));
  bar->setBackgroundColor(rgb(37, 214, 182));
  // changeButtonStatus finds the bar by this tag. UIKit's viewWithTag also tests the view itself,
  // so the button must not be given tag 120.
  bar->setTag(120);
  b->addSubview(bar);
  return b;
}

// The flag is inverted against the selected state: true ends with the button not selected, false
// with it selected.
void HVHeadButton::changeButtonStatus(bool status) {
  if (auto bar = viewWithTag(120)) bar->setHidden(status);
  // Setting the normal colour is enough, because UIKit uses it for the selected state when that
  // has no colour of its own.
  setTitleColor(status ? rgb(137, 137, 137) : rgb(37, 214, 182), UIControlStateNormal);
  setSelected(!status);
}
