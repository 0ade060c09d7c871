#include "app/gateway/HVOneSelfUpdateTableViewController.h"

#include <cstdio>

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayWeb.h"
#include "app/gateway/HVOneSelfUpdateCell.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

using UpdatePage = HVOneSelfUpdateTableViewController;

std::shared_ptr<UpdatePage> UpdatePage::make(const Json::Value& params) {
  auto vc = std::make_shared<UpdatePage>();
  vc->deviceModel = recordParam(params, "deviceModel");
  if (safe::objectForKey(params, "versionString").isString())
    vc->versionString = safe::text(params, "versionString").value_or("");
  vc->isHomeCome =
      safe::objectForKey(params, "isHomeCome").isBool() && safe::boolean(params, "isHomeCome").value_or(false);
  return vc;
}

std::shared_ptr<UpdatePage> UpdatePage::me() { return std::static_pointer_cast<UpdatePage>(shared_from_this()); }

void UpdatePage::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  if (!deviceModel) deviceModel = std::make_shared<DeviceInfoModel>();
  setTitle(L("gateway_setting"));
  second = 0;
  outSecond = 0;
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  tableView()->scrollEnabled = false;
  // The type row names the kind as a person reads it ("gateWay" is "Gateway"); a type the tables do not know shows
  // as it comes. The query below still sends the type as the list gave it.
  arrayList = {HVSelectAddTypeModel::make("device_type", L(deviceModel->deviceType), 3),
               HVSelectAddTypeModel::make("device_version", versionString, 5)};
  checkUpdate();
}

void UpdatePage::checkUpdate() {
  Json::Value p(Json::objectValue);
  p["version"] = versionString;
  p["sid"] = sessionId();
  p["language"] = "ch";
  p["deviceType"] = deviceModel->deviceType;
  std::weak_ptr<UpdatePage> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      secureServiceURL(kDeviceService, kGwUpdatePath), kGwUpdatePath, p,
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        if (!flagOf(data, "refresh")) {
          s->isUpDate = false;
          return;
        }
        const std::string url = textOf(data, "url");
        dispatch_async(dispatch_get_main_queue(), [weak, url] {
          auto page = weak.lock();
          if (!page) return;
          page->isUpDate = true;
          page->urlString = url;
          page->tableView()->reloadData();
        });
      },
      [weak](const HVNetError&) {
        if (auto s = weak.lock()) s->isUpDate = false;
      });
}

void UpdatePage::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  GatewayAccount::shared()->setGatewayDelegate({});
  timer_.stop();
  installTimer_.stop();
  outTimer_.stop();
  // The progress dialog lies on the window and has no button: left or covered (a ring's call page), the page takes
  // it along. With its timers stopped it stood frozen over every page after, holding their touches for good.
  dismissAlertViewAndProgressView();
}

std::shared_ptr<UITableViewCell> UpdatePage::tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVOneSelfUpdateCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVOneSelfUpdateCell>("cellIndentifiy");
  if (path.row < 0 || path.row >= static_cast<long>(arrayList.size())) return cell;
  const double h = rowHeight();
  cell->initContentCells(*arrayList[static_cast<size_t>(path.row)], view()->bounds().size.width, h, path.row);
  if (path.row == 1 && isUpDate) {
    auto dot = std::make_shared<UIView>(CGRectMake(50, h / 5, h / 5, h / 5));
    dot->setBackgroundColor(UIColor::redColor());
    dot->layer()->cornerRadius = h / 10;
    dot->setAccessibilityIdentifier("updateDot");
    cell->contentView()->addSubview(dot);
  }
  return cell;
}

void UpdatePage::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  if (path.row != 1) return;
  if (!isUpDate) return toastKey("gateway_newVersion");
  updateAlert =
      QLAlertView::initWithTitle(L("Tip"), L("gateway_updateTip"), std::static_pointer_cast<QLAlertViewDelegate>(me()),
                                 L("gateway_nextDay"), L("gateway_update_immediately"));
  updateAlert->setTag(100);
  updateAlert->show();
}

void UpdatePage::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                               const std::string&, int) {
  if (alert.tag() != 100 || index != 1) return;
  alert.hide();
  startUpdate();
}

void UpdatePage::startUpdate() {
  GatewayAccount::shared()->setGatewayDelegate(std::static_pointer_cast<QLKAccountGatewayDelegate>(me()));
  nw::NwkGatewaySystemResetReq request;
  request.set_cmdid(nw::NWK_GATEWAY_SYSTEM_RESET_REQ);
  request.set_mode(nw::KEEP_CONFIG_UPGRADE);
  request.set_extdata(urlString);
  sendMessage(deviceModel->deviceGuid, kNetworkManager, request);
  createDownloadAlert(0, 0);
  std::weak_ptr<UpdatePage> weak = me();
  timer_.start(1, [weak] {
    if (auto s = weak.lock()) s->progressTimer();
  });
}

