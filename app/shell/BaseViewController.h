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
  BaseViewController() = default;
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
  void BackClick();
  // Portrait, then pop to the root (the action of "backToRootView").
  virtual void back();
  void setRightItemWithImage(const std::string& imageName);
  virtual void rightBarClicked(const std::shared_ptr<UIButton>&) {}
  // Non-zero: landscape (device orientation 3); zero: portrait (1).
  static void setControllerOrientation(long orientation);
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

class BaseTableViewController : public UIViewController,
                                public BaseViewControllerDelegate,
                                public BaseTableViewRefreshDelegate,
                                public nbrNetWorkHelpTextDataDelegate {
 public:
  BaseTableViewController() = default;
  ~BaseTableViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  unsigned supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return false; }
  virtual void uniform() {}

  std::shared_ptr<UITableView> tableView();
  void setLeftBarItem();
  void BackClick();
  virtual void back();
  void addTableViewHeadView();
  void addTableViewFootView();
  void headerRefreshingData() override;
  void footerRefreshingData() override;
  // Section headers up to 50 points scroll off with the content.
  void scrollViewDidScroll(const std::shared_ptr<UIScrollView>& scrollView);

  std::weak_ptr<BaseViewControllerDelegate> viewDelegate;
  std::weak_ptr<BaseTableViewRefreshDelegate> refreshDelegate;
  bool isViewDidDisappear = false;

 private:
  std::shared_ptr<UITableView> table_;
};
