// The main tab bar: devices, the store (Simplified Chinese in China with the store switch on) and the
// personal centre, each in its own DEMONavigationController, with the store tab's red dot and the selection
// bookkeeping the store page reads.
#pragma once

#include <json/json.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/view_controller.h"

class DEMOTableBarViewController : public UITabBarController, public UITabBarControllerDelegate {
 public:
  // Makes the tabs' screens by class name (the shared home screen, the store page, the personal centre).
  using ScreenFactory = std::function<std::shared_ptr<UIViewController>(const std::string&, const Json::Value&)>;
  explicit DEMOTableBarViewController(ScreenFactory factory) : factory_(std::move(factory)) {}

  void viewDidLoad() override;
  void initTabBarItem();
  void BadgeOnItem();
  void showBadgeOnItemIndex(long index);
  void hideBadgeOnItemIndex(long index) { removeBadgeOnItemIndex(index); }
  void removeBadgeOnItemIndex(long index);
  void tabBarControllerDidSelectViewController(UITabBarController& tabs,
                                               const std::shared_ptr<UIViewController>& vc) override;

  unsigned long selectedIndexBefore = 0;
  long index = 0;
  // The storefront's feature page the store tab opens (a setting).
  static std::string& storeFeaturePage();

 private:
  ScreenFactory factory_;
};
