/*
 * Keeps a set of turning wheels and a date picker built on them. The wheel view loads row counts
 * once from a weakly held data source, caches them with the selections, and lets layout turn each
 * selection into the few row views around the middle. Touches move the cached selection and lay
 * out again, and the delegate hears of it when the finger lifts. The date picker holds one date as
 * the truth: showDate writes it to the wheels, and turned reads a wheel's row back into it, clamps
 * it and shows it again. Selecting a row in code is not reported, so the two do not loop.
 */
#include "platform/uikit/picker.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/checks.h"

namespace {
constexpr double kDefaultRowHeight = 32;
// A finger that strays up to 8 points from where it landed still counts as a tap; beyond that the
// touch is a drag.
constexpr double kTapSlop = 8;
constexpr double kComponentGap = 5;
constexpr double kRowFontSize = 21;

// Width and height are replaced separately, and negative sizes count as absent too. It runs on the
// argument to the base constructor, so the view has its full size from the start.
CGRect standardFrame(CGRect frame) {
  if (frame.size.height <= 0) frame.size.height = 216;
  if (frame.size.width <= 0) frame.size.width = 320;
  return frame;
}
}  // namespace

// --- Picker view ---------------------------------------------------------------------------------------------

UIPickerView::UIPickerView(CGRect frame) : UIPickerView("UIPickerView", frame) {}

UIPickerView::UIPickerView(const std::string& className, CGRect frame) : UIView(className, standardFrame(frame)) {
  // The outermost rows may stick out by up to a quarter of their height, and clipping cuts that
  // part off.
  setClipsToBounds(true);
  setBackgroundColor(nullptr);
  setOpaque(false);
}

// Loads once and then does nothing until reloadAllComponents clears the flag. A picker with no
// data source counts as loaded with no components, so a source set after that shows only on a
// reload.
void UIPickerView::ensureData() {
  if (loaded_) return;
  // Set before the source is asked, so a source that calls this picker's getters from its answer
  // does not start the load again.
  loaded_ = true;
  auto source = dataSource.lock();
  long n = source ? std::max(0L, source->numberOfComponentsInPickerView(*this)) : 0;
  // The old components are kept aside so selections carry over by position. A wheel on row 30 that
  // now has 28 rows goes to row 27, and one with no rows goes to 0.
  std::vector<Component> old = std::move(components_);
  components_.assign(static_cast<size_t>(n), Component{});
  for (long c = 0; c < n; ++c) {
    auto& comp = components_[static_cast<size_t>(c)];
    comp.rows = std::max(0L, source->pickerViewNumberOfRowsInComponent(*this, c));
    if (static_cast<size_t>(c) < old.size()) comp.selected = old[static_cast<size_t>(c)].selected;
    comp.selected = comp.rows > 0 ? std::clamp(comp.selected, 0L, comp.rows - 1) : 0;
  }
  // The new components start with empty view maps, so nothing would take the old row views off the
  // screen later.
  for (auto& comp : old)
    for (auto& [row, view] : comp.shown) view->removeFromSuperview();
  // Placed here as well as in layout, so rowSizeForComponent has widths before the first layout
  // pass.
  placeComponents();
  setNeedsLayout();
}

