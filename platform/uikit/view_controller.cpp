/*
 * Decides which controller's view is on screen, tells controllers when they appear and disappear,
 * and swaps pages inside navigation and tab containers. A change of screen begins the appearance
 * calls, moves the views, then ends the calls, and an animated change leaves that last part to a
 * delayed task on the main run loop. Containers name their shown child through childForScreen(),
 * so visibility, orientation and status bar questions run down the tree, while presentations climb
 * to the topmost parent and are recorded there. Children point back at their parent weakly. The
 * two bars are plain views filled from the controllers' items, and they must exist before a
 * container lays out its child.
 */
#include "platform/uikit/view_controller.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/base/order_mark.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {
// Takes seconds and hands the run loop microseconds: 0.25 becomes 250000.
void later(double seconds, std::function<void()> task) {
  tv::RunLoop::main().postAfter(static_cast<int64_t>(seconds * 1e6), std::move(task));
}
// A device profile with no top inset still gets a 20 point status bar, so a navigation bar is at
// least 20 + 44 = 64 points high.
double statusBarHeight() {
  double top = UIScreen::profile().safeArea.top;
  return top > 0 ? top : 20;
}
}  // namespace

// --- Window root ----------------------------------------------------------------------------------------------

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& vc) {
  UIKIT_MAIN_THREAD();
  // Setting the same root again must not remove its view or repeat its appearance calls.
  if (vc == root_) return;
  auto old = root_;
  // A hidden window swaps its root without appearance calls, since neither controller is seen.
  bool visible = !isHidden();
  // The new root's view takes the old one's place among the window's views (the bottom when there was none),
  // so views the application keeps above the root stay above it and those below stay below.
  long at = 0;
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    // Tested first because view() would load the old controller's view just to remove it.
    if (old->isViewLoaded()) {
      const auto& subs = subviews();
      // The index is found before the removal and stays right after it: with views [A, old, B] the
      // index is 1, the removal leaves [A, B], and inserting at 1 gives [A, new, B].
      for (size_t i = 0; i < subs.size(); ++i)
        if (subs[i] == old->view()) at = long(i);
      old->view()->removeFromSuperview();
    }
    if (visible) old->endAppearanceTransition();
  }
  root_ = vc;
  if (!vc) return;
  auto v = vc->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (visible) vc->beginAppearanceTransition(true, false);
  insertSubviewAtIndex(v, at);
  if (visible) vc->endAppearanceTransition();
}

void UIWindow::layoutSubviews() {
  // The root view is fitted to the window on each layout pass. The loaded test keeps a layout pass
  // from loading a controller's view.
  if (root_ && root_->isViewLoaded()) root_->view()->setFrame(bounds());
  UIView::layoutSubviews();
}

// --- Bar items -------------------------------------------------------------------------------------------------

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithTitle(const std::string& title, UIBarButtonItemStyle,
                                                                std::function<void()> action) {
  auto i = std::make_shared<UIBarButtonItem>();
  i->title = title;
  i->action = std::move(action);
  return i;
}
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithImage(const std::shared_ptr<UIImage>& image,
                                                                UIBarButtonItemStyle, std::function<void()> action) {
  auto i = std::make_shared<UIBarButtonItem>();
  i->image = image;
  i->action = std::move(action);
  return i;
}
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithCustomView(const std::shared_ptr<UIView>& view) {
  auto i = std::make_shared<UIBarButtonItem>();
  i->customView = view;
  return i;
}
std::shared_ptr<UIBarButtonItem> UIBarButtonItem::itemWithSystemItem(UIBarButtonSystemItem item,
                                                                     std::function<void()> action) {
  auto i = std::make_shared<UIBarButtonItem>();
  i->systemItem = item;
  // A space never becomes a view: barView() returns null for it and the navigation bar turns its
  // width into a gap before the next button.
  i->space_ = item == UIBarButtonSystemItemFixedSpace || item == UIBarButtonSystemItemFlexibleSpace;
  if (item == UIBarButtonSystemItemDone) i->title = NSLocalizedString("Done");
  if (item == UIBarButtonSystemItemCancel) i->title = NSLocalizedString("Cancel");
  i->action = std::move(action);
  return i;
}

// Gives the view a bar places for this item: none for a space, the custom view when there is one,
// else a button built on the first call and kept. Title, image, tint and enabled state are read
// while the button is being built.
std::shared_ptr<UIView> UIBarButtonItem::barView() {
  if (space_) return nullptr;
  if (customView) return customView;
  if (!view_) {
    auto b = std::make_shared<UIButton>(CGRectZero, UIButtonTypeSystem);
    if (image) b->setImage(image, UIControlStateNormal);
    if (!title.empty()) b->setTitle(title, UIControlStateNormal);
    // The item's own tint goes before the one shared by all navigation bars; with neither, the
    // button keeps its default title colour.
    auto tint = tintColor ? tintColor : UINavigationBar::appearance().tintColor;
    if (tint) b->setTitleColor(tint, UIControlStateNormal);
    b->setEnabled(enabled);
    std::weak_ptr<UIBarButtonItem> weak = weak_from_this();  // the bar may keep the button longer
    // The action is looked up when the tap comes, so one assigned after the button was built is
    // the one that runs.
    b->addAction(
        [weak](UIControl&) {
          if (auto item = weak.lock(); item && item->action) item->action();
        },
        UIControlEventTouchUpInside);
    b->sizeToFit();
    CGRect f = b->frame();
    // Narrow titles and icons are widened to 30 points so they stay easy to hit, and the height
    // fills the 44 point row: a fitted width of 18 becomes 30, one of 52 stays.
    b->setFrame(CGRectMake(0, 0, std::max(f.size.width, 30.0), 44));
    view_ = b;
  }
  return view_;
}

// --- Controller ----------------------------------------------------------------------------------------------

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

