// The cat-eye's device information page: rows, requests, replies, the pickers and the reply countdown.
#include "app/cateye/storage/HVCMemeryManagementViewController.h"

#include <cstdio>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/PageLater.h"
#include "app/devices/HVDeviceManager.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/main_thread.h"
#include "app/uikit/text_utils.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/window.h"

using namespace cateye;

namespace {

// Rows scale with the screen's short side: 360 points give a row of 68.
double rowHeight() { return shortSide() * 136 / 720; }

// A stored 0 counts as present; only a missing or null entry does not. rowValue needs that
// difference for the battery, where 0 is a real reading.
bool present(const Json::Value& dict, const char* key) { return !safe::objectForKey(dict, key).isNull(); }

// The format must take exactly one double. Text beyond 63 characters is cut by snprintf and does
// not overrun the buffer.
std::string format2(const char* fmt, double v) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

}  // namespace

// --- The storage pop-up's content --------------------------------------------------------------------------------

HVCMemeryAlertView::HVCMemeryAlertView(CGRect frame) : UIView(frame) {}

std::string HVCMemeryAlertView::gigabytes(const std::string& prefix, int32_t megabytes, bool stream) {
  (void)stream;  // both kinds of card read alike: "2 GB", "1.5 GB"
  return prefix + tv::uikit::megabyteSizeText(double(megabytes));
}

std::shared_ptr<HVCMemeryAlertView> HVCMemeryAlertView::initWithFrame(CGRect frame, int32_t used, int32_t total,
                                                                      bool stream) {
  auto v = std::make_shared<HVCMemeryAlertView>(frame);
  v->setBackgroundColor(UIColor::clearColor());
  auto panel = std::make_shared<UIView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  v->addSubview(panel);
  auto grey = UIColor::colorWithRed(0.408, 0.408, 0.408, 1);
  v->usedLabel = std::make_shared<UILabel>(CGRectMake(24, 12, frame.size.width - 48, 26));
  v->usedLabel->setText(gigabytes(text("memory_used"), used, stream));
  v->freeLabel = std::make_shared<UILabel>(CGRectMake(24, 48, frame.size.width - 48, 26));
  // Both sizes are in megabytes, so a total of 2048 with 512 used passes 1536 on as the free
  // space.
  v->freeLabel->setText(gigabytes(text("memory_residue"), total - used, stream));
  for (const auto& l : {v->usedLabel, v->freeLabel}) {
    l->setTextColor(grey);
    l->setNumberOfLines(0);
    v->addSubview(l);
  }
  return v;
}

// Removes the view that holds this content, not just the content, so the surrounding box goes with
// it. Without a superview nothing happens.
void HVCMemeryAlertView::btnClicked() {
  if (auto parent = superview()) parent->removeFromSuperview();
}

// --- Life cycle --------------------------------------------------------------------------------------------------

HVCMemeryManagementViewController::HVCMemeryManagementViewController() {
  // alertArray and typeValue run in parallel: the label at an index belongs to the seconds at the
  // same index, so a new choice must go into both at the same place. For the resolutions the index
  // itself is the value sent to the device, so their order must not change.
  alertArray = {text("5second"), text("10second"), text("15second")};
  typeValue = {"5", "10", "15"};
  storageResolutionArr = {text("HD"), text("SD"), text("LD")};
}

HVCMemeryManagementViewController::~HVCMemeryManagementViewController() {
  NSNotificationCenter::defaultCenter().removeObserver(this);
  // Delayed calls are filed under token_ and not under the page's own address, so they have to be
  // cancelled with the token.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
  if (timer) timer->invalidate();
  // The dialog lies on the window; the last reference may go on a library thread.
  if (progressDialog) tv::uikit::onMainThread([dialog = progressDialog] { dialog->close(); });
}

// Works only while a shared_ptr owns the page, so neither the constructor nor the destructor may
// use it, directly or through weakSelf().
std::shared_ptr<HVCMemeryManagementViewController> HVCMemeryManagementViewController::self() {
  return std::static_pointer_cast<HVCMemeryManagementViewController>(shared_from_this());
}
std::weak_ptr<HVCMemeryManagementViewController> HVCMemeryManagementViewController::weakSelf() { return self(); }
std::string HVCMemeryManagementViewController::number() const { return deviceModel ? deviceModel->deviceGuid : ""; }
// Decides between the two protocols throughout the page. Without a device model the page behaves
// as for a classic cat-eye.
bool HVCMemeryManagementViewController::stream() const { return deviceModel && deviceModel->constyle == "1"; }

