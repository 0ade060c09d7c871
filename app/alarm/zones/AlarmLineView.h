// One trip-wire line over the camera picture: ends F and O and a centre handle. While the line has no crossing
// direction the user turns and stretches it by dragging an end (about its fixed centre) and moves it by dragging
// the centre, always inside the view; once a direction is given a marker with "A" and "B" on either side of the
// line shows and the line can no longer be dragged. The owner reads the ends back; the view reports nothing.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/view.h"

class AlarmLineView : public UIView {
 public:
  // initWithFrame:withFirstPoint:withCenterPoint:withOtherPoint: (the caller passes the midpoint as centre).
  static std::shared_ptr<AlarmLineView> initWithFrame(CGRect frame, CGPoint first, CGPoint center, CGPoint other);
  explicit AlarmLineView(CGRect frame);

  CGPoint firstPoint;
  CGPoint centerPoint;
  CGPoint otherPoint;
  bool isSelect = false;
  bool isHasOrientation = false;
  std::shared_ptr<UIView> subView;                           // host of the two line layers, replaced at every redraw
  std::shared_ptr<UIView> firstView, secondView, threeView;  // handles of F, the centre and O
  std::shared_ptr<UIView> orientationView;
  std::shared_ptr<UILabel> firstLabel, otherLabel;
  std::shared_ptr<UIImageView> centerImageView;

  void changeLineColor(bool selected);
  // Shows (or replaces) the direction marker for 0, 1 or 2; any other value changes nothing.
  void addOrientationViewOrientation(int orientation);

  // Redraws the two segments (the platform's drawRect: of this view).
  void redraw();
  // The recognizers' actions, and their steps for a translation `t` in this view's space.
  void panView(UIPanGestureRecognizer& recognizer);
  void movePanGes(UIPanGestureRecognizer& recognizer);
  void dragEnd(bool first, CGPoint t);
  void moveBegan();
  void moveChanged(CGPoint t);
  void moveEnded();

 private:
  void addGest();
  std::shared_ptr<UIView> makeHandle(CGPoint at, double dot);
  void placeHandles();
  CGPoint offsetFirst_, offsetOther_;
};
