// The phone's folders for card files: thumbnails, downloads and the clip cache, each created when missing. Names
// come from the user's settings and from record items whose parts were checked when the item was made.
// Threads: any.
#pragma once

#include <string>

namespace ipcpaths {

// The phone's current day as "yyyyMMdd" (downloads are kept under the day they were made, not the day searched).
std::string todayFolderName();
// Documents/<userId>/<kind>/<day>/ with a trailing slash ("" when the folder cannot be named).
std::string downloadFolder(const std::string& kind, const std::string& day);
// Documents/catThumb/<guid>/<day>/ and the same under the temporary folder.
std::string thumbFolder(const std::string& day);
std::string tempThumbFolder(const std::string& day);
// Documents/<userId>/PELLIX_Capture/<day>/
std::string captureFolder();
// <userId>/<folder>/<the day of `now`, "yyyyMMdd" in the phone's time zone>, made of the text alone; "" for a user id
// that is not a plain folder name (letters, digits, "_" and "-", at most 64, not starting with a dot).
std::string userDayPath(const std::string& userId, double now, const std::string& folder);

}  // namespace ipcpaths
