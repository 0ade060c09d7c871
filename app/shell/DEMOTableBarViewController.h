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
  explicit DEMOTableBarViewController(ScreenFactory factory);
  // A new main tab bar over the screen factory of the last one made (nil before any): the way back to the
  // tabs from a stack that replaced them.
  static std::shared_ptr<DEMOTableBarViewController> makeAnother();

  void viewDidLoad() override;
  void initTabBarItem();
  void BadgeOnItem();
  void showBadgeOnItemIndex(long index);
  void hideBadgeOnItemIndex(long index) { removeBadgeOnItemIndex(index); }
  void removeBadgeOnItemIndex(long index);
  bool tabBarControllerShouldSelectViewController(UITabBarController& tabs,
                                                  const std::shared_ptr<UIViewController>& vc) override;
  void tabBarControllerDidSelectViewController(UITabBarController& tabs,
                                               const std::shared_ptr<UIViewController>& vc) override;
  // A tap on the tab at `position`: its icon is animated unless it was the one animated last.
  void tabBarDidSelectItem(long position);
  // Scales the icon of tab `position` up from 0.7; leaving the devices tab also plays its icon's frames.
  void animationWithIndex(long position);

  unsigned long selectedIndexBefore = 0;
  long index = 0;
  // The storefront's feature page the store tab opens (a setting).
  static std::string& storeFeaturePage();

 private:
  ScreenFactory factory_;
  // The tab selected when the tap arrived. The platform rebuilds the tab buttons on a change of tab, so the
  // icons are animated once the change is made, against the selection the tap found.
  long selectedAtTap_ = 0;
};
