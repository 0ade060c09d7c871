// The side-menu container, as the published package the screens use gives it: a content screen over a
// left menu. Presenting the menu slides the content to the right (a tap on the content's visible part hides
// the menu again); the menu's appearance calls come as it shows and hides. The content answers for the
// screen (status bar, orientation, the controller in front).
#pragma once

#include <memory>

#include "platform/uikit/view_controller.h"

class SideMenuViewController;

class SideMenuDelegate {
 public:
  virtual ~SideMenuDelegate() = default;
  virtual void sideMenuWillShowMenuViewController(SideMenuViewController& menu, UIViewController& menuController) {
    (void)menu;
    (void)menuController;
  }
  virtual void sideMenuDidShowMenuViewController(SideMenuViewController& menu, UIViewController& menuController) {
    (void)menu;
    (void)menuController;
  }
  virtual void sideMenuWillHideMenuViewController(SideMenuViewController& menu, UIViewController& menuController) {
    (void)menu;
    (void)menuController;
  }
  virtual void sideMenuDidHideMenuViewController(SideMenuViewController& menu, UIViewController& menuController) {
    (void)menu;
    (void)menuController;
  }
};

class SideMenuViewController : public UIViewController {
 public:
  static constexpr double kAnimationSeconds = 0.35;
  // The part of the width the content moves aside by.
  static constexpr double kContentOffsetFraction = 0.7;

  SideMenuViewController(std::shared_ptr<UIViewController> content, std::shared_ptr<UIViewController> leftMenu);
  static std::shared_ptr<SideMenuViewController> initWithContentViewControllerLeftMenuViewController(
      std::shared_ptr<UIViewController> content, std::shared_ptr<UIViewController> leftMenu);
  // The container a controller sits in (through its parents), or nil.
  static std::shared_ptr<SideMenuViewController> of(const std::shared_ptr<UIViewController>& controller);

  std::weak_ptr<SideMenuDelegate> delegate;
  std::shared_ptr<UIViewController> contentViewController() const { return content_; }
  void setContentViewController(const std::shared_ptr<UIViewController>& content, bool animated = false);
  std::shared_ptr<UIViewController> leftMenuViewController() const { return menu_; }
  bool isLeftMenuVisible() const { return menuVisible_; }
  // Nothing while a move is under way or in the state asked for.
  void presentLeftMenuViewController();
  void hideMenuViewController();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  std::vector<std::shared_ptr<UIViewController>> appearanceChildren() const override;
  std::shared_ptr<UIViewController> childForScreen() const override { return content_; }

 private:
  void placeContent();
  void moveMenu(bool show);
  std::shared_ptr<UIViewController> content_, menu_;
  std::shared_ptr<UIButton> hideButton_;  // over the content while the menu shows
  bool menuVisible_ = false;
  bool moving_ = false;
};
