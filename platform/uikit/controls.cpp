/*
 * Holds the state, layout and drawing of labels, image views, buttons, text fields and some small
 * indicator views. Setters store values, and layout or drawing later reads them. A label measures
 * and draws through one layout function, and an image view works out its current frame from the
 * run loop's clock whenever it refreshes. A button keeps its contents in maps keyed by control
 * state and copies the matching ones into its label and image view before it measures or lays out.
 * A text field adds or removes its side views by editing state and fits the text between them.
 */
#include "platform/uikit/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/checks.h"

// --- UILabel ---------------------------------------------------------------------------------------------------

UILabel::UILabel(CGRect frame) : UILabel("UILabel", frame) {}
UILabel::UILabel(const std::string& className, CGRect frame) : UIView(className, frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

void UILabel::setText(const std::string& text) {
  UIKIT_MAIN_THREAD();
  // Equal text may return early only when no attributed text is set. Otherwise the attributed
  // string has to be dropped even though text_, which mirrors it, compares equal.
  if (text == text_ && !attributedText_) return;
  text_ = text;
  attributedText_.reset();
  // The superview solves the constraints that use this label's intrinsic size, so it is the one
  // that must lay out again.
  if (superview()) superview()->setNeedsLayout();
}
void UILabel::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
  UIKIT_MAIN_THREAD();
  // Compares the pointers, not the contents: the same object set again is ignored.
  if (text == attributedText_) return;
  attributedText_ = text;
  text_ = text ? text->string() : "";
  if (superview()) superview()->setNeedsLayout();
}
void UILabel::setFont(const std::shared_ptr<UIFont>& font) {
  UIKIT_MAIN_THREAD();
  font_ = font ? font : UIFont::systemFontOfSize(17);
}
void UILabel::setTextColor(const std::shared_ptr<UIColor>& color) {
  UIKIT_MAIN_THREAD();
  textColor_ = color ? color : UIColor::blackColor();
}
void UILabel::setTextAlignment(NSTextAlignment a) {
  UIKIT_MAIN_THREAD();
  alignment_ = a;
}
void UILabel::setNumberOfLines(long n) {
  UIKIT_MAIN_THREAD();
  numberOfLines_ = std::max(0L, n);
}
void UILabel::setLineBreakMode(NSLineBreakMode m) {
  UIKIT_MAIN_THREAD();
  lineBreakMode_ = m;
}

// Gives the font to draw with: the label's own, or a smaller one when a single line is too wide
// and shrinking is allowed.
std::shared_ptr<UIFont> UILabel::fittingFont() const {
  if (!adjustsFontSizeToFitWidth || numberOfLines_ != 1 || bounds().size.width <= 0) return font_;
  double natural = layoutFor(font_, 0, 0).size().width;
  double width = bounds().size.width;
  if (natural <= width) return font_;
  double minSize = font_->pointSize * std::clamp(minimumScaleFactor, 0.0, 1.0);
  // Scales by the overflow: 17 points with a natural width of 200 in a width of 150 gives 12.75,
  // then 12.5 after rounding down. With a minimumScaleFactor of 0.8 the lower limit of 13.6 wins,
  // and the text may still be too wide.
  double size = font_->pointSize * width / natural;
  // Half-point steps down from the proportional size until the text fits (not below the minimum).
  size = std::floor(size * 2) / 2;
  auto f = font_->fontWithSize(std::max(size, minSize));
  return f;
}

tv::TextLayout UILabel::layoutFor(const std::shared_ptr<UIFont>& font, double width, double height) const {
  tv::TextLayoutSpec spec;
  spec.width = width;
  spec.height = height;
  spec.numberOfLines = numberOfLines_;
  spec.lineBreakMode = lineBreakMode_;
  // Natural and justified text is laid out as left-aligned.
  spec.alignment =
      alignment_ == NSTextAlignmentNatural || alignment_ == NSTextAlignmentJustified ? NSTextAlignmentLeft : alignment_;
  if (attributedText_) return tv::TextLayout::make(*attributedText_, font, textColor_, spec);
  return tv::TextLayout::make(text_, font, textColor_, spec);
}

tv::TextLayout UILabel::currentLayout() const {
  return layoutFor(fittingFont(), bounds().size.width, bounds().size.height);
}

