/*
 * Draws a tree of layers with cairo, runs animations on them, and provides a 60 Hz display link.
 * Adding an animation leaves the layer's own properties alone: it records a start time, and every
 * draw works out the current value from the main run loop's clock. render() puts those values in
 * place for the length of the draw, applies the layer's geometry and hands over to renderOwn(),
 * which calls render() on the sublayers. Run loop timers tell animation delegates about the end,
 * independently of drawing.
 */
#include "platform/uikit/layer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

namespace {

// Discards whatever path cr holds before adding the rectangle, so the caller can fill, clip or
// stroke straight away, but must not be in the middle of building a path.
void roundedRectPath(cairo_t* cr, CGRect r, double radius) {
  CGPath p;
  p.roundedRect(r, radius);
  cairo_new_path(cr);
  p.replay(cr);
}

// A name that is not recognised falls back to a butt cap, as joinOf falls back to a miter join.
cairo_line_cap_t capOf(const std::string& s) {
  return s == kCALineCapRound    ? CAIRO_LINE_CAP_ROUND
         : s == kCALineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                 : CAIRO_LINE_CAP_BUTT;
}
cairo_line_join_t joinOf(const std::string& s) {
  return s == kCALineJoinRound   ? CAIRO_LINE_JOIN_ROUND
         : s == kCALineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                 : CAIRO_LINE_JOIN_MITER;
}

}  // namespace

namespace tv {
CGRect gravityRect(const std::string& gravity, CGRect bounds, CGSize size) {
  static const std::pair<const char*, UIViewContentMode> kModes[] = {
      {"resizeAspect", UIViewContentModeScaleAspectFit},
      {"resizeAspectFill", UIViewContentModeScaleAspectFill},
      {"center", UIViewContentModeCenter},
      {"top", UIViewContentModeTop},
      {"bottom", UIViewContentModeBottom},
      {"left", UIViewContentModeLeft},
      {"right", UIViewContentModeRight},
      {"topLeft", UIViewContentModeTopLeft},
      {"topRight", UIViewContentModeTopRight},
      {"bottomLeft", UIViewContentModeBottomLeft},
      {"bottomRight", UIViewContentModeBottomRight}};
  for (const auto& [name, mode] : kModes)
    if (gravity == name) return contentModeRect(mode, bounds, size);
  // A gravity outside the table takes the whole bounds, whatever the size of the contents.
  return bounds;
}
}  // namespace tv

// Seconds from the end of beginTime to the end of the last repeat. A duration of 0 counts as 0.25,
// so with repeatCount 3 and autoreverses the result is 0.25 * 3 * 2 = 1.5. Endless repeats give
// INFINITY, which callers test with isfinite before they set a timer.
double CAAnimation::activeDuration() const {
  double d = duration > 0 ? duration : 0.25;
  if (std::isinf(repeatCount) || repeatCount >= 1e30) return INFINITY;
  double times = repeatCount > 0 ? repeatCount : 1;
  return d * times * (autoreverses ? 2 : 1);
}

std::shared_ptr<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const std::string& keyPath) {
  auto a = std::make_shared<CABasicAnimation>();
  a->keyPath = keyPath;
  return a;
}
std::shared_ptr<CAKeyframeAnimation> CAKeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
  auto a = std::make_shared<CAKeyframeAnimation>();
  a->keyPath = keyPath;
  return a;
}

// --- CALayer -------------------------------------------------------------------------------------------------

CALayer::~CALayer() {
  for (auto& [key, r] : animations_)
    if (r.timer) tv::RunLoop::main().cancel(r.timer);
  // Sublayers are shared and may outlive this layer, so their raw back pointers are cleared here
  // instead of being left dangling.
  for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

// Moves the anchor point to the origin, applies the transform around it, then moves it to
// position. With bounds of 100 by 40, an anchor of (0.5, 0.5), position (200, 100) and no
// transform, the corner (0, 0) goes to (-50, -20) and then to (150, 80).
CGAffineTransform CALayer::toSuperlayer() const {
  CGAffineTransform m = CGAffineTransformMakeTranslation(-bounds.origin.x - anchorPoint.x * bounds.size.width,
                                                         -bounds.origin.y - anchorPoint.y * bounds.size.height);
  m = CGAffineTransformConcat(m, transform);
  return CGAffineTransformConcat(m, CGAffineTransformMakeTranslation(position.x, position.y));
}

// Computed on each call from bounds, anchor, transform and position. For a rotated layer it is the
// box around the turned rectangle, so it is larger than the bounds.
CGRect CALayer::frame() const {
  return CGRectApplyAffineTransform(CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height),
                                    toSuperlayer());
}

void CALayer::setFrame(CGRect f) {
  bounds.size = f.size;
  // Position is where the anchor point lands, not the corner: a frame of (10, 20, 100, 40) with a
  // centred anchor gives (60, 40). The origin of the bounds is untouched.
  position = CGPointMake(f.origin.x + anchorPoint.x * f.size.width, f.origin.y + anchorPoint.y * f.size.height);
}

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayerAtIndex(layer, sublayers_.size()); }

void CALayer::insertSublayerAtIndex(const std::shared_ptr<CALayer>& layer, size_t index) {
  if (!layer || layer.get() == this) return;
  // The argument may refer to the very element in the old parent's list that removal erases, so a
  // copy keeps the layer alive across the move.
  auto keep = layer;
  keep->removeFromSuperlayer();
  // Clamped after the removal, because the list is one shorter when the layer was already a child
  // here.
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<long>(index), keep);
  keep->superlayer_ = this;
}

