/*
 * Lays out the two display-mode choices and keeps their look in step with the selection. The
 * selection itself is not stored: settingBtnStatus draws whatever it is given, and btnClicked
 * derives it from the tapped button's tag before passing it to the delegate. A new card has no
 * pictures or selection colours until settingBtnStatus is called once.
 */
#include "app/devsettings/HVCameraSetView.h"

#include "app/devices/DevSettingsUi.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace {

std::shared_ptr<UILabel> choiceLabel(CGRect frame, const char* key) {
  auto label = std::make_shared<UILabel>(frame);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setFont(UIFont::systemFontOfSize(14));
  label->setNumberOfLines(0);
  label->setText(devsettings::L(key));
  return label;
}

}  // namespace

// Each choice is a column 110 wide, starting at 24 and 146, so the frame must reach at least 256
// across and 175 down to hold both. The 60-wide pictures are centred in their columns: 24 + 25 =
// 49 and 146 + 25 = 171.
std::shared_ptr<HVCameraSetView> HVCameraSetView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVCameraSetView>(frame);
  const double W = frame.size.width, H = frame.size.height;
  v->setBackgroundColor(UIColor::clearColor());
  auto card = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
  card->setBackgroundColor(UIColor::whiteColor());
  card->layer()->cornerRadius = 10;
  v->addSubview(card);

  v->promptLabel = std::make_shared<UILabel>(CGRectMake(24, 10, W - 48, 40));
  v->promptLabel->setFont(UIFont::systemFontOfSize(14));
  v->promptLabel->setTextColor(rgb(165, 165, 165));
  v->promptLabel->setNumberOfLines(0);
  v->promptLabel->setText(devsettings::L("select_camera_Display_mode"));
  v->addSubview(v->promptLabel);
  const double promptBottom = 10 + 40;

  const double imageTop = promptBottom + 30;
  v->rightImage = std::make_shared<UIImageView>(CGRectMake(49, imageTop, 60, 60));
  v->toppleImage = std::make_shared<UIImageView>(CGRectMake(171, imageTop, 60, 60));
  v->addSubview(v->rightImage);
  v->addSubview(v->toppleImage);
  v->rightlabel = choiceLabel(CGRectMake(24, imageTop + 60, 110, 35), "camera_Display_upright");
  v->topplelabel = choiceLabel(CGRectMake(146, imageTop + 60, 110, 35), "camera_Display_topple");
  v->addSubview(v->rightlabel);
  v->addSubview(v->topplelabel);

  // The buttons lie over their picture and label, so the whole square is the tap target.
  auto button = [&](double x, long tag) {
    auto b = std::make_shared<UIButton>(CGRectMake(x, promptBottom + 15, 110, 110), UIButtonTypeCustom);
    b->setBackgroundColor(UIColor::clearColor());
    b->layer()->cornerRadius = 5;
    b->layer()->borderWidth = 1;
    b->setTag(tag);
    b->addTarget(v, &HVCameraSetView::btnClicked, UIControlEventTouchUpInside);
    v->addSubview(b);
    return b;
  };
  v->rightBtn = button(24, kUprightTag);
  v->toppleBtn = button(146, kToppleTag);
  return v;
}

// Only redraws and never calls the delegate, so a page can show the device's reported mode without
// sending a change back.
void HVCameraSetView::settingBtnStatus(bool inverted) {
  const auto teal = rgb(33, 201, 184), border = rgb(198, 198, 198);
  rightImage->setImage(UIImage::imageNamed(inverted ? "camera_upright_Icon" : "camera_upright_selected_Icon"));
  toppleImage->setImage(UIImage::imageNamed(inverted ? "camera_topplel_selected_Icon" : "camera_topplel_Icon"));
  rightlabel->setTextColor(inverted ? rgb(165, 165, 165) : teal);
  topplelabel->setTextColor(inverted ? teal : rgb(198, 198, 198));
  rightBtn->layer()->borderColor = inverted ? border : teal;
  toppleBtn->layer()->borderColor = inverted ? teal : border;
  setNeedsDisplay();
}

void HVCameraSetView::btnClicked(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  bool inverted;
  if (sender->tag() == kUprightTag)
    inverted = false;
  else if (sender->tag() == kToppleTag)
    inverted = true;
  else
    return;
  // Drawn before the delegate is told, so a delegate that calls settingBtnStatus in its answer has
  // the last word. With the delegate gone, the card still changes but nothing is sent.
  settingBtnStatus(inverted);
  if (auto d = delegate.lock()) d->changCameraStatus(inverted);
}
