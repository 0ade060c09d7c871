/*
 * Turns chained builder calls into constraint records and solves the records of one view into its
 * frame. A chain gathers attributes, a relation call makes one record for each of them, and the
 * offset, inset and multiplier calls then rewrite those records in place, so the relation has to
 * come first. The solver settles the equalities into a table of known values, works out missing
 * sizes from edges and centres, applies the inequalities to the sizes and finally finds the
 * origin.
 */
#include "platform/uikit/constraints.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/uikit/view.h"

namespace {

using Relation = tv::Constraint::Relation;

// Leading and trailing are folded into left and right, so both spellings share one entry in the
// solver's table and the layout runs left to right.
MASAttribute plain(MASAttribute a) {
  if (a == MASAttribute::Leading) return MASAttribute::Left;
  if (a == MASAttribute::Trailing) return MASAttribute::Right;
  return a;
}
bool isDimension(MASAttribute a) { return a == MASAttribute::Width || a == MASAttribute::Height; }

double attributeOf(const CGRect& r, MASAttribute a) {
  switch (plain(a)) {
    case MASAttribute::Left:
      return CGRectGetMinX(r);
    case MASAttribute::Right:
      return CGRectGetMaxX(r);
    case MASAttribute::Top:
      return CGRectGetMinY(r);
    case MASAttribute::Bottom:
      return CGRectGetMaxY(r);
    case MASAttribute::Width:
      return r.size.width;
    case MASAttribute::Height:
      return r.size.height;
    case MASAttribute::CenterX:
      return CGRectGetMidX(r);
    case MASAttribute::CenterY:
      return CGRectGetMidY(r);
    default:
      return 0;
  }
}

}  // namespace

// --- Builder -------------------------------------------------------------------------------------------------

MASConstraint& MASConstraint::relate(Relation r, double value) {
  // A second relation on the same chain replaces the first one's records, along with any offset or
  // multiplier set on them.
  made_.clear();
  for (MASAttribute a : attributes_) {
    tv::Constraint c;
    c.first = a;
    c.relation = r;
    // The second attribute starts as the same one, which makes a bare number on an edge an offset
    // from the superview's same edge.
    c.second = a;
    c.constant = value;
    made_.push_back(c);
  }
  return *this;
}

MASConstraint& MASConstraint::equalTo(CGSize size) {
  relate(Relation::Equal, 0);
  for (auto& c : made_) c.constant = plain(c.first) == MASAttribute::Height ? size.height : size.width;
  return *this;
}

MASConstraint& MASConstraint::equalTo(CGPoint point) {
  relate(Relation::Equal, 0);
  for (auto& c : made_) {
    auto a = plain(c.first);
    c.constant =
        (a == MASAttribute::Top || a == MASAttribute::Bottom || a == MASAttribute::CenterY || a == MASAttribute::Height)
            ? point.y
            : point.x;
  }
  return *this;
}

// A null view means the superview. The toSuperview flag matters for width and height: without it
// the solver takes a record that has no view as a plain size.
MASConstraint& MASConstraint::relateView(Relation r, const std::shared_ptr<UIView>& view) {
  relate(r, 0);
  for (auto& c : made_) {
    c.hasView = view != nullptr;
    c.toSuperview = view == nullptr;
    c.view = view;
  }
  return *this;
}

MASConstraint& MASConstraint::equalTo(const std::shared_ptr<UIView>& view) { return relateView(Relation::Equal, view); }
MASConstraint& MASConstraint::greaterThanOrEqualTo(const std::shared_ptr<UIView>& view) {
  return relateView(Relation::GreaterOrEqual, view);
}
MASConstraint& MASConstraint::lessThanOrEqualTo(const std::shared_ptr<UIView>& view) {
  return relateView(Relation::LessOrEqual, view);
}

MASConstraint& MASConstraint::equalTo(const MASViewAttribute& attribute) {
  relate(Relation::Equal, 0);
  for (auto& c : made_) {
    // hasView stays true after the view is destroyed. The solver then finds the weak pointer
    // expired and skips the record, where a cleared flag would make it a constant or a superview
    // relation.
    c.hasView = true;
    c.view = attribute.view;
    c.second = attribute.attribute;
  }
  return *this;
}

MASConstraint& MASConstraint::offset(double value) {
  if (made_.empty()) relate(Relation::Equal, 0);  // an offset alone is from the superview's same edge
  // The constant is overwritten, not added to: equalTo(10) followed by offset(5) leaves 5.
  for (auto& c : made_) c.constant = value;
  return *this;
}

MASConstraint& MASConstraint::insets(UIEdgeInsets in) {
  if (made_.empty()) relate(Relation::Equal, 0);
  for (auto& c : made_) {
    switch (plain(c.first)) {
      case MASAttribute::Left:
        c.constant = in.left;
        break;
      case MASAttribute::Top:
        c.constant = in.top;
        break;
      case MASAttribute::Right:
        // Constants are added to the superview's edge, so right and bottom are negated to move
        // inwards: an inset of 10 in a superview 320 wide puts the right edge at 310.
        c.constant = -in.right;
        break;
      case MASAttribute::Bottom:
        c.constant = -in.bottom;
        break;
      default:
        break;
    }
  }
  return *this;
}

MASConstraint& MASConstraint::sizeOffset(CGSize offset) {
  if (made_.empty()) relate(Relation::Equal, 0);
  for (auto& c : made_) c.constant = plain(c.first) == MASAttribute::Height ? offset.height : offset.width;
  return *this;
}

MASConstraint& MASConstraint::centerOffset(CGPoint offset) {
  if (made_.empty()) relate(Relation::Equal, 0);
  for (auto& c : made_) c.constant = plain(c.first) == MASAttribute::CenterY ? offset.y : offset.x;
  return *this;
}

