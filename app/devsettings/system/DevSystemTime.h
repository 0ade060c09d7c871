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

#include "app/uikit/HVNMoreSetting.h"

namespace devsystem {

// The date-format values' patterns: 0 "MM/dd/yyyy", 1 "yyyy-MM-dd", 2 "dd/MM/yyyy".
const std::vector<std::string>& dateFormatPatterns();
// `modified` ("<date> <time>", the date written in any of the three forms) with its date rewritten in form `d`
// (0 to 2); the date's fields keep their digits. The text unchanged when its date has no three fields.
std::string rewriteDate(const std::string& modified, int d);
// Splits at `sep` (empty fields kept).
std::vector<std::string> splitText(const std::string& text, char sep);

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
