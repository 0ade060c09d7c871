// The bases of every screen.
#include "app/shell/BaseViewController.h"

#include <algorithm>

#include "app/uikit/QLAlertView.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

void UIViewControllerHVUniform::install() {
  UIViewController::defaultOrientationAnswers() = {false, UIInterfaceOrientationMaskPortrait,
                                                   UIInterfaceOrientationPortrait};
}

BaseScreenServices& BaseScreenServices::shared() {
  static BaseScreenServices services;
  return services;
}

namespace {

std::shared_ptr<UIButton> backButton() {
  auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  b->setImage(UIImage::imageNamed("btn-nav-back"), UIControlStateNormal);
  return b;
}

// The moves are the navigation controller's own (the application's cancels the popped screens' requests).
void popToRoot(const std::shared_ptr<UINavigationController>& nav) {
  if (nav) nav->popToRootViewControllerAnimated(true);
}

void popOne(const std::shared_ptr<UINavigationController>& nav, bool animated) {
  if (nav) nav->popViewControllerAnimated(animated);
}

// A page gone from its stack (popped, or dismissed) takes the dialogs it owns along: left on the window they lay
// over the page in front, laid out for a page that was gone (and cut once that page turned), their buttons
// answering no one. A page only covered keeps them.
void hideDialogsOfLeftPage(UIViewController& page) {
  if (page.navigationController() || page.presentingViewController()) return;
  auto owner = std::dynamic_pointer_cast<QLAlertViewDelegate>(page.shared_from_this());
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!owner || !window) return;
  const auto views = window->subviews();  // a hide may change the window's list
  for (const auto& v : views)
    if (auto alert = std::dynamic_pointer_cast<QLAlertView>(v))
      if (alert->isOnShowing() && alert->delegate.lock() == owner) alert->hide();
}

void hideBarHairline(UIViewController& vc) {
  auto nav = vc.navigationController();
  if (!nav) return;
  if (auto line = BaseViewController::getLineViewInNavigationBar(nav->navigationBar())) line->setHidden(true);
}

}  // namespace

// --- BaseViewController ----------------------------------------------------------------------------------------

BaseViewController::~BaseViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<BaseViewControllerDelegate> BaseViewController::hooks() { return viewDelegate.lock(); }

void BaseViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  setLeftBarItem();
  auto self = std::dynamic_pointer_cast<BaseViewController>(shared_from_this());
  viewDelegate = self;
  uniform();
  if (auto d = hooks()) d->layoutDidLoaded(*this);
  UIApplication::sharedApplication().statusBarStyle = 0;
  NSNotificationCenter::defaultCenter().addObserver(self, &BaseViewController::back, "backToRootView");
  hideHairline();
}

void BaseViewController::hideHairline() { hideBarHairline(*this); }

void BaseViewController::viewWillAppear(bool) {
  UIViewController::viewWillAppear(true);
  if (auto d = hooks()) d->layoutWillAppear(*this);
  if (auto& set = BaseScreenServices::shared().setTextDataDelegate) set(shared_from_this());
  hideHairline();
}

void BaseViewController::viewDidAppear(bool) {
  UIViewController::viewDidAppear(true);
  if (auto& begin = BaseScreenServices::shared().pageBegin) begin(className());
}

void BaseViewController::viewDidDisappear(bool) {
  UIViewController::viewDidDisappear(true);
  hideDialogsOfLeftPage(*this);
  if (auto& end = BaseScreenServices::shared().pageEnd) end(className());
  if (auto d = hooks()) d->layoutDidDisappear(*this);
}

unsigned BaseViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }

void BaseViewController::setLeftBarItem() {
  auto button = backButton();
  auto self = std::dynamic_pointer_cast<BaseViewController>(shared_from_this());
  button->addTarget(self, &BaseViewController::BackClick, UIControlEventTouchUpInside);
  auto space = UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItemFixedSpace, {});
  space->width = -5;
  navigationItem().leftBarButtonItems = {space, UIBarButtonItem::itemWithCustomView(button)};
}

void BaseViewController::BackClick() { popOne(navigationController(), false); }

bool BaseViewController::leaveFromUnderTop() {
  auto nav = navigationController();
  if (!nav || nav->topViewController().get() == this) return false;
  std::vector<std::shared_ptr<UIViewController>> rest;
  for (const auto& vc : nav->viewControllers())
    if (vc.get() != this) rest.push_back(vc);
  if (rest.size() < nav->viewControllers().size()) nav->setViewControllers(rest, false);
  return true;
}

void BaseViewController::back() {
  setControllerOrientation(0);
  popToRoot(navigationController());
}

void BaseViewController::setRightItemWithImage(const std::string& imageName) {
  auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30), UIButtonTypeCustom);
  button->setImage(UIImage::imageNamed(imageName), UIControlStateNormal);
  auto self = std::dynamic_pointer_cast<BaseViewController>(shared_from_this());
  button->addTarget(self, &BaseViewController::rightBarClicked, UIControlEventTouchUpInside);
  navigationItem().rightBarButtonItems = {UIBarButtonItem::itemWithCustomView(button)};
}

void BaseViewController::setControllerOrientation(long orientation) {
  // 3 is landscape with the home button on the right.
  UIDevice::currentDevice().setOrientation(orientation != 0 ? 3 : 1);
}

