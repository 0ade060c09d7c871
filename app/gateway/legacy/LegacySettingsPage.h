// What the gateway's and the lock's settings menus share: their four rows, the flags they keep while shown, the
// way back, their band and their row cell.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/HVSelectAddTypeModel.h"
#include "platform/uikit/color.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"

namespace gwlegacy {

// `rows` becomes the menu's four rows: each title's text with its detail, of the kinds arrow, text, name, arrow.
void fillSettingRows(std::vector<HVSelectAddTypeModelPtr>& rows, const std::string (&titles)[4],
                     const std::string (&details)[4]);

// The menu shows: alarms are held back and the gesture back is off; it hides: the gesture back is on again.
void menuShown();
void menuHidden();
// Back from the menu: alarms show again and the stack goes back to its first page.
void leaveMenuToRoot(UIViewController& menu);

// A band of `height` over a section, as wide as the table.
std::shared_ptr<UIView> plainHeader(UITableView& table, double height, const std::shared_ptr<UIColor>& colour);

// The menu's row cell from the table's reuse queue, or a new one.
std::shared_ptr<GateWaySettingTableViewCell> dequeueSettingCell(UITableView& table);

}  // namespace gwlegacy
