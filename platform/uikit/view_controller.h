// Controllers: a view loaded on first use, the appearance calls in the phone's order (forwarded by containers to
// the children on screen), children, modal presentation, navigation stacks, tab bars, bar items, and the status
// bar and orientation answers each controller gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class UINavigationController;
class UITabBarController;

enum UIInterfaceOrientation {
  UIInterfaceOrientationUnknown = 0,
  UIInterfaceOrientationPortrait = 1,
  UIInterfaceOrientationPortraitUpsideDown = 2,
  UIInterfaceOrientationLandscapeLeft = 4,
  UIInterfaceOrientationLandscapeRight = 3
};
enum UIInterfaceOrientationMask : unsigned {
  UIInterfaceOrientationMaskPortrait = 1 << UIInterfaceOrientationPortrait,
  UIInterfaceOrientationMaskLandscapeLeft = 1 << UIInterfaceOrientationLandscapeLeft,
  UIInterfaceOrientationMaskLandscapeRight = 1 << UIInterfaceOrientationLandscapeRight,
  UIInterfaceOrientationMaskPortraitUpsideDown = 1 << UIInterfaceOrientationPortraitUpsideDown,
  UIInterfaceOrientationMaskLandscape =
      UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight,
  UIInterfaceOrientationMaskAll = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape |
                                  UIInterfaceOrientationMaskPortraitUpsideDown,
  UIInterfaceOrientationMaskAllButUpsideDown = UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape
};
enum UIStatusBarStyle { UIStatusBarStyleDefault = 0, UIStatusBarStyleLightContent = 1 };
enum UIModalPresentationStyle {
  UIModalPresentationFullScreen = 0,
  UIModalPresentationOverFullScreen = 5,
  UIModalPresentationOverCurrentContext = 6,
  UIModalPresentationCustom = 4
};
enum UIBarButtonSystemItem {
  UIBarButtonSystemItemDone = 0,
  UIBarButtonSystemItemCancel = 1,
  UIBarButtonSystemItemFlexibleSpace = 5,
  UIBarButtonSystemItemFixedSpace = 6
};
enum UIBarButtonItemStyle { UIBarButtonItemStylePlain = 0, UIBarButtonItemStyleDone = 2 };

namespace tv {
// How long the animated transitions take on the main loop.
inline constexpr double kNavigationTransitionSeconds = 0.35;
inline constexpr double kModalTransitionSeconds = 0.3;
}  // namespace tv

class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
 public:
  static std::shared_ptr<UIBarButtonItem> itemWithTitle(const std::string& title, UIBarButtonItemStyle style,
                                                        std::function<void()> action);
  static std::shared_ptr<UIBarButtonItem> itemWithImage(const std::shared_ptr<UIImage>& image,
                                                        UIBarButtonItemStyle style, std::function<void()> action);
  static std::shared_ptr<UIBarButtonItem> itemWithCustomView(const std::shared_ptr<UIView>& view);
  static std::shared_ptr<UIBarButtonItem> itemWithSystemItem(UIBarButtonSystemItem item, std::function<void()> action);
  // A target-action form (the target held weakly).
  template <class T>
  static std::shared_ptr<UIBarButtonItem> itemWithTitle(const std::string& title, const std::shared_ptr<T>& target,
                                                        void (T::*action)()) {
    std::weak_ptr<T> weak = target;
    return itemWithTitle(title, UIBarButtonItemStylePlain, [weak, action] {
      if (auto t = weak.lock()) ((*t).*action)();
    });
  }
  std::string title;
  std::shared_ptr<UIImage> image;
  std::shared_ptr<UIView> customView;
  std::shared_ptr<UIColor> tintColor;
  bool enabled = true;
  UIBarButtonSystemItem systemItem = UIBarButtonSystemItemDone;
  bool isSpace() const { return space_; }
  double width = 0;  // of a fixed space (negative pulls the next item outwards)
  std::function<void()> action;
  // The button the bar shows for it (nil for spaces).
  std::shared_ptr<UIView> barView();

 private:
  bool space_ = false;
  std::shared_ptr<UIView> view_;
};

class UINavigationItem {
 public:
  std::string title;
  std::shared_ptr<UIView> titleView;
  std::vector<std::shared_ptr<UIBarButtonItem>> leftBarButtonItems, rightBarButtonItems;
  std::shared_ptr<UIBarButtonItem> backBarButtonItem;
  bool hidesBackButton = false;
  void setLeftBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item) {
    leftBarButtonItems = item ? std::vector{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{};
  }
  void setRightBarButtonItem(const std::shared_ptr<UIBarButtonItem>& item) {
    rightBarButtonItems = item ? std::vector{item} : std::vector<std::shared_ptr<UIBarButtonItem>>{};
  }
  std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const {
    return leftBarButtonItems.empty() ? nullptr : leftBarButtonItems.front();
  }
  std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const {
    return rightBarButtonItems.empty() ? nullptr : rightBarButtonItems.front();
  }
};

