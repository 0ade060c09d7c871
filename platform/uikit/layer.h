// Core Animation's layers as the screens use them: geometry (position, bounds, anchor point, transform),
// background, corner radius, border, masks-to-bounds, shadow, contents, masks and sublayers; gradient and
// shape layers; animations that tell their delegate when they end on the main run loop; display links.
#pragma once

#include <cairo.h>
#include <any>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"

class CALayer;
class UIImage;
class UIView;

inline const std::string kCAGravityResize = "resize";
inline const std::string kCAGravityResizeAspect = "resizeAspect";
inline const std::string kCAGravityResizeAspectFill = "resizeAspectFill";
inline const std::string kCAGravityCenter = "center";
inline const std::string kCAFillModeRemoved = "removed";
inline const std::string kCAFillModeForwards = "forwards";
inline const std::string kCAFillModeBackwards = "backwards";
inline const std::string kCAFillModeBoth = "both";
inline const std::string kCALineCapButt = "butt";
inline const std::string kCALineCapRound = "round";
inline const std::string kCALineCapSquare = "square";
inline const std::string kCALineJoinMiter = "miter";
inline const std::string kCALineJoinRound = "round";
inline const std::string kCALineJoinBevel = "bevel";
inline const std::string kCAFillRuleNonZero = "non-zero";
inline const std::string kCAFillRuleEvenOdd = "even-odd";

class CAAnimation;

// Optional methods: empty defaults.
class CAAnimationDelegate {
 public:
  virtual ~CAAnimationDelegate() = default;
  virtual void animationDidStart(const std::shared_ptr<CAAnimation>& anim) { (void)anim; }
  virtual void animationDidStop(const std::shared_ptr<CAAnimation>& anim, bool finished) {
    (void)anim;
    (void)finished;
  }
};

class CAAnimation {
 public:
  virtual ~CAAnimation() = default;
  virtual std::shared_ptr<CAAnimation> copy() const { return std::make_shared<CAAnimation>(*this); }

  double duration = 0.25;  // seconds (0 counts as 0.25, as on the phone)
  double beginTime = 0;    // seconds after it is added
  double repeatCount = 0;  // HUGE_VAL: for ever
  bool autoreverses = false;
  bool removedOnCompletion = true;
  std::string fillMode = kCAFillModeRemoved;
  std::weak_ptr<CAAnimationDelegate> delegate;
  // Total active time in seconds; infinite for animations that repeat for ever.
  double activeDuration() const;
};

class CAPropertyAnimation : public CAAnimation {
 public:
  std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAPropertyAnimation>(*this); }
  std::string keyPath;
  // Each repeat starts where the one before ended, so a repeating turn keeps turning instead of jumping back.
  bool cumulative = false;
};

class CABasicAnimation : public CAPropertyAnimation {
 public:
  static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);
  std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CABasicAnimation>(*this); }
  std::any fromValue, toValue, byValue;
};

class CAKeyframeAnimation : public CAPropertyAnimation {
 public:
  static std::shared_ptr<CAKeyframeAnimation> animationWithKeyPath(const std::string& keyPath);
  std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAKeyframeAnimation>(*this); }
  std::vector<std::any> values;
  std::vector<double> keyTimes;
};

class CAAnimationGroup : public CAAnimation {
 public:
  std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CAAnimationGroup>(*this); }
  std::vector<std::shared_ptr<CAAnimation>> animations;
};

inline const std::string kCATransitionFade = "fade";
inline const std::string kCATransitionMoveIn = "moveIn";
inline const std::string kCATransitionPush = "push";
inline const std::string kCATransitionReveal = "reveal";
// The water-drop ripple the screens ask for by its name.
inline const std::string kCATransitionRipple = "rippleEffect";
inline const std::string kCATransitionFromRight = "fromRight";
inline const std::string kCATransitionFromLeft = "fromLeft";
inline const std::string kCATransitionFromTop = "fromTop";
inline const std::string kCATransitionFromBottom = "fromBottom";

// A transition shown as the layer's new look comes in: it fades in (fade), slides in from the subtype's side
// over what was behind (moveIn, push; reveal slides the same way), or spreads as a ripple of rings from the
// middle (rippleEffect). An unknown type fades. Added under the key "transition" when given none.
class CATransition : public CAAnimation {
 public:
  static std::shared_ptr<CATransition> animation() { return std::make_shared<CATransition>(); }
  std::shared_ptr<CAAnimation> copy() const override { return std::make_shared<CATransition>(*this); }
  std::string type = kCATransitionFade;
  std::string subtype;
  double startProgress = 0, endProgress = 1;
};

class CALayer : public std::enable_shared_from_this<CALayer> {
 public:
  CALayer() = default;
  virtual ~CALayer();
  CALayer(const CALayer&) = delete;
  CALayer& operator=(const CALayer&) = delete;

