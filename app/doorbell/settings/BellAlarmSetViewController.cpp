#include "app/doorbell/settings/BellAlarmSetViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/doorbell/settings/BellSettingsKeys.h"
#include "platform/foundation/user_defaults.h"

using namespace bellset;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

struct SwitchDef {
  const char* key;
  int code;
  bool boolean;  // kept in the record as a boolean (else as the number sent)
};

// The switch rows of section 1 (rows 0-2) and section 2 (rows 0-2).
const SwitchDef kDetection[] = {
    {"bPirEnable", kPirEnable, true}, {"bSMDEnable", kSmdEnable, true}, {"bPowerSaving", kPowerSaving, true}};
const SwitchDef kNotices[] = {{"bKnockDoorNotice", kKnockNotice, false},
                              {"bDismantleAlarmEnable", kTamperAlarm, true},
                              {"bFriendAlarmEnable", kLingerAlarm, true}};

struct ChoiceDef {
  const char* key;
  int code;
};

const ChoiceDef& choiceOf(long tag) {
  static const ChoiceDef kChoices[] = {{"PirTime", kPirTime}, {"nPirInterval", kPirInterval}, {"nRecTime", kRecTime}};
  return kChoices[std::clamp(tag - BellAlarmSetViewController::kPirTimeTag, 0L, 2L)];
}

constexpr long kMaxSeconds = 3600;

std::string pirTimeText(long v) {
  return v == 0 ? L("Immediately") : formatText(L("bell_beforeDoor_time"), std::to_string(v));
}

}  // namespace

std::vector<int> BellAlarmSetViewController::choiceValues(long tag) {
  if (tag == kPirTimeTag) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  if (tag == kIntervalTag) return {0, 15, 30, 60};
  if (tag == kRecTimeTag) return {6, 10, 15};
  return {};
}

std::vector<std::string> BellAlarmSetViewController::choiceTitles(long tag) {
  std::vector<std::string> out;
  for (int v : choiceValues(tag)) out.push_back(tag == kPirTimeTag ? pirTimeText(v) : std::to_string(v) + L("second"));
  return out;
}

std::vector<HVNMoreSettingPtr>& BellAlarmSetViewController::arrayList() {
  if (arrayList_) return *arrayList_;
  arrayList_.emplace();
  auto cloud = makeRow("", "Cloud_storage", "cloudAlarm_description", 2, 0, "cloudAlarm");
  cloud->detailText = L("cloud_Already_opened");
  arrayList_->push_back(cloud);
  return *arrayList_;
}

std::vector<HVNMoreSettingPtr>& BellAlarmSetViewController::threeArrayList() {
  if (threeArrayList_) return *threeArrayList_;
  threeArrayList_.emplace();
  auto& out = *threeArrayList_;
  const Json::Value& r = paramMuDic->values;
  auto pir = makeRow("", "bell_body_alarm", "bell_detection_moveAlarm", 4, 0, "bPirEnable");
  out.push_back(pir);
  if (!recordBool(r, "bPirEnable")) return out;  // detection off: its one row, as a switch that is off
  pir->isOpen = true;
  auto smd = makeRow("", "setting_switch_SMD", "setting_switch_SMD_info", 4, 1, "bSMDEnable");
  smd->isOpen = recordBool(r, "bSMDEnable");
  auto saving = makeRow("", "bell_set_powersaving", "bell_set_reduceAlarms", 4, 2, "bPowerSaving");
  saving->isOpen = recordBool(r, "bPowerSaving");
  auto lead = makeRow("", "hongwai_time", "bell_doorWait_time", 2, 3, "PirTime");
  // Times the bell cannot hold read as missing ones: the lead time is 0 to 10 s, the others at most an hour.
  lead->detailText = pirTimeText(recordIntIn(r, "PirTime", 0, 10));
  auto interval = makeRow("", "bell_alarmRecord_interval", "bell_alarmStop_time", 2, 4, "nPirInterval");
  interval->detailText = std::to_string(recordIntIn(r, "nPirInterval", 0, kMaxSeconds)) + L("second");
  auto length = makeRow("", "bell_alarmVideo_playTime", "bell_alarmRecord_timeLong", 2, 5, "nRecTime");
  length->detailText = std::to_string(recordIntIn(r, "nRecTime", 0, kMaxSeconds)) + L("second");
  out.insert(out.end(), {smd, saving, lead, interval, length});
  return out;
}