class UITabBarItem {
 public:
  std::string title;
  std::shared_ptr<UIImage> image, selectedImage;
  std::string badgeValue;  // empty: no badge
  long tag = 0;
  // How far the title moves (horizontal, vertical) and the insets of the picture within its place.
  CGSize titlePositionAdjustment{0, 0};
  UIEdgeInsets imageInsets{0, 0, 0, 0};
  // The title colours of every tab item, normal and selected (nil: the platform's grey and the bar's tint).
  struct Appearance {
    std::shared_ptr<UIColor> titleColor, selectedTitleColor;
  };
  static Appearance& appearance();
};

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
 public:
  UIViewController();
  ~UIViewController() override;

  // The class name the screens and tests compare ("HVPlayBackViewController").
  std::string className() const;

  // --- View --------------------------------------------------------------------------------------------------
  // Loads the view on first use (loadView, then viewDidLoad).
  std::shared_ptr<UIView> view();
  void setView(const std::shared_ptr<UIView>& view);
  bool isViewLoaded() const { return view_ != nullptr; }
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void didReceiveMemoryWarning() {}
  // Whether the view is on screen (between viewDidAppear and viewWillDisappear).
  bool isVisible() const { return appearance_ == Appearance::Appeared; }

  // beginAppearanceTransition:animated: / endAppearanceTransition: the calls a container makes for a child.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();

  std::string title() const { return title_; }
  virtual void setTitle(const std::string& title);
  // The item the navigation bar shows while this controller is on top. A title, title view or bar buttons set
  // on it then show in the bar on the main loop's next turn, as the phone redraws its bar for a changed item.
  UINavigationItem& navigationItem();
  UITabBarItem& tabBarItem() { return tabBarItem_; }
  bool hidesBottomBarWhenPushed = false;
  unsigned edgesForExtendedLayout = 0xF;
  UIModalPresentationStyle modalPresentationStyle = UIModalPresentationFullScreen;

  // --- Family ------------------------------------------------------------------------------------------------
  std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<UIViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) { (void)parent; }
  virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) { (void)parent; }
  // The nearest navigation or tab bar controller above (nil when none).
  std::shared_ptr<UINavigationController> navigationController() const;
  std::shared_ptr<UITabBarController> tabBarController() const;
  // Whether this controller is still one of its navigation controller's pages (false once popped or when it
  // has none), and whether it is that stack's front page (no page pushed over it). A page that goes without
  // being closed (popped by another road, covered by a pushed call page) tells the two cases apart with these.
  bool isOnNavigationStack() const;
  bool isTopOfNavigationStack() const;
  // 0 while the controller is in front (shown, or not shown yet); once another controller begins to cover it (a
  // pushed page, a full-screen presentation) or it begins to leave, the order mark (tv::nextOrderMark) taken then,
  // before the page in front loads: what that page asks for afterwards carries a later mark. Cleared as it appears
  // again. Main thread.
  uint64_t coveredSince() const { return coveredSince_; }

  // --- Modal presentation ------------------------------------------------------------------------------------
  // Animated: the appearance calls end and `completion` runs after the transition's time on the main loop.
  void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                             std::function<void()> completion = {});
  // Dismisses what this controller presents, else this controller itself.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }

  // --- Status bar and orientation ----------------------------------------------------------------------------
  // A container answers with the child it shows.
  virtual UIStatusBarStyle preferredStatusBarStyle() const;
  virtual bool prefersStatusBarHidden() const { return false; }
  void setNeedsStatusBarAppearanceUpdate();
  // A container answers with the child it shows; a controller without one gives the application-wide
  // defaults below.
  virtual bool shouldAutorotate() const;
  virtual unsigned supportedInterfaceOrientations() const;
  virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const;
  // The older per-orientation question: whether `orientation` is among the supported ones.
  virtual bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) const {
    return (supportedInterfaceOrientations() & (1u << orientation)) != 0;
  }
  // What every controller that gives no answer of its own says (an application may set its own, as a category
  // on the controller class would): by default it rotates, portrait only, presented in portrait.
  struct OrientationAnswers {
    bool shouldAutorotate = true;
    unsigned supported = UIInterfaceOrientationMaskPortrait;
    UIInterfaceOrientation preferred = UIInterfaceOrientationPortrait;
  };
  static OrientationAnswers& defaultOrientationAnswers();
  // The window's size is about to change (rotation); containers pass it to their children.
  virtual void viewWillTransitionToSize(CGSize size);
  virtual void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double duration) {
    (void)to;
    (void)duration;
  }
  virtual void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) { (void)from; }
  // The interface orientation the controller last laid itself out for: the one its view loaded in, or the last
  // turn it heard (0 before its view loads). A covered screen hears no turn; it is told of the one it missed when
  // it comes back to the front.
  long orientationLaidOutFor() const { return laidOutFor_; }

  std::shared_ptr<UIResponder> nextResponder() const override;

  // The controllers whose appearance this one passes its own to (a container's children on screen).
  virtual std::vector<std::shared_ptr<UIViewController>> appearanceChildren() const;
  // The controller that answers for the screen (status bar, orientation): the top of a stack, the chosen tab,
  // the presented one.
  virtual std::shared_ptr<UIViewController> visibleController();
  // The one child a container shows (the top of a stack, the chosen tab), else nil.
  virtual std::shared_ptr<UIViewController> childForScreen() const { return nullptr; }

 protected:
  // Containers: where the view of a child goes.
  void setParent(const std::shared_ptr<UIViewController>& parent) { parent_ = parent; }
  friend class UINavigationController;
  friend class UITabBarController;
  friend class UIApplication;

 private:
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  std::shared_ptr<UIViewController> presentationRoot();

  std::shared_ptr<UIView> view_;
  std::string title_;
  UINavigationItem navigationItem_;
  UITabBarItem tabBarItem_;
  Appearance appearance_ = Appearance::Disappeared;
  bool animatedTransition_ = false;
  std::weak_ptr<UIViewController> parent_;
  std::vector<std::shared_ptr<UIViewController>> children_;
  std::shared_ptr<UIViewController> presented_;
  std::weak_ptr<UIViewController> presenting_;
  bool transitioning_ = false;
  long laidOutFor_ = 0;  // main thread only
  // Whether the screen turned by itself when another covered it, and the way the interface faced then (main
  // thread only): one that refused to turn (the phone turned under an open chooser) comes back that way when it
  // is uncovered, not the way the phone is held.
  bool turnedByItselfWhenCovered_ = true;
  long facedWhenCovered_ = 0;
  uint64_t coveredSince_ = 0;  // main thread only
  void noteCovered();
};

