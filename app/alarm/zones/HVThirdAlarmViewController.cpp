/*
 * Shows one table row per accessory and a last row that opens the pairing page. Taps on a cell
 * travel through its delegate to cellItemDidSelected, which either opens that page or sends a
 * switch change to the port. Answers come back through the refresh callbacks, which read the
 * port's list again into thirdAlarmDevArray and queue a table reload on the main queue. The row
 * index ties it all together: it is the position in thirdAlarmDevArray, the tag of the check
 * button and the index given to the port, and an index equal to the array's size means the add
 * row.
 */
#include "app/alarm/zones/HVThirdAlarmViewController.h"

#include <cstdio>

#include "app/alarm/zones/HVThirdAlarmDevConfigViewController.h"
#include "app/alarm/zones/ZonesCommon.h"
#include "app/alarm/zones/ZonesSdk.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using zones::defaults;
using zones::rgb;
using zones::text;

// --- Cell -----------------------------------------------------------------------------------------------------------

HVThirdAlarmTableViewCell::HVThirdAlarmTableViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
  // A cell of the default style, which the add row uses, has no detail label.
  if (detailTextLabel()) detailTextLabel()->setFont(UIFont::systemFontOfSize(13));
  const double w = bounds().size.width;
  topDivider = std::make_shared<UIView>(CGRectMake(0, 0, w, 0.5));
  bottomDivider = std::make_shared<UIView>(CGRectMake(0, bounds().size.height - 1, w, 1));
  for (const auto& d : {topDivider, bottomDivider}) {
    d->setBackgroundColor(rgb(236, 238, 240));
    // The cell may be resized after construction; the mask makes both dividers follow its width.
    d->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    addSubview(d);
  }
}

// The state is kept even when there is no check button yet, and resetWithType applies it to the
// button it makes.
void HVThirdAlarmTableViewCell::setChecked(bool checked) {
  if (checkBtn) checkBtn->setSelected(checked);
  checked_ = checked;
}

void HVThirdAlarmTableViewCell::toggle() { setChecked(!checked_); }

// Cells are reused, so this puts back whatever an earlier row may have left. Type 4 is an
// accessory row with a check button and a door button, type 2 gets the disclosure arrow, and other
// types get no accessory. checked_ and isDoorAPreset are read here, so both must be set before the
// call.
void HVThirdAlarmTableViewCell::resetWithType(int type, long row, double height) {
  // Only the first row draws its top line; the others sit under the bottom line of the row above.
  topDivider->setHidden(row != 0);
  bottomDivider->setFrame(CGRectMake(0, height - 0.5, bounds().size.width, 0.5));
  accessoryView.reset();
  accessoryType = type == 2 ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone;
  if (type != 4) {
    // A cell that was an accessory row before still owns its door button.
    if (doorABtn) doorABtn->setHidden(true);
    return;
  }
  auto me = std::static_pointer_cast<HVThirdAlarmTableViewCell>(shared_from_this());
  const double w = bounds().size.width;
  // The check button is made anew on each call, while the door button is made once and afterwards
  // only shown or hidden.
  checkBtn = std::make_shared<UIButton>(CGRectMake(w - 35, 7, 30, 30));
  checkBtn->setBackgroundImage(UIImage::imageNamed("no_select_Icon"), UIControlStateNormal);
  checkBtn->setBackgroundImage(UIImage::imageNamed("select_Icon"), UIControlStateSelected);
  // The tag is how buttonClick learns its row, so it has to be renewed whenever the cell is given
  // to another row.
  checkBtn->setTag(row);
  checkBtn->setAccessibilityIdentifier("checkBtn");
  checkBtn->addTarget(me, &HVThirdAlarmTableViewCell::buttonClick, UIControlEventTouchUpInside);
  checkBtn->setSelected(checked_);
  accessoryView = checkBtn;
  if (!doorABtn) {
    // Placed relative to the check button: in a cell 320 wide that one starts at 285, so this one
    // runs from 230 to 270 and leaves a gap of 15.
    doorABtn = std::make_shared<UIButton>(CGRectMake(checkBtn->frame().origin.x - 55, 20, 40, height - 10));
    doorABtn->setTitle(text("doorASet"), UIControlStateNormal);
    doorABtn->setTitleColor(rgb(40, 192, 153), UIControlStateNormal);
    doorABtn->titleLabel()->adjustsFontSizeToFitWidth = true;
    doorABtn->setAccessibilityIdentifier("doorABtn");
    doorABtn->addTarget(me, &HVThirdAlarmTableViewCell::doorABtnClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(doorABtn);
  }
  doorABtn->setHidden(!isDoorAPreset);
}

void HVThirdAlarmTableViewCell::buttonClick(const std::shared_ptr<UIButton>& sender) { itemDidSelected(sender->tag()); }

// The state is flipped first, so the delegate is told the new state and not the one before the
// tap.
void HVThirdAlarmTableViewCell::itemDidSelected(long row) {
  toggle();
  if (auto d = delegate.lock()) d->cellItemDidSelected(checked_, row);
}

// For type 2, guid 77 and the name Door the text is "type=2;guid=77;name=Door;enable=1;". The
// enable field is fixed and does not follow the accessory's switch.
std::string HVThirdAlarmTableViewCell::doorLinkText(const QLThirdAlarmModel& m) {
  return "type=" + std::to_string(m.alarmType) + ";guid=" + std::to_string(m.alarmGuid) + ";name=" + m.alarmName +
         ";enable=1;";
}

void HVThirdAlarmTableViewCell::doorABtnClicked() {
  if (model)
    ZonesSdk::shared()->RemoteOperationSendDataToDeviceStr(selectLocalChannel, kThirdAlarmDoorLink,
                                                           doorLinkText(*model));
  ProgressHUD::showSuccess(text("doorAlarmTip"));
}

// --- List -----------------------------------------------------------------------------------------------------------

std::shared_ptr<ThirdAlarmPort> HVThirdAlarmViewController::makePort() {
  return openChannelAlarmPort(selectLocalChannel);
}

// Opened on first use and kept, so the channel must be set before the view loads, when the first
// query is sent.
std::shared_ptr<ThirdAlarmPort> HVThirdAlarmViewController::port() {
  if (!port_) port_ = makePort();
  return port_;
}

// The pairing page opens its own port, so it needs the channel before it is pushed.
std::shared_ptr<UIViewController> HVThirdAlarmViewController::makeConfigPage() {
  auto vc = std::make_shared<HVThirdAlarmDevConfigViewController>();
  vc->selectLocalChannel = selectLocalChannel;
  return vc;
}

std::shared_ptr<HVThirdAlarmTableViewCell> HVThirdAlarmViewController::makeCell(UITableViewCellStyle style,
                                                                                const std::string& id) {
  return std::make_shared<HVThirdAlarmTableViewCell>(style, id);
}

void HVThirdAlarmViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(text("setting_alarm_add_third"));
  // The table's own separators are off because the cells draw their dividers themselves.
  tableView()->separatorStyle = 0;
  tableView()->setBackgroundColor(rgb(249, 249, 249));
  queryThirdAlarmDevs();
}

