// What the alarm settings pages of the device families share: the protection-time rows, the page's arrival (it
// takes the text-data replies), the time picker of a protection bound and the alarm row cell.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/uikit/HVAlarmSettingCell.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/table_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

namespace alarmsettings {

// The protection-time page's three rows: the protection span, its start and its end.
std::vector<HVNMoreSettingPtr> protectTimeRows();

// The page shows: it takes the text-data replies, and the settings-shown flag is up.
void alarmPageShown(const std::shared_ptr<nbrNetWorkHelpTextDataDelegate>& page);

// The time picker for a protection bound, set to `current` ("HH:mm", else now), tagged `tag`: shown.
std::shared_ptr<QLAlertView> showBoundPicker(const std::shared_ptr<QLAlertViewDelegate>& delegate,
                                             const std::string& current, long tag);

// The alarm row cell from the table's reuse queue, or a new one whose check button `delegate` answers.
std::shared_ptr<HVAlarmSettingCell> dequeueAlarmCell(UITableView& table,
                                                     const std::shared_ptr<CheckButtonDelegate>& delegate);

// A relay device's reply's "method"; nothing when the reply is no object or names no method.
std::optional<std::string> relayMethodOf(const Json::Value& reply);

}  // namespace alarmsettings