void CALayer::insertSublayerBelow(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling) {
  if (!layer) return;
  auto keep = layer;
  keep->removeFromSuperlayer();
  // The sibling is looked up after the removal, since that can shift it. Putting A below C in [A,
  // B, C] leaves [B, C], finds C at 1 and gives [B, A, C]. An unknown sibling sends the layer to
  // the back.
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  insertSublayerAtIndex(keep, it == sublayers_.end() ? 0 : static_cast<size_t>(it - sublayers_.begin()));
}

void CALayer::insertSublayerAbove(const std::shared_ptr<CALayer>& layer, const std::shared_ptr<CALayer>& sibling) {
  if (!layer) return;
  auto keep = layer;
  keep->removeFromSuperlayer();
  auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
  // One past the sibling, so the layer is drawn right after it. An unknown sibling puts the layer
  // last, in front of the others.
  insertSublayerAtIndex(keep,
                        it == sublayers_.end() ? sublayers_.size() : static_cast<size_t>(it - sublayers_.begin()) + 1);
}

void CALayer::removeFromSuperlayer() {
  CALayer* s = superlayer_;
  if (!s) return;
  // The parent's list may hold the last reference, and without this one the layer could be
  // destroyed during the erase. It also means the layer must be owned by a shared_ptr.
  auto keep = shared_from_this();
  superlayer_ = nullptr;
  auto& v = s->sublayers_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
}

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& anim, const std::string& keyIn) {
  if (!anim) return;
  std::string key = keyIn;
  // Transitions added without a key share this one, so a new transition replaces the one under
  // way.
  if (key.empty() && std::dynamic_pointer_cast<CATransition>(anim)) key = "transition";
  if (key.empty()) {  // a key no caller can name
    key.assign(1, '\x01');
    key += std::to_string(++anonymousKeys_);
  }
  // Reusing a key stops the earlier animation as unfinished and takes the key out of the order
  // list, so the push below does not leave it there twice.
  if (animations_.count(key)) finishAnimation(key, false);
  // The layer runs a copy. The delegate and animationForKey() receive that copy, not the object
  // passed in.
  auto copy = anim->copy();
  tv::RunLoop& loop = tv::RunLoop::main();
  Running r{copy, 0, loop.nowUs()};
  std::weak_ptr<CALayer> weak = weak_from_this();
  // Posted to the loop instead of called here, so the delegate is not entered while the layer's
  // animation tables are still being changed.
  loop.post([copy] {
    if (auto d = copy->delegate.lock()) d->animationDidStart(copy);
  });
  double total = copy->beginTime + copy->activeDuration();
  if (std::isfinite(total)) {
    // The timer holds the layer weakly, so a long animation does not keep it alive. A beginTime of
    // 0.5 with two cycles of 1 second fires after 2,500,000 microseconds. An endless animation
    // gets no timer and keeps 0.
    r.timer = loop.postAfter(static_cast<int64_t>(std::llround(total * 1e6)), [weak, key, copy] {
      auto self = weak.lock();
      if (!self) return;
      auto it = self->animations_.find(key);
      // The key may since have been removed or given to another animation; comparing the object
      // makes sure that only this one is ended.
      if (it == self->animations_.end() || it->second.anim != copy) return;
      // A finite animation whose timer is 0 has already reported its end, and finishAnimation()
      // relies on that. One that is not removed on completion stays in the table, where its fill
      // mode can go on showing the final value.
      it->second.timer = 0;
      if (copy->removedOnCompletion) {
        self->animations_.erase(it);
        auto& order = self->animationOrder_;
        order.erase(std::remove(order.begin(), order.end(), key), order.end());
      }
      // Called last, when the tables are settled, because the delegate may add or remove
      // animations on this layer.
      if (auto d = copy->delegate.lock()) d->animationDidStop(copy, true);
    });
  }
  animations_[key] = r;
  animationOrder_.push_back(key);
}

// Takes an animation out before or after its end and tells its delegate at most once. Unknown keys
// are ignored.
void CALayer::finishAnimation(const std::string& key, bool finished) {
  auto it = animations_.find(key);
  if (it == animations_.end()) return;
  auto anim = it->second.anim;
  // An endless animation also has timer 0, so the duration is checked too; otherwise its delegate
  // would never hear that it stopped.
  bool ran = it->second.timer == 0 && std::isfinite(anim->activeDuration());  // already told it finished
  if (it->second.timer) tv::RunLoop::main().cancel(it->second.timer);
  animations_.erase(it);
  animationOrder_.erase(std::remove(animationOrder_.begin(), animationOrder_.end(), key), animationOrder_.end());
  if (ran) return;
  // Posted so that the delegate cannot change the tables while a caller such as
  // removeAllAnimations() is still working through them. The capture keeps the animation alive
  // until then.
  tv::RunLoop::main().post([anim, finished] {
    if (auto d = anim->delegate.lock()) d->animationDidStop(anim, finished);
  });
}

void CALayer::removeAnimationForKey(const std::string& key) { finishAnimation(key, false); }

void CALayer::removeAllAnimations() {
  // Works on a copy of the keys, since each finishAnimation() call erases from the original.
  auto keys = animationOrder_;
  for (const auto& k : keys) finishAnimation(k, false);
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
  auto it = animations_.find(key);
  return it == animations_.end() ? nullptr : it->second.anim;
}

