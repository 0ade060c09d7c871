/*
 * Builds an alarm settings page whose rows depend on the alarm mode and on what the device
 * supports. rows() makes the list on first use from the mode's keys and the row table, drops what
 * the capability flags rule out, and keeps the result in arrayList until rebuildRows() discards
 * it. The table has one section per row, so a section number is an index into that list. Device
 * state is requested through the SDK after this page has taken the delegate role, while cloud and
 * accessory support come from the cached record and the web service. Those later results remove
 * single rows from the kept list and reload the table.
 */
#include "app/devsettings/alarm/HVSecondAlarmSettingViewController.h"

#include <algorithm>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace alarmsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// The key becomes the row's operationName, by which the other methods find the row; title and info
// are text keys passed through L().
struct RowDef {
  const char *key, *title, *info;
  uint64_t kind;
};

// The order here does not set the order on screen, which comes from modeKeys(). A key that
// modeKeys() names but this table lacks is skipped by rows().
const RowDef kRowDefs[] = {
    {"isSupportingCloudAlarm", "Cloud_storage", "cloudAlarm_description", 2},
    {"bAlarmEnable", "alarm_push", "setting_alarm_pushInfo", 4},
    {"alarmTimeOSE", "protect_time", "protect_time_info_new", 2},
    {"selectAlarmSound", "devset_dev_alarm_sound", "second_customize_alarm", 2},
    {"soundfileLevel", "soundfile_level_setting", "soundfile_level_setting_info", 2},
    {"hideSwitch", "second_Blocking_alarm_switch", "second_common_shotHideAlarm", 4},
    {"setting_select_type", "second_seting_alarmMode", "", 2},
    {"nMDSensitivity", "catch_move_sensitivity", "catch_move_sensitivity_info_new", 2},
    {"track_enable", "track_alarm_switch", "track_alarm_switch_tip", 4},
    {"smd_enable", "track_alarm_switch", "track_human_alarm_switch_tip", 4},
    {"track_sens", "alarm_move_sensitivityOther", "alarm_move_sensitivity_description_new", 2},
    {"track_sec", "alarm_move_backTime", "alarm_move_backTime_description_other", 2},
    {"drawLine", "second_seting_AlarmTripMap", "second_trip_alarm_area", 2},
    {"drawAlarmArea", "second_seting_AlarmIntrusionMap", "second_detection_alarm_area", 2},
    {"setting_smart_alarm", "setting_smart_alarmOther", "setting_smart_alarm_info", 2},
    {"isSupportingThirdAlarm", "setting_alarm_add_third", "setting_alarm_add_third_new", 2},
};

// Indexed by alarm mode, 1 to 5; slot 0 is a filler because modes start at 1. kModeNames below
// follows the same numbering.
const char* const kModeInfo[] = {"",
                                 "select_alarm_mode_motion_tip",
                                 "select_alarm_mode_human_tip",
                                 "setting_face_info",
                                 "select_alarm_mode_intelligence_tip",
                                 "select_alarm_close_tip"};
const char* const kModeNames[] = {
    "", "move_zhence", "alarm_shape_name", "alarm_face_name", "intelligentAnalysis", "alarm_close_name"};

// The rows of each mode before the capability removals.
std::vector<std::string> modeKeys(int mode) {
  // The order of the keys is the order on screen. These seven lead in each mode; the mode's own
  // rows follow, and mode 3 adds none.
  std::vector<std::string> keys = {"isSupportingCloudAlarm", "bAlarmEnable", "alarmTimeOSE",       "selectAlarmSound",
                                   "soundfileLevel",         "hideSwitch",   "setting_select_type"};
  switch (mode) {
    case 1:
      keys.insert(keys.end(), {"nMDSensitivity", "track_enable", "track_sens", "track_sec"});
      break;
    case 2:
      keys.insert(keys.end(), {"smd_enable", "track_sec"});
      break;
    case 4:
      keys.insert(keys.end(), {"drawLine", "drawAlarmArea"});
      break;
    default:
      break;
  }
  keys.push_back("setting_smart_alarm");
  // Mode 5 has no accessory row, which is why rows() skips the accessory query in that mode.
  if (mode != 5) keys.push_back("isSupportingThirdAlarm");
  return keys;
}

}  // namespace

