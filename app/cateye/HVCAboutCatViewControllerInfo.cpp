// The device operation page's information pop-up, its version card and the check for a newer firmware.
#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/HVCAboutCatViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/user_defaults.h"

using namespace cateye;

// Shows the cat-eye's version card and asks the update service whether newer firmware exists. For
// a connect-library device the card is filled at once from the cached parameters; otherwise
// request 1051 goes out and the card waits for nbrNetWorkHelpTextChatCallBack, so the page has to
// be named as listener before the request leaves. checkVersion works apart from the card, but the
// isUpdate it sets changes the card's second button the next time the card is built.
void HVCAboutCatViewController::getCatVersionInfo() {
  auto sdk = CatEyeSdk::shared();
  sdk->setNbrNWTDDelegate(weakSelf());
  if (styleOne()) {
    const Json::Value cache = cachedParams(number());
    streamDict = cache.isObject() ? cache : Json::Value(Json::objectValue);
    // The device record's version replaces the cached one, so the card and checkVersion work from
    // the same value.
    streamDict["Version"] = deviceModel ? deviceModel->deviceVersion : "";
    showMemeryInfoView();
    return;
  }
  ProgressHUD::show(text("device_connecting"), false);
  sdk->remoteOperationDeviceInfoCat(selectLocalChannel, 1051, "");
}

void HVCAboutCatViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  auto weak = weakSelf();
  onMain([weak, type, reply] {
    auto s = weak.lock();
    if (!s) return;
    ProgressHUD::dismiss();
    // Replies of another type also take the progress HUD away, but leave showInfo and the card
    // alone.
    if (type != 1051) return;
    s->showInfo = reply.isObject() ? reply : Json::Value(Json::objectValue);
    s->showMemeryInfoView();
    if (s->tableView) s->tableView->reloadData();
  });
}

void HVCAboutCatViewController::showMemeryInfoView() {
  const bool stream = styleOne();
  const double h = stream && !deviceIp.empty() ? 238 : 208;
  auto card = HVCVersionView::initWithFrame(CGRectMake(0, 0, 280, h), stream ? streamDict : showInfo, stream, deviceIp);
  card->deviceModel = deviceModel;
  card->updateDete = std::static_pointer_cast<UpdateDelegate>(self());
  // memeryAlert holds one dialog: one still on screen is hidden before the pointer is replaced, or
  // the page could no longer reach it to close it.
  if (memeryAlert && memeryAlert->isOnShowing()) memeryAlert->hide();
  memeryAlert = QLAlertView::initWithCustomStyle(4, text("about_cat_info"), card, weakSelf(), text("cancel"),
                                                 text(isUpdate ? "cat_update" : "about_cat_info_checkversion"));
  memeryAlert->setTag(101);
  memeryAlert->show();
}

void HVCAboutCatViewController::checkVersion() {
  std::string version = deviceModel ? deviceModel->deviceVersion : "";
  // One leading capital V is cut off before sending: "V2.3.1" goes out as "2.3.1", and a version
  // without it goes unchanged.
  if (!version.empty() && version[0] == 'V') version = version.substr(1);
  onMain([] { ProgressHUD::show(text("about_cat_info_checkversion")); });
  Json::Value p(Json::objectValue);
  p["version"] = version;
  p["deviceType"] = deviceModel ? deviceModel->deviceType : "";
  p["language"] = "ch";
  auto weak = weakSelf();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kDeviceUpdatePath), kDeviceUpdatePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        // Left before the answer came: its offer would lie over another page, its Update reaching none.
        if (!s->isOnNavigationStack()) return ProgressHUD::dismiss();
        if (!boolOf(member(data, "refresh"))) return ProgressHUD::showSuccess(text("cat_newVersion"));
        s->isUpdate = true;
        s->versionNew = textOf(member(data, "version"));
        s->updateAlert = QLAlertView::initWithTitle(text("newVersionTitle"), text("newVersionConTip") + s->versionNew,
                                                    weak, text("cancel"), text("newVersionUpdate"));
        // Both dialogs have this page as their delegate; tag 102 here against 101 on the card
        // tells them apart.
        s->updateAlert->setTag(102);
        s->updateAlert->show();
        onMain([] { ProgressHUD::dismiss(); });
      },
      [](const HVNetError& error) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(error.errormsg); });
}