namespace {
// any_cast matches the exact stored type, so a number held as another type, such as unsigned,
// gives nullopt. A basic animation then treats the value as not set, and a keyframe animation
// shows nothing.
std::optional<double> numberOf(const std::any& v) {
  if (const auto* d = std::any_cast<double>(&v)) return *d;
  if (const auto* f = std::any_cast<float>(&v)) return static_cast<double>(*f);
  if (const auto* i = std::any_cast<int>(&v)) return static_cast<double>(*i);
  if (const auto* l = std::any_cast<long>(&v)) return static_cast<double>(*l);
  return std::nullopt;
}
}  // namespace

// Reads the layer's own value for a key path, getting rotation and scale back out of the matrix: a
// = 0, b = 2, c = -2, d = 0 reads as a quarter turn at scale 2. A path not listed reads as 0,
// which then stands in for a missing from or to value.
double CALayer::modelValue(const std::string& keyPath) const {
  if (keyPath == "opacity") return opacity;
  if (keyPath == "transform.rotation.z" || keyPath == "transform.rotation") return std::atan2(transform.b, transform.a);
  if (keyPath == "position.x") return position.x;
  if (keyPath == "position.y") return position.y;
  if (keyPath == "transform.scale" || keyPath == "transform.scale.x") return std::hypot(transform.a, transform.b);
  if (keyPath == "transform.scale.y") return std::hypot(transform.c, transform.d);
  if (auto shape = dynamic_cast<const CAShapeLayer*>(this)) {
    if (keyPath == "strokeEnd") return shape->strokeEnd;
    if (keyPath == "strokeStart") return shape->strokeStart;
  }
  return 0;
}

namespace {
// Where an animation added at `addedUs` stands now: its cycle count and the phase within the cycle (0..1,
// already turned back for an autoreversing one). Nil when it does not show (not begun, or over and not
// filling forwards).
struct Progress {
  double cycles = 0;
  double f = 0;
};
std::optional<Progress> progressOf(const CAAnimation& anim, int64_t addedUs) {
  // Seconds since the animation's own start, after beginTime has passed; negative while it still
  // waits.
  double t = static_cast<double>(tv::RunLoop::main().nowUs() - addedUs) / 1e6 - anim.beginTime;
  if (t < 0) return std::nullopt;
  double cycle = (anim.duration > 0 ? anim.duration : 0.25) * (anim.autoreverses ? 2 : 1);
  double active = anim.activeDuration();
  bool over = std::isfinite(active) && t >= active;
  if (over && anim.fillMode != kCAFillModeForwards && anim.fillMode != kCAFillModeBoth) return std::nullopt;
  // Holding the time at the end freezes a forward-filling animation on its final phase, however
  // much later the draw comes.
  if (over) t = active;
  double cycles = std::floor(t / cycle);
  double phase = t / cycle - cycles;
  // Two cycles of 1 second end at t = 2, which splits into cycle 2, phase 0, and would jump back
  // to the first value. This makes it cycle 1, phase 1. An end inside a cycle, as with 1.5
  // repeats, is left at phase 0.5.
  if (over && phase == 0 && cycles > 0) {  // the end of the last cycle, not the start of another
    cycles -= 1;
    phase = 1;
  }
  // For an autoreversing animation the first half runs up and the second back down: a duration of
  // 1 makes a 2 second cycle, so t = 1.5 is phase 0.75 and gives 0.5. At its full end the value is
  // back where it began.
  return Progress{cycles, anim.autoreverses ? (phase <= 0.5 ? phase * 2 : 2 - phase * 2) : phase};
}
}  // namespace

// Gives the number a property animation shows at this moment, interpolated linearly, or nullopt
// when it shows none. keyPath, if given, is filled in before the timing check, so it can be set
// even when nullopt comes back.
std::optional<double> CALayer::presentedNumber(const CAAnimation& anim, int64_t addedUs, std::string* keyPath) const {
  auto prop = dynamic_cast<const CAPropertyAnimation*>(&anim);
  if (!prop) return std::nullopt;
  if (keyPath) *keyPath = prop->keyPath;
  auto at = progressOf(anim, addedUs);
  if (!at) return std::nullopt;
  if (auto basic = dynamic_cast<const CABasicAnimation*>(&anim)) {
    double model = modelValue(basic->keyPath);
    auto fromV = numberOf(basic->fromValue), toV = numberOf(basic->toValue), byV = numberOf(basic->byValue);
    double from = fromV ? *fromV : model;
    // toValue wins over byValue, and with neither the animation heads for the layer's own value. A
    // fromValue of 0 alone on a layer of opacity 1 therefore fades in from 0 to 1.
    double to = toV ? *toV : byV ? from + *byV : model;
    double value = from + (to - from) * at->f;
    // Each completed cycle adds the full step: from 0 to 10, halfway through the third cycle,
    // gives 5 + 2 * 10 = 25.
    if (basic->cumulative && !basic->autoreverses) value += (to - from) * at->cycles;
    return value;
  }
  auto frames = dynamic_cast<const CAKeyframeAnimation*>(&anim);
  if (!frames || frames->values.empty()) return std::nullopt;
  std::vector<double> values;
  for (const auto& v : frames->values) {
    auto n = numberOf(v);
    if (!n) return std::nullopt;
    values.push_back(*n);
  }
  const size_t n = values.size();
  // Has to return before the even spread below, which divides by n - 1.
  if (n == 1) return values[0];
  // The key times when they fit the values (one each, rising from 0 to 1), else spread evenly.
  std::vector<double> times = frames->keyTimes;
  // Tests the count and that the times never fall. Three values without usable times get 0, 0.5
  // and 1.
  bool fits = times.size() == n;
  for (size_t i = 1; fits && i < n; ++i) fits = times[i] >= times[i - 1];
  if (!fits) {
    times.resize(n);
    for (size_t i = 0; i < n; ++i) times[i] = static_cast<double>(i) / static_cast<double>(n - 1);
  }
  double f = at->f;
  if (f <= times.front()) return values.front();
  for (size_t i = 1; i < n; ++i) {
    // Stops at the first key time not yet passed. With values 0, 10, 0 at times 0, 0.5, 1, a
    // progress of 0.75 lies halfway through the second span and gives 5.
    if (f > times[i]) continue;
    double span = times[i] - times[i - 1];
    double u = span > 0 ? (f - times[i - 1]) / span : 1;
    double value = values[i - 1] + (values[i] - values[i - 1]) * u;
    if (frames->cumulative && !frames->autoreverses) value += (values.back() - values.front()) * at->cycles;
    return value;
  }
  // Reached when the last key time is below the current progress; the last value then holds.
  return values.back();
}