// Gives each component its own width or an equal share of what is left. In 320 points with widths
// of 0, 60 and 60, the gaps take 10 and the first gets 190, which puts the three at x 0, 195 and
// 260.
void UIPickerView::placeComponents() {
  auto del = delegate.lock();
  double total = bounds().size.width;
  size_t n = components_.size();
  if (n == 0) return;
  std::vector<double> widths(n, 0);
  double given = 0;
  size_t free = 0;
  for (size_t c = 0; c < n; ++c) {
    double w = del ? del->pickerViewWidthForComponent(*this, static_cast<long>(c)) : 0;
    double h = del ? del->pickerViewRowHeightForComponent(*this, static_cast<long>(c)) : 0;
    // Layout and drags divide by the row height, so zero, negative, infinite or NaN answers must
    // not get past this line.
    components_[c].rowHeight = h > 0 && std::isfinite(h) ? h : kDefaultRowHeight;
    if (w > 0 && std::isfinite(w)) {
      widths[c] = w;
      given += w;
    } else {
      ++free;
    }
  }
  double gaps = kComponentGap * static_cast<double>(n - 1);
  // When the fixed widths already exceed the view, the share stops at 0 instead of going negative.
  // The left edge is held at 0 below, so the excess runs off the right.
  double share = free ? std::max(0.0, (total - given - gaps) / static_cast<double>(free)) : 0;
  double used = gaps;
  for (size_t c = 0; c < n; ++c) {
    if (widths[c] <= 0) widths[c] = share;
    used += widths[c];
  }
  // The components sit together in the middle.
  double x = std::max(0.0, (total - used) / 2);
  for (size_t c = 0; c < n; ++c) {
    components_[c].x = x;
    components_[c].width = widths[c];
    x += widths[c] + kComponentGap;
  }
}

long UIPickerView::numberOfComponents() {
  ensureData();
  return static_cast<long>(components_.size());
}

long UIPickerView::numberOfRowsInComponent(long component) {
  ensureData();
  if (component < 0 || component >= static_cast<long>(components_.size())) return 0;
  return components_[static_cast<size_t>(component)].rows;
}

// Loads at once instead of at the next layout, so a caller can select rows in the new data
// straight away, as showDate does.
void UIPickerView::reloadAllComponents() {
  UIKIT_MAIN_THREAD();
  loaded_ = false;
  ensureData();
}

// Asks only for this component's row count. A changed number of components needs
// reloadAllComponents.
void UIPickerView::reloadComponent(long component) {
  UIKIT_MAIN_THREAD();
  ensureData();
  auto source = dataSource.lock();
  if (!source || component < 0 || component >= static_cast<long>(components_.size())) return;
  auto& comp = components_[static_cast<size_t>(component)];
  comp.rows = std::max(0L, source->pickerViewNumberOfRowsInComponent(*this, component));
  comp.selected = comp.rows > 0 ? std::clamp(comp.selected, 0L, comp.rows - 1) : 0;
  // The views are dropped, not offered for reuse, so the next layout builds this wheel's rows from
  // nothing.
  for (auto& [row, view] : comp.shown) view->removeFromSuperview();
  comp.shown.clear();
  setNeedsLayout();
}

// A row past either end goes to the nearest one: -3 selects row 0. The layout runs before
// returning, so viewForRow and the screen already match the new selection.
void UIPickerView::selectRow(long row, long component, bool) {
  UIKIT_MAIN_THREAD();
  ensureData();
  if (component < 0 || component >= static_cast<long>(components_.size())) return;
  auto& comp = components_[static_cast<size_t>(component)];
  if (comp.rows == 0) return;
  comp.selected = std::clamp(row, 0L, comp.rows - 1);
  setNeedsLayout();
  layoutIfNeeded();
}

long UIPickerView::selectedRowInComponent(long component) {
  ensureData();
  if (component < 0 || component >= static_cast<long>(components_.size())) return -1;
  const auto& comp = components_[static_cast<size_t>(component)];
  return comp.rows > 0 ? comp.selected : -1;
}

CGSize UIPickerView::rowSizeForComponent(long component) {
  ensureData();
  if (component < 0 || component >= static_cast<long>(components_.size())) return CGSizeZero;
  const auto& comp = components_[static_cast<size_t>(component)];
  return CGSizeMake(comp.width, comp.rowHeight);
}

std::shared_ptr<UIView> UIPickerView::viewForRow(long row, long component) {
  // A pending selection or reload is laid out first; otherwise the map would still describe the
  // rows shown before it.
  layoutIfNeeded();
  if (component < 0 || component >= static_cast<long>(components_.size())) return nullptr;
  const auto& shown = components_[static_cast<size_t>(component)].shown;
  auto it = shown.find(row);
  return it == shown.end() ? nullptr : it->second;
}

