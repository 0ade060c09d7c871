/*
 * Draws and answers both kinds of alert with one shared box builder. A tap leaves the box as a
 * button index, through a callback that holds its alert weakly: the controller maps the index to
 * an action's title, while the older view passes it to its delegate. Both take the alert down
 * before they report. A controller's box is built from the actions and fields present when its
 * view loads, so add them before it is presented.
 */
#include "platform/uikit/alert.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {
// Strong references in the order shown: they keep an alert alive when its caller kept no pointer,
// until it is dismissed.
std::vector<std::shared_ptr<UIAlertView>> g_alerts;  // main thread only

// The box an alert draws: title, message and a row of buttons, centred on a dimmed screen.
std::shared_ptr<UIView> alertBox(const std::string& title, const std::string& message,
                                 const std::vector<std::string>& buttons, std::function<void(long)> tapped) {
  CGRect s = UIScreen::mainScreen().bounds();
  const double w = 270;
  // A title or message longer than a line wraps and the box grows with it, as the phone's alerts do; a short one
  // keeps the box's usual 120 points.
  auto t = std::make_shared<UILabel>(CGRectMake(16, 16, w - 32, 22));
  t->setText(title);
  t->setFont(UIFont::boldSystemFontOfSize(17));
  t->setNumberOfLines(0);
  t->setTextAlignment(NSTextAlignmentCenter);
  // Measured at the width it is drawn at, 238 points, with a height limit too large to matter.
  // Rounding up keeps a fractional height from cutting the last line.
  const double th = std::max(22.0, std::ceil(t->sizeThatFits(CGSizeMake(w - 32, 1e4)).height));
  t->setFrame(CGRectMake(16, 16, w - 32, th));
  auto m = std::make_shared<UILabel>(CGRectMake(16, 18 + th, w - 32, 32));
  m->setText(message);
  m->setFont(UIFont::systemFontOfSize(13));
  m->setNumberOfLines(0);
  m->setTextAlignment(NSTextAlignmentCenter);
  // An empty message still takes 32 points, so a box with only a short title is as tall as one
  // with a short message.
  const double mh = message.empty() ? 32.0 : std::max(32.0, std::ceil(m->sizeThatFits(CGSizeMake(w - 32, 1e4)).height));
  m->setFrame(CGRectMake(16, 18 + th, w - 32, mh));
  const bool row = buttons.size() <= 2;
  const double top = 18 + th + mh + 4;  // 76 for a one-line title and a short message
  // With a one-line title and short message, one or two buttons give 76 + 44 = 120, and three
  // stacked ones give 76 + 132 = 208. No buttons still leaves one row's height.
  const double h = top + 44.0 * (row ? 1 : buttons.size());
  auto box = std::make_shared<UIView>(CGRectMake((s.size.width - w) / 2, (s.size.height - h) / 2, w, h));
  box->setBackgroundColor(UIColor::colorWithRed(0.97, 0.97, 0.97, 1));
  box->layer()->cornerRadius = 13;
  box->addSubview(t);
  box->addSubview(m);
  // Two buttons split the 270 points into halves at x 0 and 135; three or more each take the full
  // width, 44 points below the one before.
  for (size_t i = 0; i < buttons.size(); ++i) {
    CGRect f =
        row ? CGRectMake(i * w / buttons.size(), h - 44, w / buttons.size(), 44) : CGRectMake(0, top + 44.0 * i, w, 44);
    auto b = std::make_shared<UIButton>(f, UIButtonTypeSystem);
    b->setTitle(buttons[i], UIControlStateNormal);
    // The buttons take the application's tint, as the platform's alerts do: its key window's, else the system blue.
    auto key = UIApplication::sharedApplication().keyWindow();
    b->setTitleColor(key ? key->tintColor() : UIColor::colorWithRed(0, 0.48, 1, 1), UIControlStateNormal);
    long index = static_cast<long>(i);
    b->addAction([tapped, index](UIControl&) { tapped(index); }, UIControlEventTouchUpInside);
    box->addSubview(b);
  }
  return box;
}
}  // namespace

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(const std::string& title, UIAlertActionStyle style,
                                                              Handler handler) {
  auto a = std::make_shared<UIAlertAction>();
  a->title = title;
  a->style = style;
  a->handler = std::move(handler);
  return a;
}

