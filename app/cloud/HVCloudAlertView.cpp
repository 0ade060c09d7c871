/*
 * Registers a builder that makes a 200 by 75 rounded view with one centred label and hands it back
 * as the only top-level view.
 */
#include "app/cloud/HVCloudAlertView.h"

#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/nib.h"

HVCloudAlertView::HVCloudAlertView(CGRect frame) : UIView(frame) { setClassName("HVCloudAlertView"); }

void HVCloudAlertView::registerInterfaceFile() {
  tv::registerNib("HVCloudAlertView", [](const std::shared_ptr<UIResponder>&) {
    auto view = std::make_shared<HVCloudAlertView>(CGRectMake(0, 0, 200, 75));
    view->setBackgroundColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1));
    view->layer()->cornerRadius = 6;
    auto label = std::make_shared<UILabel>(CGRectMake(10, 20, 180, 35));
    label->setFont(UIFont::boldSystemFontOfSize(20));
    label->setTextColor(UIColor::whiteColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    view->addSubview(label);
    // The outlet is weak, so the label must already be in the view's tree, which keeps it alive
    // after this builder returns.
    view->dayLabel = label;
    return std::vector<std::shared_ptr<UIView>>{view};
  });
}