// The key is the one the animation was added under, not its key path. An unknown key, or an
// animation that shows nothing now, gives nullopt.
std::optional<double> CALayer::presentationValueForKey(const std::string& key) const {
  auto it = animations_.find(key);
  if (it == animations_.end()) return std::nullopt;
  return presentedNumber(*it->second.anim, it->second.addedUs, nullptr);
}

// While a layer draws, the values its animations give stand in for its own, so what is drawn is what shows
// at that moment; the layer's own values come back afterwards.
class CALayer::PresentedScope {
 public:
  explicit PresentedScope(CALayer& layer) : layer_(layer) {
    // With no animations saved_ stays false, and the destructor has nothing to put back.
    if (layer.animations_.empty()) return;
    std::optional<double> rotation, scaleX, scaleY, posX, posY, alpha, strokeStartV, strokeEndV;
    // Goes in the order of adding, so when two animations drive the same property the later one
    // wins.
    for (const auto& key : layer.animationOrder_) {
      const auto& running = layer.animations_.at(key);
      if (auto t = std::dynamic_pointer_cast<CATransition>(running.anim)) {
        if (auto at = progressOf(*t, running.addedUs)) {
          transition_ = t;
          // Maps the progress into the part of the transition asked for: from 0.2 to 0.8, halfway
          // through gives 0.5.
          transitionProgress_ = t->startProgress + (t->endProgress - t->startProgress) * at->f;
        }
        continue;
      }
      std::vector<std::shared_ptr<CAAnimation>> parts{running.anim};
      if (auto group = std::dynamic_pointer_cast<CAAnimationGroup>(running.anim)) {
        // A group's members run on the group's clock (their own timing within it is not modelled).
        if (!progressOf(*group, running.addedUs)) continue;
        parts.clear();
        for (const auto& member : group->animations) {
          if (!member) continue;
          // Members are copied before their timing is overwritten, so the group's own animations
          // keep theirs.
          auto timed = member->copy();
          timed->beginTime = group->beginTime;
          timed->duration = group->duration;
          timed->repeatCount = group->repeatCount;
          timed->autoreverses = group->autoreverses;
          timed->fillMode = group->fillMode;
          parts.push_back(timed);
        }
      }
      for (const auto& part : parts) {
        std::string path;
        // A part that shows nothing now is skipped, which leaves an earlier animation's value for
        // the same property in force.
        auto value = layer.presentedNumber(*part, running.addedUs, &path);
        if (!value) continue;
        if (path == "transform.rotation.z" || path == "transform.rotation")
          rotation = value;
        else if (path == "transform.scale")
          scaleX = scaleY = value;
        else if (path == "transform.scale.x")
          scaleX = value;
        else if (path == "transform.scale.y")
          scaleY = value;
        else if (path == "position.x")
          posX = value;
        else if (path == "position.y")
          posY = value;
        else if (path == "opacity")
          alpha = value;
        else if (path == "strokeEnd")
          strokeEndV = value;
        else if (path == "strokeStart")
          strokeStartV = value;
      }
    }
    // Stroke ends are saved and replaced only on a shape layer with a stroke animation showing;
    // stroke_ tells the destructor whether to restore them.
    if (auto shape = dynamic_cast<CAShapeLayer*>(&layer); shape && (strokeStartV || strokeEndV)) {
      stroke_ = true;
      strokeStart_ = shape->strokeStart;
      strokeEnd_ = shape->strokeEnd;
      if (strokeStartV) shape->strokeStart = std::clamp(*strokeStartV, 0.0, 1.0);
      if (strokeEndV) shape->strokeEnd = std::clamp(*strokeEndV, 0.0, 1.0);
    }
    saved_ = true;
    transform_ = layer.transform;
    position_ = layer.position;
    opacity_ = layer.opacity;
    // Rebuilds the matrix from one rotation and two scales, taking from the current matrix
    // whichever of them no animation gave, and keeps the translation. Animating only the rotation
    // to a quarter turn at scale 1 gives a = 0, b = 1, c = -1, d = 0.
    if (rotation || scaleX || scaleY) {
      const CGAffineTransform m = layer.transform;
      const double r = rotation ? *rotation : std::atan2(m.b, m.a);
      const double sx = scaleX ? *scaleX : std::hypot(m.a, m.b), sy = scaleY ? *scaleY : std::hypot(m.c, m.d);
      layer.transform =
          CGAffineTransform{sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r), m.tx, m.ty};
    }
    if (posX) layer.position.x = *posX;
    if (posY) layer.position.y = *posY;
    if (alpha) layer.opacity = std::clamp(*alpha, 0.0, 1.0);
  }
  // Runs on every way out of a draw, including the early return for a hidden layer. Whatever
  // drawing code sets on these properties in the meantime is overwritten by the saved values.
  ~PresentedScope() {
    if (!saved_) return;
    layer_.transform = transform_;
    layer_.position = position_;
    layer_.opacity = opacity_;
    if (auto shape = dynamic_cast<CAShapeLayer*>(&layer_); shape && stroke_) {
      shape->strokeEnd = strokeEnd_;
      shape->strokeStart = strokeStart_;
    }
  }
  PresentedScope(const PresentedScope&) = delete;
  PresentedScope& operator=(const PresentedScope&) = delete;
  // The transition under way, and how far it is (0..1).
  std::shared_ptr<CATransition> transition_;
  double transitionProgress_ = 1;

 private:
  CALayer& layer_;
  bool saved_ = false, stroke_ = false;
  CGAffineTransform transform_;
  CGPoint position_;
  double opacity_ = 1, strokeStart_ = 0, strokeEnd_ = 1;
};

