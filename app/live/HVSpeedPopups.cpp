/*
 * Builds two slider cards on a common base, keeps a slider and a value label in step, and on Save
 * sends the value to a device or stores it in the settings. A card comes from initWithFrame, which
 * builds the controls and then binds the buttons; the showing screen next sets type and calls
 * setSpeedValue, which binds the slider. From then on the label's text is the value: a slider move
 * rewrites it, and both Save paths read it back through valueText. Closing goes through the shared
 * back view, so a card does not remove itself.
 */
#include "app/live/HVSpeedPopups.h"

#include <cmath>
#include <cstdio>

#include "app/live/HVLiveFacade.h"
#include "app/live/LivePageSupport.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/uikit/color.h"
#include "platform/uikit/font.h"

HVSpeedPopupBase::HVSpeedPopupBase(CGRect frame, const char* className) : UIView(frame) {
  setClassName(className);
  setBackgroundColor(UIColor::whiteColor());
  layer()->cornerRadius = 8;
}

// The outlets are weak and controls_ is what the card owns its controls by, so a control left out
// of the array would have no owner in this class. The slider's 3 and the label's "3" are set
// together, because the label and not the slider is what gets saved.
void HVSpeedPopupBase::build() {
  const double w = frame().size.width, h = frame().size.height;
  auto title = std::make_shared<UILabel>(CGRectMake(0, 15, w, 20));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setFont(UIFont::systemFontOfSize(16));
  auto slider = std::make_shared<UISlider>(CGRectMake(20, h / 2 - 15, w - 90, 30));
  slider->minimumValue = 1;
  slider->maximumValue = 10;
  slider->setValue(3);
  auto value = std::make_shared<UILabel>(CGRectMake(w - 60, h / 2 - 10, 40, 20));
  value->setTextAlignment(NSTextAlignmentCenter);
  value->setText("3");
  auto cancel = std::make_shared<UIButton>(CGRectMake(0, h - 44, w / 2, 44), UIButtonTypeCustom);
  cancel->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
  cancel->setAccessibilityIdentifier("cancleButton");
  auto save = std::make_shared<UIButton>(CGRectMake(w / 2, h - 44, w / 2, 44), UIButtonTypeCustom);
  save->setTitleColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1), UIControlStateNormal);
  save->setAccessibilityIdentifier("saveButton");
  controls_[0] = title;
  controls_[1] = slider;
  controls_[2] = value;
  controls_[3] = cancel;
  controls_[4] = save;
  for (const auto& c : controls_) addSubview(c);
  titleLabel = title;
  speedSlider = slider;
  speedValueLabel = value;
  cancleButton = cancel;
  saveButton = save;
}

// Can be called again on the same card: the old slider target goes first, so one move is not
// handled twice. An empty text leaves slider and label as they are, at 3 on a fresh card.
void HVSpeedPopupBase::setSpeedValue(const std::string& text) {
  auto slider = speedSlider.lock();
  auto label = speedValueLabel.lock();
  if (slider) {
    slider->removeTarget(this, UIControlEventValueChanged);
    slider->addTarget(std::static_pointer_cast<HVSpeedPopupBase>(shared_from_this()),
                      &HVSpeedPopupBase::sliderValueChange, UIControlEventValueChanged);
  }
  if (!text.empty()) {
    if (slider) slider->setValue(double(live::integerOf(Json::Value(text))));
    if (label) label->setText(text);
  }
  if (auto b = cancleButton.lock()) b->setTitle(NSLocalizedString("cancel"), UIControlStateNormal);
  if (auto b = saveButton.lock()) b->setTitle(NSLocalizedString("save"), UIControlStateNormal);
}

void HVSpeedPopupBase::sliderValueChange(const std::shared_ptr<UISlider>& slider) {
  // Cuts the fraction off, so 7.9 shows "7" and 10 appears only with the slider at its very end.
  // Sixteen bytes hold the longest 32-bit int, 11 characters, with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(std::trunc(slider->value())));
  if (auto label = speedValueLabel.lock()) label->setText(text);
}

std::string HVSpeedPopupBase::valueText() const {
  auto label = speedValueLabel.lock();
  return label ? label->text() : "";
}

void HVSpeedPopupBase::removeSubViews() { HVBackView::shareBackView()->removeFromSuperview(); }