// typeid on *this names the most derived class, so subclasses need no override. When demangling
// fails, the raw name is used.
std::string UIViewController::className() const {
  const char* raw = typeid(*this).name();
  int status = 0;
  char* name = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : raw;
  // __cxa_demangle allocates its result with malloc, so it is released with free, which accepts
  // the null left by a failure.
  std::free(name);
  // Classes declared in a test's anonymous namespace keep their own name.
  for (const char* prefix : {"(anonymous namespace)::", "tk::", "tv::"}) {
    // Each prefix is removed wherever it occurs, so nested scopes go too: "tv::(anonymous
    // namespace)::HomePage" loses the namespace part first, then "tv::", and ends as "HomePage".
    size_t at;
    while ((at = out.find(prefix)) != std::string::npos) out.erase(at, std::string(prefix).size());
  }
  return out;
}

// Loads the view on the first call and returns the same one afterwards. An override of loadView()
// must call setView() before it calls view(), or it would enter itself again. The controller must
// already be owned by a shared_ptr, because shared_from_this() is used here.
std::shared_ptr<UIView> UIViewController::view() {
  if (!view_) {
    loadView();
    // Covers an override of loadView() that set no view, so callers can use the result without a
    // null test.
    if (!view_) view_ = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    view_->setViewController(shared_from_this());
    laidOutFor_ = UIApplication::sharedApplication().statusBarOrientation();
    // Runs last, when view_ is set, so viewDidLoad() can call view() freely without starting
    // another load.
    viewDidLoad();
  }
  return view_;
}

// A null view is accepted and makes the next view() call load again, including viewDidLoad().
void UIViewController::setView(const std::shared_ptr<UIView>& view) {
  view_ = view;
  if (view_) view_->setViewController(shared_from_this());
}

void UIViewController::loadView() { setView(std::make_shared<UIView>(UIScreen::mainScreen().bounds())); }

void UIViewController::setTitle(const std::string& title) {
  title_ = title;
  navigationItem_.title = title;
  // Only an empty tab title is filled in, so a tab keeps the first title it got: setTitle("Home")
  // and later setTitle("Details") leave the tab at "Home" while the navigation item says
  // "Details".
  if (tabBarItem_.title.empty()) tabBarItem_.title = title;
  if (auto nav = navigationController(); nav && nav->topViewController().get() == this) nav->followTopItem();
}

UINavigationItem& UIViewController::navigationItem() {
  // The caller may change the item through the reference: while this screen is the one the bar shows, the bar
  // looks again once the caller is done. Only a change is applied, so a look that finds none costs nothing.
  if (auto nav = navigationController(); nav && nav->topViewController().get() == this) {
    // Held weakly so a waiting look does not keep a closed screen alive. The look tests the top of
    // the stack again because a push or pop may have run in between.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    tv::RunLoop::main().post([weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto nav = self->navigationController(); nav && nav->topViewController() == self) nav->followTopItem();
    });
  }
  return navigationItem_;
}

// The controllers that share this one's appearance calls: a container's shown child alone,
// otherwise those children whose loaded views lie inside this view. The list is a copy, so a
// callback may add or remove children while the caller walks it.
std::vector<std::shared_ptr<UIViewController>> UIViewController::appearanceChildren() const {
  if (auto shown = childForScreen()) return {shown};
  std::vector<std::shared_ptr<UIViewController>> out;
  for (auto& c : children_)
    if (c->isViewLoaded() && view_ && c->view_->isDescendantOfView(view_)) out.push_back(c);
  return out;
}

// Starts a change and sends viewWillAppear or viewWillDisappear. A repeated begin in the same
// direction is ignored, while the opposite one takes over: a controller still Appearing that is
// told to disappear becomes Disappearing, and the next end call sends viewDidDisappear without any
// viewDidAppear.
void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
  // Holds the controller through the callbacks, which may drop the last outside reference to it.
  auto keep = shared_from_this();
  if (appearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    // Loading comes first so viewDidLoad() has run before viewWillAppear().
    view();
    // Zero means not covered; the next disappearance can then take a fresh mark.
    coveredSince_ = 0;
    appearance_ = Appearance::Appearing;
    animatedTransition_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    // A mark set earlier by noteCovered() is kept, so it tells when the covering began.
    if (coveredSince_ == 0) coveredSince_ = tv::nextOrderMark();
    appearance_ = Appearance::Disappearing;
    animatedTransition_ = animated;
    viewWillDisappear(animated);
  }
  // The parent hears first, and the children are collected after its callback, so a child view
  // added in viewWillAppear() is included.
  for (auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

// Finishes whichever change is under way and passes it to the children. With none under way it
// returns at once, so an extra end call, or one that follows an ignored begin, sends nothing.
void UIViewController::endAppearanceTransition() {
  auto keep = shared_from_this();
  if (appearance_ == Appearance::Appearing) {
    // The state is settled before the callback, so a new transition started inside viewDidAppear()
    // begins from Appeared.
    appearance_ = Appearance::Appeared;
    viewDidAppear(animatedTransition_);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(animatedTransition_);
  } else {
    return;
  }
  for (auto& c : appearanceChildren()) c->endAppearanceTransition();
}

// Adopts a child, first taking it from any former parent; adding it to the same parent again does
// nothing. As in UIKit, the "will move" call is made here and the "did move" call is left to the
// caller.
void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child) {
  if (!child || child.get() == this) return;
  if (auto old = child->parentViewController()) {
    if (old.get() == this) return;
    child->removeFromParentViewController();
  }
  // Called before parent_ is set, so during it the child still has no parent.
  child->willMoveToParentViewController(shared_from_this());
  children_.push_back(child);
  child->parent_ = shared_from_this();
}

void UIViewController::removeFromParentViewController() {
  auto p = parent_.lock();
  if (!p) return;
  // The parent's list may hold the last reference, so the controller keeps itself alive until its
  // own callback has returned.
  auto keep = shared_from_this();
  auto& v = p->children_;
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

// Finds the nearest navigation controller above this one; the search starts at the parent, so a
// navigation controller does not find itself. Presentation links are not followed, so a presented
// controller does not find its presenter's.
std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto n = std::dynamic_pointer_cast<UINavigationController>(p)) return n;
  return nullptr;
}

// Differs from having a navigation controller: a popped page keeps its parent until its transition
// ends but is off the stack at once, and a child inside a stacked page is not on the stack itself.
bool UIViewController::isOnNavigationStack() const {
  auto nav = navigationController();
  if (!nav) return false;
  for (const auto& c : nav->viewControllers())
    if (c.get() == this) return true;
  return false;
}

