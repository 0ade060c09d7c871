#include "app/web/WebPageParts.h"

#include "app/shell/HVDatabaseHelper.h"
#include "app/web/WebServices.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

namespace web {

std::string userColumn(const std::string& column) {
  return HVDatabaseHelper::sqliteEngine()
      .queryRecords(column, NSUserDefaults::standardUserDefaults().stringForKey(kUser))
      .value_or("");
}

std::shared_ptr<UIView> makeNoNetView(CGSize size) {
  auto noNetView = std::make_shared<UIView>(CGRectMake(0, 150, size.width, size.height - 200));
  auto image = std::make_shared<UIImageView>(CGRectMake((size.width - 150) / 2, 0, 150, 150));
  image->setImage(UIImage::imageNamed("retip_Icon"));
  noNetView->addSubview(image);
  auto label = std::make_shared<UILabel>(CGRectMake(0, 160, size.width, 30));
  label->setText(L("NONet"));
  label->setTextColor(UIColor::grayColor());
  label->setTextAlignment(NSTextAlignmentCenter);
  noNetView->addSubview(label);
  noNetView->setHidden(true);
  return noNetView;
}

}  // namespace web