CGSize UILabel::sizeThatFits(CGSize size) {
  // A single line ignores the offered width and reports its full length. The label's own font is
  // measured, not the shrunken one, so the answer does not depend on the current bounds.
  double width = numberOfLines_ == 1 ? 0 : size.width;
  CGSize s = layoutFor(font_, width, 0).size();
  // Rounded up, as a view even a fraction narrower than its text could wrap or cut it.
  return CGSizeMake(std::ceil(s.width), std::ceil(s.height));
}

CGSize UILabel::intrinsicContentSize() {
  // A label of several lines wraps at preferredMaxLayoutWidth when that is set, else at its
  // present width, so its height can change after its width does.
  double width =
      numberOfLines_ == 1 ? 0 : (preferredMaxLayoutWidth > 0 ? preferredMaxLayoutWidth : bounds().size.width);
  CGSize s = layoutFor(font_, width, 0).size();
  return CGSizeMake(std::ceil(s.width), std::ceil(s.height));
}

void UILabel::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx || dumpText().empty()) return;
  tv::TextLayout l = currentLayout();
  double y = rect.origin.y + (rect.size.height - l.size().height) / 2;  // centred vertically, as the phone does
  l.draw(ctx->cairo(), CGRectMake(rect.origin.x, y, rect.size.width, l.size().height));
}

// --- UIImageView ---------------------------------------------------------------------------------------------------

namespace {
// Modes without a case of their own, plain scaling to fill among them, stretch the picture to the
// bounds.
std::string gravityOf(UIViewContentMode m) {
  switch (m) {
    case UIViewContentModeScaleAspectFit:
      return kCAGravityResizeAspect;
    case UIViewContentModeScaleAspectFill:
      return kCAGravityResizeAspectFill;
    case UIViewContentModeCenter:
      return kCAGravityCenter;
    case UIViewContentModeTop:
      return "top";
    case UIViewContentModeBottom:
      return "bottom";
    case UIViewContentModeLeft:
      return "left";
    case UIViewContentModeRight:
      return "right";
    case UIViewContentModeTopLeft:
      return "topLeft";
    case UIViewContentModeTopRight:
      return "topRight";
    case UIViewContentModeBottomLeft:
      return "bottomLeft";
    case UIViewContentModeBottomRight:
      return "bottomRight";
    default:
      return kCAGravityResize;
  }
}
}  // namespace

UIImageView::UIImageView(CGRect frame) : UIView("UIImageView", frame) { setUserInteractionEnabled(false); }
UIImageView::UIImageView(const std::shared_ptr<UIImage>& image)
    : UIImageView(image ? CGRectMake(0, 0, image->size().width, image->size().height) : CGRectZero) {
  setImage(image);
}

// Copies the current picture and content mode to the layer. The setters call it after changing
// what is shown.
void UIImageView::refresh() {
  layer()->contents = shownImage();
  layer()->contentsGravity = gravityOf(contentMode());
}

std::shared_ptr<UIImage> UIImageView::frameAt(const std::vector<std::shared_ptr<UIImage>>& frames, double cycle,
                                              int64_t startUs) {
  if (frames.empty()) return nullptr;
  const double n = static_cast<double>(frames.size());
  // Without a duration each frame lasts a thirtieth of a second.
  if (cycle <= 0) cycle = n / 30;
  double elapsed = static_cast<double>(tv::RunLoop::main().nowUs() - startUs) / 1e6;
  auto i = static_cast<size_t>(std::floor(std::fmod(std::max(0.0, elapsed), cycle) / cycle * n));
  // The index is capped in case rounding brings it up to the frame count.
  return frames[std::min(i, frames.size() - 1)];
}

void UIImageView::startAnimating() {
  UIKIT_MAIN_THREAD();
  // A running animation keeps its place. One that has used up its repeats still has animating_ set
  // but is no longer animating, so it starts again.
  if (animating_ && isAnimating()) return;
  animating_ = true;
  animationStartUs_ = tv::RunLoop::main().nowUs();
}

void UIImageView::stopAnimating() {
  UIKIT_MAIN_THREAD();
  // Cleared before the refresh, so that shownImage falls back to the still picture.
  animating_ = false;
  refresh();
}