bool UIViewController::isTopOfNavigationStack() const {
  auto nav = navigationController();
  return nav && nav->topViewController().get() == this;
}

std::shared_ptr<UITabBarController> UIViewController::tabBarController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto t = std::dynamic_pointer_cast<UITabBarController>(p)) return t;
  return nullptr;
}

// Events go to the view that holds this controller's view, or to the parent controller when there
// is none. view_ is read directly so the question never loads the view.
std::shared_ptr<UIResponder> UIViewController::nextResponder() const {
  if (view_)
    if (auto s = view_->superview()) return s;
  return parent_.lock();
}

// Presentations are kept on the topmost parent, so a page in a navigation controller in a tab
// controller presents from the tab controller. A presented controller has no parent and is
// therefore the root of its own part.
std::shared_ptr<UIViewController> UIViewController::presentationRoot() {
  auto c = shared_from_this();
  while (auto p = c->parentViewController()) c = p;
  return c;
}

// Finds the controller the user is looking at. Presented ones cover children, so they are tried
// first: tabs showing a navigation controller with page P give P, and once the tabs present S they
// give S.
std::shared_ptr<UIViewController> UIViewController::visibleController() {
  if (presented_) return presented_->visibleController();
  if (auto shown = childForScreen()) return shown->visibleController();
  return shared_from_this();
}

UIStatusBarStyle UIViewController::preferredStatusBarStyle() const {
  auto shown = childForScreen();
  return shown ? shown->preferredStatusBarStyle() : UIStatusBarStyleDefault;
}
// One set of answers shared by the controllers that neither override the orientation methods nor
// show a child. It is returned by reference, so a write changes them all.
UIViewController::OrientationAnswers& UIViewController::defaultOrientationAnswers() {
  static OrientationAnswers answers;  // main thread only
  return answers;
}
bool UIViewController::shouldAutorotate() const {
  auto shown = childForScreen();
  return shown ? shown->shouldAutorotate() : defaultOrientationAnswers().shouldAutorotate;
}
unsigned UIViewController::supportedInterfaceOrientations() const {
  auto shown = childForScreen();
  return shown ? shown->supportedInterfaceOrientations() : defaultOrientationAnswers().supported;
}
UIInterfaceOrientation UIViewController::preferredInterfaceOrientationForPresentation() const {
  auto shown = childForScreen();
  return shown ? shown->preferredInterfaceOrientationForPresentation() : defaultOrientationAnswers().preferred;
}

// Shows a controller over the whole tree this one belongs to. Each refusal returns before any
// state changes and without running the completion.
void UIViewController::presentViewController(const std::shared_ptr<UIViewController>& vc, bool animated,
                                             std::function<void()> completion) {
  UIKIT_MAIN_THREAD();
  auto root = presentationRoot();
  if (!vc || vc->presentingViewController() || vc->parentViewController()) {
    tv::uikitWarning("presentViewController: the controller is already shown elsewhere");
    return;
  }
  if (root->presented_) {
    // As on the phone: a second presentation from the same controller is dropped with a warning.
    tv::uikitWarning("presentViewController: " + root->className() + " is already presenting " +
                     root->presented_->className());
    return;
  }
  auto window = root->isViewLoaded() ? std::dynamic_pointer_cast<UIWindow>(root->view()->window()) : nullptr;
  if (!window) {
    tv::uikitWarning("presentViewController: " + root->className() + "'s view is not in a window");
    return;
  }
  bool covers = vc->modalPresentationStyle == UIModalPresentationFullScreen;
  // Must come before presented_ is set: visibleController() would otherwise go down into the new
  // controller and mark that one as covered.
  if (covers) root->visibleController()->noteCovered();
  root->presented_ = vc;
  vc->presenting_ = root;
  root->transitioning_ = true;
  auto v = vc->view();
  v->setFrame(window->bounds());
  // Only a full screen presentation hides what is below. For other styles the presenter stays
  // Appeared and gets no calls.
  if (covers) root->beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  // The view goes into the window, above the root's view, and not into the presenter's own view.
  window->addSubview(v);
  // The captured pointers keep both controllers alive until the animation is over. Without
  // animation this runs before presentViewController() returns.
  auto finish = [root, vc, covers, completion] {
    root->transitioning_ = false;
    vc->endAppearanceTransition();
    if (covers) root->endAppearanceTransition();
    UIApplication::sharedApplication().fitInterfaceToScreenOnTop();
    if (completion) completion();
  };
  if (animated)
    later(tv::kModalTransitionSeconds, finish);
  else
    finish();
}

// Closes what this tree presents, or else the presentation this tree itself is. With A presenting
// B and B presenting C, a call on B or C closes C, and a call on A closes both.
void UIViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  UIKIT_MAIN_THREAD();
  auto root = presentationRoot();
  std::shared_ptr<UIViewController> owner;
  if (root->presented_)
    owner = root;
  else
    owner = root->presentingViewController();
  if (!owner || !owner->presented_) {
    // With nothing to close the completion still runs, handed to the run loop, so a caller waiting
    // for it goes on.
    if (completion) later(0, completion);
    return;
  }
  // Everything above the owner goes; only the top one hears of it.
  std::vector<std::shared_ptr<UIViewController>> chain;
  for (auto c = owner->presented_; c; c = c->presented_) chain.push_back(c);
  auto top = chain.back();
  // The lowest presented controller decides, since it is the one lying directly over the owner.
  bool covers = chain.front()->modalPresentationStyle == UIModalPresentationFullScreen;
  top->beginAppearanceTransition(false, animated);
  if (covers) owner->beginAppearanceTransition(true, animated);
  auto finish = [owner, chain, top, covers, completion] {
    // The chain was collected beforehand and owns its controllers, so the links between them can
    // be cut here without destroying one in the middle of the walk.
    for (auto& c : chain) {
      if (c->isViewLoaded()) c->view()->removeFromSuperview();
      c->presenting_.reset();
      c->presented_.reset();
    }
    // Has to be cleared before the owner's visibleController() is asked, which would otherwise
    // still answer with the controller being closed. The missed turn is then told before the
    // owner's viewDidAppear().
    owner->presented_.reset();
    top->endAppearanceTransition();
    if (covers) UIApplication::sharedApplication().tellMissedTurn(owner->visibleController());
    if (covers) owner->endAppearanceTransition();
    UIApplication::sharedApplication().fitInterfaceToScreenOnTop(covers);
    if (completion) completion();
  };
  if (animated)
    later(tv::kModalTransitionSeconds, finish);
  else
    finish();
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {}

