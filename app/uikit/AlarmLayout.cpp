/*
 * Answers layout questions from the main screen's mode and bounds and the device model, querying
 * them afresh on each call.
 */
#include "app/uikit/AlarmLayout.h"

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/uikit/screen.h"

namespace alarms {

namespace {
// Matches exactly but in either orientation: 1125 x 2436 and 2436 x 1125 both count.
bool mode(double w, double h) {
  auto m = UIScreen::mainScreen().currentMode().size;
  return (m.width == w && m.height == h) || (m.width == h && m.height == w);
}
}  // namespace

double shortSide() {
  auto s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height);
}

bool isXScreen() { return mode(1125, 2436) || mode(1242, 2688) || mode(828, 1792); }

bool isShortScreen() { return mode(640, 960); }

bool isSmallOrPad() {
  return mode(640, 960) || mode(640, 1136) || UIDevice::currentDevice().model().find("iPad") != std::string::npos;
}

std::string text(const std::string& key) { return NSLocalizedString(key); }

}  // namespace alarms
