/*
 * Lays out a panel with a title, a time wheel and two buttons, and reports the chosen time to a
 * delegate as text. initWithFrame builds the whole view, and both buttons lead to btnClicked,
 * which tells them apart by tag. The delegate hears only of a confirm, and does so before the
 * panel's container is removed.
 */
#include "app/devsettings/alarm/HVAlarmTimeView.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/SettingsPage.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"

HVAlarmTimeView::HVAlarmTimeView(CGRect frame) : UIView(frame) {}

std::shared_ptr<HVAlarmTimeView> HVAlarmTimeView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVAlarmTimeView>(frame);
  const double W = frame.size.width, H = frame.size.height;
  auto panel = devsettings::addNoticeFrame(*v, W, H);
  v->titleLabel = std::make_shared<UILabel>(CGRectMake(10, 10, W - 20, 20));
  v->titleLabel->setFont(UIFont::systemFontOfSize(20));
  v->titleLabel->setTextAlignment(NSTextAlignmentCenter);
  v->titleLabel->setTextColor(rgb(33, 201, 184));
  v->titleLabel->setText(devsettings::L("protect_timeSetting"));
  panel->addSubview(v->titleLabel);
  // The wheel gets what the fixed parts leave, H - 144: with H = 344 it is 200 high and the
  // buttons start at y = 30 + 200 + 10 = 240. H must exceed 144 for the wheel to have any height.
  const double wheelHeight = (H - 64) - 20 - 60;
  v->timePicker = std::make_shared<UIDatePicker>(CGRectMake(0, 30, W, wheelHeight));
  v->timePicker->setDatePickerMode(UIDatePickerModeTime);
  const std::string language = NSUserDefaults::standardUserDefaults().stringForKey("languages");
  if (!language.empty()) v->timePicker->setLocale(NSLocale::localeWithLocaleIdentifier(language));
  panel->addSubview(v->timePicker);
  const double y = 30 + wheelHeight + 10;
  auto make = [&](double x, const char* key, long tag, bool filled) {
    auto b = std::make_shared<UIButton>(CGRectMake(x, y, 80, 30));
    b->layer()->cornerRadius = 5;
    b->setTitle(devsettings::L(key), UIControlStateNormal);
    if (filled) {
      b->setBackgroundColor(rgb(40, 192, 153));
      b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    } else {
      b->layer()->borderWidth = 1;
      b->layer()->borderColor = rgb(40, 192, 153);
      b->setTitleColor(rgb(40, 192, 153), UIControlStateNormal);
    }
    b->setTag(tag);
    b->addTarget(v, &HVAlarmTimeView::btnClicked, UIControlEventTouchUpInside);
    panel->addSubview(b);
    return b;
  };
  v->cancelButton = make(20, "cancel", 101, false);
  v->confirmButton = make(W - 20 - 80, "sure", 102, true);
  return v;
}

void HVAlarmTimeView::changeTitleWithString(const std::string& title) { titleLabel->setText(title); }

void HVAlarmTimeView::btnClicked(const std::shared_ptr<UIButton>& sender) {
  if (sender && sender->tag() == 102 && timeBtnClickDelegate) {
    NSDateFormatter f;
    // The wheel is set to time mode when built, so the delegate gets text such as "07:30"; the
    // long form applies only if a caller changes the mode of the public timePicker.
    f.setDateFormat(timePicker->datePickerMode() == UIDatePickerModeDateAndTime ? "yyyy-MM-dd HH:mm:ss" : "HH:mm");
    timeBtnClickDelegate->alarmTimeBtnCallBackWithTime(f.stringFromDate(timePicker->date()));
  }
  if (auto container = superview()) container->removeFromSuperview();
}
