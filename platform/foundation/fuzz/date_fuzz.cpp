// Zone files, POSIX zone rules and date texts come from outside the program (the machine's tz database, a
// device's or server's reply): none of them may crash or hang the readers.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/foundation/date_formatter.h"
#include "platform/foundation/date_tz.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (auto zone = tv::tz::parseTzif(bytes)) {
    TollivaneFuzzReached("tzif");
    for (int64_t t : {int64_t(-1) << 40, int64_t(0), int64_t(1767225600), int64_t(4118126400)}) zone->typeAt(t);
  }
  std::string text(data, data + size);
  if (auto rule = tv::tz::PosixRule::parse(text)) {
    TollivaneFuzzReached("posix rule");
    rule->typeAt(1767225600);
  }
  // The first line is a pattern, the rest a text to read with it and a moment to write.
  size_t nl = text.find('\n');
  NSDateFormatter f;
  f.timeZone = NSTimeZone::timeZoneWithName("America/New_York");
  f.locale = NSLocale::localeWithLocaleIdentifier("zh-Hans");
  f.dateFormat = text.substr(0, nl == std::string::npos ? text.size() : nl);
  if (f.dateFromString(nl == std::string::npos ? std::string() : text.substr(nl + 1)))
    TollivaneFuzzReached("date text");
  f.stringFromDate(NSDate(1767225600.5));
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  std::ifstream in("/usr/share/zoneinfo/America/New_York", std::ios::binary);
  seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* s :
       {"EST5EDT,M3.2.0,M11.1.0", "<+0330>-3:30", "AEST-10AEDT,M10.1.0,M4.1.0/3",
        "yyyy-MM-dd HH:mm:ss\n2024-03-05 09:07:00", "yyyyMMddHHmmss\n20240305090700",
        "hh:mm a EEEE MMMM\n07:30 下午 星期四 一月", "yyyy-MM-dd'T'HH:mm:ssZ\n2024-03-05T09:07:00+0800"})
    seeds.emplace_back(s, s + strlen(s));
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"tzif", "posix rule", "date text"};
}
