// The video pages' tests alike: a snapshot's pop-up that a page shows over its video lies where a person sees and
// reaches it, whatever the page did since it came (a turn by the phone or by the full-screen button, the
// background and back): whole inside the window, on the video it belongs to, and over none of the page's own
// controls (a slider or a tool button under it cannot be reached, one over it hides its share button).
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"
#include "platform/uikit/window.h"

namespace capturecheck {

inline CGRect frameIn(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& root) {
  return view->convertRectToView(view->bounds(), root);
}

// `view` and every view it lies in show (none hidden, none see-through).
inline bool shows(const std::shared_ptr<UIView>& view) {
  for (auto v = view; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01) return false;
  return true;
}

inline std::string rectText(CGRect r) {
  std::ostringstream o;
  o << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << " x " << r.size.height << ")";
  return o.str();
}

inline bool inside(CGRect inner, CGRect outer) {
  constexpr double kSlack = 0.5;
  return inner.origin.x >= outer.origin.x - kSlack && inner.origin.y >= outer.origin.y - kSlack &&
         CGRectGetMaxX(inner) <= CGRectGetMaxX(outer) + kSlack && CGRectGetMaxY(inner) <= CGRectGetMaxY(outer) + kSlack;
}

inline bool overlaps(CGRect a, CGRect b) {
  const double w = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b)) - std::max(a.origin.x, b.origin.x);
  const double h = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b)) - std::max(a.origin.y, b.origin.y);
  return w > 0.5 && h > 0.5;
}

// The views from the root down to `view`.
inline std::vector<std::shared_ptr<UIView>> pathTo(const std::shared_ptr<UIView>& view) {
  std::vector<std::shared_ptr<UIView>> path;
  for (auto v = view; v; v = v->superview()) path.insert(path.begin(), v);
  return path;
}

// Whether `a` is drawn over `b` (a later branch where their paths part, or inside it).
inline bool drawnOver(const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b) {
  const auto pa = pathTo(a), pb = pathTo(b);
  size_t i = 0;
  while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) ++i;
  if (i == 0) return false;
  if (i == pb.size()) return true;   // a lies inside b
  if (i == pa.size()) return false;  // b lies inside a
  const auto& subs = pa[i - 1]->subviews();
  const auto at = [&](const std::shared_ptr<UIView>& v) {
    return std::find(subs.begin(), subs.end(), v) - subs.begin();
  };
  return at(pa[i]) > at(pb[i]);
}

// Where a part of the pop-up draws: a label its lines (centred in its frame), any other part its frame.
inline CGRect drawnPart(const std::shared_ptr<UIView>& part, const std::shared_ptr<UIWindow>& window) {
  CGRect f = frameIn(part, window);
  if (auto label = std::dynamic_pointer_cast<UILabel>(part)) {
    const double lines = std::min(f.size.height, label->sizeThatFits(CGSizeMake(f.size.width, 0)).height);
    f.origin.y += (f.size.height - lines) / 2;
    f.size.height = lines;
  }
  return f;
}

inline std::string nameOf(const std::shared_ptr<UIView>& v) {
  std::string name = v->accessibilityIdentifier();
  return name.empty() ? v->className() + " tag " + std::to_string(v->tag()) : name;
}

// Every control under `root` that shows and that the pop-up covers (it lies behind the pop-up), or that lies over
// one of the pop-up's own parts (its picture, tip or share button), added to `out`.
inline void controlsUnder(const std::shared_ptr<UIView>& root, const std::shared_ptr<UIView>& popUp, CGRect at,
                          const std::shared_ptr<UIWindow>& window, std::ostringstream& out) {
  for (const auto& v : root->subviews()) {
    if (v == popUp) continue;
    if (std::dynamic_pointer_cast<UIControl>(v) && shows(v)) {
      const CGRect f = frameIn(v, window);
      if (overlaps(f, at) && !drawnOver(v, popUp)) {
        out << "; over " << nameOf(v) << " " << rectText(f);
      } else if (overlaps(f, at)) {
        for (const auto& bg : popUp->subviews())
          for (const auto& part : bg->subviews())
            if (shows(part) && overlaps(f, drawnPart(part, window)))
              out << "; " << nameOf(v) << " " << rectText(f) << " over its " << nameOf(part);
      }
    }
    controlsUnder(v, popUp, at, window, out);
  }
}

// Empty when the pop-up is gone (not on screen any more) or lies as it should over `video` on the page `page`;
// else what is wrong with where it lies.
inline std::string popUpOutOfPlace(const std::shared_ptr<UIView>& popUp, const std::shared_ptr<UIView>& video,
                                   const std::shared_ptr<UIView>& page, const std::shared_ptr<UIWindow>& window) {
  if (!popUp || popUp->window() != window || !shows(popUp)) return "";
  std::ostringstream out;
  const CGRect at = frameIn(popUp, window);
  if (!inside(at, window->bounds())) out << "; outside the window " << rectText(window->bounds());
  if (video && !inside(at, frameIn(video, window))) out << "; off its video " << rectText(frameIn(video, window));
  controlsUnder(page, popUp, at, window, out);
  const std::string faults = out.str();
  return faults.empty() ? "" : "the pop-up at " + rectText(at) + faults;
}

}  // namespace capturecheck