// Tries the delegate's own view, then its attributed title, then its plain title, and falls back
// to "?". The result may differ from the view offered for reuse, and layoutSubviews then removes
// the offered one.
std::shared_ptr<UIView> UIPickerView::makeRowView(long row, long component, const std::shared_ptr<UIView>& reuse) {
  auto del = delegate.lock();
  if (del) {
    if (auto v = del->pickerViewViewForRowForComponentReusingView(*this, row, component, reuse)) return v;
  }
  // The cast gives null both when nothing was offered and when the offered view is not a label,
  // such as a delegate's own view; either way a new label is made.
  auto label = std::dynamic_pointer_cast<UILabel>(reuse);
  if (!label) label = std::make_shared<UILabel>();
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setFont(UIFont::systemFontOfSize(kRowFontSize));
  std::shared_ptr<NSAttributedString> attributed =
      del ? del->pickerViewAttributedTitleForRowForComponent(*this, row, component) : nullptr;
  if (attributed) {
    label->setAttributedText(attributed);
  } else {
    std::optional<std::string> title =
        del ? del->pickerViewTitleForRowForComponent(*this, row, component) : std::nullopt;
    // A reused label may still carry another row's attributed text, so that is cleared before the
    // plain title goes in.
    label->setAttributedText(nullptr);
    label->setText(title.value_or("?"));
  }
  return label;
}

// Rebuilds the visible band of each wheel from its selection, reusing views where it can.
// Positions are worked out again because the bounds may have changed since the data was loaded.
void UIPickerView::layoutSubviews() {
  ensureData();
  placeComponents();
  const double midY = bounds().size.height / 2;
  for (size_t c = 0; c < components_.size(); ++c) {
    auto& comp = components_[c];
    // The rows with at least three quarters of their band inside the bounds, around the selected one in the
    // middle: the sliver of a row beyond them showed as a stray mark at the wheel's edge, beside whatever lies
    // outside the wheel (a pop-up's title).
    long reach = std::max(0L, static_cast<long>(std::floor(midY / comp.rowHeight - 0.25)));
    // In 216 points with 32-point rows, the reach is floor(3.375 - 0.25) = 3, so up to seven rows
    // show. At row 0 the band is rows 0 to 3. An empty wheel gets a last row of -1, so the loop is
    // skipped and its old views all leave as spares.
    long first = std::max(0L, comp.selected - reach), last = std::min(comp.rows - 1, comp.selected + reach);
    // Views still in the band stay with their row; the others become spares for rows coming into
    // view.
    std::map<long, std::shared_ptr<UIView>> keep;
    std::vector<std::shared_ptr<UIView>> spare;
    for (auto& [row, view] : comp.shown) {
      if (row >= first && row <= last)
        keep[row] = view;
      else
        spare.push_back(view);
    }
    for (long row = first; row <= last; ++row) {
      std::shared_ptr<UIView> view;
      auto it = keep.find(row);
      std::shared_ptr<UIView> reuse = it != keep.end() ? it->second : nullptr;
      if (!reuse && !spare.empty()) {
        reuse = spare.back();
        spare.pop_back();
      }
      // Titles are asked again each pass so a reload of the delegate's texts shows.
      view = makeRowView(row, static_cast<long>(c), reuse);
      // When the delegate answers with another view, the one offered is still a subview and would
      // stay on screen beneath it.
      if (reuse && view != reuse) reuse->removeFromSuperview();
      // The wheel itself follows a touch: a row view (a delegate's plain view takes touches) that took it would
      // leave with the rows the turn puts out of view, and the touch's end, which reports the choice, with it.
      view->setUserInteractionEnabled(false);
      // The selected row is centred and the others are counted from it. With 216 points and
      // 32-point rows, the selected row starts at 92 and the next one at 124.
      double y = midY + static_cast<double>(row - comp.selected) * comp.rowHeight - comp.rowHeight / 2;
      view->setFrame(CGRectMake(comp.x, y, comp.width, comp.rowHeight));
      view->setAlpha(row == comp.selected ? 1.0 : 0.5);
      // A reused view is already a child of this one, so only new arrivals are added.
      if (view->superview().get() != this) addSubview(view);
      keep[row] = view;
    }
    // Spares that no row took are still subviews until here.
    for (auto& v : spare) v->removeFromSuperview();
    comp.shown = std::move(keep);
  }
  UIView::layoutSubviews();
}