HVSecondAlarmSettingViewController::HVSecondAlarmSettingViewController()
    : sendQueue_(dispatch_queue_create("alarmsettings.relay")) {}

HVSecondAlarmSettingViewController::~HVSecondAlarmSettingViewController() = default;

std::shared_ptr<HVSecondAlarmSettingViewController> HVSecondAlarmSettingViewController::me() {
  return std::static_pointer_cast<HVSecondAlarmSettingViewController>(shared_from_this());
}

std::shared_ptr<AlarmSettingsSdk> HVSecondAlarmSettingViewController::sdk() const { return AlarmSettingsSdk::shared(); }

const std::string& HVSecondAlarmSettingViewController::user() const {
  // The function returns a reference, so the empty text used without a device needs static
  // storage; a local string would be gone by the time the caller read it.
  static const std::string none;
  return deviceModel ? deviceModel->deviceUsername() : none;
}

const std::string& HVSecondAlarmSettingViewController::password() const {
  static const std::string none;
  return deviceModel ? deviceModel->devicePassword() : none;
}

void HVSecondAlarmSettingViewController::readRecordFlags() {
  const std::string number = deviceModel ? deviceModel->deviceGuid : "";
  const Json::Value record = defaults().dictionaryForKey(secondDeviceInfoKey(number));
  isSupportSound = flag(record, "bAlarmSoundSupport");
  isSupportSmartMotionDetection = flag(record, "bSupportSmartMotionDetection");
  isSupportSetSoundfilelevel = flag(record, "bSupportSetSoundfilelevel");
  isSupportSmartMotionTrack = flag(record, "bSupportSmartMotionTrack");
}

void HVSecondAlarmSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  // The flags must be read before the choices of sheetMuArray are built and before the sound file
  // level is requested, as both depend on them.
  readRecordFlags();
  getThirdAlarmSupport = false;
  setTitle(L("alarm_set"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());

  if (type == 1) {
    takeRelayRole();
    sdk()->VTLGetDeviceInfo(selectLocalChannel, user(), password());
  }
  // Holds two or three choices, so a position in it is not a mode number: "close" is at index 2
  // when the human shape choice is present and at index 1 when it is not, while its mode is 5 in
  // both cases.
  sheetMuArray = {L("alarmTypeCatchMove")};
  if (isSupportSmartMotionDetection) sheetMuArray.push_back(L("alarm_shape_type"));
  sheetMuArray.push_back(L("alarm_close_type"));
  // Starting in the closed mode means that rows built before the device has answered contain no
  // sensitivity, tracking or area rows.
  alarmType = 5;
  firstGetSourceData();
  if (isSupportSetSoundfilelevel) getSoundfileLevel();
}

void HVSecondAlarmSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  HVSettingViewController::backToHubIfChannelLost(shared_from_this());
  setSettingShown(true);
  // Taken again at each appearance, because another page, such as HVIPCTurnAlarmTimeViewController
  // when it writes, may have claimed this role in between.
  sdk()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  getCloudAlarmType();
  if (tableView) tableView->reloadData();
}

void HVSecondAlarmSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  // Queued rather than called directly, so it also removes a HUD shown later in the current pass
  // of the main queue.
  dispatch_async(dispatch_get_main_queue(), [] { ProgressHUD::dismiss(); });
  setSettingShown(false);
  for (auto* a : {&sliderAlert, &alarmTypeAlert, &soundfileLevelAlert})
    if (*a) (*a)->hide();
}

void HVSecondAlarmSettingViewController::takeRelayRole() {
  sdk()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
}

void HVSecondAlarmSettingViewController::firstGetSourceData() {
  // The role is taken before the requests go out, so that their answers have this page as
  // receiver.
  takeRelayRole();
  sdk()->VTLGetMdetect(selectLocalChannel, user(), password());
  sdk()->VTLGetIvpSupport(selectLocalChannel, user(), password());
}

