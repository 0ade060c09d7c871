// The auto-layout constraint builder the screens use (a published package: make, remake, update), with
// the relations they write: edges, sizes, centres, equal sizes, multiplied and aspect constraints. The
// constraints of a view are resolved by its superview's layoutSubviews into the view's frame.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/geometry.h"

class UIView;

enum class MASAttribute { Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

// One attribute of one view (view->mas_width()).
class MASViewAttribute {
 public:
  MASViewAttribute(const std::shared_ptr<UIView>& v, MASAttribute a) : view(v), attribute(a) {}
  std::weak_ptr<UIView> view;
  MASAttribute attribute;
};

namespace tv {

struct Constraint {
  enum class Relation { Equal, LessOrEqual, GreaterOrEqual };
  MASAttribute first = MASAttribute::Left;
  Relation relation = Relation::Equal;
  // The second item: a view's attribute, or nothing (a constant size, or the superview for edges).
  bool hasView = false;
  bool toSuperview = false;  // equalTo(nil): the superview's attribute, sizes included
  std::weak_ptr<UIView> view;
  MASAttribute second = MASAttribute::Left;
  double multiplier = 1;
  double constant = 0;
};

// The constraints installed on one view (its frame is their first item).
class ConstraintSet {
 public:
  std::vector<Constraint> items;
  // Solves the frame of `view` in its superview's space from the items; false when it has none.
  bool resolve(UIView& view, CGRect& frame);
};

}  // namespace tv

// What `make.left()` and friends give: one or more attributes of the view being constrained, waiting for
// their relation.
class MASConstraint {
 public:
  // Chaining more attributes onto the same relation: make.left().right().equalTo(view).
  MASConstraint& left() { return add(MASAttribute::Left); }
  MASConstraint& right() { return add(MASAttribute::Right); }
  MASConstraint& top() { return add(MASAttribute::Top); }
  MASConstraint& bottom() { return add(MASAttribute::Bottom); }
  MASConstraint& leading() { return add(MASAttribute::Leading); }
  MASConstraint& trailing() { return add(MASAttribute::Trailing); }
  MASConstraint& width() { return add(MASAttribute::Width); }
  MASConstraint& height() { return add(MASAttribute::Height); }
  MASConstraint& centerX() { return add(MASAttribute::CenterX); }
  MASConstraint& centerY() { return add(MASAttribute::CenterY); }
  MASConstraint& with() { return *this; }
  MASConstraint& and_() { return *this; }

  // A number: a size for width and height, an offset from the superview's same edge for the others.
  MASConstraint& equalTo(double value) { return relate(tv::Constraint::Relation::Equal, value); }
  MASConstraint& equalTo(CGSize size);
  MASConstraint& equalTo(CGPoint point);
  // nil stands for the superview.
  MASConstraint& equalTo(const std::shared_ptr<UIView>& view);
  MASConstraint& equalTo(const MASViewAttribute& attribute);
  template <typename T>
  MASConstraint& mas_equalTo(const T& v) {
    return equalTo(v);
  }
  MASConstraint& greaterThanOrEqualTo(double value) { return relate(tv::Constraint::Relation::GreaterOrEqual, value); }
  MASConstraint& lessThanOrEqualTo(double value) { return relate(tv::Constraint::Relation::LessOrEqual, value); }
  MASConstraint& greaterThanOrEqualTo(const std::shared_ptr<UIView>& view);
  MASConstraint& lessThanOrEqualTo(const std::shared_ptr<UIView>& view);

  MASConstraint& offset(double value);
  MASConstraint& mas_offset(double value) { return offset(value); }
  MASConstraint& insets(UIEdgeInsets insets);
  MASConstraint& inset(double value) { return insets(UIEdgeInsetsMake(value, value, value, value)); }
  MASConstraint& sizeOffset(CGSize offset);
  MASConstraint& centerOffset(CGPoint offset);
  MASConstraint& multipliedBy(double m);
  MASConstraint& dividedBy(double d) { return multipliedBy(d != 0 ? 1 / d : 1); }
  MASConstraint& priority(double) { return *this; }  // every constraint is required here

 private:
  friend class MASConstraintMaker;
  MASConstraint& add(MASAttribute a) {
    attributes_.push_back(a);
    return *this;
  }
  MASConstraint& relate(tv::Constraint::Relation r, double value);
  MASConstraint& relateView(tv::Constraint::Relation r, const std::shared_ptr<UIView>& view);
  std::vector<MASAttribute> attributes_;
  std::vector<tv::Constraint> made_;  // one per attribute, once related
};

class MASConstraintMaker {
 public:
  MASConstraint& left() { return start({MASAttribute::Left}); }
  MASConstraint& right() { return start({MASAttribute::Right}); }
  MASConstraint& top() { return start({MASAttribute::Top}); }
  MASConstraint& bottom() { return start({MASAttribute::Bottom}); }
  MASConstraint& leading() { return start({MASAttribute::Leading}); }
  MASConstraint& trailing() { return start({MASAttribute::Trailing}); }
  MASConstraint& width() { return start({MASAttribute::Width}); }
  MASConstraint& height() { return start({MASAttribute::Height}); }
  MASConstraint& centerX() { return start({MASAttribute::CenterX}); }
  MASConstraint& centerY() { return start({MASAttribute::CenterY}); }
  MASConstraint& size() { return start({MASAttribute::Width, MASAttribute::Height}); }
  MASConstraint& center() { return start({MASAttribute::CenterX, MASAttribute::CenterY}); }
  MASConstraint& edges() {
    return start({MASAttribute::Top, MASAttribute::Left, MASAttribute::Bottom, MASAttribute::Right});
  }

  // Every constraint made, in order.
  std::vector<tv::Constraint> constraints() const;

 private:
  MASConstraint& start(std::vector<MASAttribute> attrs);
  std::vector<std::unique_ptr<MASConstraint>> made_;
};