std::vector<std::string> CALayer::animationKeys() const {
  std::vector<std::string> out;
  for (const auto& k : animationOrder_)
    if (k.empty() || k[0] != '\x01') out.push_back(k);
  return out;
}

void CALayer::drawContent(cairo_t* cr) {
  if (!view_) return;
  cairo_save(cr);
  // What a view draws stays inside its bounds, as its backing store would.
  cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
  cairo_clip(cr);
  CGContext ctx(cr);
  // ctx is a local and the stack is given its address, so the pop must come before this function
  // returns.
  UIGraphicsPushContext(&ctx);
  view_->drawRect(bounds);
  UIGraphicsPopContext();
  cairo_restore(cr);
}

void CALayer::renderInContext(CGContextRef ctx) {
  // Comes before the opacity test so that the animated opacity decides: a layer whose own opacity
  // is already 0 still draws while it fades out.
  PresentedScope presented(*this);
  if (!ctx || hidden || opacity <= 0) return;
  // The layer draws in its own space: its position and transform do not apply.
  cairo_t* cr = ctx->cairo();
  cairo_save(cr);
  // Brings the origin of the bounds to the context's origin, so a scrolled layer is not drawn
  // offset.
  cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
  renderOwn(cr);
  cairo_restore(cr);
}

namespace {

// Three box blurs in a row come close to a Gaussian; each pass runs along rows, then columns.
void boxBlur(std::vector<float>& px, int w, int h, int r) {
  if (r <= 0) return;
  std::vector<float> tmp(px.size());
  auto pass = [&](std::vector<float>& src, std::vector<float>& dst, int lines, int len, int step, int stride) {
    for (int l = 0; l < lines; ++l) {
      float* s = src.data() + static_cast<size_t>(l) * stride;
      float* d = dst.data() + static_cast<size_t>(l) * stride;
      double sum = 0;
      // Fills the window for the first pixel; positions outside the line count as 0, so brightness
      // fades out at the edges.
      for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < len) ? s[i * step] : 0;
      for (int i = 0; i < len; ++i) {
        // The window then slides by one pixel at a time, so the cost does not grow with r. With r
        // = 1, the row 0 3 0 has the sum 3 at each position and becomes 1 1 1.
        d[i * step] = static_cast<float>(sum / (2 * r + 1));
        int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= s[out * step];
        if (in < len) sum += s[in * step];
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    // The row pass writes to tmp and the column pass writes back, so every round ends with its
    // result in px.
    pass(px, tmp, h, w, 1, w);
    pass(tmp, px, w, h, w, 1);
  }
}

}  // namespace

void CALayer::drawShadow(cairo_t* cr) {
  // The shadow is the layer's shape (its shadow path, or its rounded bounds), blurred by shadowRadius and
  // moved by shadowOffset, drawn in device pixels so that it looks the same at every scale.
  double sx = 1, sy = 0;
  cairo_user_to_device_distance(cr, &sx, &sy);
  // The lower limit keeps 1 / scale finite when the context is scaled down to nothing.
  const double scale = std::max(1e-3, std::hypot(sx, sy));
  const double blur = std::max(0.0, shadowRadius);
  CGRect shape = shadowPath ? shadowPath->boundingBox() : bounds;
  // Leaves room for the blur to fade out. A radius of 3 pads by 7, so a 100 by 40 shape needs an
  // area of 114 by 54, or 228 by 108 pixels at scale 2.
  const double pad = blur * 2 + 1;
  CGRect area = CGRectInset(shape, -pad, -pad);
  int w = static_cast<int>(std::ceil(area.size.width * scale)),
      h = static_cast<int>(std::ceil(area.size.height * scale));
  // Skips the shadow when the mask would be empty or exceed 64 Mi pixels. The product is taken in
  // 64 bits because it could overflow an int.
  if (w <= 0 || h <= 0 || int64_t(w) * h > 64LL * 1024 * 1024) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* m = cairo_create(mask);
  cairo_scale(m, scale, scale);
  cairo_translate(m, -area.origin.x, -area.origin.y);
  cairo_new_path(m);
  if (shadowPath)
    shadowPath->replay(m);
  else
    roundedRectPath(m, bounds, cornerRadius);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  cairo_fill(m);
  cairo_destroy(m);
  cairo_surface_flush(mask);
  // Blur: a Gaussian of sigma = radius / 2, as three box passes.
  int boxR = static_cast<int>(std::lround(blur * scale / 2));  // three passes of radius r: sigma close to r
  if (boxR > 0) {
    unsigned char* data = cairo_image_surface_get_data(mask);
    // Cairo may pad each row, so rows in the surface are addressed by stride and those in px by w.
    // The flush before and mark_dirty after are required around direct pixel access.
    int stride = cairo_image_surface_get_stride(mask);
    std::vector<float> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = data[static_cast<size_t>(y) * stride + x];
    boxBlur(px, w, h, boxR);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        data[static_cast<size_t>(y) * stride + x] =
            static_cast<unsigned char>(std::clamp(std::lround(px[static_cast<size_t>(y) * w + x]), 0L, 255L));
    cairo_surface_mark_dirty(mask);
  }
  cairo_save(cr);
  cairo_translate(cr, area.origin.x + shadowOffset.width, area.origin.y + shadowOffset.height);
  // Undoes the scale the mask was drawn at, so that its pixels map back to the layer's units.
  cairo_scale(cr, 1 / scale, 1 / scale);
  // shadowColor is dereferenced without a test here; renderOwn() calls this only when it is set.
  cairo_set_source_rgba(cr, shadowColor->red, shadowColor->green, shadowColor->blue,
                        shadowColor->alpha * std::min(1.0, shadowOpacity));
  cairo_mask_surface(cr, mask, 0, 0);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void CALayer::render(cairo_t* cr) {
  PresentedScope presented(*this);
  if (hidden || opacity <= 0) return;
  cairo_save(cr);
  // Taken after the presented values are in place, so an animated position or transform moves the
  // whole subtree.
  CGAffineTransform m = toSuperlayer();
  cairo_matrix_t cm;
  cairo_matrix_init(&cm, m.a, m.b, m.c, m.d, m.tx, m.ty);
  cairo_transform(cr, &cm);
  if (presented.transition_)
    renderTransition(cr, *presented.transition_, presented.transitionProgress_);
  else
    renderOwn(cr);
  cairo_restore(cr);
}

// Draws the layer's current look at stage p of a transition; at p = 1 each kind shows the plain
// layer.
void CALayer::renderTransition(cairo_t* cr, const CATransition& t, double p) {
  p = std::clamp(p, 0.0, 1.0);
  const double w = bounds.size.width, h = bounds.size.height;
  if (t.type == kCATransitionPush || t.type == kCATransitionMoveIn || t.type == kCATransitionReveal) {
    // The new look slides in from the subtype's side, clipped to where the layer stands.
    double dx = 0, dy = 0;
    if (t.subtype == kCATransitionFromLeft)
      dx = -w;
    else if (t.subtype == kCATransitionFromTop)
      dy = -h;
    else if (t.subtype == kCATransitionFromBottom)
      dy = h;
    else
      dx = w;  // fromRight, the default
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, w, h);
    cairo_clip(cr);
    // The offset shrinks to 0 as p grows: a layer 100 wide coming from the right stands 75 to the
    // right at p = 0.25.
    cairo_translate(cr, dx * (1 - p), dy * (1 - p));
    renderOwn(cr);
    cairo_restore(cr);
    return;
  }
  if (t.type == kCATransitionRipple) {
    // The new look, with rings spreading from the middle and fading as they go.
    renderOwn(cr);
    const double cx = bounds.origin.x + w / 2, cy = bounds.origin.y + h / 2;
    const double reach = std::hypot(w, h) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, w, h);
    cairo_clip(cr);
    for (int ring = 0; ring < 3; ++ring) {
      // Each ring starts 0.15 later than the one before. At p = 0.5 the radii are 0.5, 0.35 and
      // 0.2 of the reach, and early on the later rings are still negative and skipped.
      const double r = reach * (p - ring * 0.15);
      if (r <= 0) continue;
      cairo_new_path(cr);
      cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
      cairo_set_line_width(cr, std::max(1.0, reach * 0.04));
      cairo_set_source_rgba(cr, 1, 1, 1, 0.6 * (1 - p));
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    return;
  }
  // Fade: the new look comes up over what is behind.
  cairo_push_group(cr);
  // Drawn as a group so that the fade applies to the finished picture; fading each part by itself
  // would let the background show through where sublayers overlap.
  renderOwn(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, p);
}

void CALayer::renderOwn(cairo_t* cr) {
  // Runs before any property is read, so what the view changes on the layer here shows in the same
  // draw.
  if (view_) view_->displayLayer(*this);
  // Opacity and mask act on the layer with all its sublayers as one picture, which therefore has
  // to be collected in a group first.
  const bool group = opacity < 1 || mask;
  if (group) cairo_push_group(cr);

  // Drawn before the clip below is set, so masksToBounds does not cut the shadow off. Without a
  // shadow path there must be a background colour to cast it.
  if (shadowOpacity > 0 && shadowColor && (backgroundColor || shadowPath)) drawShadow(cr);
  if (backgroundColor && backgroundColor->alpha > 0) {
    roundedRectPath(cr, bounds, cornerRadius);
    tv::setSourceColor(cr, backgroundColor);
    cairo_fill(cr);
  }
  cairo_save(cr);
  // The clip holds for contents, own drawing and sublayers, and ends with the restore before the
  // border is drawn.
  if (masksToBounds) {
    roundedRectPath(cr, bounds, cornerRadius);
    cairo_clip(cr);
  }
  if (contents) contents->draw(cr, tv::gravityRect(contentsGravity, bounds, contents->size()));
  drawContent(cr);
  // Loops over a copy of the list, because drawing a sublayer can run view code that adds or
  // removes layers; the copy also keeps them alive meanwhile.
  for (const auto& s : std::vector<std::shared_ptr<CALayer>>(sublayers_)) s->render(cr);
  cairo_restore(cr);
  if (borderWidth > 0 && borderColor) {
    // A stroke is centred on its path, so moving the path in by half the width keeps the border
    // inside the bounds. A corner radius of 10 with a border of 4 is stroked at radius 8.
    CGRect r = CGRectInset(bounds, borderWidth / 2, borderWidth / 2);
    if (r.size.width >= 0 && r.size.height >= 0) {
      roundedRectPath(cr, r, std::max(0.0, cornerRadius - borderWidth / 2));
      cairo_set_line_width(cr, borderWidth);
      tv::setSourceColor(cr, borderColor);
      cairo_stroke(cr);
    }
  }

  if (group) {
    cairo_pattern_t* content = cairo_pop_group(cr);
    if (mask) {
      // The outer group collects the content cut by the mask, the inner one the mask itself.
      // Opacity is then applied once to the result. The mask is rendered in this layer's
      // coordinates, at its own position.
      cairo_push_group(cr);
      cairo_push_group(cr);
      mask->render(cr);
      cairo_pattern_t* maskPattern = cairo_pop_group(cr);
      cairo_set_source(cr, content);
      cairo_mask(cr, maskPattern);
      cairo_pattern_destroy(maskPattern);
      cairo_pop_group_to_source(cr);
    } else {
      cairo_set_source(cr, content);
    }
    cairo_paint_with_alpha(cr, std::min(1.0, opacity));
    // The popped group is owned here and must be released; the ones popped to the source are held
    // by cairo.
    cairo_pattern_destroy(content);
  }
}

// --- Gradient and shape layers ------------------------------------------------------------------------------------

void CAGradientLayer::drawContent(cairo_t* cr) {
  if (colors.empty()) return;
  double w = bounds.size.width, h = bounds.size.height;
  // Start and end points are fractions of the bounds, so x = 0.5 on a layer 200 wide lies 100 from
  // its left edge.
  cairo_pattern_t* p =
      tv::gradientPattern(colors, locations, bounds.origin.x + startPoint.x * w, bounds.origin.y + startPoint.y * h,
                          bounds.origin.x + endPoint.x * w, bounds.origin.y + endPoint.y * h);
  // Beyond the two points the end colours carry on, so a gradient shorter than the layer still
  // covers it.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_save(cr);
  roundedRectPath(cr, bounds, cornerRadius);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_pattern_destroy(p);
}

namespace {

// Appends to cr the part of the flattened path between lengths [from, to].
void appendTrimmed(cairo_t* cr, cairo_path_t* flat, double from, double to) {
  // Length covered so far over all subpaths; a move between subpaths adds nothing.
  double at = 0;
  double sx = 0, sy = 0, cx = 0, cy = 0;
  // True while the pen stands at the end of the piece just added, so the next segment joins on
  // without a new move. An extra move would put line caps where a join belongs.
  bool drawing = false;
  auto segment = [&](double x0, double y0, double x1, double y1) {
    double len = std::hypot(x1 - x0, y1 - y0);
    double a = at, b = at + len;
    at = b;
    if (len <= 0 || b < from || a > to) {
      drawing = drawing && a <= to && b >= from;
      return;
    }
    // Fractions of this segment to keep: for a length of 10 starting at 20, the range 25 to 28
    // gives 0.5 and 0.8.
    double t0 = std::max(0.0, (from - a) / len), t1 = std::min(1.0, (to - a) / len);
    double px = x0 + (x1 - x0) * t0, py = y0 + (y1 - y0) * t0;
    if (!drawing) cairo_move_to(cr, px, py);
    cairo_line_to(cr, x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1);
    // The next segment continues this one only if it was followed to its end.
    drawing = t1 >= 1;
  };
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t* d = &flat->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        sx = cx = d[1].point.x;
        sy = cy = d[1].point.y;
        drawing = false;
        break;
      case CAIRO_PATH_LINE_TO:
        segment(cx, cy, d[1].point.x, d[1].point.y);
        cx = d[1].point.x;
        cy = d[1].point.y;
        break;
      case CAIRO_PATH_CLOSE_PATH:
        // Closing adds a real line back to the subpath's start, counted in the length like the
        // others, so a partly drawn outline can end on it.
        segment(cx, cy, sx, sy);
        cx = sx;
        cy = sy;
        drawing = false;
        break;
      case CAIRO_PATH_CURVE_TO:
        break;  // a flat path has none
    }
  }
}

}  // namespace