void HVSecondAlarmSettingViewController::getSoundfileLevel() {
  takeRelayRole();
  sdk()->VTLSoundfileLevelGet(selectLocalChannel, user(), password());
}

// --- Rows --------------------------------------------------------------------------------------------------------

std::string HVSecondAlarmSettingViewController::modeNameKey(int mode) const {
  // A mode outside 1 to 5 gives an empty key instead of reading past the table.
  return mode >= 1 && mode <= 5 ? kModeNames[mode] : "";
}

int HVSecondAlarmSettingViewController::derivedAlarmType() const {
  // The order of the tests is the priority when several detections are on: with openMD and openSMD
  // both set the mode is 2, and an open area wins over all the others. With none set the mode is
  // 5.
  if (isOpenArea) return 4;
  if (openFace) return 3;
  if (openSMD) return 2;
  if (openMD) return 1;
  return 5;
}

std::vector<HVNMoreSettingPtr>& HVSecondAlarmSettingViewController::rows() {
  // The list is built once and then reused, so a change of mode or capability shows only after
  // rebuildRows(). That call also ends the life of the old list, so a reference returned earlier
  // must not be kept across it.
  if (arrayList) return *arrayList;
  arrayList.emplace();
  auto& list = *arrayList;
  // This check also keeps alarmType within kModeInfo further down. The empty list is kept like a
  // full one, and stays empty until the next rebuild.
  if (alarmType < 1 || alarmType > 5) return list;
  if (alarmType == 4 && !isSupportArea) return list;
  for (const auto& key : modeKeys(alarmType)) {
    const RowDef* def = nullptr;
    for (const auto& d : kRowDefs)
      if (key == d.key) def = &d;
    if (!def) continue;
    auto r = std::make_shared<HVNMoreSetting>();
    r->operationName = def->key;
    r->itemName = L(def->title);
    r->infoName = key == "setting_select_type" ? L(kModeInfo[alarmType]) : L(def->info);
    r->type = def->kind;
    if (key == "alarmTimeOSE" && alarmType == 4 && !isSupportHide) r->type = 3;
    // Switch states are copied at build time; a later change in openPush or in the dictionaries
    // does not reach a row that already exists.
    if (key == "bAlarmEnable") r->isOpen = openPush;
    if (key == "hideSwitch") r->isOpen = flag(hideResultDic, "bEnable");
    if (key == "track_enable") r->isOpen = flag(secondMoveTrackDic, "track_enable");
    if (key == "smd_enable") r->isOpen = flag(secondMoveTrackDic, "smd_enable");
    // Set before any row is dropped, so it is the position in the mode's full list, not the
    // section. With both sound rows dropped, "hideSwitch" keeps operationIndex 5 but stands in
    // section 3.
    r->operationIndex = static_cast<int32_t>(list.size());
    list.push_back(r);
  }
  auto drop = [&list](const std::vector<std::string>& keys) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&keys](const HVNMoreSettingPtr& r) {
                                return std::find(keys.begin(), keys.end(), r->operationName) != keys.end();
                              }),
               list.end());
  };
  if (!isSupportSound) drop({"selectAlarmSound"});
  if (!isSupportSetSoundfilelevel) drop({"soundfileLevel"});
  if (!isSupportHide) drop({"hideSwitch"});
  // Without tracking support the switch and its two values all go. With support but tracking off,
  // the switch stays so that it can be turned on, and only the values go. Mode 2 below follows the
  // same pattern with its own flags.
  if (alarmType == 1) {
    if (!isSupportMoving)
      drop({"track_enable", "track_sens", "track_sec"});
    else if (!openTrack)
      drop({"track_sens", "track_sec"});
  }
  if (alarmType == 2) {
    if (!isSupportSmartMotionTrack)
      drop({"smd_enable", "track_sec"});
    else if (!openShapeTrack)
      drop({"track_sec"});
  }
  // Until the server has answered, the accessory row stays in the list and each rebuild may start
  // the query; afterwards the known result is applied directly.
  if (alarmType != 5) {
    if (!getThirdAlarmSupport)
      queryThirdAlarmDevsFromServer();
    else if (!isSupportingThirdAlarm)
      drop({"isSupportingThirdAlarm"});
  }
  // Its removal of the cloud row runs later on the main queue, so the list returned here can still
  // contain that row.
  checkSupportedCloudAlarm();
  return list;
}