void HVCMemeryManagementViewController::onMainQueue(std::function<void(HVCMemeryManagementViewController&)> work) {
  onMainQueueOf(weakSelf(), std::move(work));
}

// The selector text is the key by which cancel() finds the call again, so both places must spell
// it the same way.
void HVCMemeryManagementViewController::after(const std::string& selector, double seconds,
                                              void (HVCMemeryManagementViewController::*action)()) {
  performLater(token_, weakSelf(), selector, seconds, action);
}

void HVCMemeryManagementViewController::cancel(const std::string& selector) { cancelLater(token_, selector); }

// Builds the rows on the first call and returns the live list by reference afterwards. built_
// marks the building as done, so a list that was filtered later is not filled again.
std::vector<HVNMoreSettingPtr>& HVCMemeryManagementViewController::getArrayList() {
  if (built_) return arrayList_;
  built_ = true;
  struct Spec {
    const char *op, *item, *info;
    uint64_t type;
  };
  // The storage row is named as on the cameras' storage pages: the total's own text follows a size there (" Total"
  // after "29.11 GB"), so standing alone as a title it named nothing.
  const Spec specs[] = {{"memeryInfo", "device_list_m", "setting_memery_use_total_info", 3},
                        {"deviceUsage", "device_usage", "device_usage_info", 3},
                        {"catBatteryLevel", "cat_battery_level", "cat_battery_level_info", 3},
                        {"deviceIP", "Setting_device_ip", "Setting_device_ip_info", 3},
                        {"version", "setting_version_device", "setting_version_device_info", 2},
                        {"nRecordTime", "memory_video_time", "memory_video_time_info", 2},
                        {"nStorageResolution", "memory_StorageResolution", "memory_StorageResolution_info", 2},
                        {"bSupportStorageFormat", "format", "setting_memery_formmat_sd_card_info", 2}};
  int i = 0;
  for (const Spec& s : specs) {
    auto row = std::make_shared<HVNMoreSetting>();
    row->iconName = "sense_icon";
    row->operationName = s.op;
    row->itemName = text(s.item);
    row->infoName = text(s.info);
    row->type = s.type;
    // This is the place in the full table and is not renumbered when rows are removed: on a
    // classic cat-eye "version" keeps 4 although it then stands at position 3.
    row->operationIndex = i++;
    row->isCat = true;
    arrayList_.push_back(row);
  }
  if (!stream()) {
    // A classic cat-eye: no address, resolution or format.
    arrayList_.erase(arrayList_.begin() + 6, arrayList_.end());
    // The tail has to go first. With the address row removed before it, everything behind would
    // move up by one, and cutting from position 6 would leave the resolution row in.
    arrayList_.erase(arrayList_.begin() + 3);
  }
  return arrayList_;
}

void HVCMemeryManagementViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  auto table = tableView();
  table->setBackgroundColor(UIColor::whiteColor());
  table->separatorStyle = 0;
  setTitle(text("setting_device_info"));
  getArrayList();
  // The page listens before its first reads go out: a cat-eye on a fast link answers before viewWillAppear.
  CatEyeSdk::shared()->setNbrNWTDDelegate(weakSelf());
  if (stream()) {
    getCatSupportOperation();
    getSTORAGE();
  } else {
    getCatSmartInfo();
  }
  auto& c = NSNotificationCenter::defaultCenter();
  auto me = self();
  c.addObserver(me, &HVCMemeryManagementViewController::applicationDidEnterBackground,
                UIApplicationDidEnterBackgroundNotification);
  c.addObserver(me, &HVCMemeryManagementViewController::applicationDidEnterForeground,
                UIApplicationWillEnterForegroundNotification);
  observing_ = true;
  // The answer to 1043 is the text of the address row; streamReply puts it into deviceIp.
  CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1043, 0);
  getDevcieVersion();
}

void HVCMemeryManagementViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  // Asked before the next statement takes the text role again; afterwards the answer could no
  // longer tell whether a covering page had taken it. viewDidAppear passes the result on to the
  // follower.
  textRoleKept_ = holdsTextRole();
  CatEyeSdk::shared()->setNbrNWTDDelegate(weakSelf());
  // The flag is true only while the page is showing: viewWillDisappear sets it back to false, also
  // when another page merely covers this one.
  defaults().setBool(true, kHVSetting);
  defaults().synchronize();
  if (stream()) streamDict = cachedParams(number());
}

void HVCMemeryManagementViewController::viewDidAppear(bool animated) {
  BaseTableViewController::viewDidAppear(animated);
  placeProgressDialog();  // shown again while the upgrade runs
  // A classic cat-eye's upgrade messages come through a role no covering page takes.
  follower().uncovered(!stream() || textRoleKept_);
}

void HVCMemeryManagementViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (progressDialog) progressDialog->close();  // kept for the page's return; the upgrade goes on
  // Still being on the stack means that another page covers this one and it will return; otherwise
  // it has been popped and the follower is told that it left.
  if (isOnNavigationStack()) {
    follower().covered();
    cancel("progressBoundExpired");  // a call may last: the wait starts again once the page goes on
  } else {
    follower().left();
  }
  ProgressHUD::dismiss();
  // The countdown and the first-read limit must not outlive the visible page, or their error
  // message would appear over whatever is shown next.
  stopTimer();
  cancel("firstReadsExpired");
  defaults().setBool(false, kHVSetting);
  defaults().synchronize();
  hideAlerts();
}

// Goes through the addresses of the members, so pop-ups that were never created are skipped as
// null and only those on screen are hidden.
void HVCMemeryManagementViewController::hideAlerts() {
  for (auto* a : {&waitTimeAlert, &storageResolutionAlert, &sdCardAlert, &formatAlert, &updateAlert, &memeryAlert})
    if (*a && (*a)->isOnShowing()) (*a)->hide();
}

void HVCMemeryManagementViewController::applicationDidEnterForeground() {
  // Lets the return to the foreground act once; a second notification finds observing_ cleared and
  // does nothing.
  if (!observing_) return;
  observing_ = false;
  NSNotificationCenter::defaultCenter().removeObserver(this);
  // Popping can release the navigation stack's reference to this page, so a local one keeps the
  // object alive until the method ends.
  auto keep = self();
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void HVCMemeryManagementViewController::reload() {
  if (auto t = tableView()) t->reloadData();
}

// --- Reading -----------------------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::getCatSupportOperation() {
  streamDict = cachedParams(number());
  std::vector<HVNMoreSettingPtr> rows;
  auto& all = getArrayList();
  // The storage row goes in without asking the parameters, since it also has a text for a missing
  // card.
  if (!all.empty()) rows.push_back(all.front());
  for (const auto& row : all) {
    const std::string& op = row->operationName;
    if (op == "deviceUsage" || op == "catBatteryLevel" || op == "version" || op == "deviceIP") {
      rows.push_back(row);
      continue;
    }
    // A setting is listed only if the device reports it with a value other than -1. A recording
    // time of 10 keeps its row and opens it, 0 keeps it closed, and a missing value drops it.
    const Json::Value& v = member(streamDict, op.c_str());
    if (v.isNull() || intOf(v) == -1) continue;
    row->isOpen = intOf(v) > 0;
    rows.push_back(row);
  }
  // The loop reads arrayList_ itself through a reference, so the kept rows are gathered apart and
  // assigned only after it ends.
  arrayList_ = rows;
}

void HVCMemeryManagementViewController::getSTORAGE() {
  streamDict = cachedParams(number());
  // JsonCpp does not allow access by key on a value such as a string or an array, so anything but
  // an object is replaced before "Version" is written.
  if (!streamDict.isObject()) streamDict = Json::Value(Json::objectValue);
  if (deviceModel) streamDict["Version"] = deviceModel->deviceVersion;
  CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1044, 0);
}