void UpdatePage::createDownloadAlert(double, double) {
  const bool en = defaults().stringForKey(kLanguages) == "en";
  const double W = 260, H = en ? 160 : 140;
  auto content = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
  auto title = std::make_shared<UILabel>(CGRectMake(10, 15, W - 20, 22));
  title->setText(L("downloading"));
  title->setFont(UIFont::systemFontOfSize(16));
  title->setTextAlignment(NSTextAlignmentCenter);
  title->setNumberOfLines(0);
  content->addSubview(title);
  const double barTop = 15 + 22 + 20;
  _progressView = std::make_shared<UIProgressView>(CGRectMake((W - 220) / 2, barTop + 9, 180, 4));
  _progressView->progressTintColor = rgb(33, 201, 184);
  content->addSubview(_progressView);
  _progressLable = std::make_shared<UILabel>(CGRectMake((W - 220) / 2 + 180, barTop, 40, 22));
  _progressLable->setFont(UIFont::systemFontOfSize(14));
  _progressLable->setTextAlignment(NSTextAlignmentCenter);
  content->addSubview(_progressLable);
  auto note = std::make_shared<UILabel>(CGRectMake(15, barTop + 22 + 15, W - 30, en ? 35 : 15));
  note->setText(L("gateway_updateSystem_notOutage"));
  note->setFont(UIFont::systemFontOfSize(14));
  note->setTextAlignment(NSTextAlignmentLeft);
  note->setNumberOfLines(en ? 0 : 1);
  content->addSubview(note);
  progressDialog = std::make_shared<DialogContainer>();
  progressDialog->containerView = content;
  progressDialog->buttonTitles = {};
  progressDialog->useMotionEffects = true;
  progressDialog->show();
}

void UpdatePage::showProgress(int percent) {
  if (_progressView) _progressView->setProgress(percent / 100.0);
  char text[16];
  std::snprintf(text, sizeof text, "%d%%", percent);
  if (_progressLable) _progressLable->setText(text);
}

void UpdatePage::progressTimer() {
  if (second < kDownloadTicks) {
    showProgress(second);
    ++second;
    return;
  }
  if (outTimer_.running() || outSecond > 0) return;
  std::weak_ptr<UpdatePage> weak = me();
  outTimer_.start(1, [weak] {
    if (auto s = weak.lock()) s->outTimeMethod();
  });
}

void UpdatePage::outTimeMethod() {
  if (++outSecond < kTimeoutTicks) return;
  fail();
}

void UpdatePage::fail() {
  timer_.stop();
  outTimer_.stop();
  installTimer_.stop();
  dismissAlertViewAndProgressView();
  auto keep = me();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
  toastKey("gateway_updata_download_faild");
}

void UpdatePage::getDeviceListPushCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<UpdatePage> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->networkReply(command, payload);
  });
}

void UpdatePage::networkReply(int command, const std::string& payload) {
  if (command != nw::NWK_GATEWAY_SYSTEM_RESET_CNF || !progressDialog || installTimer_.running()) return;
  nw::NwkGatewaySystemResetCnf cnf;
  // The gateway's refusal ends the wait as the time-out does, not as a download.
  if (!cnf.ParsePartialFromString(payload) || cnf.status() != nw::STATUS_SUCCESS) return fail();
  timer_.stop();
  outTimer_.stop();
  second = kDownloadTicks;
  std::weak_ptr<UpdatePage> weak = me();
  installTimer_.start(1, [weak] {
    if (auto s = weak.lock()) s->installTimerMethod();
  });
}

void UpdatePage::installTimerMethod() {
  showProgress(second);
  if (second < 100) {
    ++second;
    return;
  }
  installTimer_.stop();
  dismissAlertViewAndProgressView();
  auto keep = me();
  if (auto nav = navigationController()) {
    if (isHomeCome)
      nav->popViewControllerAnimated(true);
    else
      nav->popToRootViewControllerAnimated(true);
  }
  toastKey("gateway_updata_success");
}

void UpdatePage::dismissAlertViewAndProgressView() {
  if (!progressDialog) return;
  if (_progressLable) _progressLable->setText("");
  if (_progressView) _progressView->removeFromSuperview();
  _progressView.reset();
  progressDialog->close();
  progressDialog->delegate.reset();
  progressDialog.reset();
}
