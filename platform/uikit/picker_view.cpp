/*
 * Shows wheels of rows and a date drawn as text. The wheels keep only the selected rows and the
 * views on screen; counts, sizes and titles are asked of the source and delegate when needed. A
 * change marks the view dirty, and the next layout rebuilds the visible rows. A tap selects a row
 * and tells the delegate, while selecting in code tells no one, and the date picker draws the same
 * line between its two setters.
 */
#include "platform/uikit/picker_view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/date_formatter.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/text.h"

UIPickerView::UIPickerView(CGRect frame) : UIView("UIPickerView", frame) {}

long UIPickerView::numberOfComponents() {
  auto source = dataSource.lock();
  return source ? std::max(0L, source->numberOfComponentsInPickerView(*this)) : 0;
}

long UIPickerView::numberOfRowsInComponent(long component) {
  auto source = dataSource.lock();
  if (!source || component < 0 || component >= numberOfComponents()) return 0;
  return std::max(0L, source->pickerViewNumberOfRowsInComponent(*this, component));
}

// The stored row is clamped on reading and left as it is: a stored 8 reads as 3 while there are 4
// rows, and as 8 again once there are enough.
long UIPickerView::selectedRowInComponent(long component) {
  long rows = numberOfRowsInComponent(component);
  if (rows == 0) return -1;
  long row = component < static_cast<long>(selected_.size()) ? selected_[static_cast<size_t>(component)] : 0;
  return std::clamp(row, 0L, rows - 1);
}

void UIPickerView::selectRow(long row, long component, bool animated) {
  (void)animated;
  if (component < 0) return;
  long rows = numberOfRowsInComponent(component);
  if (rows == 0) return;
  // Comes after the row check, so only existing components make the list grow. Selecting row 4 of
  // component 2 in an empty list gives 0, 0, 4.
  if (static_cast<long>(selected_.size()) <= component) selected_.resize(static_cast<size_t>(component) + 1, 0);
  selected_[static_cast<size_t>(component)] = std::clamp(row, 0L, rows - 1);
  markDirty();
}

// Reports the row after clamping, and does so even when it was already selected.
void UIPickerView::userSelectRow(long row, long component) {
  if (numberOfRowsInComponent(component) == 0) return;
  selectRow(row, component, true);
  if (auto d = delegate.lock()) d->pickerViewDidSelectRow(*this, selectedRowInComponent(component), component);
}

// Both steps are needed: without the flag, layoutSubviews returns early unless the size changed.
void UIPickerView::markDirty() {
  dirty_ = true;
  setNeedsLayout();
}

double UIPickerView::rowHeight(long component) {
  auto d = delegate.lock();
  double h = d ? d->pickerViewRowHeightForComponent(*this, component) : 0;
  // layoutSubviews divides by this height, so it must be above 0.
  return h > 0 ? h : kDefaultRowHeight;
}

std::shared_ptr<UIView> UIPickerView::viewForRow(long row, long component) const {
  for (auto& s : shown_)
    if (s.row == row && s.component == component) return s.view;
  return nullptr;
}