// The end is worked out from the clock and not recorded: 3 images repeated twice at the default
// speed take 0.1 seconds a cycle and stop counting as animating after 0.2. A repeat count of zero
// or less goes on until stopped.
bool UIImageView::isAnimating() const {
  if (!animating_ || animationImages.empty()) return false;
  if (animationRepeatCount <= 0) return true;
  double cycle = animationDuration > 0 ? animationDuration : static_cast<double>(animationImages.size()) / 30;
  double elapsed = static_cast<double>(tv::RunLoop::main().nowUs() - animationStartUs_) / 1e6;
  return elapsed < cycle * static_cast<double>(animationRepeatCount);
}

// A running animation comes first, then the highlighted picture if there is one, then the normal
// one.
std::shared_ptr<UIImage> UIImageView::shownImage() const {
  if (isAnimating()) return frameAt(animationImages, animationDuration, animationStartUs_);
  auto still = highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  // A picture with frames of its own loops without end, timed from when the normal image was last
  // changed, also when the highlighted picture is the one shown.
  if (still && !still->images.empty()) return frameAt(still->images, still->duration, imageStartUs_);
  return still;
}

void UIImageView::displayLayer(CALayer&) { refresh(); }

void UIImageView::setImage(const std::shared_ptr<UIImage>& image) {
  UIKIT_MAIN_THREAD();
  // Setting the same image again does not restart its frames.
  if (image != image_) imageStartUs_ = tv::RunLoop::main().nowUs();
  image_ = image;
  refresh();
}
void UIImageView::setHighlightedImage(const std::shared_ptr<UIImage>& image) {
  UIKIT_MAIN_THREAD();
  highlightedImage_ = image;
  refresh();
}
void UIImageView::setHighlighted(bool h) {
  UIKIT_MAIN_THREAD();
  highlighted_ = h;
  refresh();
}
void UIImageView::layoutSubviews() {
  UIView::layoutSubviews();
  refresh();  // the content mode may have changed
}
CGSize UIImageView::sizeThatFits(CGSize) { return image_ ? image_->size() : CGSizeZero; }
// The -1 tells the constraint solver that there is no intrinsic size, so it keeps the current one;
// a zero would collapse the view.
CGSize UIImageView::intrinsicContentSize() { return image_ ? image_->size() : CGSizeMake(-1, -1); }
std::string UIImageView::dumpImageName() const {
  // For a picture with its own frames this names the picture itself and not the frame of the
  // moment, so the result does not vary with time.
  auto shown = isAnimating() ? shownImage() : highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
  return shown ? (shown->name.empty() ? "(unnamed)" : shown->name) : "";
}

// --- UIControl and UIButton ------------------------------------------------------------------------------------------

void UIControl::setEnabled(bool on) {
  UIKIT_MAIN_THREAD();
  enabled_ = on;
  stateChanged();
}
void UIControl::setSelected(bool on) {
  UIKIT_MAIN_THREAD();
  selected_ = on;
  stateChanged();
}
void UIControl::setHighlighted(bool on) {
  UIKIT_MAIN_THREAD();
  highlighted_ = on;
  stateChanged();
}
// Flags add up, so a control can be selected and highlighted at once. Buttons use the combined
// value as a map key.
unsigned UIControl::state() const {
  unsigned s = UIControlStateNormal;
  if (highlighted_) s |= UIControlStateHighlighted;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  return s;
}

UIButton::UIButton(CGRect frame, UIButtonType type) : UIControl("UIButton", frame), type_(type) {
  imageView_ = std::make_shared<UIImageView>();
  // Centred, so the picture keeps its own size where the default mode would stretch it.
  imageView_->setContentMode(UIViewContentModeCenter);
  titleLabel_ = std::make_shared<UILabel>();
  titleLabel_->setFont(UIFont::systemFontOfSize(15));
  titleLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
  addSubview(imageView_);
  addSubview(titleLabel_);
  setOpaque(false);
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) {
  return std::make_shared<UIButton>(CGRectZero, type);
}

// Looks up the exact state, then selected if that bit is set, then normal. A null value in the
// first two steps counts as absent. Selected and disabled with entries for selected and normal
// gives the selected one; highlighted alone gives the normal one.
template <typename T>
T UIButton::pick(const std::map<unsigned, T>& m, unsigned state) {
  auto it = m.find(state);
  if (it != m.end() && it->second) return it->second;
  if (state & UIControlStateSelected) {  // selected and highlighted falls back to selected
    it = m.find(UIControlStateSelected);
    if (it != m.end() && it->second) return it->second;
  }
  it = m.find(UIControlStateNormal);
  return it != m.end() ? it->second : T{};
}