void BaseViewController::setupObservers() {
  auto self = std::dynamic_pointer_cast<BaseViewController>(shared_from_this());
  auto& c = NSNotificationCenter::defaultCenter();
  c.addObserver(self, &BaseViewController::enterForeground, UIApplicationDidBecomeActiveNotification);
  c.addObserver(self, &BaseViewController::enterBackground, UIApplicationWillResignActiveNotification);
}

void BaseViewController::unSetupObservers() { NSNotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<UIView> BaseViewController::getLineViewInNavigationBar(const std::shared_ptr<UIView>& view) {
  if (!view) return nullptr;
  if (std::dynamic_pointer_cast<UIImageView>(view) && view->bounds().size.height <= 1) return view;
  for (const auto& sub : view->subviews())
    if (auto hit = getLineViewInNavigationBar(sub)) return hit;
  return nullptr;
}

void BaseViewController::addSessionDataTask(const std::shared_ptr<NSURLSessionTask>& task) {
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [](const std::shared_ptr<NSURLSessionTask>& t) {
                                return !t || t->state() == NSURLSessionTaskStateCompleted;
                              }),
               tasks_.end());
  if (task) tasks_.push_back(task);
}

void BaseViewController::cancelAllSessionDataTask() {
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (const auto& t : tasks) {
    const auto s = t->state();
    if (s == NSURLSessionTaskStateRunning || s == NSURLSessionTaskStateSuspended) t->cancel();
  }
}

void BaseViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  cancelAllSessionDataTask();
  UIViewController::dismissViewControllerAnimated(animated, std::move(completion));
}

// --- BaseTableViewController -----------------------------------------------------------------------------------

BaseTableViewController::~BaseTableViewController() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void BaseTableViewController::viewDidLoad() {
  UITableViewController::viewDidLoad();
  uniform();
  auto self = std::dynamic_pointer_cast<BaseTableViewController>(shared_from_this());
  viewDelegate = self;
  refreshDelegate = self;
  setLeftBarItem();
  addTableViewHeadView();
  if (auto d = viewDelegate.lock()) d->layoutDidLoaded(*this);
  NSNotificationCenter::defaultCenter().addObserver(self, &BaseTableViewController::back, "backToRootView");
  hideBarHairline(*this);
}

void BaseTableViewController::viewWillAppear(bool) {
  UITableViewController::viewWillAppear(true);
  if (auto& set = BaseScreenServices::shared().setTextDataDelegate) set(shared_from_this());
  hideBarHairline(*this);
  if (isViewDidDisappear) {
    isViewDidDisappear = false;
    if (auto d = viewDelegate.lock()) d->layoutWillAppear(*this);
  }
}

void BaseTableViewController::viewDidDisappear(bool) {
  UITableViewController::viewDidDisappear(true);
  hideDialogsOfLeftPage(*this);
  if (!isViewDidDisappear) {
    isViewDidDisappear = true;
    if (auto d = viewDelegate.lock()) d->layoutDidDisappear(*this);
  }
}

unsigned BaseTableViewController::supportedInterfaceOrientations() const { return UIInterfaceOrientationMaskPortrait; }

void BaseTableViewController::setLeftBarItem() {
  auto button = backButton();
  auto self = std::dynamic_pointer_cast<BaseTableViewController>(shared_from_this());
  button->addTarget(self, &BaseTableViewController::BackClick, UIControlEventTouchUpInside);
  navigationItem().leftBarButtonItems = {UIBarButtonItem::itemWithCustomView(button)};
}

void BaseTableViewController::BackClick() {
  if (auto& dismiss = BaseScreenServices::shared().dismissHUD) dismiss();
  popOne(navigationController(), false);
}

void BaseTableViewController::back() { popToRoot(navigationController()); }

void BaseTableViewController::addTableViewHeadView() {
  std::weak_ptr<BaseTableViewController> weak = std::dynamic_pointer_cast<BaseTableViewController>(shared_from_this());
  if (auto d = refreshDelegate.lock())
    d->tableViewAddRefreshHeaderForAction(tableView(), [weak] {
      if (auto s = weak.lock()) s->headerRefreshingData();
    });
}

void BaseTableViewController::addTableViewFootView() {
  std::weak_ptr<BaseTableViewController> weak = std::dynamic_pointer_cast<BaseTableViewController>(shared_from_this());
  if (auto d = refreshDelegate.lock())
    d->tableViewAddRefreshFooterForAction(tableView(), [weak] {
      if (auto s = weak.lock()) s->footerRefreshingData();
    });
}

void BaseTableViewController::headerRefreshingData() {
  auto d = refreshDelegate.lock();
  if (d && d.get() != static_cast<BaseTableViewRefreshDelegate*>(this)) d->headerRefreshingData();
}

void BaseTableViewController::footerRefreshingData() {
  auto d = refreshDelegate.lock();
  if (d && d.get() != static_cast<BaseTableViewRefreshDelegate*>(this)) d->footerRefreshingData();
}

void BaseTableViewController::scrollViewDidScroll(UIScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  if (y < 0) return;
  scrollView.setContentInset(UIEdgeInsetsMake(-std::min(y, 50.0), 0, 0, 0));
}
