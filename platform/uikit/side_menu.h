// The side-menu container, as the published package the screens use gives it: a content screen over a
// left menu, with a background picture behind both. Presenting the menu slides the content to the right
// (scaled by the content scale) while the menu comes from its own transformation to its place; a tap on the
// content's visible part hides the menu again, and a pan opens and closes it (from the left edge while it is
// hidden, never while the screen in front can go back). The menu's appearance calls come as it shows and
// hides. The content answers for the screen (orientation, the controller in front), and for the status bar
// unless the menu shows (then the menu's style).
#pragma once

#include <memory>
#include <optional>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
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
  // The part of the width the content moves aside by, unless an offset is set.
  static constexpr double kContentOffsetFraction = 0.7;

  SideMenuViewController(std::shared_ptr<UIViewController> content, std::shared_ptr<UIViewController> leftMenu);
  static std::shared_ptr<SideMenuViewController> initWithContentViewControllerLeftMenuViewController(
      std::shared_ptr<UIViewController> content, std::shared_ptr<UIViewController> leftMenu);
  // The container a controller sits in (through its parents), or nil.
  static std::shared_ptr<SideMenuViewController> of(const std::shared_ptr<UIViewController>& controller);

  std::weak_ptr<SideMenuDelegate> delegate;

  // --- Settings (take effect at the next move or layout) ---------------------------------------------------
  // Where the content's centre goes while the menu shows: this far right of the container's right edge (in
  // points; nil: the content's left edge at 0.7 of the width).
  std::optional<double> contentViewInPortraitOffsetCenterX, contentViewInLandscapeOffsetCenterX;
  // The content's scale while the menu shows.
  double contentViewScaleValue = 1;
  // The menu's transformation while hidden (it comes to identity as it shows).
  CGAffineTransform menuViewControllerTransformation = CGAffineTransformIdentity;
  // Drawn behind the menu (nil: the container's black); scaled up while the menu is hidden when asked.
  std::shared_ptr<UIImage> backgroundImage;
  bool scaleBackgroundImageView = true;
  UIStatusBarStyle menuPreferredStatusBarStyle = UIStatusBarStyleDefault;
  bool panGestureEnabled = true;
  bool panFromEdge = true;                     // a pan opens the menu only from the left edge
  static constexpr double kPanEdgeWidth = 20;  // points from the left edge a pan may start in
  double panMinimumOpenThreshold = 60;         // how far a pan must go to move the menu
  std::shared_ptr<UIViewController> contentViewController() const { return content_; }
  void setContentViewController(const std::shared_ptr<UIViewController>& content, bool animated = false);
  std::shared_ptr<UIViewController> leftMenuViewController() const { return menu_; }
  bool isLeftMenuVisible() const { return menuVisible_; }
  // Nothing in the state asked for; asked the other way while a move is under way, the menu turns back once the
  // move ends (the last request wins), so a page pushed over a menu that was still opening is not left under it.
  void presentLeftMenuViewController();
  void hideMenuViewController();

  // The pan that opens and closes the menu (nil before the view loads).
  std::shared_ptr<UIPanGestureRecognizer> panGestureRecognizer() const { return pan_; }
  // Whether a pan from `start` that moved by (dx, dy) may move the menu.
  bool panMayBegin(CGPoint start, double dx, double dy) const;

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  UIStatusBarStyle preferredStatusBarStyle() const override;
  std::vector<std::shared_ptr<UIViewController>> appearanceChildren() const override;
  std::shared_ptr<UIViewController> childForScreen() const override { return content_; }

 private:
  // Lays the views out `open` of the way (0: hidden, 1: shown).
  void placeContent();
  void placeAt(double open);
  void moveMenu(bool show);
  void panned(UIPanGestureRecognizer& pan);
  double openWidth();
  std::shared_ptr<UIViewController> content_, menu_;
  std::shared_ptr<UIButton> hideButton_;  // over the content while the menu shows
  std::shared_ptr<UIImageView> background_;
  std::shared_ptr<UIPanGestureRecognizer> pan_;
  bool menuVisible_ = false;
  bool moving_ = false;
  std::optional<bool> turnBackTo_;  // asked for while moving: the state the menu takes once the move ends
};
