/*
 * Shows a countdown-style time picker above an OK and a cancel button on a dimmed background.
 * initWithFrame builds and places everything; each button then passes the picker's time, as a
 * string, to the delegate through one shared method. Nothing here removes the view after a tap.
 */
#include "app/uikit/QLKCustomDatePickerView.h"

#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/screen.h"

// Creates no controls, and report reads the picker, so make instances through initWithFrame.
QLKCustomDatePickerView::QLKCustomDatePickerView(CGRect frame) : UIView(frame) {
  setClassName("QLKCustomDatePickerView");
}

// Lays out from the bottom up, each part placed from the one below. With a height of 480 and a
// picture 40 high, cancel starts at 420, OK at 360 and the picker's holder at 120.
std::shared_ptr<QLKCustomDatePickerView> QLKCustomDatePickerView::initWithFrame(CGRect frame, const std::string& time) {
  auto v = std::make_shared<QLKCustomDatePickerView>(frame);
  double W = frame.size.width, H = frame.size.height;
  auto picture = UIImage::imageNamed("mor_logOut.png");
  CGSize b = picture ? picture->size() : CGSizeZero;
  v->cancelButton = UIButton::buttonWithType(UIButtonTypeCustom);
  v->cancelButton->setFrame(CGRectMake((W - b.width) / 2, H - 20 - b.height, b.width, b.height));
  v->cancelButton->setTitle(NSLocalizedString("qlk_more_loginout_quit"), UIControlStateNormal);
  v->cancelButton->setBackgroundImage(picture, UIControlStateNormal);
  v->cancelButton->addTarget(v, &QLKCustomDatePickerView::cancelClick, UIControlEventTouchUpInside);
  v->addSubview(v->cancelButton);
  double cancelTop = v->cancelButton->frame().origin.y;
  v->okButton = UIButton::buttonWithType(UIButtonTypeCustom);
  v->okButton->setFrame(CGRectMake((W - b.width) / 2, cancelTop - b.height - 20, b.width, b.height));
  v->okButton->setTitle(NSLocalizedString("qlk_more_loginout_ok"), UIControlStateNormal);
  v->okButton->setBackgroundImage(picture, UIControlStateNormal);
  v->okButton->addTarget(v, &QLKCustomDatePickerView::selectedFinshedTimeClick, UIControlEventTouchUpInside);
  v->addSubview(v->okButton);
  auto holder = std::make_shared<UIView>(CGRectMake(0, v->okButton->frame().origin.y - 240, b.width, 240));
  v->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  v->datePickerView = std::make_shared<UIDatePicker>(CGRectZero);
  v->datePickerView->setDatePickerMode(UIDatePickerModeCountDownTimer);
  v->datePickerView->setBackgroundColor(UIColor::whiteColor());
  if (UIDevice::currentDevice().systemMajorVersion() >= 14)
    v->datePickerView->preferredDatePickerStyle = UIDatePickerStyleWheels;
  v->datePickerView->layer()->cornerRadius = 5;
  v->datePickerView->setClipsToBounds(true);
  // An empty or unconvertible time leaves the picker at its own initial value.
  if (!time.empty())
    if (auto date = QLKSystemUtility::shareSystemUtilityInstance().strHoursConvertDateHours(time))
      v->datePickerView->setDate(*date, true);
  holder->addSubview(v->datePickerView);
  v->addSubview(holder);
  return v;
}

// Does nothing once the delegate is gone. The index tells the buttons apart, 1 for OK and 0 for
// cancel; cancel sends the picked time too, so the delegate has to check the index.
void QLKCustomDatePickerView::report(int index) {
  auto d = qlkCustomDatePickerViewDelegate.lock();
  if (!d) return;
  d->QLKCustomDatePickerViewSelectedFinshedCallBack(
      QLKSystemUtility::shareSystemUtilityInstance().DateHoursConvertStrHours(datePickerView->date()), index);
}

void QLKCustomDatePickerView::selectedFinshedTimeClick() { report(1); }
void QLKCustomDatePickerView::cancelClick() { report(0); }