// The busy indicator shown here is taken down by refreshThirdAlarms, and listening begins before
// the query so that its answer is received.
void HVThirdAlarmViewController::queryThirdAlarmDevs() {
  ProgressHUD::show(text("loading"));
  port()->listen(std::weak_ptr<QLThirdAlarmManagerDelegate>(
      std::dynamic_pointer_cast<QLThirdAlarmManagerDelegate>(shared_from_this())));
  port()->query();
}

void HVThirdAlarmViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  // Registered again on each appearance, because the pairing and rename pages register themselves
  // for the same channel while they are in use.
  port()->listen(std::weak_ptr<QLThirdAlarmManagerDelegate>(
      std::dynamic_pointer_cast<QLThirdAlarmManagerDelegate>(shared_from_this())));
  // Reading the list again here shows what changed while another page was in front, such as a
  // newly paired accessory.
  refreshThirdAlarms();
  defaults().setBool(true, zones::kHVSetting);
  defaults().synchronize();
  port()->takeTextRole();
}

void HVThirdAlarmViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  defaults().setBool(false, zones::kHVSetting);
  defaults().synchronize();
}

long HVThirdAlarmViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  // The extra row is the add row: two accessories give three rows, and a list that has not arrived
  // yet gives one.
  return static_cast<long>(thirdAlarmDevArray ? thirdAlarmDevArray->size() : 0) + 1;
}

std::shared_ptr<UITableViewCell> HVThirdAlarmViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                            NSIndexPath path) {
  auto me = std::dynamic_pointer_cast<HVThirdAlarmCellDelegate>(shared_from_this());
  const long count = static_cast<long>(thirdAlarmDevArray ? thirdAlarmDevArray->size() : 0);
  std::shared_ptr<HVThirdAlarmTableViewCell> cell;
  // The two kinds of row use separate reuse identifiers, so a subtitle cell with its buttons is
  // never dequeued for the add row, which is built in another style.
  if (path.row < count) {
    cell =
        std::dynamic_pointer_cast<HVThirdAlarmTableViewCell>(table.dequeueReusableCellWithIdentifier("thirdAlarmItem"));
    if (!cell) cell = makeCell(UITableViewCellStyleSubtitle, "thirdAlarmItem");
    const auto& m = (*thirdAlarmDevArray)[path.row];
    cell->selectLocalChannel = selectLocalChannel;
    const std::string number = deviceModel ? deviceModel->deviceGuid : "";
    const Json::Value cached = defaults().dictionaryForKey(zones::deviceParamInfoKey(1, number));
    // The door button depends on a parameter cached in the defaults, not on the accessory; it
    // shows when the value is above zero.
    cell->isDoorAPreset = zones::intOf(zones::member(cached, "bDoorAPreset")) > 0;
    // The check state goes in before resetWithType, which copies it to the new check button; the
    // other way round would work only through the button just made.
    cell->setChecked(m->alarmState);
    cell->resetWithType(4, path.row, 80);
    cell->model = m;
    cell->imageView()->setImage(UIImage::imageNamed("third_exdev_default"));
    cell->textLabel()->setText(m->alarmName);
    cell->textLabel()->setFont(UIFont::systemFontOfSize(16));
    cell->textLabel()->setTextColor(rgb(114, 114, 114));
    if (auto detail = cell->detailTextLabel()) {
      detail->setText(defaults().stringForKey(zones::kGuid));
      detail->setFont(UIFont::systemFontOfSize(14));
      detail->setTextColor(rgb(134, 134, 134));
    }
  } else {
    cell =
        std::dynamic_pointer_cast<HVThirdAlarmTableViewCell>(table.dequeueReusableCellWithIdentifier("thirdAlarmAdd"));
    if (!cell) cell = makeCell(UITableViewCellStyleDefault, "thirdAlarmAdd");
    // Type 1 gives the add row no check button, so a tap on it arrives through row selection
    // instead.
    cell->resetWithType(1, path.row, 80);
    cell->imageView()->setImage(UIImage::imageNamed("icon_third_dev_add"));
    cell->textLabel()->setText(text("add_new_dev"));
    cell->textLabel()->setFont(UIFont::systemFontOfSize(16));
    cell->textLabel()->setTextColor(rgb(114, 114, 114));
  }
  cell->delegate = me;
  cell->selectionStyle = UITableViewCellSelectionStyleNone;
  return cell;
}