// Remembers how this page faced and whether it turned by itself at the moment something covers it.
// Callers use it before the interface can turn for the new page, or the wrong facing would be
// stored.
void UIViewController::noteCovered() {
  turnedByItselfWhenCovered_ = shouldAutorotate();
  facedWhenCovered_ = UIApplication::sharedApplication().statusBarOrientation();
  if (coveredSince_ == 0) coveredSince_ = tv::nextOrderMark();
}

// Reaches all children, not just the shown one, and then whatever is presented above.
void UIViewController::viewWillTransitionToSize(CGSize size) {
  for (auto& c : children_) c->viewWillTransitionToSize(size);
  if (presented_) presented_->viewWillTransitionToSize(size);
}

// --- Navigation bar ---------------------------------------------------------------------------------------------

UINavigationBar::Appearance& UINavigationBar::appearance() {
  static Appearance a;
  return a;
}

// The shared look is copied here, so appearance() has to be set up before the bar is made for its
// background and title to follow it. The tint is read later, when buttons are built.
UINavigationBar::UINavigationBar() : UIView("UINavigationBar", CGRectZero) {
  auto& a = appearance();
  barTintColor = a.barTintColor;
  setBackgroundColor(barTintColor ? barTintColor : UIColor::colorWithRed(0.97, 0.97, 0.97, 1));
  title_ = std::make_shared<UILabel>();
  title_->setTextAlignment(NSTextAlignmentCenter);
  title_->setFont(a.titleFont ? a.titleFont : UIFont::boldSystemFontOfSize(17));
  if (a.titleColor) title_->setTextColor(a.titleColor);
  addSubview(title_);
}

// Switches the bar to another page's item. An empty back title means no back button. The title and
// action are stored because followItem() may rebuild the buttons later without being given them
// again.
void UINavigationBar::showItem(UINavigationItem& item, const std::string& back, std::function<void()> backAction) {
  if (titleView_) titleView_->removeFromSuperview();
  title_->setText(item.title);
  titleView_ = item.titleView;
  if (titleView_) addSubview(titleView_);
  title_->setHidden(titleView_ != nullptr);
  back_ = back;
  backAction_ = std::move(backAction);
  placeButtons(item);
}

void UINavigationBar::placeButtons(const UINavigationItem& item) {
  for (auto& v : left_) v->removeFromSuperview();
  for (auto& v : right_) v->removeFromSuperview();
  left_.clear();
  right_.clear();
  leftGaps_.clear();
  rightGaps_.clear();
  // Kept for followItem(), which compares these lists by pointer: a replaced item counts as a
  // change, a field altered inside the same item does not.
  shownLeft_ = item.leftBarButtonItems;
  shownRight_ = item.rightBarButtonItems;
  shownHidesBack_ = item.hidesBackButton;
  // Spaces add up into the gap before the next real view: a space of 10, button A, two spaces of 5
  // and button B give the gaps 10 and 10. A space after the last button has no effect. Each view
  // gets exactly one gap, which layoutSubviews() relies on.
  auto place = [&](const std::vector<std::shared_ptr<UIBarButtonItem>>& items,
                   std::vector<std::shared_ptr<UIView>>& out, std::vector<double>& gaps) {
    double gap = 0;
    for (auto& i : items) {
      if (!i) continue;
      if (i->isSpace()) {
        gap += i->width;
        continue;
      }
      auto v = i->barView();
      if (!v) continue;
      out.push_back(v);
      gaps.push_back(gap);
      gap = 0;
      addSubview(v);
    }
  };
  // The page's own left items replace the back button; it is shown only when there are none and
  // the page does not hide it.
  if (!item.leftBarButtonItems.empty()) {
    place(item.leftBarButtonItems, left_, leftGaps_);
  } else if (!back_.empty() && !item.hidesBackButton) {
    auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 44), UIButtonTypeSystem);
    b->setTitle(back_, UIControlStateNormal);
    if (auto tint = appearance().tintColor) b->setTitleColor(tint, UIControlStateNormal);
    auto action = backAction_;
    b->addAction(
        [action](UIControl&) {
          if (action) action();
        },
        UIControlEventTouchUpInside);
    left_.push_back(b);
    leftGaps_.push_back(0);
    addSubview(b);
  }
  place(item.rightBarButtonItems, right_, rightGaps_);
  setNeedsLayout();
}

// Brings the bar up to date with the item it already shows, touching only the parts that differ.
// The back title and action stay, as the page below has not changed.
void UINavigationBar::followItem(const UINavigationItem& item) {
  const bool buttons = shownLeft_ != item.leftBarButtonItems || shownRight_ != item.rightBarButtonItems ||
                       shownHidesBack_ != item.hidesBackButton;
  if (title_->text() == item.title && titleView_ == item.titleView && !buttons) return;
  title_->setText(item.title);
  if (titleView_ != item.titleView) {
    if (titleView_) titleView_->removeFromSuperview();
    titleView_ = item.titleView;
    if (titleView_) addSubview(titleView_);
    title_->setHidden(titleView_ != nullptr);
  }
  if (buttons) placeButtons(item);
  setNeedsLayout();
}