// ---- the sensitivity pop-up of the live page ----

HVYTSpeedShowView::HVYTSpeedShowView(CGRect frame) : HVSpeedPopupBase(frame, "HVYTSpeedShowView") {}

std::shared_ptr<HVYTSpeedShowView> HVYTSpeedShowView::initWithFrame(CGRect frame) {
  auto view = std::shared_ptr<HVYTSpeedShowView>(new HVYTSpeedShowView(frame));
  view->build();
  if (auto b = view->cancleButton.lock())
    b->addTarget(view, &HVYTSpeedShowView::cancleBtnClicked, UIControlEventTouchUpInside);
  if (auto b = view->saveButton.lock())
    b->addTarget(view, &HVYTSpeedShowView::saveSpeedBtnClicked, UIControlEventTouchUpInside);
  return view;
}

void HVYTSpeedShowView::cancleBtnClicked(const std::shared_ptr<UIButton>&) {
  live::orientationNotificationsOn();
  removeSubViews();
}

void HVYTSpeedShowView::saveSpeedBtnClicked(const std::shared_ptr<UIButton>&) {
  if (type != 1) return;  // only the sensitivity is saved here
  ProgressHUD::show(NSLocalizedString("Operation_setting"), false);
  setMotionDetecting();
  removeSubViews();
}

void HVYTSpeedShowView::setMotionDetecting() {
  auto& facade = *HVLiveFacade::shared();
  // The listener is named before the two sends, so that it is in place when an answer comes. A
  // label of 5 gives the text "nMDSensitivity=5;".
  facade.setNbrNWTDDelegate(nbrNetTDdelegate);
  const std::string text = "nMDSensitivity=" + valueText() + ";";
  facade.remoteOperationDeviceInfo(1, 1088, text);
  facade.remoteOperationSetSensitivityDevice(1, 1088, text);
}

// ---- the pan-tilt speed and sensitivity pop-up ----

HVTurnSpeedShowView::HVTurnSpeedShowView(CGRect frame) : HVSpeedPopupBase(frame, "HVTurnSpeedShowView") {}

std::shared_ptr<HVTurnSpeedShowView> HVTurnSpeedShowView::initWithFrame(CGRect frame) {
  auto view = std::shared_ptr<HVTurnSpeedShowView>(new HVTurnSpeedShowView(frame));
  view->build();
  if (auto b = view->cancleButton.lock())
    b->addTarget(view, &HVTurnSpeedShowView::cancleBtnClicked, UIControlEventTouchUpInside);
  if (auto b = view->saveButton.lock())
    b->addTarget(view, &HVTurnSpeedShowView::saveSpeedBtnClicked, UIControlEventTouchUpInside);
  return view;
}

void HVTurnSpeedShowView::cancleBtnClicked(const std::shared_ptr<UIButton>&) { removeSubViews(); }

void HVTurnSpeedShowView::saveSpeedBtnClicked(const std::shared_ptr<UIButton>&) {
  if (type == 1) {
    ProgressHUD::show(NSLocalizedString("Operation_setting"), false);
    setMotionDetecting();
    removeSubViews();
    return;
  }
  if (type != 0) return;
  const std::string number = deviceInfoModel ? deviceInfoModel->deviceGuid : "";
  // Kept as text under a key made of the device number and "_ytSpeed", so that devices do not
  // share one speed.
  live::prefs().setObject(valueText(), number + "_ytSpeed");
  live::prefs().synchronize();
  removeSubViews();
}

void HVTurnSpeedShowView::setMotionDetecting() {
  const std::string value = valueText();
  const std::string number = deviceInfoModel ? deviceInfoModel->deviceGuid : "";
  const std::string user = deviceInfoModel ? deviceInfoModel->deviceUsername() : "";
  const std::string password = deviceInfoModel ? deviceInfoModel->devicePassword() : "";
  HVLiveFacade::shared()->QLKNoNeedConnectSendIPCOperation(1, 1053, int(live::integerOf(Json::Value(value))),
                                                           needConnectDev ? 1 : 0, number, user, password);
  // The listener hears the label's text right after the request has been handed to the facade, not
  // after an answer from the device.
  if (auto d = delegate.lock()) d->QLKSendValue(value);
}
