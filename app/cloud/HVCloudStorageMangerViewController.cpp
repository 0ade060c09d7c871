/*
 * Shows the cloud switch and the my-cloud entry as two table sections of one row each, and keeps
 * them in step with the service. getCloudStatus stores the answer in cloudStatus and reloads the
 * table, and building a cell copies that value into the row model. A change comes from a tap on
 * the row or from the cell's own switch; both pass through setCloudStatus to the service and
 * through clearDot to the stored new-feature marks. Web addresses come from getCloudURL or from
 * the reply to a switch, and both end in gotoWebViewWithURL.
 */
#include "app/cloud/HVCloudStorageMangerViewController.h"

#include "app/cloud/CloudCommon.h"
#include "app/cloud/CloudKeys.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/color.h"

using namespace cloud;

std::shared_ptr<HVCloudStorageMangerViewController> HVCloudStorageMangerViewController::make(
    const Json::Value& params) {
  auto vc = std::make_shared<HVCloudStorageMangerViewController>();
  vc->deviceModel = deviceParam(params);
  return vc;
}

// Reply blocks capture this instead of the page, so a slow request does not keep a closed page
// alive. It needs a page already owned by a shared_ptr, so it cannot be used in the constructor.
std::weak_ptr<HVCloudStorageMangerViewController> HVCloudStorageMangerViewController::weakSelf() {
  return std::static_pointer_cast<HVCloudStorageMangerViewController>(shared_from_this());
}

std::vector<HVNMoreSettingPtr>& HVCloudStorageMangerViewController::arrayList() {
  // An empty list means not built yet. Later calls return the same models, so an isOpen value set
  // by one method is seen by the others.
  if (arrayList_.empty()) {
    auto row = [](const char* icon, const char* key, uint64_t type) {
      auto m = std::make_shared<HVNMoreSetting>();
      m->iconName = icon;
      m->itemName = L(key);
      m->type = type;
      return m;
    };
    // The order matters: section 0 is handled as the switch and section 1 as the web page in
    // tableViewDidSelectRowAtIndexPath, and the number of entries is the number of sections.
    arrayList_ = {row("ic_cloud_2", "Cloud_Switch", 4), row("ic_cloud_3", "MyCloud", 2)};
  }
  return arrayList_;
}

std::vector<std::string>& HVCloudStorageMangerViewController::settingDescArray() {
  if (settingDescArray_.empty()) settingDescArray_ = {"", ""};
  return settingDescArray_;
}

void HVCloudStorageMangerViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  tableView()->separatorStyle = 0;
  setTitle(L("Cloud_storage"));
  arrayList();
  settingDescArray();
  view()->setBackgroundColor(rgb(249, 249, 249));
  tableView()->setBackgroundColor(rgb(249, 249, 249));
  getCloudStatus();
}

void HVCloudStorageMangerViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  // Asks again at every appearance, so a state changed elsewhere while the page was covered shows
  // on return.
  getCloudStatus();
}

// --- Web calls ---------------------------------------------------------------------------------------------------

void HVCloudStorageMangerViewController::getCloudStatus() {
  auto weak = weakSelf();
  askAboutDevice(serviceURL(kAlarmService, kSwitchStatusPath), deviceModel, Json::Value(Json::objectValue),
                 [weak](const Json::Value& data) {
                   ProgressHUD::dismiss();
                   auto s = weak.lock();
                   if (!s) return;
                   s->cloudStatus = boolOf(member(data, "status"));
                   // The reload waits for a later turn of the main loop and looks the page up
                   // again, because it may be gone by then. Capturing s here would hold the page
                   // until the block had run.
                   dispatch_async(dispatch_get_main_queue(), [weak] {
                     if (auto page = weak.lock()) page->tableView()->reloadData();
                   });
                 });
}

void HVCloudStorageMangerViewController::setCloudStatus(bool on) {
  if (!deviceModel) return;
  auto weak = weakSelf();
  sendCloudSwitch(
      *deviceModel, on ? 1 : 0,
      [weak](bool goToUrl, const std::string& url) {
        // The service may answer a switch with an address to open, and only this step needs the
        // page. The two notifications go out even when the page has closed, so that their
        // observers still learn of the change.
        if (auto s = weak.lock(); s && goToUrl) s->gotoWebViewWithURL(pageAddress(url));
        auto& center = NSNotificationCenter::defaultCenter();
        center.postNotificationName(kRefreshTableView);
        center.postNotificationName(kReloadMyDeviceList);
      },
      [] {
        ProgressHUD::dismiss();
        toastKey("设置失败");
      });
}

void HVCloudStorageMangerViewController::getCloudURL() {
  Json::Value params(Json::objectValue);
  params["lan"] = L("lan");
  auto weak = weakSelf();
  askAboutDevice(
      serviceURL(kOtherService, kMyOwnHttpsPath), deviceModel, params,
      [weak](const Json::Value& data) {
        ProgressHUD::dismiss();
        if (auto s = weak.lock()) s->gotoMyCloudViewWithURLString(textOf(member(data, "goToUrl")));
      },
      "获取我的云存储失败");
}

void HVCloudStorageMangerViewController::gotoMyCloudViewWithURLString(const std::string& url) {
  gotoWebViewWithURL(pageAddress(url));
}

// Expects an address that has already been through pageAddress, as both callers ensure; raw
// addresses from the service go through gotoMyCloudViewWithURLString or are converted by the
// caller. Without a device model the guid is passed as empty.
void HVCloudStorageMangerViewController::gotoWebViewWithURL(const std::string& address) {
  openPurchasePage(*this, address, deviceModel ? deviceModel->deviceGuid : "", false);
}