// The navigation bar: the top item's title, its bar buttons, and a back button when there is something to go
// back to. Its app-wide look comes from appearance().
class UINavigationBar : public UIView {
 public:
  UINavigationBar();
  struct Appearance {
    std::shared_ptr<UIColor> barTintColor, tintColor, titleColor;
    std::shared_ptr<UIFont> titleFont;
  };
  static Appearance& appearance();
  std::shared_ptr<UIColor> barTintColor;
  bool translucent = true;
  std::shared_ptr<UILabel> titleLabel() const { return title_; }
  // Shows `item` (`back`: the title of the back button, empty for none).
  void showItem(UINavigationItem& item, const std::string& back, std::function<void()> backAction);
  // Takes the title, title view and bar buttons of `item` when they differ from the ones shown (the back
  // button keeps the title and action `showItem` gave it).
  void followItem(const UINavigationItem& item);
  std::shared_ptr<UIView> titleView() const { return titleView_; }
  void layoutSubviews() override;

 private:
  void placeButtons(const UINavigationItem& item);

  std::shared_ptr<UILabel> title_;
  std::shared_ptr<UIView> titleView_;
  std::vector<std::shared_ptr<UIView>> left_, right_;
  std::vector<double> leftGaps_, rightGaps_;
  // The item's buttons as last placed, to tell a later change from none.
  std::vector<std::shared_ptr<UIBarButtonItem>> shownLeft_, shownRight_;
  bool shownHidesBack_ = false;
  std::string back_;
  std::function<void()> backAction_;
};

class UINavigationControllerDelegate {
 public:
  virtual ~UINavigationControllerDelegate() = default;
  virtual void navigationControllerWillShowViewController(UINavigationController& nav,
                                                          const std::shared_ptr<UIViewController>& vc, bool animated) {
    (void)nav;
    (void)vc;
    (void)animated;
  }
  virtual void navigationControllerDidShowViewController(UINavigationController& nav,
                                                         const std::shared_ptr<UIViewController>& vc, bool animated) {
    (void)nav;
    (void)vc;
    (void)animated;
  }
};

class UINavigationController : public UIViewController {
 public:
  UINavigationController();
  static std::shared_ptr<UINavigationController> initWithRootViewController(
      const std::shared_ptr<UIViewController>& root);

