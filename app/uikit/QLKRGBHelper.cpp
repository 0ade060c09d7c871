/*
 * Builds a table of named colours once and answers lookups from it. The constructor runs the init
 * groups, which all store through add. A lookup goes from rgbColorForKey to rgbaForKey, which
 * scales to 0-1, and on to modelForKey, which searches the map; a missing name travels back up as
 * an empty optional and ends as nil.
 */
#include "app/uikit/QLKRGBHelper.h"

// The table is complete before the first caller gets the reference, since the constructor fills it
// during the static's initialisation.
QLKRGBHelper& QLKRGBHelper::shareQLKRGBHelper() {
  static QLKRGBHelper instance;
  return instance;
}

// No name occurs in two groups, so the order of these calls does not affect the table. A name
// added twice would take the later value.
QLKRGBHelper::QLKRGBHelper() {
  initAppRgbColors();
  initEditDeviceViewRgbColors();
  initDeviceListViewRgbColors();
  initTabarViewRgbColors();
  initRegisterRgbColors();
  initWithChanelListView();
  initLoginViewRgbColors();
  initViewControllerRGBColors();
  initAddDeviceTextColor();
  initAddDevicePopViewRGBColors();
  initDemoViewRgbColors();
  initPlayBackCellLabelColor();
  initAlertCellLabelColor();
  initLickTypeViewRGBColors();
  initMoreUserLabelViewRGBColors();
  initWithVoiceConfig();
  initWithPlayVideo();
  initWithResignDownLineLabe();
}

// Assignment through the map's index replaces an existing entry silently.
void QLKRGBHelper::add(const char* name, double r, double g, double b) { mdicRgbModelList[name] = {r, g, b}; }

std::optional<QLKRGBModel> QLKRGBHelper::modelForKey(const std::string& name) const {
  auto it = mdicRgbModelList.find(name);
  if (it == mdicRgbModelList.end()) return std::nullopt;
  return it->second;
}

// Bypasses the table. Components are divided by 255 and not clamped here, while alpha is passed on
// as given.
std::shared_ptr<UIColor> rgb(double r, double g, double b, double a) {
  return UIColor::colorWithRed(r / 255.0, g / 255.0, b / 255.0, a);
}

// The table holds 0-255 values, so the division belongs here and not in add: 122 becomes about
// 0.478.
std::optional<QLKRGBA> QLKRGBHelper::rgbaForKey(const std::string& name, double alpha) const {
  auto m = modelForKey(name);
  if (!m) return std::nullopt;
  return QLKRGBA{m->r / 255.0, m->g / 255.0, m->b / 255.0, alpha};
}

std::shared_ptr<UIColor> QLKRGBHelper::rgbColorForKey(const std::string& name, double alpha) const {
  auto c = rgbaForKey(name, alpha);
  if (!c) return nullptr;
  return UIColor::colorWithRed(c->red, c->green, c->blue, c->alpha);
}

void QLKRGBHelper::initAppRgbColors() {
  // The same blue (0, 122, 255) is stored separately for the tab item title, the selected
  // underline, LoginBlue, VoiceConfigSSID and VoiceConfigDemo. Changing it here leaves those as
  // they are.
  add("NavBackgroundColor", 0, 122, 255);
  add("kQLKRGBColorMacroNavBackgroundColorNewYear", 222, 0, 0);
}

// Plain words such as "green" are keys of their own: "green" is (106, 184, 64), while
// "DeviceListGreen" is (131, 201, 20).
void QLKRGBHelper::initEditDeviceViewRgbColors() {
  add("orange", 240, 137, 47);
  add("yellow", 245, 193, 50);
  add("skyBlue", 16, 196, 217);
  add("purple", 153, 66, 138);
  add("deepRed", 232, 75, 80);
  add("green", 106, 184, 64);
  add("editDeviceButtonFont", 255, 254, 251);
  add("editDeviceTopBarItemUnselectFontColor", 47, 48, 47);
  add("editDeviceTopBarItemSelectFontColor", 0, 88, 168);
  add("editDeviceTopBarItemSelectUnderlineViewColor", 0, 122, 255);
  add("editTopToolBarBackgroundColor", 239, 239, 239);
  add("editToolBarDropButtonBackgroundColor", 236, 236, 236);
  add("editDropListViewCellTitleFontUnselectedColor", 75, 75, 75);
}