void HVCMemeryManagementViewController::getCatSmartInfo() {
  auto sdk = CatEyeSdk::shared();
  sdk->setNbrNWTDDelegate(weakSelf());
  ProgressHUD::show(text("device_connecting"), false);
  // The limit is armed before the requests go out, and the first answer to either of them cancels
  // it.
  after("firstReadsExpired", kFirstReadBoundSeconds, &HVCMemeryManagementViewController::firstReadsExpired);
  // 1048 brings the card's sizes and the recording time, 1051 the battery level and the version.
  // Each reply is kept in a dictionary of its own.
  sdk->remoteOperationDeviceInfoCat(selectLocalChannel, 1048, "");
  sdk->remoteOperationDeviceInfoCat(selectLocalChannel, 1051, "");
}

// A classic cat-eye that does not answer its first reads: the page shows what it has.
void HVCMemeryManagementViewController::firstReadsExpired() {
  ProgressHUD::dismiss();
  toast("error_streamCat");
}

// Takes over the whole dictionary that updateParam returns, so a value written only into
// streamDict beforehand may be gone afterwards.
void HVCMemeryManagementViewController::updateDeviceInfoDict(const std::string& key, const Json::Value& value) {
  streamDict = updateParam(number(), key, value);
}

// --- Replies -----------------------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  // The work runs later on the main queue, when the callback's reference may no longer be valid,
  // so the closure carries its own copy.
  const Json::Value copy = reply;
  onMainQueue([type, copy](HVCMemeryManagementViewController& s) { s.streamReply(type, copy); });
}

// Answers of a classic cat-eye come in here. classicReply uses the reply itself as the data, while
// streamReply unpacks "result" and "data" from it.
void HVCMemeryManagementViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  const Json::Value copy = reply;
  onMainQueue([type, copy](HVCMemeryManagementViewController& s) { s.classicReply(type, copy); });
}

void HVCMemeryManagementViewController::streamReply(int type, const Json::Value& reply) {
  // Any stream reply ends the countdown, whatever its type or result, because it shows that the
  // cat-eye is answering.
  stopTimer();
  infoDict = reply;
  const long result = intOf(member(reply, "result"));
  const Json::Value& data = member(reply, "data");
  // Upgrade messages leave before the result is judged here; upgradeReply gets the result and the
  // whole reply.
  if (type >= 1016 && type <= 1021) return upgradeReply(type, result, reply);
  if (result == 1) {
    switch (type) {
      case 1001:
        ProgressHUD::dismiss();
        // The parameters are stored first and then read back, so the page shows the same contents
        // that later visits take from the cache.
        storeParams(number(), data);
        streamDict = cachedParams(number());
        dataDict = streamDict;
        return reload();
      case 1002:
      case 1003:
        ProgressHUD::showSuccess(text("settingSuccess"));
        if (type == 1002)
          updateDeviceInfoDict("nStorageResolution", std::to_string(storageSelectedIndex));
        else
          updateDeviceInfoDict("nRecordTime", std::to_string(selectSecondIndex));
        return reload();
      case 1005:
        ProgressHUD::showSuccess(text("formatting_success"));
        // Formatting changes the sizes, so the parameters and the storage figures are both asked
        // for again.
        CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1001, 0);
        getSTORAGE();
        return reload();
      case 1043:
        deviceIp = textOf(data);
        return reload();
      case 1044:
        if (intOf(member(data, "nTotalSize")) != 0)
          ProgressHUD::dismiss();
        else
          toast("noSDCard");
        // Both sizes are stored even when the total is 0, which makes the storage rows change to
        // their text for a missing card.
        updateDeviceInfoDict("nTotalSize", member(data, "nTotalSize"));
        updateDeviceInfoDict("nUsedSize", member(data, "nUsedSize"));
        // Each update above assigns streamDict anew, so the version is put in after them; written
        // earlier, it could be lost.
        if (deviceModel) streamDict["Version"] = deviceModel->deviceVersion;
        return reload();
      default:
        return;
    }
  }
  // Only a refused change or formatting is reported to the user. Other replies without success
  // leave the rows as they are.
  if (result == 0 && (type == 1005 || type == 1002 || type == 1003)) {
    ProgressHUD::dismiss();
    toast("settingFaild");
  }
}