void UIButton::setTitle(const std::string& title, unsigned state) {
  UIKIT_MAIN_THREAD();
  // Stored only: the label gets it through refresh at the next layout or measurement.
  titles_[state] = title;
  setNeedsLayout();
}
void UIButton::setTitleColor(const std::shared_ptr<UIColor>& color, unsigned state) {
  UIKIT_MAIN_THREAD();
  titleColors_[state] = color;
  setNeedsLayout();
}
void UIButton::setImage(const std::shared_ptr<UIImage>& image, unsigned state) {
  UIKIT_MAIN_THREAD();
  images_[state] = image;
  setNeedsLayout();
}
void UIButton::setBackgroundImage(const std::shared_ptr<UIImage>& image, unsigned state) {
  UIKIT_MAIN_THREAD();
  backgrounds_[state] = image;
  setNeedsLayout();
}
void UIButton::setAttributedTitle(const std::shared_ptr<NSAttributedString>& title, unsigned state) {
  UIKIT_MAIN_THREAD();
  attributedTitles_[state] = title;
  setNeedsLayout();
}
// Follows the same order as pick, with an empty string in the place of a null value.
std::string UIButton::titleForState(unsigned state) const {
  auto it = titles_.find(state);
  if (it != titles_.end() && !it->second.empty()) return it->second;
  if (state & UIControlStateSelected) {
    it = titles_.find(UIControlStateSelected);
    if (it != titles_.end() && !it->second.empty()) return it->second;
  }
  it = titles_.find(UIControlStateNormal);
  return it != titles_.end() ? it->second : "";
}
std::shared_ptr<UIColor> UIButton::titleColorForState(unsigned state) const {
  if (auto c = pick(titleColors_, state)) return c;
  // With no colour set, a system button greys out when disabled and otherwise takes the tint
  // colour; other types use white.
  if (state & UIControlStateDisabled && type_ == UIButtonTypeSystem) return UIColor::colorWithWhite(0.6, 1);
  return type_ == UIButtonTypeSystem ? tintColor() : UIColor::whiteColor();
}
std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const { return pick(images_, state); }
std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const { return pick(backgrounds_, state); }
void UIButton::setContentEdgeInsets(UIEdgeInsets i) {
  contentInsets_ = i;
  setNeedsLayout();
}
void UIButton::setTitleEdgeInsets(UIEdgeInsets i) {
  titleInsets_ = i;
  setNeedsLayout();
}
void UIButton::setImageEdgeInsets(UIEdgeInsets i) {
  imageInsets_ = i;
  setNeedsLayout();
}

void UIButton::refresh() {
  unsigned s = state();
  // An attributed title wins over a plain one, even when it comes from the normal state by
  // fallback and the plain one was set for this exact state.
  if (auto a = pick(attributedTitles_, s))
    titleLabel_->setAttributedText(a);
  else
    titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  imageView_->setImage(imageForState(s));
}

void UIButton::layoutSubviews() {
  UIControl::layoutSubviews();
  // Must run before the measuring below, which reads the image and text from the subviews.
  refresh();
  CGRect content = UIEdgeInsetsInsetRect(bounds(), contentInsets_);
  CGSize img = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
  bool hasTitle = !titleLabel_->dumpText().empty();
  CGSize title = hasTitle ? titleLabel_->sizeThatFits(CGSizeZero) : CGSizeZero;
  // Each part is placed as the image and title together would be, by the content alignment, in its own room: the
  // content less that part's insets. A centred part so moves by half the difference of its opposite insets, a
  // part aligned to an edge by that edge's inset alone. A negative inset widens the room: a title set under its
  // image by a negative left inset gets back the room the image takes beside it.
  const CGRect titleRoom = UIEdgeInsetsInsetRect(content, titleInsets_);
  const CGRect imageRoom = UIEdgeInsetsInsetRect(content, imageInsets_);
  // The image keeps its full size and the title gives way: a room of 100 with an image of 30
  // leaves a title of 90 only 70.
  title.width = std::min(title.width, std::max(0.0, titleRoom.size.width - img.width));
  title.height = std::min(title.height, std::max(0.0, content.size.height));
  const double total = img.width + title.width;
  auto xFor = [&](const CGRect& room) {
    switch (contentHorizontalAlignment) {
      case UIControlContentHorizontalAlignmentLeft:
        return room.origin.x;
      case UIControlContentHorizontalAlignmentRight:
        return CGRectGetMaxX(room) - total;
      default:
        // Room 200, image 20, title 60: the pair of 80 starts at 60, so the title sits at 80. A
        // left title inset of 10 makes the room 190 wide from 10, the pair starts at 65 and the
        // title at 85, a move of 5.
        return room.origin.x + (room.size.width - total) / 2;
    }
  };
  auto yFor = [&](const CGRect& room, double h) {
    switch (contentVerticalAlignment) {
      case UIControlContentVerticalAlignmentTop:
        return room.origin.y;
      case UIControlContentVerticalAlignmentBottom:
        return CGRectGetMaxY(room) - h;
      default:
        return room.origin.y + (room.size.height - h) / 2;
    }
  };
  imageView_->setFrame(CGRectMake(xFor(imageRoom), yFor(imageRoom, img.height), img.width, img.height));
  // The image's width is added even if the two rooms differ, since xFor gives the start of the
  // pair and not of the title.
  titleLabel_->setFrame(
      CGRectMake(xFor(titleRoom) + img.width, yFor(titleRoom, title.height), title.width, title.height));
  titleLabel_->setHidden(!hasTitle);
  imageView_->setHidden(img.width <= 0);
}

