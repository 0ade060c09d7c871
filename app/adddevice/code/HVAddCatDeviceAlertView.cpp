/*
 * Builds a tips card in code and handles its two buttons. initWithFrame creates the view and then
 * calls build, which puts the white panel, the head picture, the three steps and the buttons in
 * place. A tap on the box goes through checkClick, which flips the button and writes its new state
 * to the user defaults. A tap on the close button goes through closeClick, which takes the card
 * out of its parent view. Both taps reach the card through a weak pointer.
 */
#include "app/adddevice/code/HVAddCatDeviceAlertView.h"

#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/color.h"
#include "platform/uikit/layer.h"

namespace {
std::string T(const std::string& key) { return NSLocalizedString(key); }
}  // namespace

std::shared_ptr<HVAddCatDeviceAlertView> HVAddCatDeviceAlertView::initWithFrame(CGRect frame) {
  // build calls shared_from_this, which works once a shared_ptr owns the object, so it runs here
  // and not in the constructor.
  std::shared_ptr<HVAddCatDeviceAlertView> v(new HVAddCatDeviceAlertView(frame));
  v->build();
  return v;
}

void HVAddCatDeviceAlertView::build() {
  setBackgroundColor(UIColor::clearColor());
  const double W = bounds().size.width, H = bounds().size.height;
  // The panel starts 32 points down, half the height of the 64-point head picture, so the head
  // stands half above the white card.
  auto panel = std::make_shared<UIView>(CGRectMake(0, 32, W, H - 32));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  addSubview(panel);
  auto head = std::make_shared<UIImageView>(CGRectMake((W - 74) / 2, 0, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  addSubview(head);
  auto title = std::make_shared<UILabel>(CGRectMake(10, 40, W - 20, 24));
  title->setText(T("Tip"));
  title->setFont(UIFont::systemFontOfSize(20));
  title->setTextColor(rgb(33, 201, 184));
  title->setTextAlignment(NSTextAlignmentCenter);
  panel->addSubview(title);
  auto des = std::make_shared<UILabel>(CGRectMake(15, 70, W - 30, 20));
  des->setText(T("Cat_tipDes"));
  des->setTextColor(rgb(104, 104, 104));
  des->adjustsFontSizeToFitWidth = true;
  panel->addSubview(des);
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "cat_step_" + std::to_string(i);
    // Three 60-point pictures at a pitch of 80 take 220 points, centred in the card. With W = 300
    // they start at 40, 120 and 200, and the last ends at 260, leaving 40 on both sides.
    const double x = (W - 220) / 2 + (i - 1) * 80;
    auto step = std::make_shared<UIImageView>(CGRectMake(x, 100, 60, 60));
    step->setImage(UIImage::imageNamed(name));
    panel->addSubview(step);
    auto caption = std::make_shared<UILabel>(CGRectMake(x - 10, 162, 80, 18));
    caption->setText(T(name));
    caption->setFont(UIFont::systemFontOfSize(14));
    caption->setTextAlignment(NSTextAlignmentCenter);
    panel->addSubview(caption);
    if (i < 3) {
      // The arrow fits the 20-point gap between two pictures, so the third step gets none.
      auto arrow = std::make_shared<UILabel>(CGRectMake(x + 62, 120, 16, 20));
      arrow->setText(">");
      panel->addSubview(arrow);
    }
  }
  auto note = std::make_shared<UILabel>(CGRectMake(15, 186, W - 30, 36));
  note->setText(T("cat_step_4"));
  note->setFont(UIFont::systemFontOfSize(14));
  note->setNumberOfLines(0);
  panel->addSubview(note);
  checkBox = std::make_shared<UIButton>(CGRectMake(15, 226, W - 30, 24));
  checkBox->setImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
  checkBox->setImage(UIImage::imageNamed("icon_cat_leftnav_selected"), UIControlStateSelected);
  checkBox->setTitle(T("cat_neverAlert"), UIControlStateNormal);
  checkBox->setTitleColor(rgb(104, 104, 104), UIControlStateNormal);
  checkBox->setAccessibilityIdentifier("isShowAlert");
  // The card owns the buttons and the buttons own these actions; a strong pointer here would close
  // a cycle and the card would never be freed.
  std::weak_ptr<HVAddCatDeviceAlertView> weak = std::static_pointer_cast<HVAddCatDeviceAlertView>(shared_from_this());
  checkBox->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->checkClick();
      },
      UIControlEventTouchUpInside);
  panel->addSubview(checkBox);
  closeBtn = std::make_shared<UIButton>(CGRectMake(40, H - 32 - 50, W - 80, 36));
  closeBtn->setTitle(T("device_SDCardNoDesBtn"), UIControlStateNormal);
  closeBtn->setTitleColor(rgb(40, 192, 153), UIControlStateNormal);
  closeBtn->layer()->borderWidth = 1;
  closeBtn->layer()->borderColor = rgb(40, 192, 153);
  closeBtn->layer()->cornerRadius = 5;
  closeBtn->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->closeClick();
      },
      UIControlEventTouchUpInside);
  panel->addSubview(closeBtn);
}

void HVAddCatDeviceAlertView::checkClick() {
  checkBox->setSelected(!checkBox->isSelected());
  // A stored true means the box is ticked, which is the opposite of what the key's name suggests.
  NSUserDefaults::standardUserDefaults().setBool(checkBox->isSelected(), "isShowAlert");
}

void HVAddCatDeviceAlertView::closeClick() {
  // The parent view may hold the last reference to the card, so this one keeps it alive until
  // removeFromSuperview has returned.
  auto keep = shared_from_this();
  removeFromSuperview();
}