void HVCMemeryManagementViewController::classicReply(int type, const Json::Value& reply) {
  if (type == 1051) {
    // Despite its name, showMemeryInfo holds the battery level and the version; the card's figures
    // are in showInfo, filled by 1048.
    showMemeryInfo = reply;
    cancel("firstReadsExpired");
    ProgressHUD::dismiss();
    return reload();
  }
  if (type == 1048) {
    showInfo = reply;
    cancel("firstReadsExpired");
    // An empty 1048 reply is how a classic cat-eye without a card shows itself here, so it leads
    // to the alert and not to a redraw.
    if (!reply.isObject() || reply.empty()) {
      ProgressHUD::dismiss();
      sdCardAlert = QLAlertView::initWithTitle(text("device_SDCardNoTitle"), text("device_noSDCardAlert"), weakSelf(),
                                               "", text("device_SDCardNoDesBtn"));
      sdCardAlert->setTag(104);
      sdCardAlert->show();
      return;
    }
    ProgressHUD::dismiss();
    return reload();
  }
  ProgressHUD::dismiss();
}

// --- Rows --------------------------------------------------------------------------------------------------------

std::string HVCMemeryManagementViewController::rowValue(const HVNMoreSetting& row) {
  const bool s = stream();
  // On the stream kind both references name the same dictionary; on a classic cat-eye they name
  // the two separate replies. The rows below can then read either kind alike.
  const Json::Value& storage = s ? dataDict : showInfo;
  const Json::Value& version = s ? dataDict : showMemeryInfo;
  const std::string& op = row.operationName;
  const long total = intOf(member(storage, "nTotalSize"));
  if (op == "memeryInfo") {
    if (present(storage, "nTotalSize") && total > 0) return tv::uikit::megabyteSizeText(double(total));
    return text("memory_no_sdCard");
  }
  if (op == "deviceUsage") {
    // A total of 0 must leave here, as the share below divides by it. With 512 used of 2048 the
    // row reads 25.00%.
    if (!present(storage, "nTotalSize") || total <= 0) return text("memory_no_sdCard");
    const float share = float(intOf(member(storage, "nUsedSize"))) / float(total) * 100.0f;
    return text("device_cardUsed") + format2("%.2f", double(share)) + "%";
  }
  if (op == "catBatteryLevel") {
    const char* key = s ? "nBatteryVal" : "BatteryVal";
    if (!present(version, key)) return text("unknown");
    return textOf(member(version, key)) + "%";
  }
  if (op == "version") return textOf(member(version, "Version"));
  if (op == "nRecordTime") {
    const std::string v = textOf(member(storage, "nRecordTime"));
    // Drawing the row also records the choice that the picker will open with. An unknown value
    // such as "7" leaves -1 there, while the row shows the first label.
    selectedIndex = -1;
    for (size_t i = 0; i < typeValue.size(); ++i)
      if (typeValue[i] == v) selectedIndex = int(i);
    return alertArray[selectedIndex < 0 ? 0 : size_t(selectedIndex)];
  }
  if (op == "nStorageResolution") {
    const long v = intOf(member(storage, "nStorageResolution"));
    // The raw value is remembered for the picker even when it is out of range; only the label
    // falls back to the first resolution.
    storageSelectedIndex = int(v);
    if (v < 0 || size_t(v) >= storageResolutionArr.size()) return storageResolutionArr.front();
    return storageResolutionArr[size_t(v)];
  }
  if (op == "deviceIP") return deviceIp;
  return "";
}

// Each setting is a section with a single row, so path.section is the index into the list and a
// header can set one setting apart.
long HVCMemeryManagementViewController::numberOfSectionsInTableView(UITableView&) {
  return long(getArrayList().size());
}
long HVCMemeryManagementViewController::tableViewNumberOfRowsInSection(UITableView&, long) { return 1; }

std::shared_ptr<UITableViewCell> HVCMemeryManagementViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                   NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVAlarmSettingCell>("cellIndentifiy");
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  auto& rows = getArrayList();
  // The list can be shorter than when the table last counted it, so an index beyond its end gets a
  // bare cell.
  if (path.section < 0 || size_t(path.section) >= rows.size()) return cell;
  // rowValue reads dataDict, so the newest parameters are copied over before the cell asks for its
  // text.
  if (stream()) dataDict = streamDict;
  const double w = view()->bounds().size.width, h = rowHeight();
  cell->setFrame(CGRectMake(0, 0, w, h));
  cell->indexPath = path;
  cell->checkBtnDelegate = std::static_pointer_cast<CheckButtonDelegate>(self());
  const auto& row = rows[size_t(path.section)];
  cell->initContentCells(*row, h, w);
  cell->setValueText(rowValue(*row));
  if (cell->HeadlineImageView) cell->HeadlineImageView->setHidden(true);
  // The line above the format row's grey header is left out.
  const bool beforeFormat = size_t(path.section) + 1 < rows.size() &&
                            rows[size_t(path.section) + 1]->operationName == "bSupportStorageFormat";
  if (cell->BlineImageView) cell->BlineImageView->setHidden(stream() && beforeFormat);
  return cell;
}

double HVCMemeryManagementViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return rowHeight();
}

double HVCMemeryManagementViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  auto& rows = getArrayList();
  if (section >= 0 && size_t(section) < rows.size() && rows[size_t(section)]->operationName == "bSupportStorageFormat")
    return unit(24);
  // Stands for no header. A plain 0 makes UIKit's grouped tables use their default height instead.
  return 0.0000001;
}

double HVCMemeryManagementViewController::tableViewHeightForFooterInSection(UITableView&, long) { return 0.0000001; }

std::shared_ptr<UIView> HVCMemeryManagementViewController::tableViewViewForHeaderInSection(UITableView& t,
                                                                                           long section) {
  // Takes the height from the same method that the table asks, so the grey band and the space for
  // it cannot differ.
  auto v = std::make_shared<UIView>(
      CGRectMake(0, 0, view()->bounds().size.width, tableViewHeightForHeaderInSection(t, section)));
  v->setBackgroundColor(UIColor::colorWithRed(0.969, 0.973, 0.976, 1));
  return v;
}

std::shared_ptr<UIView> HVCMemeryManagementViewController::tableViewViewForFooterInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 0.0000001));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

void HVCMemeryManagementViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto& rows = getArrayList();
  if (path.section < 0 || size_t(path.section) >= rows.size()) return;
  const std::string op = rows[size_t(path.section)]->operationName;
  if (op == "version") return checkUpdate();
  if (op == "nRecordTime") return showWaitTimeView();
  if (op == "nStorageResolution") return showStorageResolutionView();
  if (op == "bSupportStorageFormat" && stream()) {
    // Without a card there is nothing to format, so the question is not even asked. A total that
    // is not known yet is expected to read as 0 as well.
    if (intOf(member(streamDict, "nTotalSize")) == 0) return toast("noSDCard");
    showAlertViewWithType();
  }
}

// --- Choices -----------------------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::showWaitTimeView() {
  // selectedIndex was set by rowValue when the row was drawn, so the picker opens on the current
  // value. The tag set below is what alertViewClickedButtonAtIndex uses to tell the pop-ups apart.
  waitTimeAlert = QLAlertView::initWithTableView(text("memory_video_time"), "", weakSelf(), alertArray, selectedIndex,
                                                 text("cancel"), text("confirm"));
  waitTimeAlert->setTag(101);
  waitTimeAlert->show();
}

void HVCMemeryManagementViewController::showStorageResolutionView() {
  storageResolutionAlert =
      QLAlertView::initWithTableView(text("memory_StorageResolution"), "", weakSelf(), storageResolutionArr,
                                     storageSelectedIndex, text("cancel"), text("confirm"));
  storageResolutionAlert->setTag(102);
  storageResolutionAlert->show();
}

void HVCMemeryManagementViewController::showAlertViewWithType() {
  formatAlert = QLAlertView::initWithTitle(text("format"), text("sure to format card"), weakSelf(), text("cancel"),
                                           text("confirm"));
  formatAlert->setTag(103);
  formatAlert->show();
}