void HVSecondAlarmSettingViewController::rebuildRows() {
  arrayList.reset();
  rows();
}

long HVSecondAlarmSettingViewController::getSetModel(const std::vector<HVNMoreSettingPtr>& list,
                                                     const std::string& key) const {
  // Gives the index of the row above the one with this key, which is the row whose bottom line the
  // cell code hides. A key at index 3 gives 2; a key at index 0, or one not listed, gives -1,
  // which matches no section.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->operationName == key) return static_cast<long>(i) - 1;
  return -1;
}

void HVSecondAlarmSettingViewController::removeRow(const std::string& key) {
  // Changes only a list already built; an unknown key does nothing. The number of sections shrinks
  // with it, so the table has to be reloaded afterwards, as the support checks do.
  if (!arrayList) return;
  auto& list = *arrayList;
  auto it =
      std::find_if(list.begin(), list.end(), [&key](const HVNMoreSettingPtr& r) { return r->operationName == key; });
  if (it != list.end()) list.erase(it);
}

void HVSecondAlarmSettingViewController::reloadLater() {
  std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock())
      if (s->tableView) s->tableView->reloadData();
  });
}

HVNMoreSettingPtr HVSecondAlarmSettingViewController::rowAt(long section) {
  // May build the list as a side effect. Sections beyond it give nullptr, which callers must
  // check.
  auto& list = rows();
  return section >= 0 && section < static_cast<long>(list.size()) ? list[static_cast<size_t>(section)] : nullptr;
}

std::string HVSecondAlarmSettingViewController::valueText(const HVNMoreSetting& row) {
  const std::string& op = row.operationName;
  if (op == "nMDSensitivity") return std::to_string(intValue(member(mdetectDict, "sensitivity"), 0));
  if (op == "track_sens") return std::to_string(intValue(member(secondMoveTrackDic, "track_sens"), 0));
  if (op == "track_sec") return std::to_string(intValue(member(secondMoveTrackDic, "track_sec"), 0)) + L("second");
  if (op == "setting_select_type") return L(modeNameKey(alarmType));
  if (op == "isSupportingCloudAlarm") return L("setting_device_cloudStatus_" + std::to_string(cloudStatus));
  if (op == "soundfileLevel") {
    const Json::Value& level = member(soundfileLevelDict, "soundfile_level");
    const std::string number = deviceModel ? deviceModel->deviceGuid : "";
    // No level has been received yet, so the row shows zero instead of converting a missing value.
    if (level.isNull()) return "0%";
    return std::to_string(volumePercentForLevel(static_cast<int>(intValue(level, 0)),
                                                defaults().stringForKey(soundfileLevelTypeKey(number)))) +
           "%";
  }
  if (op == "alarmTimeOSE") {
    // Before the motion detection record has arrived the row stays blank instead of showing a
    // made-up window.
    if (!mdetectDict.isObject() || mdetectDict.empty()) return "";
    const Json::Value& task = member(mdetectDict, "task");
    if (flag(task, "bAllTime")) return L("protect_time_allday");
    // The remote channel counts from 1 and the array from 0: channel 3 reads times[2] and needs at
    // least three entries. A channel below 1 or past the end gives a blank value.
    const int remote = sdk()->secondGetNRemoteChannel(selectLocalChannel);
    const Json::Value& times = member(task, "time");
    if (!times.isArray() || remote < 1 || remote - 1 >= static_cast<int>(times.size())) return "";
    const Json::Value& t = times[remote - 1];
    const std::string text = changeLowTen(member(t, "begin_hour")) + ":" + changeLowTen(member(t, "begin_min")) + "-" +
                             changeLowTen(member(t, "end_hour")) + ":" + changeLowTen(member(t, "end_min"));
    // A window that spans the whole day reads as "all day" even when the bAllTime flag is not set.
    return text == "00:00-23:59" ? L("protect_time_allday") : text;
  }
  return "";
}

