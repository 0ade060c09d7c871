#include "app/devices/IPCStorageItem.h"

#include <cctype>
#include <cstdio>

#include "app/uikit/HVCalendarView.h"
#include "platform/foundation/date.h"
#include "platform/foundation/safe_json.h"

namespace {

// A text or a whole number of the dictionary as text; "" for anything else.
std::string textOf(const Json::Value& d, const char* key) {
  const Json::Value& v = safe::objectForKey(d, key);
  return v.isString() || v.isIntegral() ? safe::text(v).value_or("") : std::string();
}

std::string without(const std::string& text, char drop) {
  std::string out;
  for (char c : text)
    if (c != drop) out += c;
  return out;
}

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  return true;
}

}  // namespace

bool IPCStorageItem::isTimeText(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!std::isdigit(c) && c != ':') return false;
  return true;
}

bool IPCStorageItem::isKindLetter(const std::string& text) {
  return text.empty() || (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])));
}

std::shared_ptr<IPCStorageItem> IPCStorageItem::initWithString(const std::string& entry) {
  if (entry.size() < 11) return nullptr;
  auto item = std::make_shared<IPCStorageItem>();
  item->catImgType = entry.substr(0, 1);
  item->catResType = entry.substr(1, 1);
  item->Type = entry.substr(2, 1);
  const std::string channel = entry.substr(3, 2);
  if (!isKindLetter(item->catImgType) || !isKindLetter(item->catResType) || !isKindLetter(item->Type) ||
      !allDigits(channel) || !allDigits(entry.substr(5, 6)))
    return nullptr;
  item->remoteChannel = std::stoll(channel);
  item->time = entry.substr(5, 2) + ":" + entry.substr(7, 2) + ":" + entry.substr(9, 2);
  // The length, when the entry carries one, starts at the seconds of the time.
  if (entry.size() >= 15 && allDigits(entry.substr(11, 4)))
    item->timeLength = entry.substr(9, 2) + ":" + entry.substr(11, 2) + ":" + entry.substr(13, 2);
  item->disk = kCardRoot;
  return item;
}

std::shared_ptr<IPCStorageItem> IPCStorageItem::initWithDictionary(const Json::Value& d) {
  if (!d.isObject()) return nullptr;
  auto item = std::make_shared<IPCStorageItem>();
  item->time = textOf(d, "time");
  item->disk = textOf(d, "disk");
  item->Type = textOf(d, "Type");
  item->catImgType = textOf(d, "catImgType");
  item->catResType = textOf(d, "catResType");
  item->timeLength = textOf(d, "timeLength");
  const std::string channel = textOf(d, "remoteChannel");
  if (!channel.empty()) {
    if (!allDigits(channel) || channel.size() > 9) return nullptr;
    item->remoteChannel = std::stoll(channel);
  }
  if ((!item->time.empty() && !isTimeText(item->time)) || !isKindLetter(item->Type) ||
      !isKindLetter(item->catImgType) || !isKindLetter(item->catResType))
    return nullptr;
  return item;
}

std::string IPCStorageItem::compactTime() const { return without(time, ':'); }
std::string IPCStorageItem::compactDate() const { return without(dateStr, '-'); }

void IPCStorageItem::resetDownloadPath(const NSDate& date) {
  derive(static_cast<int>(HVCalendarView::year(date)), static_cast<int>(HVCalendarView::month(date)),
         static_cast<int>(HVCalendarView::day(date)), false);
}

void IPCStorageItem::resetIPCStreamDownloadPath(const NSDate& date) {
  derive(static_cast<int>(HVCalendarView::year(date)), static_cast<int>(HVCalendarView::month(date)),
         static_cast<int>(HVCalendarView::day(date)), true);
}

void IPCStorageItem::derive(int year, int month, int day, bool cutTime) {
  if (disk.empty()) return;
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", year % 10000, month % 100, day % 100);
  dateStr = b;
  const std::string dayText = compactDate();
  const std::string hhmmss = compactTime();
  char ch[24];
  std::snprintf(ch, sizeof ch, "%02lld", static_cast<long long>(remoteChannel));
  thumbDisk = disk + dayText + "/" + catImgType + catResType + Type + ch + hhmmss + ".jpg";
  const std::string ext = catResType == "P" ? ".jpg" : ".mp4";
  disk = disk + dayText + "/" + Type + ch + (cutTime ? hhmmss.substr(0, 6) : hhmmss) + ext;
}
