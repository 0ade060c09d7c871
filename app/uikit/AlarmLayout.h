// Screen facts the alarm pages lay out by: the shorter screen side, the notched phones, the small screens.
#pragma once

#include <memory>
#include <string>

#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/color.h"

namespace alarms {

// The shorter side of the main screen in points.
double shortSide();
// The notched phones (screen modes 1125 x 2436, 1242 x 2688 and 828 x 1792 pixels).
bool isXScreen();
// The 640 x 960 and 640 x 1136 pixel screens, and iPads.
bool isSmallOrPad();
// The 640 x 960 screen.
bool isShortScreen();
// A colour of RGB components out of 255 (the UI kit's).
using ::rgb;
// The text of a localisation key.
std::string text(const std::string& key);

}  // namespace alarms
