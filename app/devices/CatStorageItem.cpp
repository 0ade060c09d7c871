#include "app/devices/CatStorageItem.h"

#include <cctype>
#include <cstdio>

#include "platform/foundation/safe_json.h"

namespace {

bool sixDigits(const std::string& t) {
  if (t.size() != 6) return false;
  for (unsigned char c : t)
    if (!std::isdigit(c)) return false;
  return true;
}

// "HHmmss" or "HH:mm:ss".
bool catTime(const std::string& t) {
  if (sixDigits(t)) return true;
  return t.size() == 8 && t[2] == ':' && t[5] == ':' && sixDigits(t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2));
}

std::string text(const Json::Value& v) { return v.isString() ? safe::text(v).value_or("") : ""; }

}  // namespace

std::shared_ptr<CatStorageItem> CatStorageItem::initWithString(const std::string& entry) {
  if (entry.size() != 11) return nullptr;
  auto base = IPCStorageItem::initWithString(entry);
  if (!base) return nullptr;
  const std::string time = entry.substr(5);
  if (!isTimeText(time)) return nullptr;
  auto item = std::make_shared<CatStorageItem>();
  static_cast<IPCStorageItem&>(*item) = *base;
  item->time = time;
  item->timeLength.clear();
  item->disk = kStorageRoot;
  return item;
}

std::shared_ptr<CatStorageItem> CatStorageItem::initWithDictionary(const Json::Value& dictionary) {
  auto base = IPCStorageItem::initWithDictionary(dictionary);
  if (!base || !catTime(base->time)) return nullptr;
  auto item = std::make_shared<CatStorageItem>();
  static_cast<IPCStorageItem&>(*item) = *base;
  return item;
}

std::shared_ptr<CatStorageItem> CatStorageItem::faceItem(const Json::Value& entry) {
  auto item = std::make_shared<CatStorageItem>();
  if (!entry.isObject()) return item;
  const Json::Value& faceid = safe::objectForKey(entry, "faceid");
  item->faceid = faceid.isIntegral() ? safe::text(faceid).value_or("") : text(faceid);
  item->face_url = text(safe::objectForKey(entry, "face_url"));
  return item;
}

std::shared_ptr<CatStorageItem> CatStorageItem::addTile() {
  auto item = std::make_shared<CatStorageItem>();
  item->isAdd = true;
  return item;
}

std::string CatStorageItem::localFileName() const {
  char channel[24];
  std::snprintf(channel, sizeof channel, "%02lld", static_cast<long long>(remoteChannel));
  return compactDate() + compactTime() + "_" + Type + channel;
}
