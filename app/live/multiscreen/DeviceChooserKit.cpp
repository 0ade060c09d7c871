/*
 * Turns lists of device records into the table sections of a chooser and answers lookups on them.
 * `add` filters one list, sets the mark on each record it keeps, and appends the section and its
 * count row together, so one index addresses both. `recordAt` and `markedRecords` then read the
 * finished sections.
 */
#include "app/live/multiscreen/DeviceChooserKit.h"

#include "platform/foundation/safe_json.h"

namespace multiscreen {

void OfferedSections::add(const std::vector<DeviceInfoModelPtr>& records, const std::string& name) {
  std::vector<DeviceInfoModelPtr> offered;
  long online = 0;
  for (auto& r : records) {
    if (!r || !offers(*r)) continue;
    r->isAddMark = mark;
    online += r->isOnline();
    offered.push_back(r);
  }
  // Leaving before both appends keeps `infos` and `sections` the same length.
  if (offered.empty() && !keepEmpty) return;
  Json::Value info;
  info["name"] = name;
  info["onlineCount"] = Json::Int64(online);
  info["sumCount"] = Json::UInt64(offered.size());
  infos.append(info);
  sections.push_back(std::move(offered));
}

void forEachDeviceGroup(const Json::Value& groups,
                        const std::function<void(const std::string& id, const std::string& name)>& visit) {
  if (!groups.isArray()) return;
  for (const auto& g : groups) {
    if (!g.isObject() || !safe::objectForKey(g, "groupId").isString()) continue;
    const std::string name =
        safe::objectForKey(g, "groupName").isString() ? safe::text(g, "groupName").value_or("") : "";
    visit(safe::text(g, "groupId").value_or(""), name);
  }
}

DeviceInfoModelPtr recordAt(const DeviceSections& sections, NSIndexPath indexPath) {
  // A negative section or row turns into a huge unsigned value, so the upper-bound test below
  // rejects it too.
  const auto s = static_cast<size_t>(indexPath.section), r = static_cast<size_t>(indexPath.row);
  if (s >= sections.size() || r >= sections[s].size()) return nullptr;
  return sections[s][r];
}

std::vector<DeviceInfoModelPtr> markedRecords(const DeviceSections& sections) {
  std::vector<DeviceInfoModelPtr> marked;
  for (auto& s : sections)
    for (auto& r : s)
      if (r->isAddMark) marked.push_back(r);
  return marked;
}

}  // namespace multiscreen
