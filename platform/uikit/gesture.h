// Gesture recognizers: each one watches the touches of its view's sequence and turns them into a gesture,
// calling its actions as its state moves. One may wait for another to fail (a single tap for a double tap).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/responder.h"

enum UIGestureRecognizerState {
  UIGestureRecognizerStatePossible = 0,
  UIGestureRecognizerStateBegan,
  UIGestureRecognizerStateChanged,
  UIGestureRecognizerStateEnded,
  UIGestureRecognizerStateCancelled,
  UIGestureRecognizerStateFailed,
  UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded
};

class UIGestureRecognizer;

class UIGestureRecognizerDelegate {
 public:
  virtual ~UIGestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    (void)recognizer;
    return true;
  }
  virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer& recognizer,
                                                                                   UIGestureRecognizer& other) {
    (void)recognizer;
    (void)other;
    return false;
  }
  virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer& recognizer, const UITouch& touch) {
    (void)recognizer;
    (void)touch;
    return true;
  }
};

class UIGestureRecognizer : public std::enable_shared_from_this<UIGestureRecognizer> {
 public:
  using Action = std::function<void(UIGestureRecognizer& recognizer)>;
  virtual ~UIGestureRecognizer();

  // initWithTarget:action: — the target is held weakly; a released target is skipped.
  template <class T, class R>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)(R& recognizer)) {
    std::weak_ptr<T> weak = target;
    addEntry(target.get(), [weak, action](UIGestureRecognizer& g) {
      if (auto t = weak.lock())
        if (auto* r = dynamic_cast<R*>(&g)) ((*t).*action)(*r);
    });
  }
  template <class T>
  void addTarget(const std::shared_ptr<T>& target, void (T::*action)()) {
    std::weak_ptr<T> weak = target;
    addEntry(target.get(), [weak, action](UIGestureRecognizer&) {
      if (auto t = weak.lock()) ((*t).*action)();
    });
  }
  // A closure with no target (kept strongly: it must not hold its owner).
  void addAction(Action action) { addEntry(nullptr, std::move(action)); }
  void removeTarget(const void* target);

  UIGestureRecognizerState state() const { return state_; }
  std::shared_ptr<UIView> view() const { return view_.lock(); }
  bool enabled = true;
  bool cancelsTouchesInView = true;
  std::weak_ptr<UIGestureRecognizerDelegate> delegate;
  const std::string& className() const { return className_; }

  // This recognizer reports only once `other` has failed, and fails when `other` is recognized.
  void requireGestureRecognizerToFail(const std::shared_ptr<UIGestureRecognizer>& other);
  // The centroid of the touches (the last ones, once they ended) in `view`'s space.
  CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
  long numberOfTouches() const { return static_cast<long>(touches_.size()); }

  // --- Called by the window as the touches of the recognizer's view move ----------------------------------
  void handleTouches(UITouchPhase phase, const UITouchSet& touches, const UIEvent& event);
  // Back to Possible once a gesture is over (the window does it before a new sequence).
  void resetIfFinished();
  bool isActive() const;  // Began or Changed, or recognized as a discrete gesture
  // Another gesture of the sequence took hold.
  void fail() { setState(UIGestureRecognizerStateFailed); }
  // Set by UIView::addGestureRecognizer.
  void attach(const std::shared_ptr<UIView>& view) { view_ = view; }

 protected:
  explicit UIGestureRecognizer(const std::string& className) : className_(className) {}
  virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
  virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
  virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
  virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);
  virtual void reset() {}
  // Moves the state, calling the actions (a discrete gesture calls them once, at Ended).
  void setState(UIGestureRecognizerState state);
  // Runs `task` after `seconds` on the main loop unless the recognizer was released or reset since.
  void after(double seconds, std::function<void()> task);
  void cancelTimer();
  CGPoint centroid() const;
  double nowSeconds() const;
  UITouchSet touches_;  // the touches now down
  CGPoint lastCentroid_;

 private:
  struct Entry {
    const void* key;
    Action action;
  };
  void addEntry(const void* key, Action action);
  void callActions();
  void otherFinished(UIGestureRecognizer& other, bool recognized);
  bool waitingForFailure() const;

  std::string className_;
  UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
  std::weak_ptr<UIView> view_;
  std::vector<Entry> entries_;
  std::vector<std::weak_ptr<UIGestureRecognizer>> mustFail_;             // these must fail first
  std::vector<std::weak_ptr<UIGestureRecognizer>> dependents_;           // these wait for this one
  UIGestureRecognizerState pending_ = UIGestureRecognizerStatePossible;  // held back until mustFail_ fail
  tv::RunLoop::TimerId timer_ = 0;
  uint64_t generation_ = 0;
};