  static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }
  virtual std::string className() const { return "CALayer"; }

  // Geometry. frame is derived from position, bounds, anchor point and transform.
  CGPoint position;
  CGRect bounds;
  CGPoint anchorPoint{0.5, 0.5};
  CGAffineTransform transform;  // the affine part of the layer's transform
  CGRect frame() const;
  void setFrame(CGRect frame);
  // Maps a point of this layer's own space into its superlayer's, and back.
  CGAffineTransform toSuperlayer() const;

  // Look.
  bool hidden = false;
  double opacity = 1;
  std::shared_ptr<UIColor> backgroundColor;
  double cornerRadius = 0;
  double borderWidth = 0;
  std::shared_ptr<UIColor> borderColor = UIColor::blackColor();
  bool masksToBounds = false;
  std::shared_ptr<UIColor> shadowColor = UIColor::blackColor();
  double shadowOpacity = 0;
  CGSize shadowOffset{0, -3};
  double shadowRadius = 3;
  CGPathRef shadowPath;
  std::shared_ptr<UIImage> contents;
  std::string contentsGravity = kCAGravityResize;
  std::shared_ptr<CALayer> mask;
  std::string name;

  // Tree.
  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  CALayer* superlayer() const { return superlayer_; }
  void addSublayer(const std::shared_ptr<CALayer>& layer);
  void insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, size_t index);
  void insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
  void insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling);
  void removeFromSuperlayer();

  // Animations: each added one is a copy; its delegate hears of its start and of its end (finished when it
  // ran its whole time, not finished when removed before).
  void addAnimation(const std::shared_ptr<CAAnimation>& anim, const std::string& key);
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  // The value the animation of a number under `key` gives its key path now, on the main loop's clock: a
  // basic one from its from-value (else the layer's own value) towards its to-value (else from + by-value),
  // linearly; a key-frame one between its values at their key times (spread evenly when the times do not
  // fit); a cumulative one adds one whole change per finished cycle. Nil when no such animation shows (not
  // begun, or over and not filling forwards). Drawing uses these values (rotation, scale, position, opacity,
  // a shape's stroke start and end), so a picture taken mid-animation shows the layer where it is.
  std::optional<double> presentationValueForKey(const std::string& key) const;

  // The view whose layer this is (not owning; cleared when the view goes).
  UIView* view() const { return view_; }

  // Draws the layer and its sublayers into `cr`, whose user space is this layer's superlayer's.
  void renderInContext(CGContextRef ctx);
  void render(cairo_t* cr);

 protected:
  // Draws what the layer itself shows above its background (the view's drawRect:, a shape, a gradient).
  virtual void drawContent(cairo_t* cr);

 private:
  friend class UIView;
  struct Running {
    std::shared_ptr<CAAnimation> anim;
    tv::RunLoop::TimerId timer = 0;
    int64_t addedUs = 0;  // main loop time it was added
  };
  class PresentedScope;
  // The layer's own value of a number key path ("opacity", "transform.rotation.z", "position.x", ...).
  double modelValue(const std::string& keyPath) const;
  // What a property animation of a number gives now (its key path in `keyPath`), or nil.
  std::optional<double> presentedNumber(const CAAnimation& anim, int64_t addedUs, std::string* keyPath) const;
  void finishAnimation(const std::string& key, bool finished);
  void drawShadow(cairo_t* cr);
  // Draws the layer in its own space (bounds coordinates), sublayers included.
  void renderOwn(cairo_t* cr);
  // The same, `progress` (0..1) into a transition.
  void renderTransition(cairo_t* cr, const CATransition& transition, double progress);

  std::vector<std::shared_ptr<CALayer>> sublayers_;
  CALayer* superlayer_ = nullptr;
  UIView* view_ = nullptr;
  std::map<std::string, Running> animations_;
  std::vector<std::string> animationOrder_;
  uint64_t anonymousKeys_ = 0;
};

class CAGradientLayer : public CALayer {
 public:
  static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(); }
  std::string className() const override { return "CAGradientLayer"; }
  std::vector<CGColorRef> colors;
  std::vector<double> locations;  // empty: spread evenly
  CGPoint startPoint{0.5, 0};     // unit coordinates of the bounds
  CGPoint endPoint{0.5, 1};

 protected:
  void drawContent(cairo_t* cr) override;
};

class CAShapeLayer : public CALayer {
 public:
  static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(); }
  std::string className() const override { return "CAShapeLayer"; }
  CGPathRef path;
  std::shared_ptr<UIColor> fillColor = UIColor::blackColor();
  std::shared_ptr<UIColor> strokeColor;
  double lineWidth = 1;
  std::string lineCap = kCALineCapButt;
  std::string lineJoin = kCALineJoinMiter;
  std::vector<double> lineDashPattern;
  double lineDashPhase = 0;
  double strokeStart = 0;
  double strokeEnd = 1;
  std::string fillRule = kCAFillRuleNonZero;

 protected:
  void drawContent(cairo_t* cr) override;
};

// Calls its target 60 times per second of the main run loop's time until invalidated. The run loop keeps a
// link it runs alive (and with it what its target holds), as on the phone.
class CADisplayLink : public std::enable_shared_from_this<CADisplayLink> {
 public:
  using Target = std::function<void(CADisplayLink& link)>;
  static std::shared_ptr<CADisplayLink> displayLinkWithTarget(Target target);
  ~CADisplayLink();

  void addToRunLoop(tv::RunLoop& loop = tv::RunLoop::main());
  void invalidate();
  bool paused = false;
  // Seconds of the loop's clock at the latest tick, and between ticks.
  double timestamp = 0;
  double duration = 1.0 / 60;
  long frameCount() const { return frames_; }

 private:
  void schedule();
  Target target_;
  tv::RunLoop* loop_ = nullptr;
  tv::RunLoop::TimerId timer_ = 0;
  int64_t startUs_ = 0;
  long ticks_ = 0;   // frame slots passed since start
  long frames_ = 0;  // target calls
  bool valid_ = true;
};

namespace tv {
// The rectangle a picture of `size` takes in `bounds` under a contents gravity.
CGRect gravityRect(const std::string& gravity, CGRect bounds, CGSize size);
}  // namespace tv
