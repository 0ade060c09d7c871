#include "app/devices/IPCPlaybackPaths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "app/uikit/HVCalendarView.h"
#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/date.h"
#include "platform/foundation/user_defaults.h"

namespace {

std::string withSlash(const std::string& folder) {
  if (folder.empty()) return {};
  return folder.back() == '/' ? folder : folder + "/";
}

std::string setting(const char* key) { return NSUserDefaults::standardUserDefaults().stringForKey(key); }

}  // namespace

namespace ipcpaths {

std::string todayFolderName() {
  const NSDate now;
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", static_cast<int>(HVCalendarView::year(now) % 10000),
                static_cast<int>(HVCalendarView::month(now)), static_cast<int>(HVCalendarView::day(now)));
  return b;
}

std::string downloadFolder(const std::string& kind, const std::string& day) {
  return withSlash(QLKSystemUtility::shareSystemUtilityInstance().creatDirectoryAtDocumentPath(setting("userId") + "/" +
                                                                                               kind + "/" + day));
}

std::string thumbFolder(const std::string& day) {
  return withSlash(QLKSystemUtility::shareSystemUtilityInstance().creatDirectoryAtDocumentPath(
      "catThumb/" + setting("guid") + "/" + day));
}

std::string tempThumbFolder(const std::string& day) {
  return withSlash(QLKSystemUtility::shareSystemUtilityInstance().creatDirectoryAtTempPath(
      "catThumb/" + setting("guid") + "/" + day));
}

std::string captureFolder() { return downloadFolder("PELLIX_Capture", todayFolderName()); }

std::string userDayPath(const std::string& userId, double now, const std::string& folder) {
  if (userId.empty() || userId.size() > 64 || userId[0] == '.' ||
      !std::all_of(userId.begin(), userId.end(),
                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }))
    return "";
  const std::time_t t = std::time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  char day[48];
  std::snprintf(day, sizeof day, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return userId + "/" + folder + "/" + day;
}

}  // namespace ipcpaths