std::shared_ptr<UIAlertController> UIAlertController::alertControllerWithTitle(const std::string& title,
                                                                               const std::string& message,
                                                                               UIAlertControllerStyle style) {
  auto a = std::make_shared<UIAlertController>();
  a->setTitle(title);
  a->message = message;
  a->preferredStyle = style;
  // Not the full-screen style, so the application does not count the alert as a covering screen
  // when it fits the interface orientation.
  a->modalPresentationStyle = UIModalPresentationOverFullScreen;
  return a;
}

void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action) {
  // Null actions are dropped here because the code that reads the list dereferences its entries
  // unchecked.
  if (action) actions_.push_back(action);
}

void UIAlertController::addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure) {
  auto f = std::make_shared<UITextField>(CGRectMake(16, 80, 238, 28));
  f->borderStyle = UITextBorderStyleRoundedRect;
  if (configure) configure(*f);
  fields_.push_back(f);
}

void UIAlertController::loadView() {
  auto dim = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
  dim->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  std::vector<std::string> titles;
  for (auto& a : actions_) titles.push_back(a->title);
  // The controller owns the view that owns this callback, so a strong pointer here would keep all
  // three alive for good.
  std::weak_ptr<UIAlertController> weak = std::static_pointer_cast<UIAlertController>(shared_from_this());
  auto box = alertBox(title(), message, titles, [weak](long i) {
    auto self = weak.lock();
    if (self && i >= 0 && i < static_cast<long>(self->actions_.size()))
      self->tapButtonWithTitle(self->actions_[i]->title);
  });
  for (auto& f : fields_) box->addSubview(f);
  dim->addSubview(box);
  setView(dim);
}

bool UIAlertController::tapButtonWithTitle(const std::string& title) {
  // A disabled action never matches: tapping it returns false and the alert stays up.
  auto it = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a->title == title && a->enabled; });
  if (it == actions_.end()) return false;
  auto action = *it;
  // Dismissal may release the last outside reference to the controller, so it is held, like the
  // action, until the handler has returned.
  auto keep = std::static_pointer_cast<UIAlertController>(shared_from_this());
  dismissViewControllerAnimated(false);
  if (action->handler) action->handler(action);
  return true;
}

UIAlertView::UIAlertView(const std::string& title, const std::string& message,
                         std::weak_ptr<UIAlertViewDelegate> delegate, const std::string& cancelButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : UIView("UIAlertView", CGRectZero), title(title), message(message), delegate(std::move(delegate)) {
  // An empty cancel title means no cancel button. "Cancel" with "OK" and "Later" gives indices 0,
  // 1 and 2; without a cancel title "OK" becomes 0.
  if (!cancelButtonTitle.empty()) {
    buttons_.push_back(cancelButtonTitle);
    hasCancel_ = true;
  }
  for (auto& b : otherButtonTitles) buttons_.push_back(b);
}

std::string UIAlertView::buttonTitleAtIndex(long i) const { return i >= 0 && i < numberOfButtons() ? buttons_[i] : ""; }

void UIAlertView::show() {
  auto key = UIApplication::sharedApplication().keyWindow();
  // Does nothing without a key window, or when already up, so an alert is never listed twice.
  if (!key || visible_) return;
  auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
  setFrame(key->bounds());
  setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  std::weak_ptr<UIAlertView> weak = self;
  addSubview(alertBox(title, message, buttons_, [weak](long i) {
    if (auto a = weak.lock()) a->dismissWithClickedButtonIndex(i, true);
  }));
  key->addSubview(self);
  visible_ = true;
  g_alerts.push_back(self);
}

void UIAlertView::dismissWithClickedButtonIndex(long index, bool) {
  // A second dismissal is ignored, so the delegate hears at most one click per showing.
  if (!visible_) return;
  // Leaving the window and the list may drop the last references, yet the delegate is still handed
  // this alert, so it is held here.
  auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
  visible_ = false;
  removeFromSuperview();
  g_alerts.erase(std::remove(g_alerts.begin(), g_alerts.end(), self), g_alerts.end());
  // An index outside the buttons, such as -1, closes the alert without telling the delegate.
  if (index >= 0 && index < numberOfButtons())
    if (auto d = delegate.lock()) d->alertViewClickedButtonAtIndex(*this, index);
}

std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlerts() {
  // A listed alert whose view has left its window without being dismissed is skipped.
  std::vector<std::shared_ptr<UIAlertView>> out;
  for (auto& a : g_alerts)
    if (a->window()) out.push_back(a);
  return out;
}

void UIAlertView::layoutSubviews() { UIView::layoutSubviews(); }
