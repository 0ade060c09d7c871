// UIScrollView: a window onto content larger than itself. The content offset is the bounds' origin; a drag
// moves it (rubber-banding past the edges when it bounces), a fling decelerates on the main loop's clock,
// paging settles on whole pages, and a pinch zooms the delegate's view within the zoom limits.
#pragma once

#include <memory>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/view.h"

class UIScrollView;
class UIImageView;

class UIScrollViewDelegate {
 public:
  virtual ~UIScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(UIScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewWillBeginDragging(UIScrollView& scrollView) { (void)scrollView; }
  // `velocity` in points per millisecond; the delegate may move where the fling will stop.
  virtual void scrollViewWillEndDraggingWithVelocityTargetContentOffset(UIScrollView& scrollView, CGPoint velocity,
                                                                        CGPoint* targetContentOffset) {
    (void)scrollView;
    (void)velocity;
    (void)targetContentOffset;
  }
  virtual void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) {
    (void)scrollView;
    (void)decelerate;
  }
  virtual void scrollViewWillBeginDecelerating(UIScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndDecelerating(UIScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) { (void)scrollView; }
  // nil: the scroll view does not zoom.
  virtual std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) {
    (void)scrollView;
    return nullptr;
  }
  virtual void scrollViewWillBeginZooming(UIScrollView& scrollView, const std::shared_ptr<UIView>& view) {
    (void)scrollView;
    (void)view;
  }
  virtual void scrollViewDidZoom(UIScrollView& scrollView) { (void)scrollView; }
  virtual void scrollViewDidEndZoomingWithViewAtScale(UIScrollView& scrollView, const std::shared_ptr<UIView>& view,
                                                      double scale) {
    (void)scrollView;
    (void)view;
    (void)scale;
  }
};

class UIScrollView : public UIView {
 public:
  explicit UIScrollView(CGRect frame = CGRectZero);
  ~UIScrollView() override;

  std::weak_ptr<UIScrollViewDelegate> delegate;

  CGSize contentSize() const { return contentSize_; }
  void setContentSize(CGSize size);
  CGPoint contentOffset() const { return bounds().origin; }
  void setContentOffset(CGPoint offset);
  // Animated: moves over 0.3 s on the main loop, then scrollViewDidEndScrollingAnimation.
  void setContentOffsetAnimated(CGPoint offset, bool animated);
  UIEdgeInsets contentInset() const { return inset_; }
  void setContentInset(UIEdgeInsets inset);
  void scrollRectToVisible(CGRect rect, bool animated);

  bool pagingEnabled = false;
  bool scrollEnabled = true;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsVerticalScrollIndicator = true;
  bool showsHorizontalScrollIndicator = true;
  bool scrollsToTop = true;
  bool directionalLockEnabled = false;
  // Fraction of the speed kept each millisecond of a fling.
  double decelerationRate = 0.998;

  double minimumZoomScale = 1;
  double maximumZoomScale = 1;
  double zoomScale() const { return zoomScale_; }
  // Clamped to the limits.
  void setZoomScale(double scale, bool animated = false);

