#include "app/doorbell/settings/BellDeviceDetailViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"

using namespace bellset;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

struct ReadDef {
  int code;
  long row;
  const char* cacheKey;
};

const ReadDef kReads[] = {{kReadBattery, 0, "nBatteryVal"},
                          {kReadAddress, 2, "IP"},
                          {kReadQuality, 3, "nNetQuality"},
                          {kReadGateway, 4, "GateWay"},
                          {kReadResolution, 5, "CloudRecResolution"}};

const ReadDef* readOf(int code) {
  for (const auto& r : kReads)
    if (r.code == code) return &r;
  return nullptr;
}

// A value the bell answers is shown as text: a number or a text, nothing else.
bool scalar(const Json::Value& v) { return v.isString() || v.isNumeric() || v.isBool(); }

// A text the bell sends (a number shown as its digits); "" for anything else.
std::string bellText(const Json::Value& v) { return v.isBool() ? "" : safe::text(v).value_or(""); }

// Battery and quality are percentages: a level outside 0-100 reads as a missing one.
std::string percentText(const Json::Value& v) {
  const auto level = safe::integer(v, 0L, 100L);
  return level ? std::to_string(*level) : "";
}

}  // namespace

std::string BellDeviceDetailViewController::qualityWord(long q) {
  return L(q <= 40 ? "bell_low" : q <= 70 ? "bell_middle" : "bell_high");
}

std::string BellDeviceDetailViewController::batteryImageName(long level) {
  if (level <= 10) return "batteryM-10%";
  if (level <= 25) return "batteryM-25%";
  if (level <= 50) return "batteryM-50%";
  if (level <= 75) return "batteryM-75%";
  return "batteryM-100%";
}

std::vector<HVNMoreSettingPtr>& BellDeviceDetailViewController::arrayList() {
  if (rows_) return *rows_;
  rows_.emplace();
  const Json::Value cache = defaults().dictionaryForKey(bellDeviceInfoKey(deviceNumber()));
  auto text = [&](const char* key) { return bellText(devsettings::member(cache, key)); };
  const char* const titles[][2] = {
      {"cat_battery_level", "bell_residue_battery"},   {"bell_set_ID", "bell_set_DeviceID"},
      {"Setting_device_ip", "Setting_device_ip_info"}, {"bell_net_quality", "bell_netQuality_show"},
      {"bell_net_number", "bell_gateway_value"},       {"memory_StorageResolution", "memory_StorageResolution_info"}};
  const std::string details[] = {
      percentText(devsettings::member(cache, "nBatteryVal")), deviceNumber(),  text("IP"),
      qualityWord(recordIntIn(cache, "nNetQuality", 0, 100)), text("GateWay"), text("CloudRecResolution")};
  for (int i = 0; i < 6; ++i) {
    auto r = makeRow("", titles[i][0], titles[i][1], 3, i);
    r->detailText = details[i];
    rows_->push_back(r);
  }
  return *rows_;
}

std::vector<HVNMoreSettingPtr>& BellDeviceDetailViewController::secondArrayList() {
  if (versionRows_) return *versionRows_;
  versionRows_.emplace();
  auto r = makeRow("alarm_type_icon", "setting_version_device", "bell_current_version", 3, 0);
  const std::string version = deviceModel ? deviceModel->deviceVersion : "";
  r->detailText = version.empty() ? "" : "V" + version;
  versionRows_->push_back(r);
  return *versionRows_;
}

void BellDeviceDetailViewController::viewDidLoad() {
  BellSettingPage::viewDidLoad();
  allDetailMuDic = Json::Value(Json::objectValue);
  setTitle(L("title_device_info"));
  auto weak = weakPage();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto s = std::static_pointer_cast<BellDeviceDetailViewController>(weak.lock())) s->getDeviceDetailData();
  });
}

void BellDeviceDetailViewController::getDeviceDetailData() {
  auto facade = BellSettingsFacade::shared();
  facade->setNbrNWTDDelegate(weakPage());
  for (const auto& r : kReads) facade->QLKSendOperation(1, r.code, 0);
}

void BellDeviceDetailViewController::handleReply(int code, const Json::Value& reply) {
  const ReadDef* read = readOf(code);
  if (!read) return;
  const Json::Value& data = devsettings::member(reply, "data");
  if (resultOf(reply) != 1 || !scalar(data)) return toastKey("error_streamCat");
  auto& rows = arrayList();
  const std::string text = code == kReadBattery ? percentText(data) : bellText(data);
  rows[size_t(read->row)]->detailText =
      code == kReadQuality ? qualityWord(safe::integer(data, 0L, 100L).value_or(0)) : text;
  tableView()->reloadData();
  allDetailMuDic[read->cacheKey] = data;
  // The entry becomes what the bell has told since the page opened.
  defaults().setObject(allDetailMuDic, bellDeviceInfoKey(deviceNumber()));
  defaults().synchronize();
}

long BellDeviceDetailViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  return long(section == 0 ? arrayList().size() : secondArrayList().size());
}

double BellDeviceDetailViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 0 ? 1e-7 : unit() * 24;
}

std::shared_ptr<UIView> BellDeviceDetailViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, section == 0 ? 0 : unit() * 24));
  v->setBackgroundColor(section == 0 ? UIColor::whiteColor()
                                     : UIColor::colorWithRed(247 / 255.0, 248 / 255.0, 249 / 255.0, 1));
  return v;
}

std::shared_ptr<UITableViewCell> BellDeviceDetailViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                NSIndexPath path) {
  auto& rows = path.section == 0 ? arrayList() : secondArrayList();
  if (path.row < 0 || path.row >= long(rows.size())) return std::make_shared<UITableViewCell>();
  const HVNMoreSetting& row = *rows[size_t(path.row)];
  auto cell = rowCell(table, row, path);
  cell->HeadlineImageView->setHidden(true);
  if (path.section == 0 && path.row == 0) {
    // The level shows as a picture only.
    const std::string name = batteryImageName(intOf(Json::Value(row.detailText), 0));
    auto image = UIImage::imageNamed(name);
    const CGSize s = image ? image->size() : CGSize{0, 0};
    const double w = view()->bounds().size.width, h = unit() * 136;
    auto battery =
        std::make_shared<UIImageView>(CGRectMake(w - unit() * 40 - s.width, (h - s.height) / 2, s.width, s.height));
    battery->setImage(image);
    battery->setAccessibilityIdentifier("batteryImageView");
    cell->contentView()->addSubview(battery);
    cell->desLabelTitle->setHidden(true);
  }
  return cell;
}