void QLKRGBHelper::initDeviceListViewRgbColors() {
  add("DeviceListBlue", 56, 143, 229);
  add("DeviceListSkyBlue", 19, 197, 206);
  add("DeviceListGreen", 131, 201, 20);
  add("DeviceListYellow", 243, 182, 19);
  add("DeviceLabelGray", 125, 133, 147);
  add("white", 255, 255, 255);
}

void QLKRGBHelper::initTabarViewRgbColors() {
  add("tabarTitleFontColor", 245, 245, 245);
  add("TabarItemTitleColor", 0, 122, 255);
}

// These keys begin with a capital, and the map compares exactly, so "red" finds nothing.
void QLKRGBHelper::initRegisterRgbColors() {
  add("Red", 217, 34, 38);
  add("Blue", 21, 103, 255);
}

void QLKRGBHelper::initWithChanelListView() {
  add("deviceListWithChannelListLakeBlue", 66, 189, 232);
  // Equal to "yellow" in value but a separate entry.
  add("deviceListWithChannelListMediumYellow", 245, 193, 50);
  add("deviceListWithChannelListGrassGreen", 108, 193, 67);
  add("deviceListWithChannelListWarmOrange", 253, 142, 53);
}

void QLKRGBHelper::initLoginViewRgbColors() {
  add("LoginGray", 143, 143, 143);
  add("LoginBlue", 0, 122, 255);
  add("LoginBottomButtonTitleColor", 247, 246, 240);
  add("kQLKRGBColorMacroNewYearColor", 91, 91, 91);
}

void QLKRGBHelper::initViewControllerRGBColors() { add("ViewControllerBackGroundColor", 245, 245, 245); }

void QLKRGBHelper::initAddDeviceTextColor() { add("addDeviceTextColor", 81, 82, 82); }

void QLKRGBHelper::initAddDevicePopViewRGBColors() {
  add("PopBoardColor", 200, 199, 204);
  add("PopBgColor", 86, 86, 86);
}

void QLKRGBHelper::initDemoViewRgbColors() {
  add("kDemoLineColor", 188, 188, 188);
  add("kDemoTitleColor", 125, 125, 125);
  add("kDemoTimerColor", 171, 171, 171);
}

void QLKRGBHelper::initPlayBackCellLabelColor() { add("kPlayBackCellLabelColor", 171, 171, 171); }

void QLKRGBHelper::initAlertCellLabelColor() { add("AlertCellColor", 85, 85, 85); }

void QLKRGBHelper::initLickTypeViewRGBColors() {
  add("LickTypeLeftLabelColor", 82, 82, 82);
  add("LickTypeTextFieldColor", 86, 86, 86);
}

void QLKRGBHelper::initMoreUserLabelViewRGBColors() { add("MoreUserLabeTextColor", 37, 133, 229); }

void QLKRGBHelper::initWithVoiceConfig() {
  add("VoiceConfigInfo", 64, 63, 65);
  add("VoiceConfigSSID", 0, 122, 255);
  add("VoiceConfigDemo", 0, 122, 255);
  add("VoiceConfigSend", 82, 82, 82);
}

void QLKRGBHelper::initWithPlayVideo() { add("PlayVideoBottomTitleDefaultFontColor", 96, 103, 114); }

// The key starts with a capital K, unlike the kQLK names, and must be spelled that way in a
// lookup.
void QLKRGBHelper::initWithResignDownLineLabe() { add("KQLKresigDownLabecolor", 67, 102, 160); }