// Draws one line above and one below the middle row across all wheels. The first component's row
// height sets their distance: 32-point rows in 216 points put them at 92 and 124.
void UIPickerView::drawRect(CGRect rect) {
  if (!showsSelectionIndicator || components_.empty()) return;
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  double h = components_.front().rowHeight;
  double top = rect.size.height / 2 - h / 2;
  cairo_set_source_rgba(cr, 0.5, 0.5, 0.5, 0.6);
  cairo_set_line_width(cr, 0.5);
  for (double y : {top, top + h}) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, rect.size.width, y);
  }
  cairo_stroke(cr);
}

// Each wheel also owns half the gap on either side, so neighbours meet without a dead strip. With
// one wheel ending at 190 and the next starting at 195, the border is 192.5, and a touch exactly
// there belongs to the second.
long UIPickerView::componentAt(CGPoint p) const {
  for (size_t c = 0; c < components_.size(); ++c) {
    const auto& comp = components_[c];
    if (p.x >= comp.x - kComponentGap / 2 && p.x < comp.x + comp.width + kComponentGap / 2) return static_cast<long>(c);
  }
  return -1;
}

void UIPickerView::touchesBegan(const UITouchSet& touches, const UIEvent&) {
  ensureData();
  // Cleared first, so a touch that lands outside the wheels or on an empty one leaves no wheel to
  // turn and the later touch events do nothing.
  touchComponent_ = -1;
  if (touches.empty()) return;
  CGPoint p = touches.front()->locationInView(shared_from_this());
  long c = componentAt(p);
  if (c < 0 || components_[static_cast<size_t>(c)].rows == 0) return;
  touchComponent_ = c;
  touchStart_ = p;
  // Drags are measured from this row and point, not from the row last reached, so rounding does
  // not add up along the way.
  touchStartRow_ = components_[static_cast<size_t>(c)].selected;
  touchMoved_ = false;
}

// Turns the wheel in whole rows while the finger moves, without telling the delegate. Once past
// the slop the touch stays a drag, even if the finger comes back to its start.
void UIPickerView::touchesMoved(const UITouchSet& touches, const UIEvent&) {
  if (touchComponent_ < 0 || touches.empty()) return;
  auto& comp = components_[static_cast<size_t>(touchComponent_)];
  CGPoint p = touches.front()->locationInView(shared_from_this());
  double dy = p.y - touchStart_.y;
  if (std::fabs(dy) > kTapSlop) touchMoved_ = true;
  if (!touchMoved_) return;
  // Dragging up brings later rows to the middle.
  long row = std::clamp(touchStartRow_ - std::lround(dy / comp.rowHeight), 0L, comp.rows - 1);
  // Moves within the same row skip the layout, which would ask the delegate for every visible row
  // again.
  if (row != comp.selected) {
    comp.selected = row;
    setNeedsLayout();
    layoutIfNeeded();
  }
}

// Ends the touch for both lifting and cancelling. The component is cleared before anything else,
// and its index is checked again because a reload during the touch may have left fewer components.
void UIPickerView::finishTouch(CGPoint p, bool report) {
  long c = touchComponent_;
  touchComponent_ = -1;
  if (c < 0 || c >= static_cast<long>(components_.size())) return;
  auto& comp = components_[static_cast<size_t>(c)];
  if (!touchMoved_) {
    // A tap on a row above or below the middle turns the wheel to it.
    double off = (p.y - bounds().size.height / 2) / comp.rowHeight;
    comp.selected = std::clamp(touchStartRow_ + std::lround(off), 0L, comp.rows - 1);
  }
  // Laid out before the report, so the delegate finds the wheel already at rest on the row it is
  // told about. A touch that ends on its starting row is not reported.
  setNeedsLayout();
  layoutIfNeeded();
  if (!report || comp.selected == touchStartRow_) return;
  // The delegate may let go of this picker in its answer, so it holds itself until the call
  // returns.
  auto keep = shared_from_this();
  if (auto del = delegate.lock()) del->pickerViewDidSelectRowInComponent(*this, comp.selected, c);
}

