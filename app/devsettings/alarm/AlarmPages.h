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
#include "platform/foundation/dispatch.h"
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

// A settings row: its title and description (text keys), its operation, its kind and whether its switch is on.
HVNMoreSettingPtr makeAlarmRow(const char* title, const char* info, const char* op, uint64_t type, bool open = false);

// Takes the row of operation `key` out of `list`, where it stands.
void removeAlarmRow(std::vector<HVNMoreSettingPtr>& list, const std::string& key);

// The row a touch at `path` picks (sections and rows counted together), its switch turned over; none outside.
HVNMoreSettingPtr toggleTouchedRow(std::vector<HVNMoreSettingPtr>& list, NSIndexPath path);

// The gap over a section: the type and third-alarm rows start a group of their own.
double alarmHeaderHeight(const std::vector<HVNMoreSettingPtr>& list, long section);
// The light grey gap view over a section of `height`.
std::shared_ptr<UIView> alarmHeaderView(UITableView& table, double height);

// The cell of `row` at `path`: laid out, its value `valueText`, its bottom line hidden over a group's start.
void layOutAlarmCell(HVAlarmSettingCell& cell, const std::vector<HVNMoreSettingPtr>& list, const HVNMoreSetting& row,
                     NSIndexPath path, double height, double width, const std::string& valueText);

// The protection span as the row shows it ("HH:mm-HH:mm", the whole day's text for none or the whole day). A
// stored span of another form is shown as it is: with `exactForm` anything but "HH:mm:ss-HH:mm:ss", else one
// whose bounds are shorter than "HH:mm".
std::string protectSpanText(const std::string& stored, bool exactForm);

// The prompt that the alarm push is off (it must be on first), tagged `tag`, with `delegate` answering it: shown.
std::shared_ptr<QLAlertView> showPushOffAlert(const std::shared_ptr<QLAlertViewDelegate>& delegate, long tag);

// The cloud row stays only on a device that `supported` the cloud alarm: on the main queue, while the page lives,
// the row goes where it is not supported and the page's table is drawn again.
template <class Page>
void keepCloudRowIf(const std::shared_ptr<Page>& page, bool supported) {
  std::weak_ptr<Page> weak = page;
  dispatch_async(dispatch_get_main_queue(), [weak, supported] {
    auto s = weak.lock();
    if (!s) return;
    if (!supported) s->removeRow("isSupportingCloudAlarm");
    if (s->tableView) s->tableView->reloadData();
  });
}

// A relay device's reply's "method"; nothing when the reply is no object or names no method.
std::optional<std::string> relayMethodOf(const Json::Value& reply);

}  // namespace alarmsettings