  std::weak_ptr<UINavigationControllerDelegate> delegate;
  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<UIViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  std::shared_ptr<UIViewController> visibleViewController() const;
  // The stack's moves are virtual, so a subclass that adds to them (a back button for each push, clean-up for
  // each pop) sees every move: the edge swipe and the bar's back button go through them too, and the bases'
  // own moves never call each other.
  // Refused (and logged) for nil or a controller already on the stack.
  virtual bool pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated);
  // Refused (and logged, nil) when only the root is left.
  virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
  virtual std::vector<std::shared_ptr<UIViewController>> popToViewController(
      const std::shared_ptr<UIViewController>& vc, bool animated);
  virtual std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
  virtual void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs, bool animated);

  std::shared_ptr<UINavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  // Starts at the left edge; never begins with one controller on the stack.
  std::shared_ptr<UIGestureRecognizer> interactivePopGestureRecognizer();
  bool isTransitioning() const { return transitioning_; }

  void loadView() override;
  void viewDidLoad() override;
  std::shared_ptr<UIViewController> childForScreen() const override;
  // Shows the top screen's navigation item again: a screen that changes its bar buttons while it is shown
  // calls it (the phone redraws the bar on its own).
  void refreshNavigationBar();

 private:
  friend class UIViewController;
  // The top screen's title, title view and bar buttons, when they changed while it is shown.
  void followTopItem();
  void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                  bool animated, std::vector<std::shared_ptr<UIViewController>> dropped);
  // The controllers that left the stack lose it as their parent (unless pushed back meanwhile).
  void letGo(const std::vector<std::shared_ptr<UIViewController>>& dropped);
  void showTop();
  void layoutChild(const std::shared_ptr<UIViewController>& vc);
  void updateBottomBar();
  void interactivePan(UIGestureRecognizer& g);
  std::vector<std::shared_ptr<UIViewController>> popTo(std::vector<std::shared_ptr<UIViewController>>::iterator it,
                                                       bool animated);

  std::vector<std::shared_ptr<UIViewController>> stack_;
  std::shared_ptr<UINavigationBar> bar_;
  std::shared_ptr<UIGestureRecognizer> popGesture_;
  bool barHidden_ = false;
  bool transitioning_ = false;
};

// Its first subview is the bar's background ("_UIBarBackground": the bar tint colour, or the background
// picture stretched over the bar), so views inserted at index 0 go behind it; the shadow picture lies along
// its top edge, above the bar.
class UITabBar : public UIView {
 public:
  UITabBar();
  std::shared_ptr<UIColor> barTintColor;
  std::shared_ptr<UIColor> tintColor;
  std::shared_ptr<UIImage> backgroundImage, shadowImage;
  // The tab buttons, left to right (class "UITabBarButton").
  std::vector<std::shared_ptr<UIView>> buttons() const;
  void layoutSubviews() override;

 private:
  friend class UITabBarController;
  std::shared_ptr<UIImageView> background_, shadow_;
  std::vector<std::pair<CGSize, UIEdgeInsets>> itemLayout_;  // each tab's title move and picture insets
};

class UITabBarControllerDelegate {
 public:
  virtual ~UITabBarControllerDelegate() = default;
  virtual bool tabBarControllerShouldSelectViewController(UITabBarController& tabs,
                                                          const std::shared_ptr<UIViewController>& vc) {
    (void)tabs;
    (void)vc;
    return true;
  }
  virtual void tabBarControllerDidSelectViewController(UITabBarController& tabs,
                                                       const std::shared_ptr<UIViewController>& vc) {
    (void)tabs;
    (void)vc;
  }
};

class UITabBarController : public UIViewController {
 public:
  UITabBarController();
  std::weak_ptr<UITabBarControllerDelegate> delegate;
  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return tabs_; }
  void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs);
  long selectedIndex() const { return selected_; }
  // Selecting in code does not ask or tell the delegate, as on the phone.
  void setSelectedIndex(long index);
  std::shared_ptr<UIViewController> selectedViewController() const;
  void setSelectedViewController(const std::shared_ptr<UIViewController>& vc);
  std::shared_ptr<UITabBar> tabBar();
  // Rebuilds the tab buttons from the tab bar items (titles, images, badges).
  void refreshTabBar();

  void loadView() override;
  std::shared_ptr<UIViewController> childForScreen() const override;
  void viewWillTransitionToSize(CGSize size) override;

 private:
  void tabTapped(long index);
  void layoutSelected();
  std::vector<std::shared_ptr<UIViewController>> tabs_;
  long selected_ = -1;
  std::shared_ptr<UITabBar> bar_;
};