void CAShapeLayer::drawContent(cairo_t* cr) {
  if (!path || path->isEmpty()) return;
  cairo_save(cr);
  cairo_new_path(cr);
  path->replay(cr);
  if (fillColor && fillColor->alpha > 0) {
    cairo_set_fill_rule(cr, fillRule == kCAFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    tv::setSourceColor(cr, fillColor);
    // Keeps the path for the stroke below, which a plain fill would clear.
    cairo_fill_preserve(cr);
  }
  double from = std::clamp(strokeStart, 0.0, 1.0), to = std::clamp(strokeEnd, 0.0, 1.0);
  if (strokeColor && strokeColor->alpha > 0 && lineWidth > 0 && to > from) {
    // A full stroke goes straight to cairo with its curves; only a partial one needs the flattened
    // path to measure lengths.
    if (from > 0 || to < 1) {
      double tol = cairo_get_tolerance(cr);
      // A finer tolerance makes the flattened curve and its length more exact; the old one is put
      // back before the stroke.
      cairo_set_tolerance(cr, 0.01);
      cairo_path_t* flat = cairo_copy_path_flat(cr);
      cairo_set_tolerance(cr, tol);
      // Measured by the same rules as appendTrimmed(), closing lines included, so that fractions
      // and lengths agree. A 100 by 50 rectangle totals 300, and strokeEnd 0.5 keeps the first
      // 150.
      double total = 0, cx = 0, cy = 0, sx = 0, sy = 0;
      for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* d = &flat->data[i];
        if (d->header.type == CAIRO_PATH_MOVE_TO) {
          sx = cx = d[1].point.x;
          sy = cy = d[1].point.y;
        } else if (d->header.type == CAIRO_PATH_LINE_TO) {
          total += std::hypot(d[1].point.x - cx, d[1].point.y - cy);
          cx = d[1].point.x;
          cy = d[1].point.y;
        } else if (d->header.type == CAIRO_PATH_CLOSE_PATH) {
          total += std::hypot(sx - cx, sy - cy);
          cx = sx;
          cy = sy;
        }
      }
      cairo_new_path(cr);
      appendTrimmed(cr, flat, from * total, to * total);
      cairo_path_destroy(flat);
    }
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, capOf(lineCap));
    cairo_set_line_join(cr, joinOf(lineJoin));
    // An empty pattern turns dashing off.
    cairo_set_dash(cr, lineDashPattern.data(), static_cast<int>(lineDashPattern.size()), lineDashPhase);
    tv::setSourceColor(cr, strokeColor);
    cairo_stroke(cr);
  }
  // Cairo's save and restore do not cover the current path, so it is cleared by hand before later
  // drawing.
  cairo_new_path(cr);
  cairo_restore(cr);
}