MASConstraint& MASConstraint::multipliedBy(double m) {
  if (made_.empty()) relate(Relation::Equal, 0);
  for (auto& c : made_) c.multiplier = m;
  return *this;
}

MASConstraint& MASConstraintMaker::start(std::vector<MASAttribute> attrs) {
  // Each constraint has its own heap object, so a reference handed to a caller stays good when the
  // vector grows.
  made_.push_back(std::make_unique<MASConstraint>());
  made_.back()->attributes_ = std::move(attrs);
  return *made_.back();
}

std::vector<tv::Constraint> MASConstraintMaker::constraints() const {
  std::vector<tv::Constraint> out;
  for (const auto& m : made_) out.insert(out.end(), m->made_.begin(), m->made_.end());
  return out;
}

// --- Solving --------------------------------------------------------------------------------------------------

namespace tv {

// With no items it returns false and leaves the frame untouched.
bool ConstraintSet::resolve(UIView& view, CGRect& frame) {
  if (items.empty()) return false;
  auto super = view.superview();
  CGRect superBounds = super ? super->bounds() : CGRectZero;
  std::map<MASAttribute, double> known;
  // Gives the value a constraint refers to, or nothing when it cannot be known: no superview, a
  // view that is gone, or an own attribute not solved yet. Callers skip the constraint in that
  // case.
  auto secondValue = [&](const Constraint& c) -> std::optional<double> {
    MASAttribute s = plain(c.second);
    if (!c.hasView) {
      // The zero drops out of value times multiplier plus constant, so width equalTo(44) gives 44.
      if (isDimension(c.first) && !c.toSuperview) return 0.0;  // a plain size
      return super ? std::optional<double>(attributeOf(superBounds, s)) : std::nullopt;
    }
    auto other = c.view.lock();
    if (!other) return std::nullopt;
    if (other.get() == &view) {
      auto it = known.find(s);
      if (it == known.end()) return std::nullopt;
      return it->second;
    }
    if (other.get() == super.get()) return attributeOf(superBounds, s);
    // A sibling (or any other view): its frame as the superview sees it.
    if (super) return attributeOf(other->convertRectToView(other->bounds(), super), s);
    return attributeOf(other->frame(), s);
  };
  // Finds a size from two other anchors. Both edges together override a size already set: 10 and
  // 310 give 300. A centre with one edge fills in a missing size: centre 100 and left 80 give 40.
  auto derive = [&](MASAttribute lo, MASAttribute hi, MASAttribute size, MASAttribute mid) {
    auto has = [&](MASAttribute a) { return known.count(a) > 0; };
    if (has(lo) && has(hi)) known[size] = known[hi] - known[lo];
    if (!has(size) && has(mid) && has(lo)) known[size] = 2 * (known[mid] - known[lo]);
    if (!has(size) && has(mid) && has(hi)) known[size] = 2 * (known[hi] - known[mid]);
  };
  // A few passes let a constraint on this view's own attribute (an aspect ratio) see the one it uses.
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& c : items) {
      if (c.relation != Constraint::Relation::Equal) continue;
      MASAttribute f = plain(c.first);
      auto v = secondValue(c);
      if (!v) continue;
      // Items run in order, so a later equality on the same attribute replaces an earlier one.
      // With left 0, right 200 and height half the width, the first pass derives width 200 and the
      // second sets height 100.
      known[f] = *v * c.multiplier + c.constant;
    }
    derive(MASAttribute::Left, MASAttribute::Right, MASAttribute::Width, MASAttribute::CenterX);
    derive(MASAttribute::Top, MASAttribute::Bottom, MASAttribute::Height, MASAttribute::CenterY);
  }
  CGSize intrinsic = view.intrinsicContentSize();
  CGRect current = view.frame();
  auto sizeOf = [&](MASAttribute a, double intrinsicValue, double currentValue) {
    auto it = known.find(a);
    // An equality wins over the intrinsic size, and that over the current size. A negative
    // intrinsic value means the view has none.
    double v = it != known.end() ? it->second : (intrinsicValue >= 0 ? intrinsicValue : currentValue);
    for (const auto& c : items) {
      if (plain(c.first) != a || c.relation == Constraint::Relation::Equal) continue;
      auto bound = secondValue(c);
      if (!bound) continue;
      double b = *bound * c.multiplier + c.constant;
      // Bounds act one after the other, so the last one wins a conflict: 50 with at least 100 and
      // then at most 80 ends at 80.
      v = c.relation == Constraint::Relation::GreaterOrEqual ? std::max(v, b) : std::min(v, b);
    }
    return std::max(0.0, v);
  };
  double w = sizeOf(MASAttribute::Width, intrinsic.width, current.size.width);
  double h = sizeOf(MASAttribute::Height, intrinsic.height, current.size.height);
  // The near edge is preferred, then the far edge, then the centre; with none known the view stays
  // where it is. A right edge of 310 and a width of 100 give x 210. The size must already be final
  // here, bounds included.
  auto place = [&](MASAttribute lo, MASAttribute hi, MASAttribute mid, double size, double currentValue) {
    if (known.count(lo)) return known[lo];
    if (known.count(hi)) return known[hi] - size;
    if (known.count(mid)) return known[mid] - size / 2;
    return currentValue;
  };
  double x = place(MASAttribute::Left, MASAttribute::Right, MASAttribute::CenterX, w, current.origin.x);
  double y = place(MASAttribute::Top, MASAttribute::Bottom, MASAttribute::CenterY, h, current.origin.y);
  frame = CGRectMake(x, y, w, h);
  return true;
}

}  // namespace tv
