#include "app/album/AlbumScreens.h"

#include "app/album/AVRecordMedieViewController.h"
#include "app/album/AlbumUi.h"
#include "app/album/HVCaptureDisplayViewController.h"
#include "app/album/HVMyPhotoViewController.h"
#include "app/album/HVShareDeviceTableViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/safe_json.h"

void registerAlbumScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVMyPhotoViewController", [](const Json::Value&) -> std::shared_ptr<UIViewController> {
    return std::make_shared<HVMyPhotoViewController>();
  });
  // The picture a video page just captured.
  ui.registerScreen("HVCaptureDisplayViewController",
                    [](const Json::Value&, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVCaptureDisplayViewController>();
                      vc->image = screenObject<std::shared_ptr<UIImage>>(o, "image");
                      return vc;
                    });
  ui.registerScreen("AVRecordMedieViewController", [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<AVRecordMedieViewController>();
    vc->_StrViedoPlay = album::textValue(album::member(params, "_StrViedoPlay"));
    const Json::Value& channel = album::member(params, "selectChannel");
    vc->selectChannel = channel.isIntegral() ? safe::integer<int>(channel).value_or(0) : 0;
    return vc;
  });
  ui.registerScreen("HVShareDeviceTableViewController",
                    [](const Json::Value& params) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVShareDeviceTableViewController>();
                      vc->deviceGuid = album::textValue(album::member(params, "deviceGuid"));
                      vc->deviceNickname = album::textValue(album::member(params, "deviceNickname"));
                      const Json::Value& model = album::member(params, "deviceModel");
                      if (model.isObject()) {
                        vc->deviceModel = std::make_shared<DeviceInfoModel>();
                        vc->deviceModel->setValuesForKeysWithDictionary(model);
                      }
                      vc->hidesBottomBarWhenPushed = true;
                      return vc;
                    });
}
