#include "app/devsettings/system/HVIPCTurnVersionViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/stack_leave.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"

using namespace devsettings;

void HVIPCTurnVersionViewController::updateDevice() {
  if (!model) return;
  follower().start();
  ProgressHUD::show(L("device_connecting"), false);
  DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  askStep(1016, 0);
}

bool HVIPCTurnVersionViewController::channelCarriesDevice() {
  return !needConnectDev || HVVersionViewController::channelCarriesDevice();
}

void HVIPCTurnVersionViewController::backBtnClick() {
  ProgressHUD::dismiss();
  DevSettingsSdk::shared()->setQlkNimbrelIPCUpdateDelegate({});
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVIPCTurnVersionViewController::sendStep(int type, int command) {
  if (!model) return;
  DevSettingsSdk::shared()->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, type, command, needConnectDev ? 1 : 0,
                                                             model->deviceGuid, model->deviceUsername(),
                                                             model->devicePassword());
}

void HVIPCTurnVersionViewController::updateSuccessBack(const StackLeave& toList) {
  if (model) DevSettingsSdk::shared()->deviceUpdateAlready(model->deviceGuid);
  toList.complete(false);
}

void HVIPCTurnVersionViewController::handleStep(int type, const Json::Value& r) {
  const long result = intValue(member(r, "result"), -100);
  const long nParam = intValue(member(r, "nParam"), 0);
  const std::string reason = textValue(member(r, "reason"));
  follower().answered();
  if (type == 1017) {
    if (result == 1) {
      follower().tell([] { ProgressHUD::showSuccess(L("about_ipc_reset_tips")); });
      askStep(1021, 0);
      follower().end();  // the device burns its firmware now
      std::weak_ptr<HVVersionViewController> weak = me();
      // Back to the device list from the pages that lie there now; a ring's page pushed meanwhile stays in front.
      const StackLeave toList = StackLeave::toRoot(shared_from_this());
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kReportSeconds * 1e9)),
                     dispatch_get_main_queue(), [weak, toList] {
                       if (auto s = std::static_pointer_cast<HVIPCTurnVersionViewController>(weak.lock()))
                         s->updateSuccessBack(toList);
                     });
    } else if (result >= -3 && result <= -1) {
      const char* key = result == -1 ? "lengthError" : (result == -2 ? "checkError" : "burnError");
      follower().end();
      follower().tell([key] { toastKey(key); });
    }
    return;
  }
  if (result != 1 && result != 0) return;
  switch (type) {
    case 1016:
      if (result == 1) {
        askStep(1018, 0);
      } else {
        follower().end();  // the step is not asked again: the device says why
        follower().tell([reason] { toast(reason); });
      }
      break;
    case 1018:
      if (result == 1) {
        isDownloading = true;
        askStep(1020, 0);
      } else {
        follower().end();
        follower().tell([reason] {
          ProgressHUD::dismiss();
          toast(reason);
        });
      }
      break;
    case 1020:
      if (result == 1) takeDownloadProgress(nParam);
      break;
    case 1019:
      finishDownload(result, 1);
      break;
    case 1012:
    case 1013:
    case 1014:
      if (result == 0) {
        follower().tell([reason] {
          ProgressHUD::show(L("holdon_please"), false);
          toast(reason);
        });
      }
      break;
    default:
      break;
  }
}
