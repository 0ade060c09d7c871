// The bases of every screen: BaseViewController for plain screens and BaseTableViewController for table
// screens. They give each screen its back button, the "backToRootView" pop, layout hooks instead of the
// platform's life-cycle methods, portrait orientation with a forced-orientation operation for video screens,
// page timing, the device SDK facade's text-data delegate slot and a list of web requests that is cancelled
// when the screen leaves its navigation stack.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/url_session.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/table_view_controller.h"
#include "platform/uikit/view_controller.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class BaseViewController;

// What the bases reach outside the shell; the application fills these in at start-up (empty: skipped).
struct BaseScreenServices {
  // The facade's text-data delegate slot: the base screen in front takes it on every appearance.
  std::function<void(const std::shared_ptr<UIViewController>&)> setTextDataDelegate;
  // Analytics page timing by page name.
  std::function<void(const std::string&)> pageBegin;
  std::function<void(const std::string&)> pageEnd;
  // Hides the shared busy HUD.
  std::function<void()> dismissHUD;
  static BaseScreenServices& shared();
};

// The application's orientation answers for every controller that gives none of its own (what a category on
// the platform's controller class gives): no automatic rotation, portrait only, presented in portrait, so
// rotation requests are accepted for portrait only. The bases and the navigation controller install it
// when they are made; screens that show video in landscape override the answers.
struct UIViewControllerHVUniform {
  static void install();
};

// Receiver of a base screen's layout hooks (the screen itself unless it points them elsewhere).
class BaseViewControllerDelegate {
 public:
  virtual ~BaseViewControllerDelegate() = default;
  virtual void layoutDidLoaded(UIViewController&) {}
  virtual void layoutWillAppear(UIViewController&) {}
  virtual void layoutDidDisappear(UIViewController&) {}
};

// Both bases take the facade's text-data role (answering none of its calls themselves), so the screen in front
// receives first-generation devices' text-chat replies.
class BaseViewController : public UIViewController,
                           public BaseViewControllerDelegate,
                           public nbrNetWorkHelpTextDataDelegate {
 public:
  // The view ends at the bars (no extended layout).
  BaseViewController() {
    UIViewControllerHVUniform::install();
    edgesForExtendedLayout = 0;
  }
  ~BaseViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return false; }

  // The layout hook both bases call from viewDidLoad; it leaves the layout unchanged.
  virtual void uniform() {}

  void setLeftBarItem();
  // The bar's back button: a page with its own back action overrides it, so the button leaves as the page does.
  virtual void BackClick();
  // Portrait, then pop to the root (the action of "backToRootView").
  virtual void back();
  void setRightItemWithImage(const std::string& imageName);
  virtual void rightBarClicked(const std::shared_ptr<UIButton>&) {}
  // Non-zero: landscape (device orientation 3); zero: portrait (1).
  static void setControllerOrientation(long orientation);
  // Covered (a call screen rung over the page, whose work may end there or leave with the background), the page
  // takes itself off its stack under the page in front and returns true: a pop would take that page away. On top,
  // or on no stack, it returns false and the caller leaves as it does.
  bool leaveFromUnderTop();
  void setupObservers();
  void unSetupObservers();
  virtual void enterForeground() {}
  virtual void enterBackground() {}
  // The first image view at most 1 point high, depth first in subview order; nil when there is none.
  static std::shared_ptr<UIView> getLineViewInNavigationBar(const std::shared_ptr<UIView>& view);

  // Web requests cancelled when the screen leaves its navigation stack.
  void addSessionDataTask(const std::shared_ptr<NSURLSessionTask>& task);
  void cancelAllSessionDataTask();
  const std::vector<std::shared_ptr<NSURLSessionTask>>& sessionDataTaskMArr() const { return tasks_; }
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});

  std::weak_ptr<BaseViewControllerDelegate> viewDelegate;

 protected:
  void hideHairline();
  std::shared_ptr<BaseViewControllerDelegate> hooks();

 private:
  std::vector<std::shared_ptr<NSURLSessionTask>> tasks_;
};

// Receiver of a table screen's pull-to-refresh hooks.
class BaseTableViewRefreshDelegate {
 public:
  virtual ~BaseTableViewRefreshDelegate() = default;
  virtual void tableViewAddRefreshHeaderForAction(const std::shared_ptr<UITableView>&, std::function<void()>) {}
  virtual void tableViewAddRefreshFooterForAction(const std::shared_ptr<UITableView>&, std::function<void()>) {}
  virtual void headerRefreshingData() {}
  virtual void footerRefreshingData() {}
};

// A table controller: its view is the table, and it is the table's data source and delegate.
class BaseTableViewController : public UITableViewController,
                                public BaseViewControllerDelegate,
                                public BaseTableViewRefreshDelegate,
                                public nbrNetWorkHelpTextDataDelegate {
 public:
  // initWithStyle: the view ends at the bars (no extended layout).
  explicit BaseTableViewController(UITableViewStyle style = UITableViewStylePlain) : UITableViewController(style) {
    UIViewControllerHVUniform::install();
    edgesForExtendedLayout = 0;
  }
  ~BaseTableViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return false; }
  virtual void uniform() {}

  void setLeftBarItem();
  // The bar's back button: a page with its own back action overrides it, so the button leaves as the page does.
  virtual void BackClick();
  virtual void back();
  void addTableViewHeadView();
  void addTableViewFootView();
  void headerRefreshingData() override;
  void footerRefreshingData() override;
  // Section headers up to 50 points scroll off with the content (the table's own scroll callback).
  void scrollViewDidScroll(UIScrollView& scrollView) override;

  std::weak_ptr<BaseViewControllerDelegate> viewDelegate;
  std::weak_ptr<BaseTableViewRefreshDelegate> refreshDelegate;
  bool isViewDidDisappear = false;
};
