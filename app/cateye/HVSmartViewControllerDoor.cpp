// The call screen's door opening through a gateway lock bound to the cat-eye, and its snapshot into the album.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVSmartViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/CallPageSupport.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/audio/av_audio_player.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/font.h"

using namespace cateye;

namespace {

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

}  // namespace

// --- Lock binding and the open-door button ----------------------------------------------------------------------

void HVSmartViewController::getSupportOpenLock() {
  Json::Value p(Json::objectValue);
  p["sid"] = AccountSessionStore::userSession();
  p["deviceGuid"] = number();
  p["deviceType"] = "cat";
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kThirdService, kBinderDevicePath), kBinderDevicePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (s && data.isObject()) s->bindDeviceDict = data;
      },
      [](const HVNetError&) {});
}

void HVSmartViewController::creatOpenLockBtn() {
  if (openLockBtn) return;
  const CGRect area = videoArea();
  openLockBtn = std::make_shared<UIButton>(CGRectMake(width - 15 - 55, area.origin.y + area.size.height + 10, 55, 26));
  openLockBtn->setTag(105);
  openLockBtn->setTitle(text("openLock"), UIControlStateNormal);
  openLockBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  openLockBtn->setTitleColor(UIColor::colorWithWhite(1, 0.1), UIControlStateHighlighted);
  openLockBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  openLockBtn->layer()->borderWidth = 0.5;
  openLockBtn->layer()->borderColor = UIColor::colorWithWhite(1, 0.2);
  openLockBtn->layer()->cornerRadius = 3;
  openLockBtn->setAccessibilityIdentifier("openLockBtn");
  auto me = self();
  openLockBtn->addTarget(me, &HVSmartViewController::btnClick, UIControlEventTouchUpInside);
  openLockBtn->addTarget(me, &HVSmartViewController::buttonBackGroundHighlighted, UIControlEventTouchDown);
  view()->addSubview(openLockBtn);
}

void HVSmartViewController::buttonBackGroundHighlighted(const std::shared_ptr<UIButton>& sender) {
  if (sender) sender->layer()->borderColor = UIColor::colorWithWhite(1, 0.16);
}

// --- Opening the door ------------------------------------------------------------------------------------------

void HVSmartViewController::openDoor() {
  if (openLockBtn) {
    openLockBtn->layer()->borderColor = UIColor::colorWithWhite(1, 0.33);
    openLockBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  }
  openLockClick = true;
  if (!showView || showView->videoStatus != 3 || !showVideo) return toast("Operation_video_alert");
  ProgressHUD::show("");
  model = std::make_shared<DeviceInfoModel>();
  model->deviceGuid = textOf(member(bindDeviceDict, "deviceGuid"));
  model->setDeviceUsername(textOf(member(bindDeviceDict, "deviceUsername")));
  model->setDevicePassword(textOf(member(bindDeviceDict, "devicePassword")));
  const std::string gateway = model->deviceUsername();
  if (upper(gateway).rfind('R', 0) == 0) {
    auto account = CatEyeAccount::shared();
    account->setOnPushRespDelegate(weakSelf());
    account->setGatewayDelegate(weakSelf());
    const auto frame = gatewayPushFrame(gateway, kNetworkManager, kDeviceListExReq, deviceListExRequest());
    if (!frame.empty()) account->sendPush(5, Base64Helper::base64EncodedStringFrom(frame));
    cancel("dismissProgress");
    after("dismissProgress", 30, &HVSmartViewController::dismissProgress);
    return;
  }
  auto locks = CatEyeLocks::shared();
  locks->setDelegate(weakSelf());
  locks->loginGateWay(model);
}

void HVSmartViewController::getDeviceListPushCallBack(int, const std::vector<uint8_t>& data) {
  if (data.size() <= 3) return;
  const uint8_t command = data[3];
  std::vector<uint8_t> message(data.begin() + 4, data.end());
  auto weak = weakSelf();
  onMain([weak, command, message] {
    auto s = weak.lock();
    if (!s || command != kDeviceListExCnf) return;
    s->cancel("dismissProgress");
    ProgressHUD::dismiss();
    std::vector<GatewayDevice> devices;
    parseDeviceListExCnf(message.data(), message.size(), devices);
    if (!devices.empty()) s->managerDeviceResource(devices);
  });
}