CGSize UIButton::sizeThatFits(CGSize) {
  // Setters leave the subviews stale until a layout, so they are brought up to date before being
  // measured.
  refresh();
  CGSize img = imageView_->image() ? imageView_->image()->size() : CGSizeZero;
  CGSize title = titleLabel_->dumpText().empty() ? CGSizeZero : titleLabel_->sizeThatFits(CGSizeZero);
  // Only the content insets count towards the size. Title and image insets shift the parts within
  // it.
  double w = img.width + title.width + contentInsets_.left + contentInsets_.right;
  double h = std::max(img.height, title.height) + contentInsets_.top + contentInsets_.bottom;
  if (auto bg = backgroundImageForState(state())) {
    // The button is at least as large as its background picture, which drawRect stretches over the
    // whole rectangle.
    w = std::max(w, bg->size().width);
    h = std::max(h, bg->size().height);
  }
  return CGSizeMake(w, h);
}

CGSize UIButton::intrinsicContentSize() { return sizeThatFits(CGSizeZero); }

void UIButton::drawRect(CGRect rect) {
  if (auto bg = backgroundImageForState(state())) bg->drawInRect(rect);
}

std::string UIButton::dumpImageName() const {
  auto img = imageForState(state());
  return img ? (img->name.empty() ? "(unnamed)" : img->name) : "";
}

// --- UITextField ---------------------------------------------------------------------------------------------------

UITextField::UITextField(CGRect frame) : UIControl("UITextField", frame) { setOpaque(false); }

// Replaces the text without asking the delegate or sending the editing-changed event, unlike
// replaceRange.
void UITextField::setText(const std::string& text) {
  UIKIT_MAIN_THREAD();
  text_ = text;
}

std::string UITextField::displayedText() const {
  if (!secureTextEntry) return text_;
  std::string dots;
  // One bullet for each code point, not each byte, so an accented letter stored in two bytes shows
  // as one.
  for (size_t i = 0, n = tv::utf8Decode(text_).size(); i < n; ++i) dots += "\u2022";
  return dots;
}

// The answer depends on editing_, so placeSideViews has to run after each change of it.
bool UITextField::shows(UITextFieldViewMode mode) const {
  return mode == UITextFieldViewModeAlways || (mode == UITextFieldViewModeWhileEditing && editing_) ||
         (mode == UITextFieldViewModeUnlessEditing && !editing_);
}

void UITextField::replaceSideView(std::shared_ptr<UIView>& slot, const std::shared_ptr<UIView>& view) {
  UIKIT_MAIN_THREAD();
  // The old view is removed only while it is still in this field; it may have been moved to
  // another parent since.
  if (slot && slot != view && slot->superview().get() == this) slot->removeFromSuperview();
  slot = view;
  placeSideViews();
}

void UITextField::setLeftView(const std::shared_ptr<UIView>& view) { replaceSideView(leftView_, view); }
void UITextField::setRightView(const std::shared_ptr<UIView>& view) { replaceSideView(rightView_, view); }

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
  leftViewMode_ = mode;
  placeSideViews();
}

