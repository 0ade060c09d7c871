#include "app/uikit/HVSwitch.h"

#include <algorithm>

#include "app/uikit/ViewFrame.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

namespace {
const char* kDefaultText = "文字";

double shortSide() {
  CGRect b = UIScreen::mainScreen().bounds();
  return std::min(b.size.width, b.size.height);
}
CGSize sizeOf(const std::shared_ptr<UIImage>& image) { return image ? image->size() : CGSizeZero; }
}  // namespace

HVSwitch::HVSwitch(CGRect frame) : UIView(frame) { setClassName("HVSwitch"); }

std::shared_ptr<HVSwitch> HVSwitch::initWithFrame(CGRect frame, std::shared_ptr<UIFont> textFont, std::string onText,
                                                  std::string offText, std::shared_ptr<UIColor> onBackGroundColor,
                                                  std::shared_ptr<UIColor> offBackGroundColor,
                                                  std::shared_ptr<UIColor> onButtonColor,
                                                  std::shared_ptr<UIColor> offButtonColor,
                                                  std::shared_ptr<UIColor> onTextColor,
                                                  std::shared_ptr<UIColor> offTextColor) {
  auto s = std::make_shared<HVSwitch>(frame);
  s->isImageSwitch = false;
  s->onText = onText.empty() ? kDefaultText : onText;
  s->offText = offText.empty() ? kDefaultText : offText;
  s->bgOnColor = onBackGroundColor ? onBackGroundColor : UIColor::redColor();
  s->bgOffColor = offBackGroundColor ? offBackGroundColor : UIColor::lightGrayColor();
  s->btnOnColor = onButtonColor ? onButtonColor : UIColor::whiteColor();
  s->btnOffColor = offButtonColor ? offButtonColor : UIColor::whiteColor();
  s->textOnColor = onTextColor ? onTextColor : UIColor::redColor();
  s->textOffColor = offTextColor ? offTextColor : UIColor::lightGrayColor();
  s->textFont = textFont ? textFont : UIFont::systemFontOfSize(10);
  s->createUI();
  s->turnOff();
  return s;
}

std::shared_ptr<HVSwitch> HVSwitch::initWithFrameImages(CGRect frame, std::shared_ptr<UIFont> textFont,
                                                        std::shared_ptr<UIImage> onBackGroundImage,
                                                        std::shared_ptr<UIImage> offBackGroundImage,
                                                        std::shared_ptr<UIImage> onButtonImage,
                                                        std::shared_ptr<UIImage> offButtonImage, std::string onText,
                                                        std::string offText, std::shared_ptr<UIColor> onTextColor,
                                                        std::shared_ptr<UIColor> offTextColor, bool isOn, int newType) {
  auto s = std::make_shared<HVSwitch>(frame);
  s->newType = newType;
  s->isImageSwitch = true;
  s->isOn_ = isOn;
  s->onText = std::move(onText);
  s->offText = std::move(offText);
  s->bgOnImage = std::move(onBackGroundImage);
  s->bgOffImage = std::move(offBackGroundImage);
  s->btnOnImage = std::move(onButtonImage);
  s->btnOffImage = std::move(offButtonImage);
  s->textOnColor = onTextColor ? onTextColor : UIColor::redColor();
  s->textOffColor = offTextColor ? offTextColor : UIColor::lightGrayColor();
  s->textFont = textFont ? textFont : UIFont::systemFontOfSize(10);
  s->bgImv = std::make_shared<UIImageView>();
  s->btnImv = std::make_shared<UIImageView>();
  s->textlable = std::make_shared<UILabel>();
  if (newType == 1)
    s->createUIT();
  else if (newType == 2)
    s->newCreateUIT();
  s->addSubview(s->bgImv);
  s->addSubview(s->btnImv);
  s->addSubview(s->textlable);
  s->addGestures();
  return s;
}

void HVSwitch::addGestures() {
  addGestureRecognizer(tapGes());
  addGestureRecognizer(leftSwipeGestureRecognizer());
  addGestureRecognizer(rightSwipeGestureRecognizer());
}

std::shared_ptr<UITapGestureRecognizer> HVSwitch::tapGes() {
  if (!tapGes_) {
    tapGes_ = std::make_shared<UITapGestureRecognizer>();
    tapGes_->addTarget(std::static_pointer_cast<HVSwitch>(shared_from_this()), &HVSwitch::changeState);
  }
  return tapGes_;
}

std::shared_ptr<UISwipeGestureRecognizer> HVSwitch::swipe(std::shared_ptr<UISwipeGestureRecognizer>& slot,
                                                          unsigned direction) {
  if (!slot) {
    slot = std::make_shared<UISwipeGestureRecognizer>();
    slot->direction = direction;
    slot->addTarget(std::static_pointer_cast<HVSwitch>(shared_from_this()), &HVSwitch::changeState);
  }
  return slot;
}

std::shared_ptr<UISwipeGestureRecognizer> HVSwitch::leftSwipeGestureRecognizer() {
  return swipe(leftSwipe_, UISwipeGestureRecognizerDirectionLeft);
}

std::shared_ptr<UISwipeGestureRecognizer> HVSwitch::rightSwipeGestureRecognizer() {
  return swipe(rightSwipe_, UISwipeGestureRecognizerDirectionRight);
}

std::shared_ptr<UIView> HVSwitch::btnView() {
  if (!btnView_) btnView_ = std::make_shared<UIView>();
  return btnView_;
}