void UINavigationBar::layoutSubviews() {
  CGRect b = bounds();
  // Content sits in the lowest 44 points, under the status bar: in a bar 64 high the row starts at
  // 20, and a button 30 high is centred at y = 20 + 7 = 27.
  double top = b.size.height - 44;
  double x = 8;
  for (size_t i = 0; i < left_.size(); ++i) {
    x += leftGaps_[i];
    CGRect f = left_[i]->frame();
    left_[i]->setFrame(CGRectMake(x, top + (44 - f.size.height) / 2, f.size.width, f.size.height));
    x += f.size.width + 8;
  }
  // The right items are placed from the edge inwards, so the first in the list is the outermost.
  double r = b.size.width - 8;
  for (size_t i = 0; i < right_.size(); ++i) {
    r -= rightGaps_[i];
    CGRect f = right_[i]->frame();
    r -= f.size.width;
    right_[i]->setFrame(CGRectMake(r, top + (44 - f.size.height) / 2, f.size.width, f.size.height));
    r -= 8;
  }
  // The wider side is kept free on both sides so the title stays centred. In a bar 320 wide with
  // one left button of 60 and no gap, x is 76 and the right side needs 8, so the title starts at
  // 76 and is 168 wide. Crowded bars give a width of 0, not a negative one.
  double side = std::max(x, b.size.width - r);
  title_->setFrame(CGRectMake(side, top, std::max(0.0, b.size.width - 2 * side), 44));
  if (titleView_) {
    CGRect f = titleView_->frame();
    // A custom title view keeps its own size and is only centred in the row.
    titleView_->setCenter(CGPointMake(b.size.width / 2, top + 22));
    (void)f;
  }
  UIView::layoutSubviews();
}

// --- Navigation controller ------------------------------------------------------------------------------------

namespace {
// The interactive pop: a pan from the left edge, never with one controller on the stack.
class InteractivePop : public UIScreenEdgePanGestureRecognizer {
 public:
  // The pointer is weak because the navigation controller owns this recognizer; a strong one would
  // keep both alive for good.
  explicit InteractivePop(std::weak_ptr<UINavigationController> nav) : nav_(std::move(nav)) {}

 protected:
  // The transition test keeps a swipe from starting another pop while one is still running; the
  // base class then judges the edge and the movement.
  bool mayBegin(CGPoint start, CGPoint now) const override {
    auto nav = nav_.lock();
    return nav && nav->viewControllers().size() > 1 && !nav->isTransitioning() &&
           UIScreenEdgePanGestureRecognizer::mayBegin(start, now);
  }

 private:
  std::weak_ptr<UINavigationController> nav_;
};
}  // namespace

UINavigationController::UINavigationController() = default;

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(
    const std::shared_ptr<UIViewController>& root) {
  // The object must be in a shared_ptr before its stack is set, since setViewControllers() uses
  // shared_from_this(). That is why this is a factory and not work for the constructor.
  auto nav = std::make_shared<UINavigationController>();
  if (root) nav->setViewControllers({root}, false);
  return nav;
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
  if (!bar_) bar_ = std::make_shared<UINavigationBar>();
  return bar_;
}

std::shared_ptr<UIGestureRecognizer> UINavigationController::interactivePopGestureRecognizer() {
  if (!popGesture_) {
    std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
    popGesture_ = std::make_shared<InteractivePop>(weak);
    popGesture_->addAction([weak](UIGestureRecognizer& g) {
      if (auto nav = weak.lock()) nav->interactivePan(g);
    });
  }
  return popGesture_;
}

// The page does not follow the finger; the decision falls when the gesture ends. In a view 390
// wide it pops after more than 130 points, or after a shorter swipe faster than 500 points a
// second.
void UINavigationController::interactivePan(UIGestureRecognizer& g) {
  if (g.state() != UIGestureRecognizerStateEnded) return;
  auto& pan = static_cast<UIPanGestureRecognizer&>(g);
  double moved = pan.translationInView(view()).x;
  if (moved > view()->bounds().size.width / 3 || pan.velocityInView(view()).x > 500) popViewControllerAnimated(true);
}

void UINavigationController::loadView() {
  auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
  setView(v);
}

void UINavigationController::viewDidLoad() {
  // Must come before showTop(), which inserts the page below bar_, and layoutChild(), which uses
  // bar_ without a null test.
  view()->addSubview(navigationBar());
  view()->addGestureRecognizer(interactivePopGestureRecognizer());
  showTop();
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  // Hiding or showing the bar can move the page's top edge, so the page is laid out again.
  if (auto top = topViewController()) layoutChild(top);
}