void UIPickerView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
  if (touches.empty()) return;
  finishTouch(touches.front()->locationInView(shared_from_this()), true);
}

void UIPickerView::touchesCancelled(const UITouchSet&, const UIEvent&) {
  if (touchComponent_ < 0) return;
  // A cancelled turn goes back to where it began.
  components_[static_cast<size_t>(touchComponent_)].selected = touchStartRow_;
  // Makes finishTouch skip its tap branch, which would take CGPointZero for a tap above the middle
  // and turn the wheel.
  touchMoved_ = true;
  finishTouch(CGPointZero, false);
}

// --- Date picker ---------------------------------------------------------------------------------------------

namespace {
// Century years are leap only when 400 divides them: February has 29 days in 2000 but 28 in 1900
// and 2100.
long daysInMonth(long y, long m) {
  static const long days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : days[(m - 1 + 12) % 12];
}
std::string two(long v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}
constexpr long kFirstYear = 1900, kLastYear = 2100;
constexpr int64_t kDayReach = 5 * 366;   // days offered each side of the date in the date-and-time mode
constexpr double kClockWheelWidth = 60;  // an hour or minute wheel beside the day wheel
constexpr double kDateRowPadding = 6;    // kept each side of the widest row of a day, month or year wheel
}  // namespace

// Answers the wheels' questions from the date picker's state and passes turns back to it. The
// wheels hold it weakly, so the date picker's own pointer keeps it alive. Once detached it answers
// with no components and ignores turns.
class UIDatePicker::Wheels : public UIPickerViewDataSource, public UIPickerViewDelegate {
 public:
  explicit Wheels(UIDatePicker* owner) : owner_(owner) {}
  void detach() { owner_ = nullptr; }
  long numberOfComponentsInPickerView(UIPickerView&) override {
    if (!owner_) return 0;
    return owner_->mode_ == UIDatePickerModeDate || owner_->mode_ == UIDatePickerModeDateAndTime ? 3 : 2;
  }
  long pickerViewNumberOfRowsInComponent(UIPickerView&, long component) override {
    return owner_ ? owner_->rowCount(component) : 0;
  }
  std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView&, long row, long component) override {
    if (!owner_) return std::nullopt;
    if (row < 0 || row >= owner_->rowCount(component)) return std::nullopt;
    return owner_->rowTitle(row, component);
  }
  // The day, month and year wheels are as wide as their rows need. With a day wheel beside hours and minutes,
  // the two-digit wheels stay narrow so the day ("Mon 6 May") shows whole; the others share the width evenly.
  double pickerViewWidthForComponent(UIPickerView& pickerView, long component) override {
    if (!owner_) return 0;
    if (owner_->mode_ == UIDatePickerModeDate) return owner_->dateWheelWidth(component, pickerView.bounds().size.width);
    // A width of 0 asks the wheels for a share, so the day wheel takes what the clock wheels
    // leave. In 250 points those get 50 each, and after two gaps of 5 the day has 140.
    if (owner_->mode_ != UIDatePickerModeDateAndTime || component == 0) return 0;
    return std::min(kClockWheelWidth, pickerView.bounds().size.width / 5);
  }
  void pickerViewDidSelectRowInComponent(UIPickerView&, long row, long component) override {
    if (owner_) owner_->turned(row, component);
  }

 private:
  UIDatePicker* owner_;  // the picker owns this object and detaches it as it goes
};

