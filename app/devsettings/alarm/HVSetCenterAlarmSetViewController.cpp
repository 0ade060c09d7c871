#include "app/devsettings/alarm/HVSetCenterAlarmSetViewController.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/SettingsPage.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/foundation/date.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"

using namespace devsettings;

namespace {

std::string user() { return NSUserDefaults::standardUserDefaults().stringForKey("user"); }
std::string column(const char* key) { return HVDatabaseHelper::sqliteEngine().queryRecords(key, user()).value_or(""); }
// A user signed in from a stored login may have no row yet; the switch would then be lost.
void setColumn(const char* key, const std::string& value) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  const auto rows = db.queryRecordsFromUserInfo();
  if (std::find(rows.begin(), rows.end(), user()) == rows.end()) db.addRecordToUserInfoTable(user());
  db.setUserInfo(user(), key, value);
}

}  // namespace

// --- Row cell ----------------------------------------------------------------------------------------------------

HVSettingAlarmTableViewCell::HVSettingAlarmTableViewCell(const std::string& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleSubtitle, reuseIdentifier) {
  selectionStyle = UITableViewCellSelectionStyleNone;
  const double u = settingsScale(), cw = frame().size.width;
  titleLabel = std::make_shared<UILabel>(CGRectMake(40 * u, 0, cw - 70, 20));
  titleLabel->setFont(UIFont::systemFontOfSize(15));
  titleLabel->setTextColor(rgb(50, 54, 58));
  contentView()->addSubview(titleLabel);
  titleLabelDes = std::make_shared<UILabel>(CGRectMake(40 * u, 21, cw - 70, 20));
  titleLabelDes->setFont(UIFont::systemFontOfSize(12));
  titleLabelDes->setTextColor(rgb(170, 174, 178));
  contentView()->addSubview(titleLabelDes);
  selectBtn = std::make_shared<UIButton>(CGRectMake(cw - 50, 15, 84 * u, 38 * u));
  selectBtn->setBackgroundImage(UIImage::imageNamed("btn_close"), UIControlStateNormal);
  selectBtn->setBackgroundImage(UIImage::imageNamed("btn_open"), UIControlStateSelected);
  selectBtn->setAccessibilityIdentifier("selectBtn");
  contentView()->addSubview(selectBtn);
  BlineImageView = std::make_shared<UIView>(CGRectMake(0, 49, cw, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  contentView()->addSubview(BlineImageView);
}

void HVSettingAlarmTableViewCell::updateCellFrame(double w, double h, NSIndexPath path,
                                                  const std::vector<std::string>& titles,
                                                  const std::vector<std::string>& infos) {
  const double u = settingsScale();
  const CGRect b = selectBtn->frame();
  selectBtn->setFrame(CGRectMake(w - 40 * u - b.size.width, (h - b.size.height) / 2, b.size.width, b.size.height));
  BlineImageView->setFrame(CGRectMake(40 * u, h - 0.5, w - 80 * u, 0.5));
  const size_t row = static_cast<size_t>(path.row);
  titleLabel->setText(row < titles.size() ? titles[row] : "");
  titleLabelDes->setText(row < infos.size() ? infos[row] : "");
  const double th = titleLabel->frame().size.height, dh = titleLabelDes->frame().size.height;
  const double top = (h - th - dh - 2) / 2;
  titleLabel->setFrame(CGRectMake(40 * u, top, w - 70, th));
  titleLabelDes->setFrame(CGRectMake(40 * u, top + th + 1, w - 70, dh));
  selectBtn->setTag(path.row + 1);
  const std::string stored = column("push");
  if (path.row == 0) {
    selectBtn->setSelected(stored != "0");
  } else if (stored == "0") {
    titleLabel->setTextColor(UIColor::lightGrayColor());
    selectBtn->setSelected(false);
    selectBtn->setUserInteractionEnabled(false);
  } else {
    titleLabel->setTextColor(rgb(50, 54, 58));
    selectBtn->setUserInteractionEnabled(true);
    selectBtn->setSelected(column(path.row == 1 ? "voice" : "vibration") == "1");
  }
}

// --- Page --------------------------------------------------------------------------------------------------------

std::shared_ptr<HVSetCenterAlarmSetViewController> HVSetCenterAlarmSetViewController::me() {
  return std::static_pointer_cast<HVSetCenterAlarmSetViewController>(shared_from_this());
}

HVSetCenterAlarmSetViewController::~HVSetCenterAlarmSetViewController() {
  if (timer) timer->invalidate();
}

void HVSetCenterAlarmSetViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  setTitle(L("tips_msg_push_funtion"));
  view()->setBackgroundColor(UIColor::whiteColor());
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, me());
  std::weak_ptr<HVSetCenterAlarmSetViewController> weak = me();
  timer = NSTimer::scheduledTimerWithTimeInterval(kTickSeconds, true, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->showWanErr();
  });
  timer->setFireDate(NSDate::distantFuture());
  arrayList = {L("tips_msg_push"), L("tips_ring"), L("tips_vibrator")};
  infoArrayList = {L("tips_msg_push_switch"), L("tips_msg_push_ring_switch"), L("tips_msg_push_vibrate_switch")};
  push = column("push") == "1";
}

void HVSetCenterAlarmSetViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  if (navigationController()) return;  // covered, not closed
  if (timer) timer->invalidate();
  // Closed: give the listener role up (the account client holds its listener strongly).
  if (listening_) Account::sharedAccountHelper().setPushSwitchDelegate(nullptr);
  listening_ = false;
}

double HVSetCenterAlarmSetViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

std::shared_ptr<UITableViewCell> HVSetCenterAlarmSetViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                   NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVSettingAlarmTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVSettingAlarmTableViewCell>("cellIndentifiy");
  if (!cell->actionAttached) {
    cell->selectBtn->addTarget(me(), &HVSetCenterAlarmSetViewController::checkBtn, UIControlEventTouchUpInside);
    cell->actionAttached = true;
  }
  cell->updateCellFrame(table.frame().size.width, tableViewHeightForRowAtIndexPath(table, path), path, arrayList,
                        infoArrayList);
  return cell;
}

void HVSetCenterAlarmSetViewController::checkBtn(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  const long tag = sender->tag();
  if (tag == 2 || tag == 3) {
    const bool was = sender->isSelected();
    sender->setSelected(!was);
    setColumn(tag == 2 ? "voice" : "vibration", was ? "0" : "1");
    toastKey("operation_success");
    return;
  }
  if (tag != 1) return;
  if (!NSUserDefaults::standardUserDefaults().boolForKey("netCon")) return toastKey("NETQORK_ERROR_PLEASE_MEAKSURE");
  cnt = 0;
  timer->setFireDate(NSDate::date());
  if (sender->isSelected()) {
    pushValue = false;
    controlPush(kPushSwitchStop);
  } else {
    pushValue = true;
    controlPush(kPushSwitchResume);
  }
}

void HVSetCenterAlarmSetViewController::controlPush(int value) {
  ProgressHUD::show("", false);
  auto& account = Account::sharedAccountHelper();
  account.setPushSwitchDelegate(std::static_pointer_cast<QLKPushSwitchDelegate>(me()));
  listening_ = true;
  account.BizAccUpdatePushSwitch(value);
}

void HVSetCenterAlarmSetViewController::showWanErr() {
  if (cnt == 0) {
    cnt = 1;
    return;
  }
  ProgressHUD::dismiss();
  toastKey("NETQORK_ERROR_PLEASE_MEAKSURE");
  timer->setFireDate(NSDate::distantFuture());
}

void HVSetCenterAlarmSetViewController::pushSDKCallBack(int result) {
  onMainWithPage(me(), [result](auto& s) { s.applyReply(result); });
}

void HVSetCenterAlarmSetViewController::applyReply(int result) {
  if (timer) timer->setFireDate(NSDate::distantFuture());
  ProgressHUD::dismiss();
  if (result != 0) return toastKey("error_streamCat");
  toastKey("operation_success");
  setColumn("push", pushValue ? "1" : "0");
  changeBtnStatus(pushValue);
}

void HVSetCenterAlarmSetViewController::changeBtnStatus(bool on) {
  push = on;
  if (tableView) tableView->reloadData();
}