  bool isTracking() const { return tracking_; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isZooming() const { return zooming_; }
  std::shared_ptr<UIPanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  std::shared_ptr<UIPinchGestureRecognizer> pinchGestureRecognizer() const { return pinch_; }

  // The smallest and largest offsets the content allows.
  CGPoint minimumContentOffset() const;
  CGPoint maximumContentOffset() const;
  // Attaches the scroll view's own recognizers before its first touch.
  std::shared_ptr<UIView> hitTest(CGPoint point) override;
  // Observers the scroll view tells of each offset change (`released` false) and of the finger letting go
  // of a drag (`released` true, before the delegate hears it), while `owner` lives: how pull-to-refresh
  // views follow the scroll view that holds them.
  using ScrollObserver = std::function<void(UIScrollView& scrollView, bool released)>;
  void addScrollObserver(const std::shared_ptr<void>& owner, ScrollObserver observer);
  // Observers told when the content size changes (a table's reload), while `owner` lives: a footer below the
  // content moves with its end without waiting for a scroll.
  using ContentSizeObserver = std::function<void(UIScrollView& scrollView)>;
  void addContentSizeObserver(const std::shared_ptr<void>& owner, ContentSizeObserver observer);
  // Whether a drag along the axis moves anything (content larger than the view, or always bouncing).
  bool canScrollHorizontally() const;
  bool canScrollVertically() const;

  // --- Scroll indicators ----------------------------------------------------------------------------------
  // Thin bars along the right and the bottom edge, subviews from the first scroll on (nil before): shown
  // while the content moves, faded out a moment after it stops. The vertical one keeps a flexible left
  // margin, the horizontal one a flexible top margin, so they stay at their edges when the view resizes.
  std::shared_ptr<UIImageView> verticalScrollIndicator() const { return vIndicator_; }
  std::shared_ptr<UIImageView> horizontalScrollIndicator() const { return hIndicator_; }
  // Shows the indicators for a moment, as after a scroll.
  void flashScrollIndicators();
  // Seconds an indicator stays after the content stops, before it fades.
  static constexpr double kIndicatorFadeDelay = 0.5;

  // --- Hooks the application installs for every scroll view --------------------------------------------------
  // Whether an indicator's change of alpha applies; a hook answering false keeps the indicator as it is.
  using IndicatorAlphaHook = std::function<bool(UIImageView& indicator, double alpha)>;
  static void setIndicatorAlphaHook(IndicatorAlphaHook hook);
  // What a touch beginning on the scroll view itself does. Without a hook the scroll view keeps it (its own
  // recognizers scroll); a hook replaces that for every scroll view (it may hand the touch on with
  // `scrollView.UIResponder::touchesBegan`).
  using TouchesBeganHook =
      std::function<void(UIScrollView& scrollView, const UITouchSet& touches, const UIEvent& event)>;
  static void setTouchesBeganHook(TouchesBeganHook hook);
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

 protected:
  UIScrollView(const std::string& className, CGRect frame);
  // The delegate the scroll view calls (a table's delegate for a table).
  virtual std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const { return delegate.lock(); }
  // Called after every change of the offset, before the delegate hears of it.
  virtual void didScroll() {}

 private:
  void setup();
  void panned(UIPanGestureRecognizer& pan);
  void pinched(UIPinchGestureRecognizer& pinch);
  void applyOffset(CGPoint offset);
  CGPoint clampOffset(CGPoint offset) const;
  // Moves to `target` on display-link ticks: decelerating (exponential) or animated (0.3 s ease out).
  void startMotion(CGPoint target, bool deceleration);
  void stopMotion();
  void tick();

  CGSize contentSize_;
  UIEdgeInsets inset_;
  double zoomScale_ = 1;
  bool tracking_ = false, dragging_ = false, decelerating_ = false, zooming_ = false, animating_ = false;
  CGPoint dragStart_;
  double pinchStartScale_ = 1;
  std::shared_ptr<UIPanGestureRecognizer> pan_;
  std::shared_ptr<UIPinchGestureRecognizer> pinch_;
  // Motion on the main loop.
  CGPoint from_, to_;
  int64_t motionStartUs_ = 0;
  double motionSeconds_ = 0;
  bool deceleration_ = false;
  tv::RunLoop::TimerId tick_ = 0;
  std::vector<std::pair<std::weak_ptr<void>, ScrollObserver>> observers_;
  std::vector<std::pair<std::weak_ptr<void>, ContentSizeObserver>> sizeObservers_;
  void tellObservers(bool released);
  // Indicators: made on the first scroll, placed after every offset change, faded by a timer.
  void showIndicators();
  void placeIndicators();
  void scheduleIndicatorFade();
  void setIndicatorAlpha(UIImageView& indicator, double alpha);
  std::shared_ptr<UIImageView> vIndicator_, hIndicator_;
  tv::RunLoop::TimerId fade_ = 0;
};