// The locale and the date are set before showDate, which reads both through the row titles and the
// selection. The source is connected before that first load too.
UIDatePicker::UIDatePicker(CGRect frame) : UIControl("UIDatePicker", standardFrame(frame)) {
  locale_ = NSLocale::localeWithLocaleIdentifier("en_GB");
  source_ = std::make_shared<Wheels>(this);
  wheels_ = std::make_shared<UIPickerView>(bounds());
  wheels_->dataSource = source_;
  wheels_->delegate = source_;
  addSubview(wheels_);
  setBackgroundColor(UIColor::whiteColor());
  date_ = clamp(NSDate());
  showDate();
}

// A caller of wheels() may keep the wheels longer than this picker, so the adapter's plain pointer
// back is cleared first.
UIDatePicker::~UIDatePicker() { source_->detach(); }

// Made anew on each call, so a changed time zone counts from the next call on.
std::shared_ptr<NSCalendar> UIDatePicker::calendar() const {
  auto cal = std::make_shared<NSCalendar>();
  cal->setTimeZone(timeZone_ ? timeZone_ : NSTimeZone::defaultTimeZone());
  return cal;
}

// The limits come after the minute interval and win over it: with an interval of 5 and a minimum
// of 10:07, an earlier date becomes 10:07, not 10:05. Should the two limits cross, the maximum
// wins.
NSDate UIDatePicker::clamp(NSDate date) const {
  if (!std::isfinite(date.timeIntervalSince1970())) date = NSDate(0);
  if (minuteInterval_ > 1) {
    // The minute goes down to the interval, seconds kept as they were.
    auto cal = calendar();
    long minute = cal->component(NSCalendarUnitMinute, date);
    // With an interval of 15, 10:47:20 has 2 minutes too many and becomes 10:45:20.
    date = date.dateByAddingTimeInterval(-60.0 * static_cast<double>(minute % minuteInterval_));
  }
  if (minimumDate_ && date.compare(*minimumDate_) == NSOrderedAscending) date = *minimumDate_;
  if (maximumDate_ && date.compare(*maximumDate_) == NSOrderedDescending) date = *maximumDate_;
  return date;
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode mode) {
  UIKIT_MAIN_THREAD();
  mode_ = mode;
  // The cached widths were measured from another mode's rows, and showDate reloads the wheels,
  // which ask for widths at once, so the cache must be empty by then.
  dateWheelContent_.clear();
  showDate();
}

void UIDatePicker::setDate(const NSDate& date, bool) {
  UIKIT_MAIN_THREAD();
  date_ = clamp(date);
  showDate();
}

void UIDatePicker::setMinimumDate(std::optional<NSDate> date) {
  minimumDate_ = date;
  // The date moves inside the new limit at once without sending ValueChanged. Lifting a limit does
  // not bring back a date it had moved.
  date_ = clamp(date_);
  showDate();
}

void UIDatePicker::setMaximumDate(std::optional<NSDate> date) {
  maximumDate_ = date;
  date_ = clamp(date_);
  showDate();
}

void UIDatePicker::setMinuteInterval(long minutes) {
  // An interval of 7 does not divide 60 and one of 60 is above 30, so both become 1. The date
  // drops to the new interval at once: 10:47 becomes 10:45 with 15 and stays there if the interval
  // returns to 1.
  minuteInterval_ = minutes >= 1 && minutes <= 30 && 60 % minutes == 0 ? minutes : 1;
  date_ = clamp(date_);
  showDate();
}

double UIDatePicker::countDownDuration() const {
  auto cal = calendar();
  auto c = cal->componentsFromDate(NSCalendarUnitHour | NSCalendarUnitMinute, date_);
  return static_cast<double>(c.hour * 3600 + c.minute * 60);
}

void UIDatePicker::setCountDownDuration(double seconds) {
  if (!std::isfinite(seconds)) return;
  // 5400 seconds make 90 minutes, shown as 1 hour and 30 minutes. Negative values become 0, and a
  // day or more stops at 23:59.
  long minutes = std::clamp(static_cast<long>(seconds / 60), 0L, 24L * 60 - 1);
  auto cal = calendar();
  // Only the day is taken from the date, so the duration becomes a time on that same day in the
  // picker's zone.
  auto c = cal->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay, date_);
  c.hour = minutes / 60;
  c.minute = minutes % 60;
  c.second = 0;
  if (auto d = cal->dateFromComponents(c)) date_ = clamp(*d);
  showDate();
}

