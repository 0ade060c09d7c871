#include "app/alarm/zones/AlarmSoundFiles.h"

#include <fstream>
#include <iterator>

#include "app/alarm/zones/ZonesCommon.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"

namespace alarmsound {

bool is8k(const std::string& number) {
  const Json::Value info = zones::defaults().dictionaryForKey(zones::secondDeviceInfoKey(number));
  const Json::Value& v = zones::member(info, "b8KAacSampleRate");
  if (v.isBool()) return safe::boolean(v).value_or(false);
  if (v.isString()) {
    const std::string t = safe::text(v).value_or("");
    return t == "true" || t == "YES" || zones::intOf(v) != 0;
  }
  return zones::intOf(v) != 0;
}

std::string folder(const std::string& number) {
  return tv::sandbox::documents() + "/" + (is8k(number) ? zones::kRecordFolder8k : zones::kRecordFolder16k);
}

std::string builtInPath(const std::string& name, bool sixteen) {
  return NSBundle::mainBundle().pathForResource(sixteen ? name + "2" : name, "aac");
}

// Read whole, never through a stream, which throws when a folder stands where the file was named.
bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  const std::optional<std::string> text = tv::readFile(path);
  if (!text) return false;
  out.assign(text->begin(), text->end());
  return true;
}

std::string withoutExtension(const std::string& entry) {
  // Cut the last four code points: the extension of a listed file is ASCII, but a name is cut by characters.
  size_t end = entry.size();
  for (int k = 0; k < 4 && end > 0; ++k) {
    --end;
    while (end > 0 && (static_cast<unsigned char>(entry[end]) & 0xC0) == 0x80) --end;
  }
  return entry.substr(0, end);
}

}  // namespace alarmsound
