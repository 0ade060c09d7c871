#include "testkit/world/world_devsystem.h"

#include <algorithm>

#include "platform/foundation/safe_json.h"

namespace tk::world {

namespace {

// The relay camera's wall clock as its time record gives it (it does not tick: the journey reads it once).
Json::Value relayClock() {
  Json::Value t(Json::objectValue);
  t["year"] = 2024;
  t["month"] = 3;
  t["day"] = 5;
  t["hour"] = 9;
  t["min"] = 7;
  t["sec"] = 0;
  return t;
}

}  // namespace

void devsystemClassicParams(std::map<std::string, std::string>& params) {
  // Built as strings first: GCC 12 at -O3 sees a false overlap in assigning a literal to a map's new entry.
  params.insert_or_assign("timezone", std::string(1, '5'));
  params.insert_or_assign("bSntp", std::string(1, '0'));
}

void devsystemRelayConfig(Json::Value& config) {
  config["dev_time"]["tz"] = "+08:00";
  config["dev_time"]["tminfo"] = relayClock();
  config["dev_ntp"]["bEnableNtp"] = false;
  config["chnosd"]["timeFormat"] = "YYYY-MM-DD hh:mm:ss";
}

void devsystemTimeAnswer(const Json::Value& storedTime, Json::Value& result) {
  if (!storedTime.isObject()) return;
  if (safe::objectForKey(storedTime, "tz").isString()) result["tz"] = safe::objectForKey(storedTime, "tz");
  // A write that cleared the clock (a zone change sends it empty) leaves the camera's clock running.
  const Json::Value& clock = safe::objectForKey(storedTime, "tminfo");
  result["tminfo"] = clock.isObject() ? clock : relayClock();
}

namespace {

// A zero-ended text of at most `n` bytes from `at` (the packet's fixed-size field).
std::string field(const std::vector<uint8_t>& p, size_t at, size_t n) {
  if (p.size() <= at) return {};
  const auto* b = reinterpret_cast<const char*>(p.data() + at);
  n = std::min(n, p.size() - at);
  return std::string(b, std::find(b, b + n, '\0'));
}

}  // namespace

bool DevsystemClassicSide::handle(int family, int sub, const std::vector<uint8_t>& packet, const Answer& answer) {
  if (family == 4 && sub == 6) {
    // The account change: user name (20 bytes) and password (20 bytes) after the 20-byte head.
    {
      std::lock_guard<std::mutex> g(mu_);
      login_ = {field(packet, 20, 20), field(packet, 40, 20)};
    }
    answer(4, 6, 0, 0);
    return true;
  }
  if (family != 1) return false;
  {
    std::lock_guard<std::mutex> g(mu_);
    extended_.push_back(sub);
  }
  switch (sub) {
    case 2:  // start: ready to download
      answer(1, 2, 0, 0);
      return true;
    case 1:  // download: the first progress
      answer(1, 4, 0, 40);
      return true;
    case 4:  // progress asked: done
      answer(1, 4, 0, 100);
      return true;
    case 3:  // download finished: ready to write
      answer(1, 3, 0, 0);
      return true;
    case 5:  // write: its total
      answer(1, 5, 0, kWriteTotal);
      return true;
    case 6:  // write progress: the whole total written
      answer(1, 6, kWriteTotal, 0);
      if (auto installed = [this] {
            std::lock_guard<std::mutex> g(mu_);
            return installed_;
          }())
        installed();
      return true;
    default:  // restart (160), factory reset (161): kept, and acknowledged as before
      return false;
  }
}

void DevsystemClassicSide::setInstalled(std::function<void()> installed) {
  std::lock_guard<std::mutex> g(mu_);
  installed_ = std::move(installed);
}

std::vector<int> DevsystemClassicSide::extended() const {
  std::lock_guard<std::mutex> g(mu_);
  return extended_;
}

std::pair<std::string, std::string> DevsystemClassicSide::login() const {
  std::lock_guard<std::mutex> g(mu_);
  return login_;
}

}  // namespace tk::world