// Places the bar and the page. With a 20 point status bar and a view 667 high, a page under an
// opaque bar starts at 64 and is 603 high. It gets the full 667 when the bar is hidden, or when
// the bar is translucent and the page extends under its top edge.
void UINavigationController::layoutChild(const std::shared_ptr<UIViewController>& vc) {
  if (!isViewLoaded() || !vc) return;
  CGRect b = view()->bounds();
  double barBottom = barHidden_ ? 0 : statusBarHeight() + 44;
  bar_->setFrame(CGRectMake(0, 0, b.size.width, statusBarHeight() + 44));
  bool under = bar_->translucent && (vc->edgesForExtendedLayout & 1);
  double top = under ? 0 : barBottom;
  vc->view()->setFrame(CGRectMake(0, top, b.size.width, b.size.height - top));
  vc->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

// Puts the top page's view directly below the bar, so the bar stays in front. It does not remove
// the former page, which transition() does at its end. Before the view is loaded it does nothing,
// and viewDidLoad() calls it again.
void UINavigationController::showTop() {
  if (!isViewLoaded()) return;
  auto top = topViewController();
  if (!top) return;
  auto v = top->view();
  if (v->superview() != view()) view()->insertSubviewBelowSubview(v, bar_);
  layoutChild(top);
  refreshNavigationBar();
}

void UINavigationController::refreshNavigationBar() {
  if (!isViewLoaded()) return;
  auto top = topViewController();
  if (!top) return;
  std::weak_ptr<UINavigationController> weak = std::static_pointer_cast<UINavigationController>(shared_from_this());
  std::string back;
  // The back title comes from the page below the top: its back item's title if it has one, else
  // its own title, else the localized "Back". For [Home, Detail] it is "Home"; a root page gets
  // none.
  if (stack_.size() > 1) {
    auto& prev = stack_[stack_.size() - 2];
    const UINavigationItem& item = prev->navigationItem_;
    back = item.backBarButtonItem ? item.backBarButtonItem->title
           : item.title.empty()   ? NSLocalizedString("Back")
                                  : item.title;
  }
  // The bar keeps this closure and the controller keeps the bar, so a strong pointer here would
  // form a cycle.
  bar_->showItem(top->navigationItem_, back, [weak] {
    if (auto n = weak.lock()) n->popViewControllerAnimated(true);
  });
  updateBottomBar();
}

// Reads navigationItem_ directly. Going through navigationItem() would post another look, which
// would lead back here and post again without end.
void UINavigationController::followTopItem() {
  if (!isViewLoaded() || !bar_) return;
  if (auto top = topViewController()) bar_->followItem(top->navigationItem_);
}

// Counting starts at 1, so the root's flag is ignored. One flagged page hides the tab bar for the
// pages above it too: in [root, A, B] with A flagged it stays hidden until the pop to root.
void UINavigationController::updateBottomBar() {
  auto tabs = tabBarController();
  if (!tabs) return;
  bool hide = false;
  for (size_t i = 1; i < stack_.size(); ++i) hide = hide || stack_[i]->hidesBottomBarWhenPushed;
  tabs->tabBar()->setHidden(hide);
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
  auto top = topViewController();
  if (top && top->presentedViewController()) return top->presentedViewController();
  return presentedViewController() ? presentedViewController() : top;
}

std::shared_ptr<UIViewController> UINavigationController::childForScreen() const { return topViewController(); }

// Common path of push, pop and setting the stack. Callers have already changed stack_ and
// children_, so topViewController() is `to` on entry. `from` may be null; `dropped` holds the
// controllers that left the stack.
void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool animated,
                                        std::vector<std::shared_ptr<UIViewController>> dropped) {
  auto self = std::static_pointer_cast<UINavigationController>(shared_from_this());
  if (auto d = delegate.lock()) d->navigationControllerWillShowViewController(*this, to, animated);
  // Read once and used to the end, so each begin call gets its end call even if the visibility
  // changes during the animation.
  bool onScreen = isVisible();
  // Done before anything below can turn the interface, so the page stores the way it really faced.
  if (from && from != to && onScreen) from->noteCovered();
  // With no view yet, or the same page on top, there is nothing to animate and no page appears or
  // disappears; only the parents, the layout and the bar are brought up to date.
  if (!isViewLoaded() || from == to) {
    letGo(dropped);
    showTop();
    if (auto d = delegate.lock()) d->navigationControllerDidShowViewController(*this, to, animated);
    if (onScreen) UIApplication::sharedApplication().fitInterfaceToScreenOnTop();
    return;
  }
  // A page that comes to the front for the first time and cannot be shown the way the interface is turned (a
  // portrait page pushed over a turned player) turns it first, so it loads and lays itself out at the size it
  // shows in rather than at the turned one (a page that builds its views once would keep them misplaced). One
  // that has been shown before and lay covered while the interface turned is told of the turn it missed as it
  // takes its place, on any road back (a back, a pop to it, a stack set without the pages over it), so it comes
  // laid out the way the interface faces.
  const bool firstShow = !to->isViewLoaded();
  if (onScreen && firstShow) UIApplication::sharedApplication().fitInterfaceToScreenOnTop();
  to->view();  // loaded before the appearance calls, as on the phone
  if (onScreen) {
    transitioning_ = true;
    if (from) from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
  }
  showTop();
  if (onScreen && !firstShow) UIApplication::sharedApplication().tellMissedTurn(to);
  auto finish = [self, from, to, animated, onScreen, firstShow, dropped] {
    // Another push or pop may have run during the animation and made this page the top again, in
    // which case its view has to stay.
    if (from && from->isViewLoaded() && from != self->topViewController()) from->view()->removeFromSuperview();
    for (auto& d : dropped)
      if (d->isViewLoaded() && d != self->topViewController()) d->view()->removeFromSuperview();
    self->letGo(dropped);
    if (onScreen) {
      if (from) from->endAppearanceTransition();
      to->endAppearanceTransition();
    }
    self->transitioning_ = false;
    if (auto d = self->delegate.lock()) d->navigationControllerDidShowViewController(*self, to, animated);
    if (onScreen) UIApplication::sharedApplication().fitInterfaceToScreenOnTop(!firstShow);
  };
  if (animated && onScreen)
    later(tv::kNavigationTransitionSeconds, finish);
  else
    finish();
}

// Clears the parent of controllers that have left, unless one was adopted elsewhere or pushed back
// here while its pop was still animating.
void UINavigationController::letGo(const std::vector<std::shared_ptr<UIViewController>>& dropped) {
  for (auto& d : dropped)
    if (d->parent_.lock().get() == this && std::find(stack_.begin(), stack_.end(), d) == stack_.end())
      d->parent_.reset();
}

bool UINavigationController::pushViewController(const std::shared_ptr<UIViewController>& vc, bool animated) {
  UIKIT_MAIN_THREAD();
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) {
    // The phone throws here and ends the application; the push is refused instead.
    tv::uikitWarning("pushViewController: refused " + (vc ? vc->className() + ", already on the stack" : "nil"));
    return false;
  }
  // A controller still leaving this stack (its pop's animation running) may come back onto it.
  if ((vc->parentViewController() && vc->parentViewController().get() != this) || vc->presentingViewController()) {
    tv::uikitWarning("pushViewController: refused " + vc->className() + ", it is shown elsewhere");
    return false;
  }
  // Taken before the push, after which topViewController() would already be the new page.
  auto from = topViewController();
  stack_.push_back(vc);
  children_.push_back(vc);
  vc->setParent(shared_from_this());
  transition(from, vc, animated, {});
  return true;
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
  UIKIT_MAIN_THREAD();
  if (stack_.size() <= 1) {
    tv::uikitWarning("popViewController: refused, only the root controller is on the stack");
    return nullptr;
  }
  // The size test above guarantees a page below the top, so end() - 2 is valid. Exactly one
  // controller is popped, and it is the front of the result.
  auto popped = popTo(stack_.end() - 2, animated);
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& vc, bool animated) {
  UIKIT_MAIN_THREAD();
  auto it = std::find(stack_.begin(), stack_.end(), vc);
  if (it == stack_.end()) {
    tv::uikitWarning("popToViewController: refused, the controller is not on the stack");
    return {};
  }
  return popTo(it, animated);
}

