// The frame the settings pages share, whatever the device family: the stored flag that a settings page is open,
// a reply taken over to the main queue for a page that may be gone by then, the page's ten-second countdown, and
// the table's value-row cell and section band.
//
// Threads: main thread, except onMainWithPage, which any thread may call.
#pragma once

#include <json/value.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/devices/DevSettingsUi.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/table_view.h"

namespace devsettings {

// A cat-eye's number starts with "C": such devices keep some values under their own names.
inline bool isCatEyeNumber(const std::shared_ptr<DeviceInfoModel>& d) {
  return d && !d->deviceGuid.empty() && std::toupper(static_cast<unsigned char>(d->deviceGuid[0])) == 'C';
}

// The device's parameter cache, an empty object without a device.
inline Json::Value paramsOf(const std::shared_ptr<DeviceInfoModel>& d) {
  return d ? cachedParams(d->deviceGuid) : Json::Value(Json::objectValue);
}

// The device list holds back its own refreshes while a settings page is shown.
inline void setSettingShown(bool shown) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(shown, kHVSetting);
  d.synchronize();
}

// Runs `work(page)` on the main queue, unless the page has been released by then.
template <class Page, class Work>
void onMainWithPage(const std::shared_ptr<Page>& page, Work work) {
  std::weak_ptr<Page> weak = page;
  dispatch_async(dispatch_get_main_queue(), [weak, work = std::move(work)] {
    if (auto s = weak.lock()) work(*s);
  });
}

// Starts the page's countdown of `seconds` (its `second` and `timer`): the page's secondRun ticks at once and then
// once a second while the page lives.
template <class Page>
void startSecondCountdown(const std::shared_ptr<Page>& page, int seconds) {
  page->second = seconds;
  if (page->timer) page->timer->invalidate();
  std::weak_ptr<Page> weak = page;
  page->timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [weak](const auto&) {
    if (auto s = weak.lock()) s->secondRun();
  });
  page->secondRun();  // the first tick is due at once
}

inline void stopTimer(std::shared_ptr<NSTimer>& timer) {
  if (timer) timer->invalidate();
  timer.reset();
}

// The value-row cell from the table's reuse queue, or a new one.
inline std::shared_ptr<HVDevSettingRowCell> dequeueRowCell(UITableView& table) {
  auto cell = std::dynamic_pointer_cast<HVDevSettingRowCell>(
      table.dequeueReusableCellWithIdentifier(HVDevSettingRowCell::kReuseIdentifier));
  return cell ? cell : std::make_shared<HVDevSettingRowCell>();
}

// The picker of one of `items` ("cancel" and "confirm" under it), `selected` marked, tagged `tag`, with `delegate`
// answering it: shown.
inline std::shared_ptr<QLAlertView> showChoicePicker(const std::shared_ptr<QLAlertViewDelegate>& delegate,
                                                     const std::vector<std::string>& items, int selected, long tag) {
  auto alert = QLAlertView::initWithTableView("", "", delegate, items, selected, L("cancel"), L("confirm"));
  alert->setTag(tag);
  alert->show();
  return alert;
}

// The band over a section: empty, in the pages' light grey.
inline std::shared_ptr<UIView> sectionBand(const CGRect& frame = CGRectMake(0, 0, 0, 0)) {
  auto v = std::make_shared<UIView>(frame);
  v->setBackgroundColor(UIColor::colorWithRed(247 / 255.0, 248 / 255.0, 249 / 255.0, 1));
  return v;
}

// The frame of the settings' small notices on `v` (W by H): the "Alert_head" picture over a white, rounded panel
// 64 points down, which it returns for the notice's content.
inline std::shared_ptr<UIView> addNoticeFrame(UIView& v, double W, double H) {
  v.setBackgroundColor(UIColor::clearColor());
  auto head = std::make_shared<UIImageView>(CGRectMake((W - 74) / 2, 7, 74, 64));
  head->setImage(UIImage::imageNamed("Alert_head"));
  auto panel = std::make_shared<UIView>(CGRectMake(0, 64, W, H - 64));
  panel->setBackgroundColor(UIColor::whiteColor());
  panel->layer()->cornerRadius = 10;
  v.addSubview(panel);
  v.addSubview(head);
  return panel;
}

}  // namespace devsettings