std::vector<HVNMoreSettingPtr>& BellAlarmSetViewController::fourArrayList() {
  if (fourArrayList_) return *fourArrayList_;
  fourArrayList_.emplace();
  const Json::Value& r = paramMuDic->values;
  const char* const titles[][2] = {{"bell_knockDoor_sendAlarm", "bell_knock_pushAlarm"},
                                   {"bell_break_alarm", "bell_testBreak_alarm"},
                                   {"bell_longTime_alarm", "c_setting_bFriendAlarmEnable_info"}};
  for (int i = 0; i < 3; ++i) {
    auto row = makeRow("", titles[i][0], titles[i][1], 4, i, kNotices[i].key);
    row->isOpen = recordBool(r, kNotices[i].key);
    fourArrayList_->push_back(row);
  }
  return *fourArrayList_;
}

void BellAlarmSetViewController::rebuildRows() {
  arrayList_.reset(), threeArrayList_.reset(), fourArrayList_.reset();
  tableView()->reloadData();
}

HVNMoreSettingPtr BellAlarmSetViewController::rowAt(long section, long row) {
  auto& list = section == 0 ? arrayList() : section == 1 ? threeArrayList() : fourArrayList();
  return row >= 0 && row < long(list.size()) ? list[size_t(row)] : nullptr;
}

void BellAlarmSetViewController::viewDidLoad() {
  BellSettingPage::viewDidLoad();
  setTitle(L("alarm_set"));
}

long BellAlarmSetViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (section == 0) return long(arrayList().size());
  return long(section == 1 ? threeArrayList().size() : fourArrayList().size());
}

double BellAlarmSetViewController::tableViewHeightForHeaderInSection(UITableView&, long section) {
  return section == 0 ? 1e-7 : unit() * 24;
}

std::shared_ptr<UIView> BellAlarmSetViewController::tableViewViewForHeaderInSection(UITableView&, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, section == 0 ? 0 : unit() * 24));
  v->setBackgroundColor(section == 0 ? UIColor::whiteColor()
                                     : UIColor::colorWithRed(247 / 255.0, 248 / 255.0, 249 / 255.0, 1));
  return v;
}

std::shared_ptr<UITableViewCell> BellAlarmSetViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                            NSIndexPath path) {
  auto row = rowAt(path.section, path.row);
  if (!row) return std::make_shared<UITableViewCell>();
  auto cell = rowCell(table, *row, path);
  cell->HeadlineImageView->setHidden(true);
  return cell;
}

void BellAlarmSetViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  takeReceiver();
  if (path.section == 0) {
    if (path.row != 0) return;
    Json::Value p(Json::objectValue);
    p["isBell"] = true;
    if (deviceModel) p["deviceModel"] = deviceModel->dictionary();
    return pushScreen(*this, "HVCloudCenterViewController", p, true);
  }
  if (path.section == 1 && path.row >= 3) {
    if (path.row == 3) return showChoice(kPirTimeTag);
    if (path.row == 4)
      return recordBool(paramMuDic->values, "bPowerSaving") ? showQuestion(kPowerSavingTag) : showChoice(kIntervalTag);
    if (path.row == 5) return showChoice(kRecTimeTag);
    return;
  }
  switchChange(path.section, path.row);
}

void BellAlarmSetViewController::changeBtnStatus(bool, NSIndexPath indexPath) {
  takeReceiver();
  switchChange(indexPath.section, indexPath.row);
}

