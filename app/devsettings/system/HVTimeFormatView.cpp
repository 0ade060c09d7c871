#include "app/devsettings/system/HVTimeFormatView.h"

#include <cctype>

#include "app/devices/DevSettingsUi.h"
#include "platform/uikit/image.h"

using namespace devsettings;

HVTimeFormatView::HVTimeFormatView(CGRect frame) : UIView(frame) {}

std::shared_ptr<HVTimeFormatView> HVTimeFormatView::initWithFrame(CGRect frame,
                                                                  const std::shared_ptr<DeviceInfoModel>& model) {
  auto v = std::make_shared<HVTimeFormatView>(frame);
  v->build(model);
  return v;
}

void HVTimeFormatView::build(const std::shared_ptr<DeviceInfoModel>& model) {
  const double w = bounds().size.width, h = bounds().size.height;
  setBackgroundColor(UIColor::clearColor());
  auto head = std::make_shared<UIImageView>(CGRectMake((w - 74) / 2, 7, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  addSubview(head);
  auto panel = std::make_shared<UIView>(CGRectMake(0, 64, w, h - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  addSubview(panel);
  insertSubviewBelowSubview(panel, head);
  const auto green = UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1);
  auto title = std::make_shared<UILabel>(CGRectMake(10, 10, w - 20, 20));
  title->setText(L("protect_timeFormat"));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(UIFont::systemFontOfSize(20));
  title->setTextColor(green);
  panel->addSubview(title);

  long f = 0;
  if (model) {
    const Json::Value cache = cachedParams(model->deviceGuid);
    const bool c = !model->deviceGuid.empty() && std::toupper(static_cast<unsigned char>(model->deviceGuid[0])) == 'C';
    const bool connect = intValue(Json::Value(model->constyle), 0) == 1;
    f = intValue(member(cache, connect && !c ? "timeFormat" : "nTimeFormat"), 0);
  }
  const double bottom = 30;
  auto self = std::static_pointer_cast<HVTimeFormatView>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    const double y = bottom + 20 + 35 * i;
    auto label = std::make_shared<UILabel>(CGRectMake(20, y, w - 75, 25));
    label->setText(array[i]);
    label->setTextColor(UIColor::colorWithRed(104 / 255.0, 104 / 255.0, 104 / 255.0, 1));
    panel->addSubview(label);
    auto radio = std::make_shared<UIButton>(CGRectMake(20 + w - 75 + 10, y, 25, 25));
    radio->setImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
    radio->setImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    radio->setTag(kFirstRadioTag + i);
    radio->addTarget(self, &HVTimeFormatView::buttonClicked, UIControlEventTouchUpInside);
    if (i == f) {
      radio->setSelected(true);
      selectedIndex = static_cast<int>(f);
    }
    panel->addSubview(radio);
  }
  const auto dark = UIColor::colorWithRed(40 / 255.0, 192 / 255.0, 153 / 255.0, 1);
  auto cancel = std::make_shared<UIButton>(CGRectMake(20, bottom + 135, 80, 30));
  cancel->layer()->cornerRadius = 5;
  cancel->layer()->borderWidth = 1;
  cancel->layer()->borderColor = dark;
  cancel->setTitleColor(dark, UIControlStateNormal);
  cancel->setTitle(L("cancel"), UIControlStateNormal);
  cancel->setTag(kCancelTag);
  auto confirm = std::make_shared<UIButton>(CGRectMake(w - 100, bottom + 135, 80, 30));
  confirm->layer()->cornerRadius = 5;
  confirm->setBackgroundColor(dark);
  confirm->setTitle(L("sure"), UIControlStateNormal);
  confirm->setTag(kConfirmTag);
  for (auto& b : {cancel, confirm}) {
    b->addTarget(self, &HVTimeFormatView::btnClicked, UIControlEventTouchUpInside);
    panel->addSubview(b);
  }
}

void HVTimeFormatView::buttonClicked(const std::shared_ptr<UIButton>& radio) {
  selectedIndex = static_cast<int>(radio->tag() - kFirstRadioTag);
  for (long tag = kFirstRadioTag; tag < kFirstRadioTag + 3; ++tag)
    if (auto b = std::dynamic_pointer_cast<UIButton>(viewWithTag(tag))) b->setSelected(tag == radio->tag());
}

void HVTimeFormatView::btnClicked(const std::shared_ptr<UIButton>& button) {
  if (button->tag() == kConfirmTag && timeSaveClickDelegate)
    timeSaveClickDelegate->alarmTimeSaveCallBackWithTimeFormat(selectedIndex);
  if (auto container = superview()) container->removeFromSuperview();
}