// Pops everything above `it`, which must point into stack_ as it is now. The result runs from the
// lowest popped page up: for [A, B, C, D] popped to B it is [C, D]. If `it` is already the top,
// nothing happens and the result is empty.
std::vector<std::shared_ptr<UIViewController>> UINavigationController::popTo(
    std::vector<std::shared_ptr<UIViewController>>::iterator it, bool animated) {
  if (it + 1 == stack_.end()) return {};
  // Both pointers are copied before the erase, when the outgoing page is still the top of the
  // stack.
  auto vc = *it;
  auto from = topViewController();
  std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  // A popped controller keeps its navigation controller until its transition ends, as on the phone: its
  // viewWillDisappear still reaches the stack it leaves (to show the bar it hid again), its viewDidDisappear
  // no longer does.
  for (auto& p : popped) children_.erase(std::remove(children_.begin(), children_.end(), p), children_.end());
  transition(from, vc, animated, popped);
  return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
  UIKIT_MAIN_THREAD();
  if (stack_.empty()) return {};
  return popTo(stack_.begin(), animated);
}

// Replaces the whole stack; a list with no usable controller leaves the old one in place. Setting
// [A, B, C] to [A, C] keeps C on top, so B is dropped without any animation or appearance calls.
void UINavigationController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs,
                                                bool animated) {
  std::vector<std::shared_ptr<UIViewController>> unique;
  for (auto& v : vcs)
    if (v && std::find(unique.begin(), unique.end(), v) == unique.end()) unique.push_back(v);
  if (unique.size() != vcs.size()) tv::uikitWarning("setViewControllers: nil or repeated controllers dropped");
  if (unique.empty()) return;
  auto from = topViewController();
  std::vector<std::shared_ptr<UIViewController>> dropped;
  for (auto& old : stack_)
    if (std::find(unique.begin(), unique.end(), old) == unique.end()) dropped.push_back(old);
  stack_ = unique;
  children_ = unique;
  for (auto& v : stack_) v->setParent(shared_from_this());
  transition(from, stack_.back(), animated, dropped);
}

// --- Tab bar ----------------------------------------------------------------------------------------------------

namespace {
// These small classes exist for the names they pass on: buttons() and UITabBar::layoutSubviews()
// pick views out by class name, so a changed name would leave them unplaced.
class TabBarButton : public UIControl {
 public:
  TabBarButton() : UIControl("UITabBarButton", CGRectZero) {}
};
class TabBarButtonLabel : public UILabel {
 public:
  TabBarButtonLabel() : UILabel("UITabBarButtonLabel", CGRectZero) {}
};
class BadgeView : public UILabel {
 public:
  BadgeView() : UILabel("_UIBadgeView", CGRectZero) {}
};
}  // namespace

UITabBarItem::Appearance& UITabBarItem::appearance() {
  static Appearance a;  // main thread only
  return a;
}

// The background and shadow are added first so the buttons, added later, lie above them.
UITabBar::UITabBar() : UIView("UITabBar", CGRectZero) {
  background_ = std::make_shared<UIImageView>();
  background_->setContentMode(UIViewContentModeScaleToFill);
  addSubview(background_);
  shadow_ = std::make_shared<UIImageView>();
  shadow_->setContentMode(UIViewContentModeScaleToFill);
  addSubview(shadow_);
}

// Returns a copy in subview order, which is tab order because refreshTabBar() adds the buttons in
// that order. The copy also lets the caller remove buttons while walking it.
std::vector<std::shared_ptr<UIView>> UITabBar::buttons() const {
  std::vector<std::shared_ptr<UIView>> out;
  for (auto& s : subviews())
    if (s->className() == "UITabBarButton") out.push_back(s);
  return out;
}

void UITabBar::layoutSubviews() {
  CGRect b = bounds();
  background_->setFrame(b);
  background_->setImage(backgroundImage);
  background_->setBackgroundColor(backgroundImage ? nullptr
                                  : barTintColor  ? barTintColor
                                                  : UIColor::colorWithRed(0.97, 0.97, 0.97, 1));
  const double shadowHeight = shadowImage ? shadowImage->size().height : 0;
  shadow_->setImage(shadowImage);
  shadow_->setHidden(!shadowImage);
  // The negative y puts the shadow just above the bar: an image 1 point high lies at y = -1.
  shadow_->setFrame(CGRectMake(0, -shadowHeight, b.size.width, shadowHeight));
  auto bs = buttons();
  // Tabs share the width equally: five in 375 points get 75 each and the third starts at 150.
  // Buttons are 49 high, leaving the bottom inset of a taller bar empty.
  double w = bs.empty() ? 0 : b.size.width / bs.size();
  for (size_t i = 0; i < bs.size(); ++i) {
    bs[i]->setFrame(CGRectMake(i * w, 0, w, 49));
    // Buttons and itemLayout_ are matched by index; a button without an entry gets no adjustment.
    const CGSize titleMove = itemLayout_.size() > i ? itemLayout_[i].first : CGSizeMake(0, 0);
    const UIEdgeInsets insets = itemLayout_.size() > i ? itemLayout_[i].second : UIEdgeInsets{0, 0, 0, 0};
    for (auto& s : bs[i]->subviews()) {
      if (s->className() == "UITabBarButtonLabel")
        s->setFrame(CGRectMake(titleMove.width, 33 + titleMove.height, w, 14));
      // The icon box is 30 by 28, centred across the button, and insets shrink or move it. In a
      // button 75 wide it starts at 22.5; insets of left 5 and right -5 move it to 27.5 and keep
      // the width at 30.
      if (s->className() == "UIImageView")
        s->setFrame(CGRectMake(w / 2 - 15 + insets.left, 4 + insets.top, 30 - insets.left - insets.right,
                               28 - insets.top - insets.bottom));
      if (s->className() == "_UIBadgeView") s->setFrame(CGRectMake(w / 2 + 8, 2, 18, 18));
    }
  }
  UIView::layoutSubviews();
}

UITabBarController::UITabBarController() = default;

std::shared_ptr<UITabBar> UITabBarController::tabBar() {
  if (!bar_) bar_ = std::make_shared<UITabBar>();
  return bar_;
}

void UITabBarController::loadView() {
  // setView() comes first because the view() call below would otherwise enter loadView() again.
  setView(std::make_shared<UIView>(UIScreen::mainScreen().bounds()));
  view()->addSubview(tabBar());
  refreshTabBar();
  layoutSelected();
}

