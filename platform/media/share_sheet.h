// UIActivityViewController, the share sheet. There is nothing to share to on Linux: the sheet records
// what it was given (for tests and the host, which shows the items), offers the standard activities by
// name, and ends with the completion handler when an activity is chosen or the sheet is cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/uikit/view_controller.h"

class UIImage;

// One activity item: a picture, bytes (a picture's PNG data), a file URL ("file:///...") or a link, or text.
struct UIActivityItem {
  enum class Kind { Image, Data, URL, Text };
  Kind kind = Kind::Text;
  std::shared_ptr<UIImage> image;
  std::vector<uint8_t> data;
  std::string text;  // the URL or the text
  static UIActivityItem withImage(std::shared_ptr<UIImage> image);
  static UIActivityItem withData(std::vector<uint8_t> data);
  static UIActivityItem withURL(std::string url);
  static UIActivityItem withText(std::string text);
  // fileURLWithPath: — "file://" and the path, which need not exist.
  static UIActivityItem withFileURL(const std::string& path);
};

inline constexpr const char* UIActivityTypeMessage = "com.apple.UIKit.activity.Message";
inline constexpr const char* UIActivityTypeMail = "com.apple.UIKit.activity.Mail";
inline constexpr const char* UIActivityTypeCopyToPasteboard = "com.apple.UIKit.activity.CopyToPasteboard";
inline constexpr const char* UIActivityTypeSaveToCameraRoll = "com.apple.UIKit.activity.SaveToCameraRoll";

class UIActivityViewController : public UIViewController {
 public:
  // applicationActivities: none are built here; the argument is kept for the calling code's shape.
  UIActivityViewController(std::vector<UIActivityItem> activityItems,
                           std::vector<std::string> applicationActivities = {});
  static std::shared_ptr<UIActivityViewController> initWithActivityItems(std::vector<UIActivityItem> items) {
    return std::make_shared<UIActivityViewController>(std::move(items));
  }

  const std::vector<UIActivityItem>& activityItems() const { return items_; }
  std::vector<std::string> excludedActivityTypes;
  // The activities offered: the standard ones less the excluded.
  std::vector<std::string> offeredActivityTypes() const;
  // completionWithItemsHandler: the activity chosen (empty when cancelled) and whether it completed.
  using CompletionWithItemsHandler = std::function<void(const std::string& activityType, bool completed)>;
  CompletionWithItemsHandler completionWithItemsHandler;

  // The user's choice (tests and the host): dismisses the sheet, then calls the handler once. An
  // activity that is not offered is refused (false).
  bool chooseActivity(const std::string& activityType);
  void cancel();

  void viewDidLoad() override;

 private:
  void finish(const std::string& activityType, bool completed);
  std::vector<UIActivityItem> items_;
  bool finished_ = false;
};

namespace tv::media {
// The share sheets presented so far (the latest 50), in order (their items), and a reset (main thread).
std::vector<std::vector<UIActivityItem>> presentedShareSheets();
void resetShareSheets();
}  // namespace tv::media