// --- Table -------------------------------------------------------------------------------------------------------

long HVSecondAlarmSettingViewController::numberOfSectionsInTableView(UITableView&) {
  return static_cast<long>(rows().size());
}

double HVSecondAlarmSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

double HVSecondAlarmSettingViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  auto r = rowAt(section);
  if (!r) return 1e-8;
  const std::string& op = r->operationName;
  // A gap opens a new group of rows. The mode group starts at "hideSwitch" where that row is
  // supported and otherwise at "setting_select_type", so the gap moves when the switch is dropped.
  const bool gap = op == "bAlarmEnable" || op == "setting_smart_alarm" || op == "isSupportingThirdAlarm" ||
                   (isSupportHide ? op == "hideSwitch" : op == "setting_select_type");
  return gap ? settingsScale() * 24 : 1e-8;
}

std::shared_ptr<UIView> HVSecondAlarmSettingViewController::tableViewViewForHeaderInSection(UITableView& table,
                                                                                            long section) {
  const double h = tableViewHeightForHeaderInSection(table, section);
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, table.frame().size.width, h));
  v->setBackgroundColor(UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  return v;
}

std::shared_ptr<UITableViewCell> HVSecondAlarmSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                    NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVSecondSettingCell>(
      table.dequeueReusableCellWithIdentifier(HVSecondSettingCell::kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<HVSecondSettingCell>();
    // Set only on creation, since a cell taken from the reuse queue already has it.
    cell->checkBtnDelegate = std::static_pointer_cast<SecondCheckButtonDelegate>(me());
  }
  auto row = rowAt(path.section);
  if (!row) return cell;
  const double h = tableViewHeightForRowAtIndexPath(table, path);
  cell->initContentCells(*row, h, table.frame().size.width);
  cell->indexPath = path;
  cell->layoutValue(valueText(*row));
  // Set for each cell in both directions, because a reused cell may come from another section.
  cell->HeadlineImageView->setHidden(path.section != 0);
  const auto& list = rows();
  // These rows have a gap above them, so the row before each one loses its bottom line.
  for (const char* key : {"bAlarmEnable", "hideSwitch", "setting_smart_alarm"})
    if (getSetModel(list, key) == path.section) cell->BlineImageView->setHidden(true);
  const std::string number = deviceModel ? deviceModel->deviceGuid : "";
  // The tip marks the cloud row only while cloud storage is supported and the flag stored for this
  // device is still unset.
  const bool tip = row->operationName == "isSupportingCloudAlarm" && isSupportingCloudAlarm &&
                   !defaults().boolForKey(showUpdateTipKey(number));
  cell->tipImage->setHidden(!tip);
  if (tip) cell->contentView()->bringSubviewToFront(cell->tipImage);
  return cell;
}

// --- Cloud and accessory checks ----------------------------------------------------------------------------------

void HVSecondAlarmSettingViewController::getCloudAlarmType() {
  ProgressHUD::show("", true);
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = deviceModel ? deviceModel->deviceGuid : "";
  std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kCloudDetailPath), "", params,
      [weak](const Json::Value& data) {
        // Dismissed before the page is checked, so the HUD goes away even if the page no longer
        // exists.
        ProgressHUD::dismiss();
        auto s = weak.lock();
        if (!s) return;
        // An answer without a status keeps the previous one. Reloading is enough here, as
        // valueText() reads cloudStatus when the cell is drawn.
        s->cloudStatus = static_cast<int>(intValue(member(data, "status"), s->cloudStatus));
        if (s->tableView) s->tableView->reloadData();
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toast(e.errormsg);
      });
}

