/*
 * Draws the dots and turns a finger stroke into a string of dot numbers for the owner to judge.
 * touchesBegan clears the last stroke, touchesMoved adds each dot the finger enters, and
 * touchesEnded asks the owner and marks the dots with the answer. touchesArray holds the stroke in
 * order for both the pattern and the track, while touchedArray serves to refuse repeats. Dot
 * frames are compared directly with touch points of the overlay, so the overlay must cover the
 * dots' parent exactly.
 */
#include "app/account/GestureView.h"

#include <algorithm>
#include <cmath>

#include "app/account/PasswordAccount.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/window.h"

PasswordButton::PasswordButton(CGRect frame) : UIView("PasswordButton", frame) {
  setBackgroundColor(UIColor::clearColor());
  setUserInteractionEnabled(false);
}

void PasswordButton::drawRect(CGRect) {
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c) return;
  const double w = bounds().size.width, h = bounds().size.height;
  // Grey when idle, teal in a running or accepted stroke, red once rejected; `success` has no
  // effect on a dot that is not selected.
  if (!selected)
    CGContextSetRGBFillColor(c, 222 / 255.0, 224 / 255.0, 228 / 255.0, 1);
  else if (success)
    CGContextSetRGBFillColor(c, 33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
  else
    CGContextSetRGBFillColor(c, 1, 102 / 255.0, 102 / 255.0, 1);
  CGContextFillEllipseInRect(c, CGRectMake((w - 12) / 2, (w - 12) / 2, 12, 12));
  CGContextSetLineWidth(c, 2);
  CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
  CGContextAddEllipseInRect(c, CGRectMake(2, 2, w - 3, h - 3));
  CGContextStrokePath(c);
}

GestureView::GestureView(CGRect frame) : UIView("GestureView", frame) {
  setBackgroundColor(UIColor::clearColor());
  setUserInteractionEnabled(true);
}

// For width 300 the cell is 100, the side 66 and the left offset 16, so dot 5 (column 2, row 1)
// sits at x 216, y 100. Everything is floored to whole points.
CGRect GestureView::dotFrame(double width, int i) {
  const double cell = std::floor(width / 3);
  const double side = std::floor(cell / 1.5);
  return CGRectMake((i % 3) * cell + std::floor(side / 4), (i / 3) * cell, side, side);
}

// Edges count as inside, and -1 means that the point lies between the dots.
int GestureView::hit(CGPoint p) const {
  for (size_t i = 0; i < buttonArray.size(); ++i) {
    const CGRect f = buttonArray[i]->frame();
    if (p.x >= f.origin.x && p.x <= f.origin.x + f.size.width && p.y >= f.origin.y && p.y <= f.origin.y + f.size.height)
      return int(i);
  }
  return -1;
}

void GestureView::touchesBegan(const UITouchSet& touches, const UIEvent&) {
  touchesArray.clear();
  touchedArray.clear();
  success = true;
  // Without a touch the point is (-1, -1), which is outside every frame made by dotFrame, so no
  // start record is added.
  const CGPoint p = touches.empty() ? CGPointMake(-1, -1) : touches.front()->locationInView(shared_from_this());
  for (auto& b : buttonArray) {
    // A new PasswordButton starts with success false, so without this reset a dot would turn red
    // as soon as the finger entered it.
    b->success = true;
    b->selected = false;
    const CGRect f = b->frame();
    // The dot under the finger gets just a start record with num -1; it joins the pattern on the
    // first move. A tap without movement therefore gives an empty pattern.
    if (p.x >= f.origin.x && p.x <= f.origin.x + f.size.width && p.y >= f.origin.y && p.y <= f.origin.y + f.size.height)
      touchesArray.push_back({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2, -1});
    b->setNeedsDisplay();
  }
  setNeedsDisplay();
}

