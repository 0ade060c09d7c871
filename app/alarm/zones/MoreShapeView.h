// One intrusion area over the camera picture: a polygon of corners the user adds by tapping (while the view
// is editable, at most ten) and moves by dragging their handles. The selected look is a dashed red outline with
// red handles; the other look a thin solid blue outline without handles. The owner reads `pointArray()` back
// when it needs the shape; the view reports nothing by itself.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/gesture.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/view.h"

class MoreShapeView : public UIView {
 public:
  static constexpr long kHandleTagBase = 530;
  static constexpr size_t kMaxCorners = 10;

  // initWithFrame: a plain view with a one-finger tap recognizer and no corners.
  static std::shared_ptr<MoreShapeView> initWithFrame(CGRect frame);
  explicit MoreShapeView(CGRect frame);

  const std::vector<CGPoint>& pointArray() const { return pointArray_; }
  // Replaces the corners and redraws.
  void setPointArray(std::vector<CGPoint> points);
  bool isEdit = false;
  void setIsEdit(bool edit) { isEdit = edit; }
  // true: the not-selected look.
  bool isChangeColor = false;
  void changeShapeAllColor(bool notSelected);
  std::shared_ptr<CAShapeLayer> shapelayer;
  // The recognizer of the handle made while the list holds exactly one corner.
  std::shared_ptr<UIPanGestureRecognizer> pan;

  void toDrawPictureNow();
  void removeAllPointView();
  void oneTap(UITapGestureRecognizer& tap);
  void panGestureAction(UIPanGestureRecognizer& recognizer);
  // Moves corner `item` (1-based) by `translation`, kept inside the view.
  void reloadViewWithPoint(CGPoint translation, long item);
  // A tap's effect at `p`: a new corner while editable and below ten.
  void addCorner(CGPoint p);

  // The handle of corner i (0-based), nil before it was made.
  std::shared_ptr<UIView> handle(size_t i);

 private:
  std::shared_ptr<UIView> placeHandle(size_t i);
  std::vector<CGPoint> pointArray_;
};
