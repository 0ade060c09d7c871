// UIView: a rectangle in its superview with a layer, subviews in order, and the behaviours the screens rely
// on (tags, hit testing, conversions, autoresizing, layout passes, drawRect:, animation blocks). Views live
// in std::shared_ptr and are changed on the main run loop only (checked in the test build).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/responder.h"

class UIGestureRecognizer;

class MASConstraintMaker;
class MASViewAttribute;
namespace tv {
class ConstraintSet;
}

enum UIViewContentMode {
  UIViewContentModeScaleToFill = 0,
  UIViewContentModeScaleAspectFit,
  UIViewContentModeScaleAspectFill,
  UIViewContentModeRedraw,
  UIViewContentModeCenter,
  UIViewContentModeTop,
  UIViewContentModeBottom,
  UIViewContentModeLeft,
  UIViewContentModeRight,
  UIViewContentModeTopLeft,
  UIViewContentModeTopRight,
  UIViewContentModeBottomLeft,
  UIViewContentModeBottomRight
};

enum UIViewAutoresizing : unsigned {
  UIViewAutoresizingNone = 0,
  UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
  UIViewAutoresizingFlexibleWidth = 1 << 1,
  UIViewAutoresizingFlexibleRightMargin = 1 << 2,
  UIViewAutoresizingFlexibleTopMargin = 1 << 3,
  UIViewAutoresizingFlexibleHeight = 1 << 4,
  UIViewAutoresizingFlexibleBottomMargin = 1 << 5
};