void GestureView::touchesMoved(const UITouchSet& touches, const UIEvent&) {
  if (touches.empty()) return;
  // The start record lives until the pad is next drawn; drawing here is deferred to the render, so the
  // first move drops it the same way.
  dropStartRecords();
  const CGPoint p = touches.front()->locationInView(shared_from_this());
  const int i = hit(p);
  if (i >= 0) {
    const std::string key = "num" + std::to_string(i);
    // A dot counts once per stroke, however often the finger crosses it, so a pattern has at most
    // nine digits.
    if (std::find(touchedArray.begin(), touchedArray.end(), key) == touchedArray.end()) {
      touchedArray.push_back(key);
      auto& b = buttonArray[size_t(i)];
      b->selected = true;
      b->setNeedsDisplay();
      const CGRect f = b->frame();
      touchesArray.push_back({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2, i});
    }
  }
  // Stored on every move, also between dots, as the loose end of the track follows the finger.
  lineEndPoint = p;
  setNeedsDisplay();
}

std::string GestureView::pattern() const {
  std::string out;
  for (const auto& t : touchesArray) {
    // A start record can only stand first, so stopping at it means that no dot has been entered
    // yet.
    if (t.num < 0) break;
    out += char('0' + t.num);
  }
  return out;
}

void GestureView::touchesEnded(const UITouchSet&, const UIEvent&) {
  const std::string p = pattern();
  success = true;
  // Styles 0 and 1 check a pattern, a higher one records it. An empty stroke is not passed on, and
  // it counts as a success, as does a stroke whose owner is gone.
  if (!p.empty())
    if (auto d = caseDelegate_.lock()) success = style <= 1 ? d->verification(p) : d->resetPassword(p);
  // Runs after the owner has answered, since the dots take their colour from the verdict.
  for (const auto& t : touchesArray) {
    if (t.num < 0 || size_t(t.num) >= buttonArray.size()) continue;
    auto& b = buttonArray[size_t(t.num)];
    b->selected = true;
    b->success = success;
    b->setNeedsDisplay();
  }
  setNeedsDisplay();
  if (success) return;
  // After a rejection the window ignores touches while the red stroke stays visible.
  auto w = std::dynamic_pointer_cast<UIWindow>(window());
  if (w) w->setUserInteractionEnabled(false);
  std::weak_ptr<GestureView> weak = std::static_pointer_cast<GestureView>(shared_from_this());
  std::weak_ptr<UIWindow> weakWindow = w;
  // Window and pad are held weakly and checked separately, so the window takes touches again even
  // if the pad has gone within the 2 s.
  tv::RunLoop::main().postAfter(2000000, [weak, weakWindow] {
    if (auto me = weak.lock()) me->enterArgin();
    if (auto win = weakWindow.lock()) win->setUserInteractionEnabled(true);
  });
}

void GestureView::enterArgin() {
  touchesArray.clear();
  touchedArray.clear();
  for (auto& b : buttonArray) {
    b->selected = false;
    b->success = true;
    b->setNeedsDisplay();
  }
  setNeedsDisplay();
}

void GestureView::dropStartRecords() {
  touchesArray.erase(std::remove_if(touchesArray.begin(), touchesArray.end(), [](const Point& t) { return t.num < 0; }),
                     touchesArray.end());
}

void GestureView::drawRect(CGRect) {
  dropStartRecords();
  CGContextRef c = UIGraphicsGetCurrentContext();
  if (!c || touchesArray.empty()) return;
  // With the track switched off the stroke colour is fully transparent; the dots still show their
  // state.
  const bool track = PasswordAccount::isOnWithShowTrack();
  if (!track)
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 0);
  else if (success)
    CGContextSetRGBStrokeColor(c, 33 / 255.0, 201 / 255.0, 184 / 255.0, 0.15);
  else
    CGContextSetRGBStrokeColor(c, 1, 102 / 255.0, 102 / 255.0, 0.15);
  CGContextSetLineWidth(c, 5);
  for (size_t i = 0; i < touchesArray.size(); ++i) {
    CGContextMoveToPoint(c, touchesArray[i].x, touchesArray[i].y);
    // For dots 0, 4, 8 this draws 0-4, 4-8 and then 8 to the finger. After a rejection the last
    // piece is left out, so the red track ends at its last dot.
    if (i + 1 < touchesArray.size())
      CGContextAddLineToPoint(c, touchesArray[i + 1].x, touchesArray[i + 1].y);
    else if (success)
      CGContextAddLineToPoint(c, lineEndPoint.x, lineEndPoint.y);
    CGContextStrokePath(c);
  }
}