void UIPickerView::layoutSubviews() {
  UIView::layoutSubviews();
  // Adding the row views marks this view for layout again: rebuild only when something changed.
  if (!dirty_ && laidOutSize_ == bounds().size) return;
  // Cleared before the delegate is asked for rows, so a change made during the rebuild still
  // counts for the next pass.
  dirty_ = false;
  laidOutSize_ = bounds().size;
  std::vector<Shown> old;
  old.swap(shown_);
  for (auto& s : old) s.view->removeFromSuperview();
  auto d = delegate.lock();
  long components = numberOfComponents();
  double x = 0, width = bounds().size.width;
  for (long c = 0; c < components; ++c) {
    double w = d ? d->pickerViewWidthForComponent(*this, c) : 0;
    // A component without its own width gets an equal part of the whole view, not of what the
    // others leave: 160 of 320 points when there are two.
    if (w <= 0) w = components > 0 ? width / static_cast<double>(components) : width;
    double h = rowHeight(c);
    long rows = numberOfRowsInComponent(c), sel = selectedRowInComponent(c);
    // The top of the selected row. In 216 points with 40-point rows it is 88, and the reach is
    // ceil(2.2) = 3, so the outermost rows show only 8 points.
    double mid = (bounds().size.height - h) / 2;
    long reach = static_cast<long>(std::ceil(mid / h));
    for (long r = std::max(0L, sel - reach); r < rows && r <= sel + reach; ++r) {
      std::shared_ptr<UIView> reuse;
      // Each old view is offered once, and only within its own component; clearing it in the list
      // keeps two rows from getting the same view.
      for (auto& s : old)
        if (s.component == c && s.view) {
          reuse = s.view;
          s.view = nullptr;
          break;
        }
      std::shared_ptr<UIView> v = d ? d->pickerViewViewForRow(*this, r, c, reuse) : nullptr;
      if (!v) {
        auto label = std::make_shared<UILabel>();
        label->setText(d ? d->pickerViewTitleForRow(*this, r, c) : "");
        label->setTextAlignment(NSTextAlignmentCenter);
        v = label;
      }
      v->setFrame(CGRectMake(x, mid + static_cast<double>(r - sel) * h, w, h));
      if (r != sel) v->setAlpha(0.5);
      addSubview(v);
      shown_.push_back({r, c, v});
    }
    x += w;
  }
}

void UIPickerView::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
  (void)event;
  if (touches.empty()) return;
  // A tap on a row above or below the middle turns the wheel to it.
  CGPoint p = touches.front()->locationInView(shared_from_this());
  // The loop ends right after the selection, since the delegate's answer may lead to a layout that
  // replaces this list. A tap beside the rows does nothing.
  for (auto& s : shown_)
    if (CGRectContainsPoint(s.view->frame(), p)) {
      userSelectRow(s.row, s.component);
      return;
    }
}

UIDatePicker::UIDatePicker(CGRect frame) : UIControl("UIDatePicker", frame) { setDate(NSDate()); }

void UIDatePicker::setDate(const NSDate& date, bool animated) {
  (void)animated;
  double t = date.timeIntervalSince1970();
  // Cuts to the whole minute, with floor so that times before 1970 also go down: 125 becomes 120
  // and -30 becomes -60.
  date_ = NSDate::dateWithTimeIntervalSince1970(std::floor(t / 60) * 60);
}

// Sends the event even when the date stays the same.
void UIDatePicker::userSelectDate(const NSDate& date) {
  setDate(date);
  sendActionsForControlEvents(UIControlEventValueChanged);
}

std::string UIDatePicker::dumpText() const {
  NSDateFormatter f;
  f.setDateFormat(datePickerMode == UIDatePickerModeTime || datePickerMode == UIDatePickerModeCountDownTimer ? "HH:mm"
                  : datePickerMode == UIDatePickerModeDate ? "yyyy-MM-dd"
                                                           : "yyyy-MM-dd HH:mm");
  f.timeZone = timeZone;
  return f.stringFromDate(date_);
}

void UIDatePicker::drawRect(CGRect rect) {
  (void)rect;
  CGRect b = bounds();
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextSetRGBFillColor(ctx, 0.93, 0.93, 0.94, 1);
  // A band 34 points high around the middle, with the text centred on it by its measured size.
  CGContextFillRect(ctx, CGRectMake(0, b.size.height / 2 - 17, b.size.width, 34));
  auto font = UIFont::systemFontOfSize(20);
  NSStringAttributes attrs{{NSFontAttributeName, font}};
  std::string text = dumpText();
  CGSize s = sizeWithAttributes(text, attrs);
  ::drawAtPoint(text, CGPointMake((b.size.width - s.width) / 2, (b.size.height - s.height) / 2), attrs);
}
