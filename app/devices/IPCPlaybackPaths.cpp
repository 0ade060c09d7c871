#include "app/devices/IPCPlaybackPaths.h"

#include <cstdio>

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

}  // namespace ipcpaths
