// The fresh-air ventilation device's pages, driven entirely through the third service: the power page, shown
// while the device is off, whose round start control switches it on and opens the detail page; and the detail
// page, shown while it is on, with the air quality judged from PM2.5, the readings, the fan speed (1 to 4) on a
// gauge and three buttons: a speed step lower, power off, a speed step higher.
//
// Threads: main thread (web replies arrive there; no timers).
#pragma once

#include <memory>
#include <string>

#include "app/gateway/GatewayUi.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

// What both pages lay out: the coloured upper area with the title and the back button, the white lower area.
class HVNWSystemPage : public BaseViewController {
 public:
  std::string deviceGuid;
  std::shared_ptr<UIScrollView> scrollView;
  std::shared_ptr<UIView> upperArea, lowerArea;
  std::shared_ptr<UIButton> backButton;
  gateway::NavigationBarHider bar_;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }
  virtual void backBtnClick() = 0;

 protected:
  // Builds the two areas; `detail` places the back button as the detail page does.
  void loadUI(bool detail);
  // The web command on the device, with `key` = `value`.
  void control(const std::string& key, const std::string& value, std::function<void()> success,
               std::function<void(const std::string& message)> failure);
};

class HVNWSystemViewController : public HVNWSystemPage {
 public:
  static std::shared_ptr<HVNWSystemViewController> make(const Json::Value& params);

  std::shared_ptr<UIImageView> btnImv;
  std::shared_ptr<UILabel> startLable;
  CGPoint beginPoint{-1, -1};

  void viewDidLoad() override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void tapViewClick();
  void backBtnClick() override;

 private:
  bool began_ = false;
};

class HVNWSystemInfoViewController : public HVNWSystemPage {
 public:
  static std::shared_ptr<HVNWSystemInfoViewController> make(const Json::Value& params);

  int32_t index = 0;
  std::shared_ptr<UILabel> pmTopLable, temperatureTopLable, co2TopLable, humidityTopLable, middleLable;
  std::shared_ptr<UIImageView> progressBottomImv, progressImvOne, progressImvTwo, progressImvThree, progressImvFour;
  std::shared_ptr<UIImageView> positionImvOne, positionImvTwo, positionImvThree, positionImvFour;
  std::shared_ptr<UIButton> swButton, offButton, bwButton;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void getXFSystemData();
  void loadProgressForIndex(int speed);
  // The translation key of the air quality for a PM2.5 reading (empty below 0: unchanged).
  static std::string airQualityKey(long pm25);
  void swBtnClick();
  void offBtnClick();
  void bwBtnClick();
  void backBtnClick() override;

 private:
  void setFlag(bool on);
  void changeSpeed(int step);
};