void UITextField::setRightViewMode(UITextFieldViewMode mode) {
  rightViewMode_ = mode;
  placeSideViews();
}

CGRect UITextField::leftViewRectForBounds(CGRect b) const {
  if (!leftView_) return CGRectZero;
  // A side view keeps the size it was given, so it needs one before it is set. Only its position
  // is chosen here, centred vertically.
  CGSize s = leftView_->frame().size;
  return CGRectMake(b.origin.x, b.origin.y + (b.size.height - s.height) / 2, s.width, s.height);
}

CGRect UITextField::rightViewRectForBounds(CGRect b) const {
  if (!rightView_) return CGRectZero;
  CGSize s = rightView_->frame().size;
  return CGRectMake(CGRectGetMaxX(b) - s.width, b.origin.y + (b.size.height - s.height) / 2, s.width, s.height);
}

CGRect UITextField::textRectForBounds(CGRect b) const {
  double inset = borderStyle == UITextBorderStyleRoundedRect                                     ? 7
                 : borderStyle == UITextBorderStyleLine || borderStyle == UITextBorderStyleBezel ? 2
                                                                                                 : 0;
  double left = b.origin.x + inset, right = CGRectGetMaxX(b) - inset;
  // A side view replaces the border inset when it reaches further in, and is not added to it. A
  // rounded field 200 wide with a left view of 30 has its text from 30 to 193.
  if (leftView_ && shows(leftViewMode_)) left = std::max(left, CGRectGetMaxX(leftViewRectForBounds(b)));
  if (rightView_ && shows(rightViewMode_)) right = std::min(right, rightViewRectForBounds(b).origin.x);
  // Side views wider than the field leave a width of zero, not a negative one.
  return CGRectMake(left, b.origin.y, std::max(0.0, right - left), b.size.height);
}

void UITextField::placeSideViews() {
  // Needs the field to be owned by a shared_ptr already, so this cannot be called from a
  // constructor.
  auto self = shared_from_this();
  auto place = [&](const std::shared_ptr<UIView>& v, UITextFieldViewMode mode, CGRect at) {
    if (!v) return;
    if (!shows(mode)) {
      // A side view not due to show is taken out of the field, not just hidden, but only if this
      // field is its parent.
      if (v->superview() == self) v->removeFromSuperview();
      return;
    }
    // Added only when missing, as this runs at every layout.
    if (v->superview() != self) addSubview(v);
    v->setFrame(at);
  };
  place(leftView_, leftViewMode_, leftViewRectForBounds(bounds()));
  place(rightView_, rightViewMode_, rightViewRectForBounds(bounds()));
}

void UITextField::layoutSubviews() {
  UIControl::layoutSubviews();
  placeSideViews();
}

