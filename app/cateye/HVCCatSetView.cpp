#include "app/cateye/HVCCatSetView.h"

#include "app/cateye/CatEyeKeys.h"
#include "app/devices/HVDeviceManager.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/text.h"

using namespace cateye;

namespace {

struct Kind {
  const char *title, *description;
};
const Kind kKinds[4] = {{"about_cat_restart", "about_cat_restart_des"},
                        {"about_cat_reset", "about_cat_reset_des"},
                        {"about_cat_close", "about_cat_close_des"},
                        {"format", "sure to format card"}};

}  // namespace

HVCCatSetView::HVCCatSetView(CGRect frame) : UIView("HVCCatSetView", frame) {}

int HVCCatSetView::operationOf(int type, bool connect) {
  switch (type) {
    case 0:
      return connect ? 1012 : 1052;
    case 1:
      return connect ? 1013 : 1053;
    case 2:
      return connect ? 0 : 1054;
    case 3:
      return connect ? 1005 : 0;
    default:
      return 0;
  }
}

std::shared_ptr<HVCCatSetView> HVCCatSetView::initWithFrame(CGRect frame, int type,
                                                            const std::shared_ptr<DeviceInfoModel>& deviceModel) {
  auto v = std::make_shared<HVCCatSetView>(frame);
  v->alertType_ = type;
  v->deviceModel = deviceModel;
  v->setBackgroundColor(UIColor::clearColor());
  const double w = frame.size.width, h = frame.size.height;
  const bool known = type >= 0 && type <= 3;
  auto head = std::make_shared<UIImageView>(CGRectMake((w - 74) / 2, 7, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  auto panel = std::make_shared<UIView>(CGRectMake(0, 64, w, h - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  v->addSubview(panel);
  v->addSubview(head);
  v->titleLabel = std::make_shared<UILabel>(CGRectMake(24, 10, w - 48, 20));
  v->titleLabel->setText(known ? text(kKinds[type].title) : "");
  v->titleLabel->setTextColor(UIColor::colorWithRed(0.129, 0.788, 0.722, 1));
  v->titleLabel->setFont(UIFont::systemFontOfSize(20));
  v->titleLabel->setTextAlignment(NSTextAlignmentCenter);
  panel->addSubview(v->titleLabel);
  const std::string description = known ? text(kKinds[type].description) : "";
  NSStringAttributes attributes{{NSFontAttributeName, UIFont::systemFontOfSize(17)}};
  const double needed =
      description.empty() ? 0 : boundingRectWithSize(description, CGSizeMake(260, 1000), attributes).size.height;
  const bool english = defaults().stringForKey(kLanguages) == "en";
  v->descriptionLabel =
      std::make_shared<UILabel>(CGRectMake(24, english ? 30 : 50, w - 48, needed + (english ? 30 : 0)));
  v->descriptionLabel->setText(description);
  v->descriptionLabel->setTextColor(UIColor::colorWithRed(0.408, 0.408, 0.408, 1));
  v->descriptionLabel->setFont(UIFont::systemFontOfSize(17));
  v->descriptionLabel->setNumberOfLines(0);
  panel->addSubview(v->descriptionLabel);
  const CGRect d = v->descriptionLabel->frame();
  const double y = d.origin.y + d.size.height + 20;
  const auto teal = UIColor::colorWithRed(0.157, 0.753, 0.6, 1);
  v->cancelButton = std::make_shared<UIButton>(CGRectMake(24, y, 100, 32));
  v->cancelButton->setTag(101);
  v->cancelButton->setTitle(text("cancel"), UIControlStateNormal);
  v->cancelButton->setTitleColor(teal, UIControlStateNormal);
  v->cancelButton->layer()->borderWidth = 1;
  v->cancelButton->layer()->borderColor = teal;
  v->cancelButton->layer()->cornerRadius = 5;
  v->sureButton = std::make_shared<UIButton>(CGRectMake(w - 124, y, 100, 32));
  v->sureButton->setTag(102);
  v->sureButton->setTitle(text("sure"), UIControlStateNormal);
  v->sureButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  v->sureButton->setBackgroundColor(teal);
  v->sureButton->layer()->cornerRadius = 5;
  for (auto& b : {v->cancelButton, v->sureButton}) {
    b->addTarget(v, &HVCCatSetView::btnClicked, UIControlEventTouchUpInside);
    panel->addSubview(b);
  }
  return v;
}

void HVCCatSetView::btnClicked(const std::shared_ptr<UIButton>& sender) {
  auto keep = std::static_pointer_cast<HVCCatSetView>(shared_from_this());
  if (sender && sender->tag() == 102) {
    const int code = operationOf(alertType_, deviceModel && connectLibrary(deviceModel->constyle));
    if (code) setCatWithType(code);
  }
  if (auto container = superview()) container->removeFromSuperview();
}

void HVCCatSetView::setCatWithType(int code) {
  auto sdk = CatEyeSdk::shared();
  if (deviceModel && connectLibrary(deviceModel->constyle))
    sdk->QLKSendOperation(1, code, 0);
  else
    sdk->remoteOperationDeviceInfoCat(1, code, "");
  HVDeviceManager::sharedInstance()->refreshInfo(true);
  if (gotoRootDelegate) gotoRootDelegate->gotoRootView(code);
}

// --- The network choice cell -----------------------------------------------------------------------------------

HVCatSelectNetWorkTableViewCell::HVCatSelectNetWorkTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier) {
  imageViewNet = std::make_shared<UIImageView>(CGRectZero);
  detailLabel = std::make_shared<UILabel>(CGRectZero);
  detailLabel->setTextAlignment(NSTextAlignmentCenter);
  contentView()->addSubview(imageViewNet);
  contentView()->addSubview(detailLabel);
}

void HVCatSelectNetWorkTableViewCell::setModel(const std::shared_ptr<HVCatSelectNetModel>& m) {
  model = m;
  imageViewNet->setImage(m ? UIImage::imageNamed(m->imageName) : nullptr);
  detailLabel->setText(m ? m->detail : "");
}

void HVCatSelectNetWorkTableViewCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const double w = contentView()->bounds().size.width;
  imageViewNet->setFrame(CGRectMake((w - 200) / 2, 210, 200, 200));
  const CGRect p = imageViewNet->frame();
  detailLabel->setFrame(CGRectMake(0, p.origin.y + p.size.height + 10, 200, 200));
}