void HVSmartViewController::managerDeviceResource(const std::vector<GatewayDevice>& devices) {
  if (!model) return;
  const std::string lock = upper(model->deviceGuid);
  for (const auto& d : devices) {
    if (upper(ieeeText(d.ieeeAddress)) != lock) continue;
    model->IEEE_t = d.ieeeAddress;
    if (!d.endpointIds.empty()) model->endpointId = d.endpointIds.front();
    auto gateway = std::make_shared<DeviceInfoModel>();
    gateway->deviceGuid = model->deviceUsername();
    auto account = CatEyeAccount::shared();
    account->setOnPushRespDelegate({});
    account->setGatewayDelegate({});
    lockHandedOver_ = true;
    CatEyeLocks::shared()->remoteOneSelfOpenLockProgress(model, gateway);
    return;
  }
}

void HVSmartViewController::onPushRespCallBackStatus(int status) {
  if (status == 0) return;
  auto weak = weakSelf();
  onMain([weak] {
    auto s = weak.lock();
    if (!s) return;
    auto nav = s->navigationController();
    if (!nav || nav->topViewController() != s) return;
    ProgressHUD::dismiss();
    toast("gateLinkOutTime");
  });
}

void HVSmartViewController::dismissProgress() {
  onMain([] { ProgressHUD::dismiss(); });
}

void HVSmartViewController::loginGateWay(int result) {
  auto weak = weakSelf();
  onMain([weak, result] {
    auto s = weak.lock();
    if (!s) return;
    ProgressHUD::dismiss();
    if (result != 1 || !s->openLockClick) return;
    auto locks = CatEyeLocks::shared();
    locks->setDelegate(weak);
    s->lockHandedOver_ = true;
    locks->remoteOpenLockProgress(s->model);
  });
}

// --- Snapshot --------------------------------------------------------------------------------------------------

void HVSmartViewController::CaptureTouchUpInside() {
  if (!videoPlaying) return toast("Operation_video_alert");
  if (!callpage::albumOpen()) return;
  auto sdk = CatEyeSdk::shared();
  sdk->setCaptureDelegate(weakSelf());
  sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1, -1);
}

std::string HVSmartViewController::captureFolder(const std::string& userId, double nowSeconds) {
  // The user's id names a folder under the documents: nothing that could leave it.
  if (userId.empty() || userId == "." || userId == ".." || userId.find('/') != std::string::npos ||
      userId.find('\0') != std::string::npos)
    return "";
  return userId + "/PELLIX_Capture/" + HVPhotoOperationHelper::dayFolderName(nowSeconds);
}

std::string HVSmartViewController::captureName(double nowSeconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f.jpg", nowSeconds);
  return buf;
}

void HVSmartViewController::captureImageCallBack(const std::shared_ptr<UIImage>& image) {
  auto weak = weakSelf();
  onMain([weak] {
    if (auto s = weak.lock()) s->playSoundPressed();
  });
  double now = NSDate().timeIntervalSince1970();
  const std::string folder = captureFolder(defaults().stringForKey(kUserId), now);
  bool saved = false;
  if (image && !folder.empty()) {
    // Two pictures taken within one tick of the clock must not share a name: the later one would replace
    // the earlier.
    const std::filesystem::path dir = std::filesystem::path(tv::sandbox::documents()) / folder;
    std::error_code ec;
    for (int i = 0; i < 1000 && std::filesystem::exists(dir / captureName(now), ec); ++i) now += 0.000001;
    saved = HVPhotoOperationHelper::saveImageDate(image, captureName(now), folder) == 1;
  }
  onMain([weak, saved] {
    if (auto s = weak.lock()) s->saveImageToAlbum(saved);
  });
}

void HVSmartViewController::playSoundPressed() {
  if (_play && !_play->isPlaying()) _play->play();
}

void HVSmartViewController::saveImageToAlbum(bool saved) { toast(saved ? "saveImage_success" : "saveImage_field"); }