std::shared_ptr<UILabel> HVSwitch::contentLabel() {
  if (!contentLabel_) {
    contentLabel_ = std::make_shared<UILabel>();
    contentLabel_->setText(kDefaultText);
    contentLabel_->setFont(textFont);
    contentLabel_->setTextColor(UIColor::redColor());
    contentLabel_->setTextAlignment(NSTextAlignmentCenter);
    contentLabel_->sizeToFit();
  }
  return contentLabel_;
}

void HVSwitch::setIsOn(bool on) {
  isOn_ = on;
  UIView::animateWithDuration(0.2, [this] { relayout(); });
}

void HVSwitch::relayout() {
  if (isImageSwitch) {
    if (newType == 1)
      createUIT();
    else
      newCreateUIT();
  } else if (isOn_) {
    turnOn();
  } else {
    turnOff();
  }
}

void HVSwitch::changeState() {
  setIsOn(!isOn_);
  if (auto d = delegate.lock()) d->HVSwitchChange(isOn_, row);
}

void HVSwitch::createUI() {
  double h = ViewFrame::height(*this);
  auto knob = btnView();
  knob->setFrame(CGRectMake(2, 2, h - 4, h - 4));
  knob->layer()->cornerRadius = (h - 4) / 2;
  knob->setClipsToBounds(true);
  addSubview(knob);
  auto label = contentLabel();
  label->setFrame(CGRectMake(0, 0, h - 4, h - 4));
  knob->addSubview(label);
  layer()->cornerRadius = h / 2;
  setClipsToBounds(true);
  addGestures();
}

void HVSwitch::turnOn() {
  double w = ViewFrame::width(*this), h = ViewFrame::height(*this);
  setBackgroundColor(bgOnColor);
  auto knob = btnView();
  knob->setFrame(CGRectMake(w - ViewFrame::width(*knob) - 2, 2, h - 4, h - 4));
  knob->setBackgroundColor(btnOnColor);
  contentLabel()->setTextColor(textOnColor);
  contentLabel()->setText(onText);
}

void HVSwitch::turnOff() {
  double h = ViewFrame::height(*this);
  setBackgroundColor(bgOffColor);
  auto knob = btnView();
  knob->setFrame(CGRectMake(2, 2, h - 4, h - 4));
  knob->setBackgroundColor(btnOffColor);
  contentLabel()->setTextColor(textOffColor);
  contentLabel()->setText(offText);
}

CGSize HVSwitch::textSize(const std::string& text) const {
  return sizeWithAttributes(text, {{NSFontAttributeName, textFont}});
}

void HVSwitch::createUIT() {
  CGSize bg = sizeOf(bgOnImage);
  ViewFrame::setSize(*this, bg);
  double H = bg.height, W = bg.width;
  bgImv->setFrame(CGRectMake(0, 0, W, H));
  for (auto v : std::initializer_list<std::shared_ptr<UIView>>{bgImv, btnImv, textlable})
    v->setBackgroundColor(UIColor::clearColor());
  textlable->setTextAlignment(NSTextAlignmentCenter);
  textlable->setFont(textFont);
  CGSize knob = sizeOf(btnOnImage);
  if (isOn_) {
    bgImv->setImage(bgOnImage);
    CGSize t = textSize(onText);
    textlable->setText(onText);
    textlable->setTextColor(textOnColor);
    textlable->setFrame(CGRectMake(10, (H - t.height) / 2, t.width, t.height));
    double x = onText.empty() ? W - knob.width - 2 : ViewFrame::right(*textlable) + 7;
    btnImv->setFrame(CGRectMake(x, (H - knob.height) / 2, knob.width, knob.height));
    btnImv->setImage(btnOnImage);
  } else {
    bgImv->setImage(bgOffImage);
    double x = offText.empty() ? 2 : 6;
    btnImv->setFrame(CGRectMake(x, (H - knob.height) / 2, knob.width, knob.height));
    btnImv->setImage(btnOffImage);
    CGSize t = textSize(offText);
    textlable->setText(offText);
    textlable->setTextColor(textOffColor);
    textlable->setFrame(CGRectMake(ViewFrame::right(*btnImv) + 7, (H - t.height) / 2, t.width, t.height));
  }
}

void HVSwitch::newCreateUIT() {
  double m = shortSide(), f = 2 * m / 720;
  CGSize bg = sizeOf(bgOnImage);
  double W = bg.width * f, H = bg.height * f;
  ViewFrame::setSize(*this, {W, H});
  bgImv->setFrame(CGRectMake(0, 0, W, H));
  bgImv->setImage(isOn_ ? bgOnImage : bgOffImage);
  for (auto v : std::initializer_list<std::shared_ptr<UIView>>{bgImv, btnImv, textlable})
    v->setBackgroundColor(UIColor::clearColor());
  textlable->setTextAlignment(NSTextAlignmentCenter);
  textlable->setFont(textFont);
  CGSize knob = sizeOf(btnOnImage);
  knob = {knob.width * f, knob.height * f};
  double inset = 8 * m / 720;
  if (isOn_) {
    CGSize t = textSize(onText);
    textlable->setText(onText);
    textlable->setTextColor(textOnColor);
    textlable->setFrame(CGRectMake(10, (H - t.height) / 2, t.width, t.height));
    btnImv->setFrame(CGRectMake(W - knob.width - inset, (H - knob.height) / 2, knob.width, knob.height));
    btnImv->setImage(btnOnImage);
  } else {
    btnImv->setFrame(CGRectMake(inset, (H - knob.height) / 2, knob.width, knob.height));
    btnImv->setImage(btnOffImage);
    CGSize t = textSize(offText);
    textlable->setText(offText);
    textlable->setTextColor(textOffColor);
    textlable->setFrame(CGRectMake(ViewFrame::right(*btnImv) + 7, (H - t.height) / 2, t.width, t.height));
  }
}
