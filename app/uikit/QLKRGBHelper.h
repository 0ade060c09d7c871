// The application's named colours: a table from a name to red, green and blue on the 0-255 scale, filled
// once when the shared object is made and read-only afterwards (any thread). rgbaForKey gives the colour's
// components on the 0-1 scale, which the platform's colour object wraps. `rgb` makes a colour the same way from
// components a page gives as numbers (any thread).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/color.h"

// The colour of red, green and blue on the 0-255 scale and alpha from 0 to 1.
std::shared_ptr<UIColor> rgb(double r, double g, double b, double a = 1);

struct QLKRGBModel {
  double r = 0;
  double g = 0;
  double b = 0;
};

// A colour with its components from 0 to 1.
struct QLKRGBA {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
};

class QLKRGBHelper {
 public:
  static QLKRGBHelper& shareQLKRGBHelper();

  QLKRGBHelper(const QLKRGBHelper&) = delete;
  QLKRGBHelper& operator=(const QLKRGBHelper&) = delete;

  // Nothing for a name not in the table (names are case-sensitive).
  std::optional<QLKRGBA> rgbaForKey(const std::string& name, double alpha = 1.0) const;
  // The platform colour of a name (alpha 0 to 1), or nil.
  std::shared_ptr<UIColor> rgbColorForKey(const std::string& name, double alpha = 1.0) const;
  std::optional<QLKRGBModel> modelForKey(const std::string& name) const;
  size_t count() const { return mdicRgbModelList.size(); }

 private:
  QLKRGBHelper();
  void add(const char* name, double r, double g, double b);
  void initAppRgbColors();
  void initEditDeviceViewRgbColors();
  void initDeviceListViewRgbColors();
  void initTabarViewRgbColors();
  void initRegisterRgbColors();
  void initWithChanelListView();
  void initLoginViewRgbColors();
  void initViewControllerRGBColors();
  void initAddDeviceTextColor();
  void initAddDevicePopViewRGBColors();
  void initDemoViewRgbColors();
  void initPlayBackCellLabelColor();
  void initAlertCellLabelColor();
  void initLickTypeViewRGBColors();
  void initMoreUserLabelViewRGBColors();
  void initWithVoiceConfig();
  void initWithPlayVideo();
  void initWithResignDownLineLabe();

  std::map<std::string, QLKRGBModel> mdicRgbModelList;  // written only by the constructor
};