enum UIViewAnimationOptions : unsigned long {
  UIViewAnimationOptionLayoutSubviews = 1 << 0,
  UIViewAnimationOptionAllowUserInteraction = 1 << 1,
  UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
  UIViewAnimationOptionRepeat = 1 << 3,
  UIViewAnimationOptionAutoreverse = 1 << 4,
  UIViewAnimationOptionCurveEaseInOut = 0 << 16,
  UIViewAnimationOptionCurveEaseIn = 1 << 16,
  UIViewAnimationOptionCurveEaseOut = 2 << 16,
  UIViewAnimationOptionCurveLinear = 3 << 16
};

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
 public:
  explicit UIView(CGRect frame = CGRectZero);
  virtual ~UIView();
  UIView(const UIView&) = delete;
  UIView& operator=(const UIView&) = delete;

  // The class name the screens look views up by ("UITabBarButton", "MPVolumeSlider", ...).
  const std::string& className() const { return className_; }

  // --- Geometry --------------------------------------------------------------------------------------------
  CGRect frame() const { return layer_->frame(); }
  void setFrame(CGRect frame);
  CGRect bounds() const { return layer_->bounds; }
  void setBounds(CGRect bounds);
  CGPoint center() const { return layer_->position; }
  void setCenter(CGPoint center);
  CGAffineTransform transform() const { return layer_->transform; }
  void setTransform(const CGAffineTransform& t);
  std::shared_ptr<CALayer> layer() const { return layer_; }

  // --- Tree ------------------------------------------------------------------------------------------------
  std::shared_ptr<UIView> superview() const;
  const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<UIView>& view);
  void insertSubviewAtIndex(const std::shared_ptr<UIView>& view, long index);
  void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
  void bringSubviewToFront(const std::shared_ptr<UIView>& view);
  void sendSubviewToBack(const std::shared_ptr<UIView>& view);
  void removeFromSuperview();
  bool isDescendantOfView(const std::shared_ptr<UIView>& view) const;
  // The first view with the tag in a depth-first search starting with this view.
  std::shared_ptr<UIView> viewWithTag(long tag);
  // The root of the tree (the window when the view is on screen).
  std::shared_ptr<UIView> rootView();
  virtual bool isWindow() const { return false; }
  std::shared_ptr<UIView> window();

  // --- Look ------------------------------------------------------------------------------------------------
  bool isHidden() const { return layer_->hidden; }
  void setHidden(bool hidden);
  double alpha() const { return layer_->opacity; }
  void setAlpha(double alpha);
  std::shared_ptr<UIColor> backgroundColor() const { return layer_->backgroundColor; }
  void setBackgroundColor(const std::shared_ptr<UIColor>& color);
  bool clipsToBounds() const { return layer_->masksToBounds; }
  void setClipsToBounds(bool clips);
  std::shared_ptr<UIColor> tintColor() const;
  void setTintColor(const std::shared_ptr<UIColor>& color);
  UIViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(UIViewContentMode mode);
  long tag() const { return tag_; }
  void setTag(long tag);
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  // Marks the view for drawing (rendering always draws; kept for the calling code).
  void setNeedsDisplay() {}

  // --- Layout ----------------------------------------------------------------------------------------------
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask);
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays this view and every view below it out when marked.
  void layoutIfNeeded();
  // Places the subviews: the base resolves the constraints installed on them.
  virtual void layoutSubviews();
  virtual CGSize sizeThatFits(CGSize size);
  void sizeToFit();
  // The size a constraint uses when none is given (-1 where the view has none).
  virtual CGSize intrinsicContentSize();
  UIEdgeInsets safeAreaInsets();

  // --- Constraint builder (a published package's names) ---------------------------------------------------
  void mas_makeConstraints(const std::function<void(MASConstraintMaker& make)>& block);
  void mas_remakeConstraints(const std::function<void(MASConstraintMaker& make)>& block);
  void mas_updateConstraints(const std::function<void(MASConstraintMaker& make)>& block);
  MASViewAttribute mas_left();
  MASViewAttribute mas_right();
  MASViewAttribute mas_top();
  MASViewAttribute mas_bottom();
  MASViewAttribute mas_leading();
  MASViewAttribute mas_trailing();
  MASViewAttribute mas_width();
  MASViewAttribute mas_height();
  MASViewAttribute mas_centerX();
  MASViewAttribute mas_centerY();
  tv::ConstraintSet& constraintSet();

  // --- Drawing ---------------------------------------------------------------------------------------------
  // Draws the view's own content in its bounds into the current context (empty for a plain view).
  virtual void drawRect(CGRect rect);
  // Called as the view's layer is about to be drawn, to set what it shows (its contents).
  virtual void displayLayer(CALayer& layer) { (void)layer; }

  // --- Hit testing and conversions ---------------------------------------------------------------------------
  // The deepest visible, interactive view containing `point` (in this view's space), or nil.
  virtual std::shared_ptr<UIView> hitTest(CGPoint point);
  virtual bool pointInside(CGPoint point);
  // `view` nil: the root (window) space.
  CGPoint convertPointToView(CGPoint point, const std::shared_ptr<UIView>& view);
  CGPoint convertPointFromView(CGPoint point, const std::shared_ptr<UIView>& view);
  CGRect convertRectToView(CGRect rect, const std::shared_ptr<UIView>& view);
  CGRect convertRectFromView(CGRect rect, const std::shared_ptr<UIView>& view);

  // --- Animation blocks --------------------------------------------------------------------------------------
  // The block's changes apply at once; the completion runs on the main loop after delay + duration (never
  // for a repeating animation).
  static void animateWithDuration(double duration, const std::function<void()>& animations,
                                  const std::function<void(bool finished)>& completion = {});
  static void animateWithDurationDelayOptions(double duration, double delay, unsigned long options,
                                              const std::function<void()>& animations,
                                              const std::function<void(bool finished)>& completion = {});
  static void animateWithDurationDelayUsingSpringWithDampingInitialSpringVelocityOptions(
      double duration, double delay, double damping, double velocity, unsigned long options,
      const std::function<void()>& animations, const std::function<void(bool finished)>& completion = {});
  static void performWithoutAnimation(const std::function<void()>& actions) {
    if (actions) actions();
  }

  // --- Touches ---------------------------------------------------------------------------------------------
  // The controller whose view this is, else the superview.
  std::shared_ptr<UIResponder> nextResponder() const override;
  // Set by a controller on its view (held weakly).
  void setViewController(const std::shared_ptr<UIResponder>& controller) { controller_ = controller; }
  std::shared_ptr<UIResponder> viewController() const { return controller_.lock(); }
  void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  bool isMultipleTouchEnabled() const { return multipleTouch_; }
  void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }
  // Ends editing in this view's tree (resigns a first responder inside it).
  bool endEditing(bool force);

  // Text the view tree dump shows for the view (a label's text, a button's title, ...).
  virtual std::string dumpText() const { return ""; }
  // Name of the picture the view shows, for the dump.
  virtual std::string dumpImageName() const { return ""; }
  // The name tests and the steps driver find a view by when it shows no text.
  const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(const std::string& identifier) { accessibilityIdentifier_ = identifier; }

 protected:
  // Subclasses name themselves ("UILabel") and may take their own layer class.
  UIView(const std::string& className, CGRect frame, std::shared_ptr<CALayer> layer = nullptr);
  void setClassName(const std::string& name) { className_ = name; }
  // Called when the bounds size changed: lays subviews out again and resizes them by their masks.
  virtual void boundsSizeChanged(CGSize oldSize);

 private:
  friend class CALayer;
  CGAffineTransform toRoot() const;
  void resizeSubviews(CGSize oldSize);
  void detach();

  std::string className_ = "UIView";
  std::string accessibilityIdentifier_;
  std::shared_ptr<CALayer> layer_;
  UIView* superview_ = nullptr;  // not owning; cleared by the superview when it lets go
  std::vector<std::shared_ptr<UIView>> subviews_;
  long tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool opaque_ = true;
  UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
  std::shared_ptr<UIColor> tintColor_;
  unsigned autoresizingMask_ = UIViewAutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  std::unique_ptr<tv::ConstraintSet> constraints_;
  std::weak_ptr<UIResponder> controller_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
  bool multipleTouch_ = false, exclusiveTouch_ = false;
};

// NSStringFromClass([view class]): the name the screens compare ("UITabBarButton", ...).
inline std::string NSStringFromClass(const std::shared_ptr<UIView>& view) { return view ? view->className() : ""; }

namespace tv {
// The rectangle content of `size` takes in `bounds` under a view content mode.
CGRect contentModeRect(UIViewContentMode mode, CGRect bounds, CGSize size);
}  // namespace tv
