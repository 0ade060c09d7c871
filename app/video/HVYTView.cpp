#include "app/video/HVYTView.h"

#include "platform/uikit/image.h"

HVYTView::HVYTView(CGRect frame) : UIView(frame) { setClassName("HVYTView"); }

std::shared_ptr<HVYTView> HVYTView::initWithFrame(CGRect frame) {
  auto view = std::shared_ptr<HVYTView>(new HVYTView(frame));
  view->build();
  return view;
}

void HVYTView::build() {
  const CGRect b = bounds();
  const double side = 40, cx = b.size.width / 2, cy = b.size.height / 2;
  struct Place {
    const char* image;
    const char* identifier;
    CGRect frame;
    void (HVYTView::*action)(const std::shared_ptr<UIButton>&);
  } places[5] = {
      {"YT-up", "ytUpBtn", CGRectMake(cx - side / 2, cy - 1.5 * side, side, side), &HVYTView::ytUpBtnClicked},
      {"YT-down", "ytDownBtn", CGRectMake(cx - side / 2, cy + side / 2, side, side), &HVYTView::ytDownBtnClicked},
      {"YT-left", "ytLeftBtn", CGRectMake(cx - 1.5 * side, cy - side / 2, side, side), &HVYTView::ytLeftBtnClicekd},
      {"YT-right", "ytRightBtn", CGRectMake(cx + side / 2, cy - side / 2, side, side), &HVYTView::ytRightBrnClicked},
      {"", "ytSpeedBtn", CGRectMake(cx - side / 2, cy - side / 2, side, side), &HVYTView::ytSpeedClicked},
  };
  auto self = std::static_pointer_cast<HVYTView>(shared_from_this());
  std::weak_ptr<UIButton>* outlets[5] = {&ytUpBtn, &ytDownBtn, &ytLeftBtn, &ytRightBtn, &ytSpeedBtn};
  for (int i = 0; i < 5; ++i) {
    auto button = std::make_shared<UIButton>(places[i].frame, UIButtonTypeCustom);
    if (*places[i].image) button->setImage(UIImage::imageNamed(places[i].image), UIControlStateNormal);
    button->setAccessibilityIdentifier(places[i].identifier);
    button->addTarget(self, places[i].action, UIControlEventTouchUpInside);
    addSubview(button);
    buttons_[i] = button;
    *outlets[i] = button;
  }
}