void UIDatePicker::setLocale(std::shared_ptr<NSLocale> locale) {
  // The row titles use the locale without a check, so it must never be null.
  locale_ = locale ? std::move(locale) : NSLocale::localeWithLocaleIdentifier("en_GB");
  dateWheelContent_.clear();
  showDate();
}

void UIDatePicker::setTimeZone(std::shared_ptr<NSTimeZone> zone) {
  // The date stays the same instant; only the hours and days the wheels show for it change.
  timeZone_ = std::move(zone);
  showDate();
}

// An interval of 15 gives 4 minute rows. The day wheel of the date mode has 31 rows whatever the
// month, and turned handles days the month lacks.
long UIDatePicker::rowCount(long component) const {
  switch (mode_) {
    case UIDatePickerModeTime:
    case UIDatePickerModeCountDownTimer:
      return component == 0 ? 24 : 60 / minuteInterval_;
    case UIDatePickerModeDate:
      return component == 0 ? 31 : component == 1 ? 12 : kLastYear - kFirstYear + 1;
    case UIDatePickerModeDateAndTime:
      return component == 0 ? 2 * kDayReach + 1 : component == 1 ? 24 : 60 / minuteInterval_;
  }
  return 0;
}

// One row's text, made alone: the day wheel has thousands of rows and only a few are in view.
std::string UIDatePicker::rowTitle(long row, long component) const {
  auto minute = [&] { return two(row * minuteInterval_); };
  switch (mode_) {
    case UIDatePickerModeTime:
    case UIDatePickerModeCountDownTimer:
      return component == 0 ? two(row) : minute();
    case UIDatePickerModeDate:
      if (component == 0) return std::to_string(row + 1);
      if (component == 1) return locale_->monthName(static_cast<int>(row + 1), 4);
      return std::to_string(kFirstYear + row);
    case UIDatePickerModeDateAndTime: {
      if (component == 1) return two(row);
      if (component == 2) return minute();
      int64_t y;
      unsigned m, d;
      // Days before 1970 are negative and so is their remainder, which is why 7 is added below:
      // day -1 gives (-1 + 7 + 4) % 7 + 1 = 4, a Wednesday.
      tv::date::civilFromDays(firstDay_ + row, y, m, d);
      // 1970-01-01 was a Thursday (weekday 5, Sunday being 1).
      int weekday = static_cast<int>(((firstDay_ + row) % 7 + 7 + 4) % 7) + 1;
      return locale_->weekdayName(weekday, 3) + " " + std::to_string(d) + " " +
             locale_->monthName(static_cast<int>(m), 3);
    }
  }
  return "";
}

double UIDatePicker::dateWheelWidth(long component, double total) {
  if (component < 0 || component > 2) return 0;
  // Measures every title of the three wheels once and keeps the results, as each load and layout
  // asks again. The rows come from the current mode, so this is for the date mode only.
  if (dateWheelContent_.empty()) {
    // Must be the font makeRowView gives its labels, or the widths would not fit the text.
    const NSStringAttributes font{{NSFontAttributeName, UIFont::systemFontOfSize(kRowFontSize)}};
    for (long c = 0; c < 3; ++c) {
      double widest = 0;
      for (long row = 0; row < rowCount(c); ++row)
        widest = std::max(widest, sizeWithAttributes(rowTitle(row, c), font).width);
      dateWheelContent_.push_back(std::ceil(widest) + 2 * kDateRowPadding);
    }
  }
  // With needs of 40, 120 and 60 in 320 points, the room is 310 and each wheel gets 30 extra: 70,
  // 150 and 90. In 120 points the room is 110, half of the need, so they shrink to 20, 60 and 30.
  const double needed = dateWheelContent_[0] + dateWheelContent_[1] + dateWheelContent_[2];
  const double room = std::max(0.0, total - 2 * kComponentGap);
  const double own = dateWheelContent_[static_cast<size_t>(component)];
  // What is left over is shared evenly; too narrow a picker shrinks the wheels by their needs.
  if (needed <= room) return own + (room - needed) / 3;
  return needed > 0 ? own * room / needed : 0;
}

