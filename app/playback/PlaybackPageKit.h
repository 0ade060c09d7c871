// Small pieces both playback pages and their part files lay out with: a view's bottom and right edges, the phone
// screens the layouts branch on, the pages' accent and grey, day texts and a table row's index path.
//
// Threads: main thread only.
#pragma once

#include <json/json.h>

#include <memory>
#include <string>

#include "platform/foundation/date.h"
#include "platform/uikit/color.h"
#include "platform/uikit/view.h"

namespace playback {

// In landscape file mode the tool bar (48 points) and the progress slider over it (its top 63 points above the
// foot) lie over the foot of the video.
inline constexpr double kFileModeLandToolsDepth = 63;

double bottomOf(const std::shared_ptr<UIView>& v);  // 0 for no view
double rightOf(const std::shared_ptr<UIView>& v);

// The main screen's current mode is w x h pixels.
bool screenIs(double w, double h);
// The three notched phones (1125 x 2436, 1242 x 2688, 828 x 1792 pixels).
bool notchedScreen();
bool onPad();
// The room the alarm list leaves at the foot for the banner.
double bannerMargin();

std::shared_ptr<UIColor> accent();       // 33, 201, 184
std::shared_ptr<UIColor> groupedGrey();  // 239, 239, 244: the grouped-table background

// `fmt` filled with the year, month and day.
std::string dayText(long y, long m, long d, const char* fmt);
// "yyyy/MM/dd" of a day in the phone's time zone.
std::string dayText(const NSDate& date);

// The index path of row `row` in section 0, as the table calls carry it.
Json::Value indexPath(long row);

}  // namespace playback