// --- Rows ---------------------------------------------------------------------------------------------------

std::shared_ptr<UITableViewCell> HVCloudStorageMangerViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                    NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(
      table.dequeueReusableCellWithIdentifier(HVAlarmSettingCell::kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<HVAlarmSettingCell>(HVAlarmSettingCell::kReuseIdentifier);
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
    // Set only when a cell is made; a reused cell still carries it from its creation.
    cell->checkBtnDelegate = std::static_pointer_cast<CheckButtonDelegate>(
        std::static_pointer_cast<HVCloudStorageMangerViewController>(shared_from_this()));
  }
  auto& rows = arrayList();
  // With one row in each section, section plus row is the index into the models: section 1, row 0
  // gives 1. A path beyond the list gets the cell back without new content.
  const size_t at = size_t(path.section + path.row);
  if (at >= rows.size()) return cell;
  auto model = rows[at];
  if (path.row == 0) model->isOpen = cloudStatus;
  const double W = view()->bounds().size.width;
  cell->initContentCells(*model, 44, W);
  cell->HeadlineImageView->setFrame(CGRectMake(0, 0, W, 0.5));
  cell->BlineImageView->setFrame(CGRectMake(0, 43, W, 0.5));
  cell->indexPath = path;
  // The second row's upper line starts at the title's left edge, and the first row's lower line is
  // hidden below, so a single indented line separates the two rows. Both changes must follow the
  // default frames set above.
  if (path.section == 1)
    cell->HeadlineImageView->setFrame(CGRectMake(cell->labelTitle->frame().origin.x, 0, W - 20, 0.5));
  if (path.section == 0) cell->BlineImageView->setHidden(true);

  // New-feature dots, each made once in the page's life. Rebuilding the cell's content drops its subviews, and
  // the table is rebuilt at once by the status reads: the dot goes back while its key still reads "YES".
  const bool switchRow = model->itemName == L("Cloud_Switch");
  const std::string key = switchRow ? kShowCloudStorageSwich : kShowCloudStorageInfo;
  // These references pick the flag and the dot of the row being built, so the code below writes
  // straight to the members of that row.
  bool& added = switchRow ? oneTip : twoTip;
  auto& dot = switchRow ? tipImage : tipImageT;
  const std::string state = defaults().stringForKey(key);
  if (state == "YES") {
    if (!added) {
      dot = std::make_shared<UIImageView>(CGRectMake(right(*cell->labelTitle), 10, 6, 6));
      dot->setImage(UIImage::imageNamed("ic_spot"));
      if (switchRow) dot->setTag(501);
      added = true;
    }
    // A dot hidden by clearDot stays out. For a stored state that is neither "YES" nor "NO",
    // nothing is drawn or removed.
    if (dot && !dot->isHidden()) cell->contentView()->addSubview(dot);
  } else if (state == "NO" && dot) {
    dot->setHidden(true);
    dot->removeFromSuperview();
  }
  return cell;
}

std::shared_ptr<UIView> HVCloudStorageMangerViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 10));
  v->setBackgroundColor(rgb(249, 249, 249));
  return v;
}

std::shared_ptr<UIView> HVCloudStorageMangerViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0));
  v->setBackgroundColor(rgb(249, 249, 249));
  return v;
}

void HVCloudStorageMangerViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  auto& rows = arrayList();
  const size_t at = size_t(path.section + path.row);
  if (at >= rows.size()) return;
  if (path.section == 0) {
    rows[at]->isOpen = !rows[at]->isOpen;
    setCloudStatus(rows[at]->isOpen);
    // Must be set before the reload, because building the cell copies cloudStatus back into the
    // model. With cloudStatus false, a tap sets isOpen to true; without this line the reload would
    // turn it back to false.
    cloudStatus = rows[at]->isOpen;
    clearDot(true);
    table.reloadData();
  } else if (path.section == 1) {
    clearDot(false);
    table.reloadData();
    getCloudURL();
  }
}

// Takes the state given by the cell instead of flipping the stored one, and does not reload the
// table, unlike a tap on the row.
void HVCloudStorageMangerViewController::changeBtnStatus(bool isOn, NSIndexPath indexPath) {
  auto& rows = arrayList();
  const size_t at = size_t(indexPath.section + indexPath.row);
  if (at < rows.size()) rows[at]->isOpen = isOn;
  cloudStatus = isOn;
  setCloudStatus(isOn);
  clearDot(true);
}

void HVCloudStorageMangerViewController::clearDot(bool switchRow) {
  const std::string key = switchRow ? kShowCloudStorageSwich : kShowCloudStorageInfo;
  if (defaults().stringForKey(key) == "YES") {
    // The dot is null when its row was never drawn with one; the key is stored as "NO" all the
    // same.
    if (auto& dot = switchRow ? tipImage : tipImageT) {
      dot->setHidden(true);
      dot->removeFromSuperview();
    }
    defaults().setObject("NO", key);
    defaults().synchronize();
  }
  // Checked on every call, since either row may be the last one cleared. From "YES" and "YES",
  // clearing the switch row gives "NO" and "YES" and nothing more happens; clearing the other row
  // then makes both "NO" and the third key follows.
  if (defaults().stringForKey(kShowCloudStorageSwich) == "NO" &&
      defaults().stringForKey(kShowCloudStorageInfo) == "NO") {
    defaults().setObject("NO", kShowUpdateTipAlarmSetting);
    defaults().synchronize();
  }
}
