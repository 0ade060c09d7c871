// What the time pages share: date-time texts, the limit on their busy indicator, and what a connect-library
// device's answer to a time setting does.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/HVNMoreSetting.h"
#include "app/uikit/QLAlertView.h"

namespace devsystem {

// The date-format values' patterns: 0 "MM/dd/yyyy", 1 "yyyy-MM-dd", 2 "dd/MM/yyyy".
const std::vector<std::string>& dateFormatPatterns();
// `modified` ("<date> <time>", the date written in any of the three forms) with its date rewritten in form `d`
// (0 to 2); the date's fields keep their digits. The text unchanged when its date has no three fields.
std::string rewriteDate(const std::string& modified, int d);
// Splits at `sep` (empty fields kept).
std::vector<std::string> splitText(const std::string& text, char sep);

// The time pages' rows, the first `count` of them: network time (a switch), date format, date and time, zone, and
// the cat-eyes' language with its two choices. The operation names only `withOperations`.
std::vector<HVNMoreSettingPtr> timeSettingRows(int count, bool withOperations);
// Drops the rows (the last one is never examined) whose operation the device's parameters mark -1, unsupported.
void dropUnsupportedRows(std::vector<HVNMoreSettingPtr>& rows, const Json::Value& params);
// The time pages' two sections: the network-time switch alone, then the other rows.
long timeRowsInSection(size_t rows, long section);
// The date-format picker over `formats`, `chosen` marked, and the date-and-time picker: shown, tagged `tag`.
std::shared_ptr<QLAlertView> showFormatPicker(const std::shared_ptr<QLAlertViewDelegate>& delegate,
                                              const std::vector<std::string>& formats, long chosen, long tag);
std::shared_ptr<QLAlertView> showTimePicker(const std::shared_ptr<QLAlertViewDelegate>& delegate, long tag);
// Sets `key` to `text` in the device's parameter cache; `params` is the cache entry afterwards.
void storeParam(const std::shared_ptr<DeviceInfoModel>& device, Json::Value& params, const std::string& key,
                const std::string& text);

// The time-zone pages' two rows: the zone, then the time (each opening its own list).
std::vector<HVNMoreSettingPtr> zoneSettingRows();

// The limit on a page's busy indicator while a device answers: once armed, the indicator goes down with
// "error_streamCat" after kBusyLimitSeconds, unless the limit is disarmed first (an answer came, the page left) or
// the page that holds it is gone.
class BusyLimit {
 public:
  void arm();
  void disarm() { ++*generation_; }

 private:
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

// What a time page sent a connect-library device, as its answer needs it.
struct TimeSent {
  bool cDevice = false;      // a cat-eye "C" number keeps its zone and format under other names
  int zoneIndex = 0;         // the zone list's row: the zone sent is 12 - zoneIndex
  int formatIndex = 0;       // the date format sent (0 to 2)
  bool networkTime = false;  // network time switched on or off
};

enum class TimeAnswer { refused, taken, networkTimeTaken, notTimeSetting };

// A connect-library device's answer (`reply`'s "result", 1 for taken) to a time setting of type 1036 (the date and
// time), 1037 (the zone), 1038 (the date format) or 1039 (network time). Refused (any type): the indicator goes
// down with "error_streamCat", and a refused date and time is no longer shown (`shownTime` is reset). Taken: the
// indicator shows success, and the zone, format or network-time switch sent goes to the device's parameters
// through `store(key, value)`. Another type taken: nothing is done (the page's own).
TimeAnswer timeSettingAnswer(int type, const Json::Value& reply, const TimeSent& sent,
                             std::optional<std::string>& shownTime,
                             const std::function<void(const std::string& key, const std::string& value)>& store);

}  // namespace devsystem