void HVCMemeryManagementViewController::showMemeryInfoView() {
  std::shared_ptr<HVCMemeryAlertView> content;
  if (stream()) {
    dataDict = streamDict;
    const long total = intOf(member(dataDict, "nTotalSize"));
    // Without a usable total the page asks for the figures again and opens nothing; the user has
    // to try once more after the reply.
    if (!present(dataDict, "nTotalSize") || total <= 0) {
      toast("reloadDeviceStorgeInfo");
      CatEyeSdk::shared()->QLKSendOperation(selectLocalChannel, 1044, 0);
      return;
    }
    content = HVCMemeryAlertView::initWithFrame(CGRectMake(0, 0, 280, 84),
                                                int32_t(intOf(member(dataDict, "nUsedSize"))), int32_t(total), true);
  } else {
    content =
        HVCMemeryAlertView::initWithFrame(CGRectMake(0, 0, 280, 84), int32_t(intOf(member(showInfo, "nUsedSize"))),
                                          int32_t(intOf(member(showInfo, "nTotalSize"))), false);
  }
  memeryAlert =
      QLAlertView::initWithCustomStyle(4, text("memory_info"), content, weakSelf(), "", text("device_SDCardNoDesBtn"));
  memeryAlert->setTag(105);
  memeryAlert->show();
}

void HVCMemeryManagementViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                      const std::string&, int selectIndex,
                                                                      const std::string&, int) {
  // Only the button at index 1 acts; for the pickers and questions that is the confirming one.
  if (index != 1) return;
  auto sdk = CatEyeSdk::shared();
  switch (alert.tag()) {
    case 101:
    case 102: {
      alert.hide();
      if (selectIndex < 0) return;
      ProgressHUD::show(text("Operation_setting"), false);
      // Takes the text role again before sending, so that the answer to this change arrives at
      // this page.
      sdk->setNbrNWTDDelegate(weakSelf());
      if (stream()) {
        startCountdown(12);
        if (alert.tag() == 102) {
          if (size_t(selectIndex) >= storageResolutionArr.size()) return;
          storageSelectedIndex = selectIndex;
          sdk->QLKSendOperation(selectLocalChannel, 1002, selectIndex);
        } else {
          if (size_t(selectIndex) >= typeValue.size()) return;
          // Despite its name, selectSecondIndex holds seconds. Picking the second entry sends 10,
          // and on success streamReply stores "10", which rowValue matches to the second label.
          selectSecondIndex = int(leadingInt(typeValue[size_t(selectIndex)]));
          sdk->QLKSendOperation(selectLocalChannel, 1003, selectSecondIndex);
        }
      } else if (alert.tag() == 101 && size_t(selectIndex) < typeValue.size()) {
        // A classic cat-eye takes the setting as text, for example "nRecordTime=10".
        sdk->remoteOperationDeviceInfoCat(selectLocalChannel, 1049, "nRecordTime=" + typeValue[size_t(selectIndex)]);
      }
      return;
    }
    case 103:
      alert.hide();
      sdk->QLKSendOperation(selectLocalChannel, 1005, 0);
      HVDeviceManager::sharedInstance()->refreshInfo(true);
      ProgressHUD::show("", false);
      startCountdown(10);
      return;
    case 104:
    case 105:
      alert.hide();
      return;
    case 106:
      alert.hide();
      update(versionNew);
      return;
    default:
      return;
  }
}

// --- The reply countdown -----------------------------------------------------------------------------------------

void HVCMemeryManagementViewController::startCountdown(int seconds) {
  second = seconds;
  silentCountdown_ = false;
  // Ends a countdown that is still running, so two timers never lower the same counter.
  stopTimer();
  // The run loop holds a repeating timer; a weak reference keeps that timer from holding the page
  // as well.
  auto weak = weakSelf();
  timer = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->secondRun();
  });
  // The first step happens at once and not after a second. Starting from 12, it leaves 11, and the
  // step that finds 0 comes 12 seconds after the start.
  timer->fire();
}

void HVCMemeryManagementViewController::stopTimer() {
  if (!timer) return;
  timer->setFireDate(tv::kDistantFutureSeconds);
  timer->invalidate();
  // An empty timer makes a second stop do nothing, so replies, page changes and the countdown's
  // own end can all call this freely.
  timer.reset();
}

void HVCMemeryManagementViewController::secondRun() {
  // Reaching 0 means that no reply stopped the timer in time, so the waiting display is removed
  // and the error shown.
  if (second == 0) {
    stopTimer();
    ProgressHUD::dismiss();
    if (!silentCountdown_) toast("error_streamCat");
    silentCountdown_ = false;
  }
  // After the last step this leaves -1, which is not read again, as startCountdown sets the
  // counter before the next timer runs.
  --second;
}
