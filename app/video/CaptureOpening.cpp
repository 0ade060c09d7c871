#include "app/video/CaptureOpening.h"

#include "app/shell/AppDelegate.h"

void openCaptured(UINavigationController& nav, const std::shared_ptr<UIImage>& picture, const std::string& videoPath,
                  int channel) {
  if (picture) {
    auto display = shellScreen("HVCaptureDisplayViewController", Json::Value(Json::objectValue),
                               {{"image", std::shared_ptr<UIImage>(picture)}});
    nav.pushViewController(display, true);
    return;
  }
  Json::Value p(Json::objectValue);
  p["_StrViedoPlay"] = videoPath;
  p["selectChannel"] = channel;
  if (auto app = AppDelegate::shared())
    if (auto player = app->ui().makeScreen("AVRecordMedieViewController", p)) nav.pushViewController(player, true);
}