void BellAlarmSetViewController::switchChange(long section, long row) {
  if ((section != 1 && section != 2) || row < 0 || row > 2) return;
  auto model = rowAt(section, row);
  if (!model) return;
  // The value sent is the opposite of what the row holds, whatever the switch reports.
  const int value = model->isOpen ? 0 : 1;
  if (section == 1 && row == 1 && !model->isOpen && !defaults().boolForKey(kBellBodyAlarm)) {
    defaults().setBool(true, kBellBodyAlarm);
    defaults().synchronize();
    return showQuestion(kSmdTipTag);
  }
  if (section == 2 && row == 0 && !model->isOpen && !defaults().boolForKey(kBellDoorKnock)) {
    defaults().setBool(true, kBellDoorKnock);
    defaults().synchronize();
    return showQuestion(kKnockTipTag);
  }
  const SwitchDef& d = section == 1 ? kDetection[row] : kNotices[row];
  if (d.code == kPowerSaving) isJump = false;
  writeSetting(Change{d.key, value, d.code, 1, d.boolean});
}

void BellAlarmSetViewController::showChoice(long tag) {
  const std::vector<int> values = choiceValues(tag);
  const long current = recordInt(paramMuDic->values, choiceOf(tag).key);
  const auto it = std::find(values.begin(), values.end(), int(current));
  const int selected = it == values.end() ? -1 : int(it - values.begin());
  commonAlert = QLAlertView::initWithTableView(
      "", "",
      std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this())),
      choiceTitles(tag), selected, L("cancel"), L("confirm"));
  commonAlert->setTag(tag);
  commonAlert->show();
}

void BellAlarmSetViewController::showQuestion(long tag) {
  auto self =
      std::static_pointer_cast<QLAlertViewDelegate>(std::static_pointer_cast<BellSettingPage>(shared_from_this()));
  if (tag == kPowerSavingTag)
    commonAlert = QLAlertView::initWithTitle("", L("bell_set_Close_PowerSaving"), self, L("cancel"), L("sure"));
  else
    commonAlert =
        QLAlertView::initWithTitle(L("Tip"), L(tag == kSmdTipTag ? "bell_body_test" : "bell_knock_test"), self,
                                   L("setting_switch_SMDT_first_tip_cancel"), L("setting_switch_SMDT_first_tip_sure"));
  commonAlert->setTag(tag);
  commonAlert->show();
}

void BellAlarmSetViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                               int selectIndex, const std::string&, int) {
  const long tag = alert.tag();
  if (index != 1) {
    // A tip answered "no": the switch the user moved shows the record again.
    if (tag == kSmdTipTag || tag == kKnockTipTag) tableView()->reloadData();
    return;
  }
  switch (tag) {
    case kPirTimeTag:
    case kIntervalTag:
    case kRecTimeTag: {
      alert.hide();
      const std::vector<int> values = choiceValues(tag);
      // A list confirmed with nothing chosen sends nothing.
      if (selectIndex < 0 || selectIndex >= int(values.size())) return;
      const ChoiceDef& c = choiceOf(tag);
      return writeSetting(Change{c.key, values[size_t(selectIndex)], c.code, selectLocalChannel, false});
    }
    case kSmdTipTag:
      alert.hide();
      return writeSetting(Change{"bSMDEnable", 1, kSmdEnable, 1, true});
    case kPowerSavingTag:
      alert.hide();
      isJump = true;
      return writeSetting(Change{"bPowerSaving", 0, kPowerSaving, 1, true});
    case kKnockTipTag: {
      alert.hide();
      auto row = rowAt(2, 0);
      return writeSetting(Change{"bKnockDoorNotice", row && row->isOpen ? 0 : 1, kKnockNotice, 1, false});
    }
    default:
      return;
  }
}

void BellAlarmSetViewController::changeApplied(const Change& change, bool) {
  // Power saving off after the question: the interval may now be chosen.
  if (change.code == kPowerSaving && change.value == 0 && isJump) {
    isJump = false;
    showChoice(kIntervalTag);
  }
}