// --- CADisplayLink -------------------------------------------------------------------------------------------------

namespace {
// Holds a strong reference to each link that was added, so it keeps firing when its creator drops
// it, until invalidate() takes it out.
std::set<std::shared_ptr<CADisplayLink>>& runningLinks() {
  static std::set<std::shared_ptr<CADisplayLink>> links;  // main thread only
  return links;
}
}  // namespace

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithTarget(Target target) {
  auto link = std::shared_ptr<CADisplayLink>(new CADisplayLink());
  link->target_ = std::move(target);
  return link;
}

CADisplayLink::~CADisplayLink() {
  if (timer_ && loop_) loop_->cancel(timer_);
}

void CADisplayLink::addToRunLoop(tv::RunLoop& loop) {
  // A link joins one loop once: loop_ is not reset, so a second call does nothing, and neither
  // does one after invalidate().
  if (!valid_ || loop_) return;
  loop_ = &loop;
  startUs_ = loop.nowUs();
  ticks_ = 0;
  runningLinks().insert(shared_from_this());
  schedule();
}

void CADisplayLink::schedule() {
  // Each due time is counted from the start, not from the last tick, so rounding does not add up:
  // 16666, 33333, 50000 microseconds.
  int64_t due = startUs_ + (static_cast<int64_t>(ticks_) + 1) * 1000000 / 60;
  std::weak_ptr<CADisplayLink> weak = weak_from_this();
  // The timer holds the link weakly; the strong reference lives in runningLinks().
  timer_ = loop_->postAt(due, [weak] {
    auto self = weak.lock();
    if (!self || !self->valid_) return;
    self->timer_ = 0;
    // A late loop skips the frames it missed instead of firing them in a burst.
    int64_t now = self->loop_->nowUs();
    long passed = static_cast<long>((now - self->startUs_) * 60 / 1000000);
    // If the loop wakes 100000 microseconds after the start, six frames have passed and the next
    // is due at 116666. The maximum matters on time too: at 16666 the division gives 0, and the
    // same frame would be scheduled again.
    self->ticks_ = std::max(self->ticks_ + 1, passed);
    self->timestamp = static_cast<double>(now) / 1e6;
    // Scheduled before the target runs, so a target that invalidates the link cancels this new
    // timer.
    self->schedule();
    // A paused link keeps its timer and timestamp going and skips only the frame count and the
    // call, so it resumes in step.
    if (!self->paused && self->target_) {
      ++self->frames_;
      auto target = self->target_;  // the target may invalidate (and release) the link
      target(*self);
    }
  });
}

void CADisplayLink::invalidate() {
  if (!valid_) return;
  valid_ = false;
  if (timer_ && loop_) loop_->cancel(timer_);
  timer_ = 0;
  // Releases whatever the target captured, which may include an owner of this link.
  target_ = nullptr;
  // The set may hold the last reference, so this one keeps the link alive until the erase is over.
  auto self = shared_from_this();
  runningLinks().erase(self);
}