class UITapGestureRecognizer : public UIGestureRecognizer {
 public:
  UITapGestureRecognizer() : UIGestureRecognizer("UITapGestureRecognizer") {}
  long numberOfTapsRequired = 1;
  long numberOfTouchesRequired = 1;
  // Longest wait for the next tap of a multiple tap, and the farthest a finger may wander.
  static constexpr double kTapInterval = 0.35;
  static constexpr double kAllowableMovement = 10;

 protected:
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void reset() override;

 private:
  long taps_ = 0;
  long maxTouches_ = 0;
  CGPoint start_;
};

class UILongPressGestureRecognizer : public UIGestureRecognizer {
 public:
  UILongPressGestureRecognizer() : UIGestureRecognizer("UILongPressGestureRecognizer") {}
  double minimumPressDuration = 0.5;
  double allowableMovement = 10;
  long numberOfTouchesRequired = 1;

 protected:
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

 private:
  CGPoint start_;
};

enum UISwipeGestureRecognizerDirection : unsigned {
  UISwipeGestureRecognizerDirectionRight = 1 << 0,
  UISwipeGestureRecognizerDirectionLeft = 1 << 1,
  UISwipeGestureRecognizerDirectionUp = 1 << 2,
  UISwipeGestureRecognizerDirectionDown = 1 << 3
};

class UISwipeGestureRecognizer : public UIGestureRecognizer {
 public:
  UISwipeGestureRecognizer() : UIGestureRecognizer("UISwipeGestureRecognizer") {}
  unsigned direction = UISwipeGestureRecognizerDirectionRight;
  long numberOfTouchesRequired = 1;
  // A swipe covers this distance along its direction within the time, leaning less than the slope off it.
  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumDuration = 0.5;

 protected:
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;

 private:
  CGPoint start_;
  double startTime_ = 0;
};

class UIPanGestureRecognizer : public UIGestureRecognizer {
 public:
  UIPanGestureRecognizer() : UIGestureRecognizer("UIPanGestureRecognizer") {}
  long minimumNumberOfTouches = 1;
  long maximumNumberOfTouches = 1000;
  static constexpr double kHysteresis = 10;

  CGPoint translationInView(const std::shared_ptr<UIView>& view) const;
  void setTranslation(CGPoint translation, const std::shared_ptr<UIView>& view);
  // Points per second over the last movement, in `view`'s space.
  CGPoint velocityInView(const std::shared_ptr<UIView>& view) const;

 protected:
  UIPanGestureRecognizer(const std::string& className) : UIGestureRecognizer(className) {}
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void reset() override;
  // Whether the movement from the start may begin this pan (an edge pan also needs its edge).
  virtual bool mayBegin(CGPoint start, CGPoint now) const;
  CGPoint start_;

 private:
  CGPoint origin_;  // window point the translation is measured from
  CGPoint velocity_;
  CGPoint lastPoint_;
  double lastTime_ = 0;
};

enum UIRectEdge : unsigned {
  UIRectEdgeNone = 0,
  UIRectEdgeTop = 1 << 0,
  UIRectEdgeLeft = 1 << 1,
  UIRectEdgeBottom = 1 << 2,
  UIRectEdgeRight = 1 << 3
};

// A pan that starts at an edge of the window (the interactive pop).
class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
 public:
  UIScreenEdgePanGestureRecognizer() : UIPanGestureRecognizer("UIScreenEdgePanGestureRecognizer") {}
  unsigned edges = UIRectEdgeLeft;
  static constexpr double kEdgeWidth = 20;

 protected:
  bool mayBegin(CGPoint start, CGPoint now) const override;
};

class UIPinchGestureRecognizer : public UIGestureRecognizer {
 public:
  UIPinchGestureRecognizer() : UIGestureRecognizer("UIPinchGestureRecognizer") {}
  double scale = 1;
  double velocity = 0;

 protected:
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void reset() override;

 private:
  double spread() const;
  double startSpread_ = 0;
  double lastScale_ = 1;
  double lastTime_ = 0;
};