void UITextField::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  if (borderStyle == UITextBorderStyleRoundedRect) {
    CGPath p;
    // Inset by half the line width, so the 0.5 stroke stays inside the rectangle and is not
    // clipped.
    p.roundedRect(CGRectInset(rect, 0.25, 0.25), 5);
    cairo_new_path(cr);
    p.replay(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Keeps the path, which the border stroke below uses again.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
  } else if (borderStyle == UITextBorderStyleLine || borderStyle == UITextBorderStyleBezel) {
    // A line of 1 is drawn centred on its path, so the half-point shift keeps it within the
    // rectangle.
    cairo_rectangle(cr, rect.origin.x + 0.5, rect.origin.y + 0.5, rect.size.width - 1, rect.size.height - 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  bool empty = text_.empty();
  // A non-empty attributed placeholder is preferred to the plain one, and both give way as soon as
  // there is text.
  bool styledHint = empty && attributedPlaceholder && attributedPlaceholder->length() > 0;
  std::string shown = empty ? placeholder : displayedText();
  if (shown.empty() && !styledHint) return;
  CGRect textRect = textRectForBounds(rect);
  tv::TextLayoutSpec spec;
  spec.width = textRect.size.width;
  spec.numberOfLines = 1;
  // Text too long for the field is cut at the edge, with no ellipsis.
  spec.lineBreakMode = NSLineBreakByClipping;
  spec.alignment = textAlignment == NSTextAlignmentNatural ? NSTextAlignmentLeft : textAlignment;
  auto color = empty ? UIColor::colorWithWhite(0.7, 1) : textColor;
  auto l = styledHint ? tv::TextLayout::make(*attributedPlaceholder, font, color, spec)
                      : tv::TextLayout::make(shown, font, color, spec);
  double y = rect.origin.y + (rect.size.height - l.size().height) / 2;
  l.draw(cr, CGRectMake(textRect.origin.x, y, spec.width, l.size().height));
}

// --- Activity indicator, progress view, blur view
// -----------------------------------------------------------------------

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView("UIActivityIndicatorView",
             style == UIActivityIndicatorViewStyleWhiteLarge ? CGRectMake(0, 0, 37, 37) : CGRectMake(0, 0, 20, 20)),
      style_(style) {
  // Starts hidden because it starts out stopped; startAnimating shows it.
  setHidden(true);
  setOpaque(false);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool on) {
  UIKIT_MAIN_THREAD();
  hidesWhenStopped_ = on;
  // Takes effect at once on a stopped indicator: switching the option off makes it visible again.
  // A running one stays as it is.
  if (!animating_) setHidden(on);
}
void UIActivityIndicatorView::startAnimating() {
  UIKIT_MAIN_THREAD();
  animating_ = true;
  setHidden(false);
}
void UIActivityIndicatorView::stopAnimating() {
  UIKIT_MAIN_THREAD();
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void UIActivityIndicatorView::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  auto c = color ? color : (style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor());
  double cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
  double r = std::min(rect.size.width, rect.size.height) / 2;
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, r * 0.18);
  // Twelve spokes fading round the circle (a still frame of the spinning look).
  for (int i = 0; i < 12; ++i) {
    // Starts at the top and goes 30 degrees clockwise a step, as y grows downwards.
    double a = -M_PI / 2 + i * M_PI / 6;
    cairo_move_to(cr, cx + std::cos(a) * r * 0.5, cy + std::sin(a) * r * 0.5);
    cairo_line_to(cr, cx + std::cos(a) * r * 0.9, cy + std::sin(a) * r * 0.9);
    // Opacity falls evenly from full at the first spoke to 0.3125 of the colour's alpha at the
    // last.
    cairo_set_source_rgba(cr, c->red, c->green, c->blue, c->alpha * (0.25 + 0.75 * (12 - i) / 12.0));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

UIProgressView::UIProgressView(CGRect frame) : UIView("UIProgressView", frame) {
  // A bar given no height gets 2 points, as it would otherwise draw nothing.
  if (frame.size.height <= 0) setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, 2));
  setOpaque(false);
}

void UIProgressView::setProgress(double p, bool) {
  UIKIT_MAIN_THREAD();
  // NaN is handled apart because clamp would let it through into the drawn width. The animation
  // flag is ignored and the value applies at once.
  progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}

void UIProgressView::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  tv::setSourceColor(cr, trackTintColor ? trackTintColor : UIColor::colorWithRed(0.71, 0.71, 0.71, 0.5));
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_fill(cr);
  // Drawn after the track and over its left part; at 0.25 a bar 200 wide is filled for 50.
  tv::setSourceColor(cr, progressTintColor ? progressTintColor : tintColor());
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width * progress_, rect.size.height);
  cairo_fill(cr);
}

std::shared_ptr<UIBlurEffect> UIBlurEffect::effectWithStyle(UIBlurEffectStyle style) {
  auto e = std::make_shared<UIBlurEffect>();
  e->style = style;
  return e;
}

UIVisualEffectView::UIVisualEffectView(const std::shared_ptr<UIBlurEffect>& e)
    : UIView("UIVisualEffectView", CGRectZero), effect(e) {
  contentView_ = std::make_shared<UIView>();
  addSubview(contentView_);
}

void UIVisualEffectView::layoutSubviews() {
  UIView::layoutSubviews();
  // The content view follows the bounds at each layout, so a frame set on it from outside does not
  // last.
  contentView_->setFrame(bounds());
}

void UIVisualEffectView::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx || !effect) return;
  cairo_t* cr = ctx->cairo();
  // The effect is a flat translucent tint chosen by style; the content behind shows through
  // without being blurred here. With no effect set nothing is painted.
  switch (effect->style) {
    case UIBlurEffectStyleDark:
      cairo_set_source_rgba(cr, 0.11, 0.11, 0.11, 0.73);
      break;
    case UIBlurEffectStyleLight:
      cairo_set_source_rgba(cr, 0.97, 0.97, 0.97, 0.8);
      break;
    default:
      cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
      break;
  }
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_fill(cr);
}
