#include "app/video/EmptyVideoView.h"

#include "platform/uikit/image.h"

EmptyVideoView::EmptyVideoView(CGRect frame, int style) : UIView("EmptyVideoView", frame), style_(style) {}

std::shared_ptr<EmptyVideoView> EmptyVideoView::initWithFrame(CGRect frame, int style) {
  std::shared_ptr<EmptyVideoView> v(new EmptyVideoView(frame, style));
  v->setBackgroundColor(UIColor::blackColor());
  if (style != 0) {
    const double w = frame.size.width, h = frame.size.height;
    auto add = std::make_shared<UIImageView>(CGRectMake((w - 24) / 2, (h - 24) / 2, 24, 24));
    add->setImage(UIImage::imageNamed("btn-add-device"));
    v->addSubview(add);
    // The steps and tests find the add window by this name: it shows no text.
    v->setAccessibilityIdentifier("add_window");
  }
  return v;
}
