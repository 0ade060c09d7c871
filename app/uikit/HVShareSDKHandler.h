// Sharing through the system share sheet: a picture (as PNG), a video or other file (its file address) or
// a link, presented over the given screen. The sheet's outcome is not observed. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"

class HVShareSDKHandler {
 public:
  // NO, presenting nothing, for a nil picture.
  static bool shareImage(const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIViewController>& controller);
  static bool BellshareImage(const std::shared_ptr<UIImage>& image,
                             const std::shared_ptr<UIViewController>& controller) {
    return shareImage(image, controller);
  }
  // The preview picture is not used.
  static bool shareVideo(const std::string& path, const std::shared_ptr<UIImage>& smallImage,
                         const std::shared_ptr<UIViewController>& controller);
  static bool shareURL(const std::string& url, const std::shared_ptr<UIImage>& smallImage,
                       const std::shared_ptr<UIViewController>& controller);
  static bool shareFile(const std::string& path, const std::shared_ptr<UIViewController>& controller);
  // Hide the progress HUD, then toast the result.
  static void shareSucceed();
  static void shareFailed();
};
