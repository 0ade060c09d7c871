#include "platform/uikit/pull_refresh.h"

#include "platform/foundation/dispatch.h"
#include "platform/uikit/checks.h"

namespace {
void runSoon(const std::weak_ptr<UIView>& owner, std::function<void()> action) {
  if (!action) return;
  // On the main loop, after the touch that started it has been handled.
  dispatch_async(dispatch_get_main_queue(), [owner, action] {
    if (owner.lock()) action();
  });
}
}  // namespace

// --- Header --------------------------------------------------------------------------------------------------

PullRefreshHeader::PullRefreshHeader(std::function<void()> action)
    : UIView("PullRefreshHeader", CGRectMake(0, -kHeight, 0, kHeight)), action_(std::move(action)) {
  setBackgroundColor(nullptr);
  label_ = std::make_shared<UILabel>();
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setFont(UIFont::systemFontOfSize(14));
  label_->setTextColor(UIColor::darkGrayColor());
  picture_ = std::make_shared<UIImageView>();
  picture_->setContentMode(UIViewContentModeCenter);
  titles_ = {{PullRefreshStateIdle, "Pull down to refresh"},
             {PullRefreshStatePulling, "Release to refresh"},
             {PullRefreshStateRefreshing, "Loading..."}};
  setState(PullRefreshStateIdle);  // before the labels have a superview, which is not ready in here
  addSubview(picture_);
  addSubview(label_);
}

void PullRefreshHeader::attachTo(const std::shared_ptr<UIScrollView>& scrollView) {
  UIKIT_MAIN_THREAD();
  if (!scrollView) return;
  for (auto& v : std::vector<std::shared_ptr<UIView>>(scrollView->subviews()))
    if (v->className() == "PullRefreshHeader" && v.get() != this) v->removeFromSuperview();
  scrollView_ = scrollView;
  setFrame(CGRectMake(0, -kHeight, scrollView->bounds().size.width, kHeight));
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  scrollView->addSubview(shared_from_this());
  scrollView->alwaysBounceVertical = true;
  std::weak_ptr<PullRefreshHeader> weak = std::static_pointer_cast<PullRefreshHeader>(shared_from_this());
  scrollView->addScrollObserver(shared_from_this(), [weak](UIScrollView& s, bool released) {
    if (auto self = weak.lock()) self->follow(s, released);
  });
}

void PullRefreshHeader::follow(UIScrollView& s, bool released) {
  if (state_ == PullRefreshStateRefreshing) return;
  const double pulled = -(s.contentOffset().y + s.contentInset().top);
  if (released) {
    if (state_ == PullRefreshStatePulling) beginRefreshing();
    return;
  }
  if (!s.isDragging()) return;
  setState(pulled > kHeight ? PullRefreshStatePulling : PullRefreshStateIdle);
}

void PullRefreshHeader::beginRefreshing() {
  UIKIT_MAIN_THREAD();
  if (state_ == PullRefreshStateRefreshing) return;
  setState(PullRefreshStateRefreshing);
  if (auto s = scrollView_.lock()) {
    UIEdgeInsets in = s->contentInset();
    insetBefore_ = in.top;
    in.top += kHeight;
    s->setContentInset(in);
    if (!s->isDragging()) s->setContentOffsetAnimated(CGPointMake(s->contentOffset().x, -in.top), true);
  }
  runSoon(weak_from_this(), action_);
}

void PullRefreshHeader::endRefreshing() {
  UIKIT_MAIN_THREAD();
  if (state_ != PullRefreshStateRefreshing) return;
  setState(PullRefreshStateIdle);
  if (auto s = scrollView_.lock()) {
    UIEdgeInsets in = s->contentInset();
    in.top = insetBefore_;
    s->setContentInset(in);
    CGPoint o = s->contentOffset();
    if (o.y < -in.top) s->setContentOffsetAnimated(CGPointMake(o.x, -in.top), true);
  }
}

void PullRefreshHeader::setImagesForState(std::vector<std::shared_ptr<UIImage>> images, PullRefreshState state) {
  images_[state] = std::move(images);
  setState(state_);
}

void PullRefreshHeader::setTitleForState(const std::string& title, PullRefreshState state) {
  titles_[state] = title;
  setState(state_);
}

