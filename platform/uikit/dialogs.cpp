/*
 * Builds two modal pieces: a box with a row of buttons placed straight on the key window, and a
 * date picker sheet presented through a view controller. The dialog is built anew from its public
 * fields when shown, and its buttons send their index through pressed to the delegate and the
 * callback. The sheet's two buttons meet in finish, which accepts one answer per showFrom and
 * tells the delegate after the dismissal. Button actions hold their owner weakly, so a tap that
 * outlives the owner does nothing.
 */
#include "platform/uikit/dialogs.h"

#include "platform/foundation/environment.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/window.h"

namespace {
std::shared_ptr<UIButton> textButton(const std::string& title, CGRect frame) {
  auto b = std::make_shared<UIButton>(frame);
  b->setTitle(title, UIControlStateNormal);
  b->setTitleColor(UIColor::colorWithRed(0, 0.478, 1, 1), UIControlStateNormal);
  return b;
}
}  // namespace

// --- Dialog container ----------------------------------------------------------------------------------------

DialogContainer::DialogContainer() : UIView("DialogContainer", CGRectZero) {
  setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void DialogContainer::show() {
  UIKIT_MAIN_THREAD();
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  // Takes down what an earlier show built, so the dialog can be shown again with other titles or
  // content.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  if (box_) box_->removeFromSuperview();
  CGRect bounds = window->bounds();
  setFrame(bounds);
  // The container must have its size before show; 300 by 150 is used when there is none.
  CGSize content = containerView ? containerView->bounds().size : CGSizeMake(300, 150);
  const double rowH = buttonTitles.empty() ? 0 : kButtonHeight;
  // Centred with the button row counted in: 300 by 150 content with buttons in a 320 by 480 window
  // gives a 300 by 200 box at (10, 140).
  box_ = std::make_shared<UIView>(CGRectMake((bounds.size.width - content.width) / 2,
                                             (bounds.size.height - content.height - rowH) / 2, content.width,
                                             content.height + rowH));
  box_->setBackgroundColor(UIColor::whiteColor());
  box_->layer()->cornerRadius = 7;
  box_->setClipsToBounds(true);
  if (containerView) {
    containerView->setFrame(CGRectMake(0, 0, content.width, content.height));
    box_->addSubview(containerView);
  }
  // Equal shares: two titles in a 300 wide box get 150 each. No titles means no division.
  const double w = buttonTitles.empty() ? 0 : content.width / double(buttonTitles.size());
  std::weak_ptr<DialogContainer> weak = std::static_pointer_cast<DialogContainer>(shared_from_this());
  for (size_t i = 0; i < buttonTitles.size(); ++i) {
    auto b = textButton(buttonTitles[i], CGRectMake(w * double(i), content.height, w, rowH));
    long index = long(i);
    b->addAction(
        [weak, index](UIControl&) {
          if (auto d = weak.lock()) d->pressed(index);
        },
        UIControlEventTouchUpInside);
    box_->addSubview(b);
    buttons_.push_back(b);
  }
  addSubview(box_);
  window->addSubview(shared_from_this());
}

void DialogContainer::pressed(long index) {
  // Keeps the dialog alive through both calls, since a handler may close it and drop the last
  // reference.
  auto keep = shared_from_this();
  if (auto d = delegate.lock()) d->dialogButtonTouchUpInside(*this, index);
  if (onButtonTouchUpInside) onButtonTouchUpInside(*this, index);
}

void DialogContainer::close() {
  UIKIT_MAIN_THREAD();
  // The fields and the built box stay, so show can be called again.
  removeFromSuperview();
}

// --- Date selection sheet ------------------------------------------------------------------------------------

DateSelectionSheet::DateSelectionSheet() {
  picker_ = std::make_shared<UIDatePicker>();
  picker_->setDatePickerMode(UIDatePickerModeDate);
  // Its months in the phone's language, as its buttons.
  picker_->setLocale(NSLocale::currentLocale());
}

void DateSelectionSheet::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  CGRect b = root->bounds();
  const double pickerH = picker_->bounds().size.height, barH = 44;
  // Sits at the bottom edge: in a 320 by 480 root, a picker 216 high gives a sheet 260 high
  // starting at 220.
  auto sheet = std::make_shared<UIView>(CGRectMake(0, b.size.height - pickerH - barH, b.size.width, pickerH + barH));
  // Holds the sheet to the bottom and at full width when the root changes size.
  sheet->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
  sheet->setBackgroundColor(UIColor::whiteColor());
  picker_->setFrame(CGRectMake(0, barH, b.size.width, pickerH));
  sheet->addSubview(picker_);
  std::weak_ptr<DateSelectionSheet> weak = std::static_pointer_cast<DateSelectionSheet>(shared_from_this());
  auto cancel = textButton(tv::Environment::inPhoneLanguage("Cancel", "取消", "取消"), CGRectMake(8, 0, 90, barH));
  cancel->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->cancel();
      },
      UIControlEventTouchUpInside);
  // 98 is the button's 90 plus a margin of 8, mirroring Cancel on the left.
  auto select = textButton(tv::Environment::inPhoneLanguage("Select", "选择", "選擇"),
                           CGRectMake(b.size.width - 98, 0, 90, barH));
  select->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->select();
      },
      UIControlEventTouchUpInside);
  sheet->addSubview(cancel);
  sheet->addSubview(select);
  root->addSubview(sheet);
}

void DateSelectionSheet::showFrom(const std::shared_ptr<UIViewController>& presenter) {
  if (!presenter) return;
  // Allows a new answer when the same sheet is shown again.
  finished_ = false;
  // Over full screen leaves the presenter's view in place, visible through the half-clear
  // background.
  modalPresentationStyle = UIModalPresentationOverFullScreen;
  presenter->presentViewController(shared_from_this(), true);
}

void DateSelectionSheet::select() { finish(true); }
void DateSelectionSheet::cancel() { finish(false); }

void DateSelectionSheet::finish(bool selected) {
  // A second tap while the sheet is being dismissed is ignored.
  if (finished_) return;
  finished_ = true;
  auto self = std::static_pointer_cast<DateSelectionSheet>(shared_from_this());
  // Read at the tap, so a wheel moved during the dismissal does not change the answer.
  NSDate date = picker_->date();
  auto tell = [self, selected, date] {
    auto d = self->delegate.lock();
    if (!d) return;
    if (selected)
      d->dateSelectionSheetDidSelectDate(*self, date);
    else
      d->dateSelectionSheetDidCancel(*self);
  };
  // With nothing presenting the sheet there is no dismissal to wait for, so the delegate is told
  // at once.
  if (presentingViewController())
    dismissViewControllerAnimated(true, tell);
  else
    tell();
}
