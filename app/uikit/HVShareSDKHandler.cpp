#include "app/uikit/HVShareSDKHandler.h"

#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/media/share_sheet.h"

namespace {
bool present(UIActivityItem item, const std::shared_ptr<UIViewController>& controller) {
  auto sheet = UIActivityViewController::initWithActivityItems({std::move(item)});
  sheet->completionWithItemsHandler = [](const std::string&, bool) {};
  if (controller) controller->presentViewController(sheet, true);
  return true;
}
}  // namespace

bool HVShareSDKHandler::shareImage(const std::shared_ptr<UIImage>& image,
                                   const std::shared_ptr<UIViewController>& controller) {
  if (!image) return false;
  return present(UIActivityItem::withData(UIImagePNGRepresentation(image)), controller);
}

bool HVShareSDKHandler::shareVideo(const std::string& path, const std::shared_ptr<UIImage>& smallImage,
                                   const std::shared_ptr<UIViewController>& controller) {
  (void)smallImage;
  return present(UIActivityItem::withFileURL(path), controller);
}

bool HVShareSDKHandler::shareURL(const std::string& url, const std::shared_ptr<UIImage>& smallImage,
                                 const std::shared_ptr<UIViewController>& controller) {
  (void)smallImage;
  return present(UIActivityItem::withURL(url), controller);
}

bool HVShareSDKHandler::shareFile(const std::string& path, const std::shared_ptr<UIViewController>& controller) {
  return present(UIActivityItem::withFileURL(path), controller);
}

void HVShareSDKHandler::shareSucceed() {
  ProgressHUD::dismiss();
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("shareResultSuccess"));
}

void HVShareSDKHandler::shareFailed() {
  ProgressHUD::dismiss();
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("shareResultFailed"));
}