void UIDatePicker::showDate() {
  auto cal = calendar();
  auto c = cal->componentsFromDate(
      NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute, date_);
  // Set before the rows are laid out, since the day titles count from it. The date itself lands on
  // row kDayReach, and the range moves along with it each time.
  firstDay_ = tv::date::daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)) - kDayReach;
  // The new row counts must be loaded before the selections below, which are clamped to them.
  wheels_->reloadAllComponents();
  switch (mode_) {
    case UIDatePickerModeTime:
    case UIDatePickerModeCountDownTimer:
      wheels_->selectRow(c.hour, 0, false);
      // The division rounds down, so a limit that put the date on 10:07 with an interval of 5
      // shows as row 1, "05".
      wheels_->selectRow(c.minute / minuteInterval_, 1, false);
      break;
    case UIDatePickerModeDate:
      wheels_->selectRow(c.day - 1, 0, false);
      wheels_->selectRow(c.month - 1, 1, false);
      wheels_->selectRow(c.year - kFirstYear, 2, false);
      break;
    case UIDatePickerModeDateAndTime:
      wheels_->selectRow(kDayReach, 0, false);
      wheels_->selectRow(c.hour, 1, false);
      wheels_->selectRow(c.minute / minuteInterval_, 2, false);
      break;
  }
}

// Starts from the current date and replaces only the part whose wheel turned, so what the mode
// does not show survives.
void UIDatePicker::turned(long row, long component) {
  auto cal = calendar();
  auto c = cal->componentsFromDate(NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay | NSCalendarUnitHour |
                                       NSCalendarUnitMinute | NSCalendarUnitSecond,
                                   date_);
  auto minuteOf = [&](long r) { return r * minuteInterval_; };
  switch (mode_) {
    case UIDatePickerModeTime:
    case UIDatePickerModeCountDownTimer:
      (component == 0 ? c.hour : c.minute) = component == 0 ? row : minuteOf(row);
      if (mode_ == UIDatePickerModeCountDownTimer) c.second = 0;
      break;
    case UIDatePickerModeDate:
      // Turning 31 March to February gives 28, or 29 in a leap year, and turning back to March
      // keeps that day. A change of year can do the same to 29 February.
      if (component == 0) c.day = row + 1;
      if (component == 1) c.month = row + 1;
      if (component == 2) c.year = kFirstYear + row;
      // A day the month lacks (31 February) rolls back to its last day.
      c.day = std::min(c.day, daysInMonth(c.year, c.month));
      break;
    case UIDatePickerModeDateAndTime:
      if (component == 0) {
        int64_t y;
        unsigned m, d;
        // Uses the same firstDay_ as the titles, so the row gives the day the user read; showDate
        // moves it only afterwards.
        tv::date::civilFromDays(firstDay_ + row, y, m, d);
        c.year = static_cast<long>(y);
        c.month = m;
        c.day = d;
      }
      if (component == 1) c.hour = row;
      if (component == 2) c.minute = minuteOf(row);
      break;
  }
  auto d = cal->dateFromComponents(c);
  if (!d) return;
  NSDate before = date_;
  date_ = clamp(*d);
  // Shown before the event goes out, so the wheels agree with the date when handlers run. A turn
  // past a limit jumps back here, and if the date ends up unchanged no event is sent.
  showDate();
  if (date_.compare(before) != NSOrderedSame) sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIDatePicker::layoutSubviews() {
  // The wheels fill the whole picker, and their widths follow at their own next layout.
  wheels_->setFrame(bounds());
  UIControl::layoutSubviews();
}