void PullRefreshHeader::setState(PullRefreshState state) {
  state_ = state;
  label_->setText(titles_[state]);
  const auto& pictures = images_[state];
  picture_->stopAnimating();
  picture_->animationImages.clear();
  if (pictures.size() > 1 && state == PullRefreshStateRefreshing) {
    picture_->animationImages = pictures;
    picture_->animationDuration = 0.1 * static_cast<double>(pictures.size());
    picture_->startAnimating();
  } else {
    picture_->setImage(pictures.empty() ? nullptr : pictures.front());
  }
  setNeedsLayout();
}

void PullRefreshHeader::layoutSubviews() {
  CGRect b = bounds();
  bool pictures = picture_->image() || !picture_->animationImages.empty();
  picture_->setFrame(CGRectMake(0, 0, pictures ? b.size.width / 2 - 40 : 0, b.size.height));
  label_->setFrame(CGRectMake(pictures ? b.size.width / 2 - 40 : 0, 0, pictures ? b.size.width / 2 + 40 : b.size.width,
                              b.size.height));
  UIView::layoutSubviews();
}

// --- Footer --------------------------------------------------------------------------------------------------

PullRefreshFooter::PullRefreshFooter(std::function<void()> action)
    : UIView("PullRefreshFooter", CGRectMake(0, 0, 0, kHeight)), action_(std::move(action)) {
  setBackgroundColor(nullptr);
  label_ = std::make_shared<UILabel>();
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setFont(UIFont::systemFontOfSize(14));
  label_->setTextColor(UIColor::darkGrayColor());
  titles_ = {{PullRefreshStateIdle, "Tap or pull up to load more"},
             {PullRefreshStateRefreshing, "Loading more..."},
             {PullRefreshStateNoMoreData, "No more data"}};
  setState(PullRefreshStateIdle);
  addSubview(label_);
}

void PullRefreshFooter::attachTo(const std::shared_ptr<UIScrollView>& scrollView) {
  UIKIT_MAIN_THREAD();
  if (!scrollView) return;
  scrollView_ = scrollView;
  UIEdgeInsets in = scrollView->contentInset();
  in.bottom += kHeight;  // the footer sits below the content, inside the scrollable area
  scrollView->setContentInset(in);
  setFrame(CGRectMake(0, scrollView->contentSize().height, scrollView->bounds().size.width, kHeight));
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  scrollView->addSubview(shared_from_this());
  std::weak_ptr<PullRefreshFooter> weak = std::static_pointer_cast<PullRefreshFooter>(shared_from_this());
  scrollView->addScrollObserver(shared_from_this(), [weak](UIScrollView& s, bool released) {
    if (auto self = weak.lock()) self->follow(s, released);
  });
}

void PullRefreshFooter::follow(UIScrollView& s, bool) {
  setFrame(CGRectMake(0, s.contentSize().height, s.bounds().size.width, kHeight));
  if (state_ != PullRefreshStateIdle || isHidden()) return;
  // The content must fill the view before the footer loads more (an empty list does not).
  const double end = s.contentSize().height + kHeight - s.bounds().size.height;
  if (s.contentSize().height <= 0 || s.contentOffset().y + s.contentInset().top <= 0) return;
  if (s.contentOffset().y >= end) {
    setState(PullRefreshStateRefreshing);
    runSoon(weak_from_this(), action_);
  }
}

void PullRefreshFooter::endRefreshing() {
  if (state_ == PullRefreshStateRefreshing) setState(PullRefreshStateIdle);
}

void PullRefreshFooter::endRefreshingWithNoMoreData() { setState(PullRefreshStateNoMoreData); }

void PullRefreshFooter::resetNoMoreData() {
  if (state_ == PullRefreshStateNoMoreData) setState(PullRefreshStateIdle);
}

void PullRefreshFooter::setTitleForState(const std::string& title, PullRefreshState state) {
  titles_[state] = title;
  setState(state_);
}

void PullRefreshFooter::setState(PullRefreshState state) {
  state_ = state;
  label_->setText(titles_[state]);
}

void PullRefreshFooter::layoutSubviews() {
  label_->setFrame(bounds());
  UIView::layoutSubviews();
}
