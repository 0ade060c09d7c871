/*
 * Shows four fixed rows for one lock and passes taps on to the cat-eye binding page, the nickname
 * page or the shared lock operator. The row's position is the only link between buildArrayList and
 * the tap handler, so the two must change together. A new name comes back through changNickname,
 * which rebuilds the rows. The unlock prompts belong to the operator; the page only remembers that
 * it asked for them, so that it can have them closed when it leaves.
 */
#include "app/gateway/legacy/HVLockTableViewController.h"

#include <cstdio>
#include <utility>

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVLockBindMangerController.h"
#include "app/gateway/legacy/HVLockOperationController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/gateway/legacy/LegacySettingsPage.h"
#include "platform/foundation/safe_json.h"

namespace gwlegacy {

std::shared_ptr<HVLockTableViewController> HVLockTableViewController::make(const Json::Value& params) {
  auto vc = std::make_shared<HVLockTableViewController>();
  vc->gateWayModel = modelFromJson(safe::objectForKey(params, "gateWayModel"));
  return vc;
}

std::shared_ptr<HVLockTableViewController> HVLockTableViewController::self() {
  return std::static_pointer_cast<HVLockTableViewController>(shared_from_this());
}

HVLockTableViewController::~HVLockTableViewController() {
  // The operator holds no reference to a list that is gone.
  if (auto op = HVLockOperationController::existingInstance()) op->delegate.reset();
}

// A name equal to the device number counts as no name, so the number is not shown twice: the row
// then reads the "smart_lock" text, as it does without a record.
std::string HVLockTableViewController::shownName() const {
  if (!gateWayModel || gateWayModel->deviceName() == gateWayModel->deviceGuid) return T("smart_lock");
  return gateWayModel->deviceName();
}

std::vector<HVSelectAddTypeModelPtr>& HVLockTableViewController::buildArrayList() {
  // The two arrays run in parallel, one entry per row. The details are read at this moment, so a
  // changed name shows only after another build.
  const std::string titles[] = {"cat_bind_manager", "deviceNum", "nick_name", "remote_openLock"};
  const std::string details[] = {"", gateWayModel ? gateWayModel->deviceGuid : "", shownName(), ""};
  fillSettingRows(arrayList, titles, details);
  return arrayList;
}

void HVLockTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  std::weak_ptr<HVLockTableViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  setTitle(T("devcie_manager"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  buildArrayList();
}

void HVLockTableViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  menuShown();
}

// The exchange clears the flag, so each hand-over closes prompts once. A page that never asked for
// an unlock does not call sharedInstance here and so makes no operator.
void HVLockTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  // The operator's tip and PIN prompt lie on the window for this page: they leave with it.
  if (std::exchange(lockHandedOver_, false)) HVLockOperationController::sharedInstance()->closePrompts();
  menuHidden();
}

void HVLockTableViewController::BackClick() { leaveMenuToRoot(*this); }

std::shared_ptr<UIView> HVLockTableViewController::tableViewViewForHeaderInSection(UITableView& table, long) {
  return plainHeader(table, 20, rgb(249, 249, 249));
}

std::shared_ptr<UITableViewCell> HVLockTableViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                           NSIndexPath path) {
  auto cell = dequeueSettingCell(table);
  // A row past the end of the list gets the bare cell instead of reading outside arrayList.
  if (size_t(path.row) >= arrayList.size()) return cell;
  const double w = table.bounds().size.width;
  cell->initContentCells(*arrayList[size_t(path.row)], w, 50, path.row);
  // 49.5 plus the line's 0.5 is the row height of 50, which puts the line on the bottom edge.
  cell->BlineImageView->setFrame(CGRectMake(0, 49.5, w, 0.5));
  return cell;
}

void HVLockTableViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto nav = navigationController();
  if (!nav || !gateWayModel) return;
  // Row 1, the device number, has no branch: it is for display only.
  if (path.row == 0) {
    // The binding page names the lock by its IEEE address: the lock's number is that address as text.
    auto page = std::make_shared<HVLockBindMangerController>();
    const std::string& n = gateWayModel->deviceGuid;
    // Each pair of hex digits becomes one byte, at most eight from the first sixteen digits:
    // "00158D" fills ieee[0] to ieee[2] with 0x00, 0x15 and 0x8D. The second condition asks for
    // both digits of a pair, so a lone last digit is left out.
    for (size_t i = 0; i < 8 && 2 * i + 1 < n.size(); ++i) {
      unsigned byte = 0;
      if (std::sscanf(n.c_str() + 2 * i, "%2x", &byte) == 1) page->lockModel.ieee[i] = uint8_t(byte);
    }
    nav->pushViewController(page, false);
  } else if (path.row == 2) {
    auto page = std::make_shared<HVChangeGateWayNickNameController>();
    page->nickName = shownName();
    page->gateWayInfoModel = gateWayModel;
    page->delegate = std::static_pointer_cast<changeNicknameDelegte>(self());
    nav->pushViewController(page, false);
  } else if (path.row == 3) {
    // Set before the call, so that leaving the page at any later moment closes the prompts.
    lockHandedOver_ = true;
    HVLockOperationController::sharedInstance()->remoteOpenLockProgress(gateWayModel);
  }
}

void HVLockTableViewController::changNickname(const std::string& name) {
  // The record must change first, because buildArrayList reads the name back from it through
  // shownName.
  if (gateWayModel) gateWayModel->setDeviceName(name);
  buildArrayList();
  tableView()->reloadData();
}

}  // namespace gwlegacy
