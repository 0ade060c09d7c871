/*
 * Builds a dialog of mutually exclusive choices and applies the chosen one when it is confirmed.
 * The array drives everything: each entry gives a row, a button tag and the value that is sent,
 * and selectedIndex is the link between them. Tapping a choice changes only that index and the
 * button states; the library and the saved setting are touched only by the confirming button. Both
 * bottom buttons end in the same removal of the container.
 */
#include "app/devsettings/HVSetMTUView.h"

#include <cstdlib>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

std::shared_ptr<HVSetMTUView> HVSetMTUView::initWithFrame(CGRect frame, const std::string& title) {
  auto v = std::make_shared<HVSetMTUView>(frame);
  const double W = frame.size.width, H = frame.size.height;
  v->setBackgroundColor(UIColor::clearColor());
  auto panel = std::make_shared<UIView>(CGRectMake(0, 64, W, H - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  v->addSubview(panel);
  auto head = std::make_shared<UIImageView>(CGRectMake((W - 74) / 2, 7, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  // The picture spans y = 7 to 71 and the panel starts at 64, so they overlap by 7 points; added
  // after the panel, the picture lies on top.
  v->addSubview(head);
  auto titleLabel = std::make_shared<UILabel>(CGRectMake(10, 10, W - 20, 20));
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setTextColor(rgb(40, 192, 153));
  titleLabel->setText(title);
  panel->addSubview(titleLabel);

  // A saved value picks its line; anything else leaves the default, 1400.
  const std::string saved = NSUserDefaults::standardUserDefaults().stringForKey(kMtuValue);
  for (size_t i = 0; i < v->array.size(); ++i)
    if (!saved.empty() && saved == v->array[i]) v->selectedIndex = static_cast<int>(i);

  const double titleBottom = 30;
  for (size_t i = 0; i < v->array.size(); ++i) {
    // Rows are 35 points apart: the two entries sit at y = 50 and y = 85.
    const double y = titleBottom + 20 + 35 * static_cast<double>(i);
    auto label = std::make_shared<UILabel>(CGRectMake(40, y, 50, 30));
    label->setTextColor(rgb(114, 114, 114));
    label->setText(v->array[i]);
    panel->addSubview(label);
    auto button = std::make_shared<UIButton>(CGRectMake(40 + 50 + 10, y, 30, 30), UIButtonTypeCustom);
    button->setImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
    button->setImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
    // The tag carries the row's index, 401 for the first and 402 for the second, and buttonClicked
    // subtracts the base to get it back.
    button->setTag(kChoiceTag + static_cast<long>(i));
    button->setSelected(static_cast<int>(i) == v->selectedIndex);
    button->addTarget(v, &HVSetMTUView::buttonClicked, UIControlEventTouchUpInside);
    panel->addSubview(button);
    v->choiceButtons.push_back(button);
  }
  // Follows the number of rows: two entries give 30 + 20 + 70 + 10 = 130, so another entry moves
  // the bottom buttons down by 35.
  const double top = titleBottom + 20 + 35 * static_cast<double>(v->array.size()) + 10;
  const auto teal = rgb(137, 217, 189);
  v->cancelButton = std::make_shared<UIButton>(CGRectMake(20, top, 110, 30), UIButtonTypeCustom);
  v->cancelButton->setTitle(devsettings::L("cancel"), UIControlStateNormal);
  v->cancelButton->setTitleColor(teal, UIControlStateNormal);
  v->cancelButton->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
  v->cancelButton->setBackgroundImage(UIImage::imageNamed("btn_normal_Icon"), UIControlStateNormal);
  v->cancelButton->setBackgroundImage(UIImage::imageNamed("btn_high_Icon"), UIControlStateHighlighted);
  v->cancelButton->layer()->borderWidth = 1;
  v->cancelButton->layer()->borderColor = teal;
  v->cancelButton->layer()->cornerRadius = 5;
  v->cancelButton->setTag(kCancelTag);
  v->sureButton = std::make_shared<UIButton>(CGRectMake(150, top, 110, 30), UIButtonTypeCustom);
  v->sureButton->setTitle(devsettings::L("sure"), UIControlStateNormal);
  v->sureButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  v->sureButton->setTitleColor(teal, UIControlStateHighlighted);
  v->sureButton->setBackgroundImage(UIImage::imageNamed("btn_high_Icon"), UIControlStateNormal);
  v->sureButton->setBackgroundImage(UIImage::imageNamed("btn_normal_Icon"), UIControlStateHighlighted);
  // Filled, so the white title shows even where the button pictures are missing.
  v->sureButton->setBackgroundColor(teal);
  v->sureButton->layer()->cornerRadius = 5;
  v->sureButton->setTag(kSureTag);
  // One handler serves both buttons and tells them apart by tag, so the tags must stay distinct.
  for (auto& b : {v->cancelButton, v->sureButton}) {
    b->addTarget(v, &HVSetMTUView::btnClicked, UIControlEventTouchUpInside);
    panel->addSubview(b);
  }
  return v;
}

void HVSetMTUView::buttonClicked(const std::shared_ptr<UIButton>& button) {
  const long index = button->tag() - kChoiceTag;
  // A tag outside the choice range is ignored before anything changes, which keeps selectedIndex a
  // valid position in the array.
  if (index < 0 || index >= static_cast<long>(array.size())) return;
  selectedIndex = static_cast<int>(index);
  // Every button is set again, not just the tapped one, so the earlier choice is cleared and
  // tapping the current choice leaves it selected.
  for (size_t i = 0; i < choiceButtons.size(); ++i) choiceButtons[i]->setSelected(static_cast<long>(i) == index);
}

// Cancel skips the whole block and goes straight to the removal, so a choice made but not
// confirmed is dropped with the dialog.
void HVSetMTUView::btnClicked(const std::shared_ptr<UIButton>& button) {
  auto keep = shared_from_this();  // lives through the removal of its container
  if (button->tag() == kSureTag && selectedIndex >= 0 && selectedIndex < static_cast<int>(array.size())) {
    auto sdk = DevSettingsSdk::shared();
    sdk->stopHelp();
    const int result = sdk->setMTUWithValue(std::atoi(array[selectedIndex].c_str()));
    // Runs before the result is examined, so the helper is started again after a refused value
    // too.
    sdk->enableHelp();
    // Zero means the value was accepted. Only then is it stored, so a refusal leaves the earlier
    // saved value to be preselected next time.
    if (result == 0) {
      auto& d = NSUserDefaults::standardUserDefaults();
      d.setObject(array[selectedIndex], kMtuValue);
      d.synchronize();
      ProgressHUD::showSuccess(devsettings::L("settingSuccess"));
    } else {
      ProgressHUD::showSuccess(devsettings::L("settingFaild"));
    }
  }
  // Reached after cancel, success and failure alike: a refused value also closes the dialog, and
  // trying again means opening it anew.
  if (auto container = superview()) container->removeFromSuperview();
}
