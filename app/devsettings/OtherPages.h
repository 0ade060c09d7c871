// What the picture-settings pages of the device families share: the indicator light's choices, the row of a
// section, the row cell's layout, the gap under the display row, the light picker and the night-colour tip.
//
// Threads: main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/SettingsPage.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"

namespace devsettings {

// The indicator light's modes, in the device's order (0 to 2).
inline constexpr const char* kLedKeys[] = {"Auto", "Normally_Open", "Normally_Closed"};

// The row at `at` of `list`; none outside it.
inline HVNMoreSettingPtr rowIn(const std::vector<HVNMoreSettingPtr>& list, long at) {
  return at >= 0 && at < static_cast<long>(list.size()) ? list[static_cast<size_t>(at)] : nullptr;
}

// The row cell laid out for `row` on a table `width` wide, found by the row's operation.
inline void layOutRowCell(HVDevSettingRowCell& cell, const HVNMoreSetting& row, double width) {
  cell.initContentCells(row, settingsScale() * 136, width);
  cell.setAccessibilityIdentifier(row.operationName);
}

// The gap under a section: the display row keeps one from the rows after it, when there are any.
inline double displayFooterHeight(bool display, size_t rowCount) {
  return display && rowCount > 1 ? settingsScale() * 24 : 0.0000001;
}

// The indicator light's picker, `selected` marked, tagged `tag`, with `delegate` answering it: shown.
inline std::shared_ptr<QLAlertView> showLedPicker(const std::shared_ptr<QLAlertViewDelegate>& delegate, int selected,
                                                  long tag) {
  std::vector<std::string> items;
  for (const char* k : kLedKeys) items.push_back(L(k));
  return showChoicePicker(delegate, items, selected, tag);
}

// The night-colour tip with its one `button`, tagged `tag`, in the place of `alert` (the tip before goes): shown.
inline void showNightColorTipIn(std::shared_ptr<QLAlertView>& alert,
                                const std::shared_ptr<QLAlertViewDelegate>& delegate, const std::string& button,
                                long tag) {
  if (alert) alert->hide();
  alert = QLAlertView::initWithTitle("", L("night_color_tip_info"), delegate, "", button);
  alert->setTag(tag);
  alert->show();
}

// The night-colour tip when the light is switched on, by the page's `showTip`: the first time on the page its
// button counts down from five (the page's `timer` ticks its updateNightColorAlert once a second, the first tick
// at once), after that it shows plain.
template <class Page>
void showNightColorSwitchTip(const std::shared_ptr<Page>& page, void (Page::*showTip)(const std::string&)) {
  Page& p = *page;
  if (!p.firstLoad) return (p.*showTip)(L("I_know"));
  p.firstLoad = false;
  p.timerCount = 5;
  (p.*showTip)(L("I_know") + "(5)");
  if (p.timer) p.timer->invalidate();
  std::weak_ptr<Page> weak = page;
  p.timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [weak](const auto&) {
    if (auto s = weak.lock()) s->updateNightColorAlert();
  });
  p.updateNightColorAlert();
}

// One tick of the tip's countdown: the seconds left on its button, the plain tip and no timer at the end.
template <class Page>
void tickNightColorTip(Page& page, void (Page::*showTip)(const std::string&)) {
  --page.timerCount;
  if (page.timerCount > 0) return (page.*showTip)(L("I_know") + "(" + std::to_string(page.timerCount) + ")");
  (page.*showTip)(L("I_know"));
  stopTimer(page.timer);
}

}  // namespace devsettings
