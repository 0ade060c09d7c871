// UIResponder and touches: what a view or a controller does with the touches the window hands it. A responder
// passes what it does not handle to its next responder (a view's controller, else its superview).
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/geometry.h"

class UIView;

enum UITouchPhase {
  UITouchPhaseBegan = 0,
  UITouchPhaseMoved,
  UITouchPhaseStationary,
  UITouchPhaseEnded,
  UITouchPhaseCancelled
};

class UITouch {
 public:
  long identifier = 0;
  UITouchPhase phase = UITouchPhaseBegan;
  long tapCount = 1;
  double timestamp = 0;  // seconds on the main loop's clock
  std::shared_ptr<UIView> view;
  std::weak_ptr<UIView> window;
  CGPoint windowLocation;
  CGPoint previousWindowLocation;

  // The touch in `view`'s space (nil: the window's).
  CGPoint locationInView(const std::shared_ptr<UIView>& view) const;
  CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const;
};

using UITouchSet = std::vector<std::shared_ptr<UITouch>>;

class UIEvent {
 public:
  UITouchSet allTouches;
  double timestamp = 0;
};

class UIResponder {
 public:
  virtual ~UIResponder() = default;

  // The next responder in the chain, or nil at its end.
  virtual std::shared_ptr<UIResponder> nextResponder() const { return nullptr; }

  // The base passes each phase on to the next responder.
  virtual void touchesBegan(const UITouchSet& touches, const UIEvent& event);
  virtual void touchesMoved(const UITouchSet& touches, const UIEvent& event);
  virtual void touchesEnded(const UITouchSet& touches, const UIEvent& event);
  virtual void touchesCancelled(const UITouchSet& touches, const UIEvent& event);

  // One responder at a time holds the keyboard.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
  static std::shared_ptr<UIResponder> currentFirstResponder();

 protected:
  // Records `self` as the first responder after asking the one before to resign; false when it refused.
  bool takeFirstResponder(const std::shared_ptr<UIResponder>& self);
  void dropFirstResponder();
};
