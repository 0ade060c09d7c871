/*
 * Builds the share sheet and finishes it, dismissing it before the outcome is reported.
 */
#include "platform/uikit/activity_view_controller.h"

std::shared_ptr<UIActivityViewController> UIActivityViewController::initWithActivityItems(
    std::vector<UIActivityItem> items) {
  auto sheet = std::make_shared<UIActivityViewController>();
  sheet->items_ = std::move(items);
  return sheet;
}

void UIActivityViewController::finishWithActivity(const std::string& activityType, bool completed) {
  // A local copy, so nothing of the sheet is read after the dismissal.
  auto handler = completionWithItemsHandler;
  dismissViewControllerAnimated(true);
  if (handler) handler(activityType, completed);
}