void HVSecondAlarmSettingViewController::checkSupportedCloudAlarm() {
  const Json::Value params = cachedParams(deviceModel ? deviceModel->deviceGuid : "");
  // Only the value 1 counts as support; a missing key reads as 0.
  const bool supported = intValue(member(params, "bSupportHomeCloud"), 0) == 1;
  isSupportingCloudAlarm = supported;
  std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
  // rows() calls this while its caller is about to use the list, so the removal waits for a later
  // main-queue pass instead of shifting the rows under that caller.
  dispatch_async(dispatch_get_main_queue(), [weak, supported] {
    auto s = weak.lock();
    if (!s) return;
    if (!supported) s->removeRow("isSupportingCloudAlarm");
    if (s->tableView) s->tableView->reloadData();
  });
}

void HVSecondAlarmSettingViewController::queryThirdAlarmDevsFromServer() {
  // One query at a time: every rebuild asks again until one has been answered.
  if (thirdQueryInFlight_) return;
  thirdQueryInFlight_ = true;
  std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kThirdAlarmPath), kThirdAlarmPath, Json::Value(Json::objectValue),
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        s->thirdQueryInFlight_ = false;
        const Json::Value& kinds = member(data, "thirdAlarm");
        if (kinds.isArray())
          defaults().setObject(kinds, kThirdAlarmDevs);
        else
          defaults().removeObjectForKey(kThirdAlarmDevs);
        defaults().synchronize();
        s->checkSupportedThirdAlarm();
        // From here on a rebuild uses the stored result and no longer asks the server.
        s->getThirdAlarmSupport = true;
      },
      [weak](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        // Freed on failure too, or no later query could start. getThirdAlarmSupport stays false,
        // so the next rebuild outside mode 5 asks again.
        s->thirdQueryInFlight_ = false;
        s->isSupportingThirdAlarm = false;
        s->reloadLater();
      });
}

void HVSecondAlarmSettingViewController::checkSupportedThirdAlarm() {
  isSupportingThirdAlarm = false;
  const Json::Value kinds = defaults().objectForKey(kThirdAlarmDevs);
  if (kinds.isArray()) {
    std::string deviceType;
    auto& devices = HVDeviceManager::sharedInstance()->devDict;
    auto it = devices.find(defaults().stringForKey(kGuid));
    if (it != devices.end() && it->second) deviceType = it->second->deviceType;
    // An entry matches when the device type begins with it: "AB" matches "AB12" but not "XAB1".
    // Entries that are not strings are skipped, and an unknown device type matches nothing.
    for (const auto& k : safe::elements(kinds))
      if (k.isString() && !deviceType.empty() && deviceType.rfind(safe::text(k).value_or(""), 0) == 0) {
        isSupportingThirdAlarm = true;
        break;
      }
    if (!isSupportingThirdAlarm) removeRow("isSupportingThirdAlarm");
    if (tableView) tableView->reloadData();
    ProgressHUD::dismiss();
    return;
  }
  // Reached when no list is stored, which counts as no accessory support.
  removeRow("isSupportingThirdAlarm");
  if (tableView) tableView->reloadData();
}

void HVSecondAlarmSettingViewController::getShowCloudView(const std::shared_ptr<DeviceInfoModel>& model) {
  if (!model) return;
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = model->deviceGuid;
  std::weak_ptr<HVSecondAlarmSettingViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kCloudShowBallPath), kCloudShowBallPath, params,
      [weak, model](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        Json::Value p(Json::objectValue);
        p["deviceGuid"] = model->deviceGuid;
        // The purchase page opens only when the server says so and supplies its address; any other
        // answer, and a failed request, lead to the cloud centre, so the tap is not left without a
        // result while this page exists.
        if (boolValue(member(data, "isShow"))) {
          p["buyCloudURL"] = textValue(member(data, "url"));
          s->openPage("HVCloudOpenViewController", p);
        } else {
          s->openPage("HVCloudCenterViewController", p);
        }
      },
      [weak, model](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        Json::Value p(Json::objectValue);
        p["deviceGuid"] = model->deviceGuid;
        s->openPage("HVCloudCenterViewController", p);
      });
}