// Unlike a change of tab, the old page leaves completely before the list is replaced, because
// selectedViewController() is an index into tabs_ and would then name another controller.
void UITabBarController::setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& vcs) {
  bool onScreen = isVisible();
  auto old = selectedViewController();
  if (old && onScreen) old->beginAppearanceTransition(false, false);
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  if (old && onScreen) old->endAppearanceTransition();
  // Old parents are cleared before new ones are set, so a controller in both lists ends up with
  // this parent. In the other order it would lose it.
  for (auto& t : tabs_) t->parent_.reset();
  tabs_ = vcs;
  children_ = vcs;
  for (auto& t : tabs_) t->setParent(shared_from_this());
  // -1 stands for no selection, which selectedViewController() turns into null.
  selected_ = tabs_.empty() ? -1 : 0;
  refreshTabBar();
  auto now = selectedViewController();
  if (now && onScreen) now->beginAppearanceTransition(true, false);
  layoutSelected();
  if (now && onScreen) now->endAppearanceTransition();
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
  return selected_ >= 0 && selected_ < static_cast<long>(tabs_.size()) ? tabs_[selected_] : nullptr;
}

void UITabBarController::setSelectedViewController(const std::shared_ptr<UIViewController>& vc) {
  auto it = std::find(tabs_.begin(), tabs_.end(), vc);
  if (it != tabs_.end()) setSelectedIndex(it - tabs_.begin());
}

// Switches tabs without animation. An index out of range or already selected is ignored, so the
// page gets no repeated appearance calls.
void UITabBarController::setSelectedIndex(long index) {
  if (index < 0 || index >= static_cast<long>(tabs_.size()) || index == selected_) return;
  auto keep = shared_from_this();
  auto from = selectedViewController();
  auto to = tabs_[index];
  bool onScreen = isVisible();
  if (onScreen) {
    if (from) from->beginAppearanceTransition(false, false);
    to->beginAppearanceTransition(true, false);
  }
  if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
  selected_ = index;
  layoutSelected();
  refreshTabBar();
  if (onScreen) {
    // The page may have been hidden while the interface turned, so it hears of the turn before its
    // viewDidAppear().
    UIApplication::sharedApplication().tellMissedTurn(to->visibleController());
    if (from) from->endAppearanceTransition();
    to->endAppearanceTransition();
    UIApplication::sharedApplication().fitInterfaceToScreenOnTop();
  }
}

// The page fills the whole view and the bar lies over its lower edge. With a bottom inset of 34
// the bar is 83 high, so in a view 812 high it starts at 729.
void UITabBarController::layoutSelected() {
  if (!isViewLoaded()) return;
  CGRect b = view()->bounds();
  double h = 49 + UIScreen::profile().safeArea.bottom;
  bar_->setFrame(CGRectMake(0, b.size.height - h, b.size.width, h));
  auto vc = selectedViewController();
  if (!vc) return;
  auto v = vc->view();
  v->setFrame(b);
  v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  if (v->superview() != view()) view()->insertSubviewBelowSubview(v, bar_);
}

// Throws the buttons away and builds new ones from the tab items, so titles, images, badges and
// the selected look are all read afresh.
void UITabBarController::refreshTabBar() {
  auto bar = tabBar();
  for (auto& b : bar->buttons()) b->removeFromSuperview();
  std::weak_ptr<UITabBarController> weak = std::static_pointer_cast<UITabBarController>(shared_from_this());
  std::vector<std::pair<CGSize, UIEdgeInsets>> layouts;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    auto& item = tabs_[i]->tabBarItem();
    auto button = std::make_shared<TabBarButton>();
    bool sel = static_cast<long>(i) == selected_;
    auto image = sel && item.selectedImage ? item.selectedImage : item.image;
    if (image) button->addSubview(std::make_shared<UIImageView>(image));
    auto label = std::make_shared<TabBarButtonLabel>();
    label->setText(item.title);
    label->setFont(UIFont::systemFontOfSize(10));
    label->setTextAlignment(NSTextAlignmentCenter);
    const auto& look = UITabBarItem::appearance();
    // A selected title takes the shared selected colour, then the bar's tint, then blue. An
    // unselected one is coloured only when a shared colour is set, and otherwise keeps the label's
    // default.
    if (sel)
      label->setTextColor(look.selectedTitleColor ? look.selectedTitleColor
                          : bar->tintColor        ? bar->tintColor
                                                  : UIColor::colorWithRed(0, 0.48, 1, 1));
    else if (look.titleColor)
      label->setTextColor(look.titleColor);
    // One entry per tab, in the order the buttons are added, since the bar's layout looks them up
    // by index.
    layouts.emplace_back(item.titlePositionAdjustment, item.imageInsets);
    button->addSubview(label);
    if (!item.badgeValue.empty()) {
      auto badge = std::make_shared<BadgeView>();
      badge->setText(item.badgeValue);
      badge->setBackgroundColor(UIColor::redColor());
      badge->setTextColor(UIColor::whiteColor());
      badge->setFont(UIFont::systemFontOfSize(12));
      badge->setTextAlignment(NSTextAlignmentCenter);
      button->addSubview(badge);
    }
    button->setSelected(sel);
    long index = static_cast<long>(i);
    button->addAction(
        [weak, index](UIControl&) {
          if (auto t = weak.lock()) t->tabTapped(index);
        },
        UIControlEventTouchUpInside);
    bar->addSubview(button);
  }
  bar->itemLayout_ = std::move(layouts);
  bar->setNeedsLayout();
}

// Handles a tap: the delegate may refuse it, and otherwise hears of it after the switch. Tapping
// the selected tab changes nothing but still reaches the delegate. `vc` is a copy, so it stays
// valid if the delegate replaces the tabs.
void UITabBarController::tabTapped(long index) {
  if (index < 0 || index >= static_cast<long>(tabs_.size())) return;
  auto vc = tabs_[index];
  auto d = delegate.lock();
  if (d && !d->tabBarControllerShouldSelectViewController(*this, vc)) return;
  setSelectedIndex(index);
  if (d) d->tabBarControllerDidSelectViewController(*this, vc);
}

std::shared_ptr<UIViewController> UITabBarController::childForScreen() const { return selectedViewController(); }

void UITabBarController::viewWillTransitionToSize(CGSize size) {
  UIViewController::viewWillTransitionToSize(size);
  layoutSelected();
}