// The add row cannot be swiped, so a delete always concerns a row that stands for an accessory.
bool HVThirdAlarmViewController::tableViewCanEditRowAtIndexPath(UITableView&, NSIndexPath path) {
  return thirdAlarmDevArray && path.row < static_cast<long>(thirdAlarmDevArray->size());
}

void HVThirdAlarmViewController::tableViewCommitEditingStyleForRowAtIndexPath(UITableView& table,
                                                                              UITableViewCellEditingStyle,
                                                                              NSIndexPath path) {
  deleteItemAtIndex(path.row);
  // The row is redrawn, not taken out, so the table's row count is left alone. It disappears when
  // the answer to the delete makes refreshThirdAlarms read the list again.
  table.reloadRowsAtIndexPaths({path}, UITableViewRowAnimationLeft);
}

// The indicator stays until the answer: refreshThirdAlarms dismisses it after a success,
// refreshFailedAtIndex after a failure.
void HVThirdAlarmViewController::deleteItemAtIndex(long row) {
  ProgressHUD::show(text("third_alarm_delete_loading"));
  port()->remove(row);
}

// Selecting a row matters only for the add row; an accessory is switched by its check button.
void HVThirdAlarmViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  if (path.row != static_cast<long>(thirdAlarmDevArray ? thirdAlarmDevArray->size() : 0)) return;
  // The table has no cell for a row that is off screen. The direct call then leads to the same
  // page, since the state is ignored for the add row.
  if (auto cell = std::dynamic_pointer_cast<HVThirdAlarmTableViewCell>(table.cellForRowAtIndexPath(path)))
    cell->itemDidSelected(path.row);
  else
    cellItemDidSelected(false, path.row);
}

// With three accessories, rows 0 to 2 change a switch and row 3 opens the pairing page. With no
// list, row 0 is the add row.
void HVThirdAlarmViewController::cellItemDidSelected(bool state, long row) {
  if (row == static_cast<long>(thirdAlarmDevArray ? thirdAlarmDevArray->size() : 0))
    return gotoAddThirdAlarmDevConfig();
  changeSwitch(state, row);
}

// The cell already shows the new state when this is sent; if the change fails,
// refreshFailedAtIndex draws the rows from the list again.
void HVThirdAlarmViewController::changeSwitch(bool state, long row) { port()->change(state, row); }

void HVThirdAlarmViewController::gotoAddThirdAlarmDevConfig() {
  if (auto nav = navigationController()) nav->pushViewController(makeConfigPage(), true);
}

// The array is replaced at once, but the indicator and the table are touched only in the block on
// the main queue. The block holds the page weakly and does nothing if it has closed by then.
void HVThirdAlarmViewController::refreshThirdAlarms() {
  thirdAlarmDevArray = port()->list();
  std::weak_ptr<UIViewController> weak = shared_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = std::dynamic_pointer_cast<HVThirdAlarmViewController>(weak.lock());
    if (!s) return;
    ProgressHUD::dismiss();
    s->tableView()->reloadData();
  });
}

// Other types are left alone here; an accessory added on the pairing page shows up through
// viewWillAppear.
void HVThirdAlarmViewController::refreshThirdAlarmAtIndex(long, int type) {
  if (type == kThirdAlarmDelete || type == kThirdAlarmEdit) refreshThirdAlarms();
}

void HVThirdAlarmViewController::refreshFailedAtIndex(long, int type, int) {
  if (type == kThirdAlarmDelete) {
    // The delete's busy indicator blocks the page: it goes with the failure.
    ProgressHUD::dismiss();
    zones::toast("third_alarm_delete_failed");
  } else if (type == kThirdAlarmEdit) {
    // The tap has already flipped the check mark in the cell, so the reload sets it back to the
    // alarmState held in the list.
    refreshThirdAlarms();
    zones::toast("third_alarm_edit_failed");
  }
}
