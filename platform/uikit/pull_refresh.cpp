/*
 * A refresh header and a load-more footer that add themselves to a scroll view and are driven by
 * its scroll observers. Each scroll or release reaches follow(), which may change the state;
 * setState() then shows the title of that state. Entering the refreshing state posts the caller's
 * action to the main queue, and further pulls are ignored until the owner ends the refresh. Both
 * make room through the scroll view's content inset: the footer when it is attached, the header
 * only while it refreshes.
 */
#include "platform/uikit/pull_refresh.h"

#include <algorithm>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/environment.h"
#include "platform/uikit/checks.h"

// --- Shared --------------------------------------------------------------------------------------------------

PullRefreshView::PullRefreshView(const std::string& className, CGRect frame, std::function<void()> action,
                                 std::map<PullRefreshState, std::string> titles)
    : UIView(className, frame), action_(std::move(action)), titles_(std::move(titles)) {
  setBackgroundColor(nullptr);
  label_ = std::make_shared<UILabel>();
  label_->setTextAlignment(NSTextAlignmentCenter);
  label_->setFont(UIFont::systemFontOfSize(14));
  label_->setTextColor(UIColor::darkGrayColor());
  label_->setText(titles_[state_]);
}

void PullRefreshView::observe(const std::shared_ptr<UIScrollView>& scrollView) {
  // Held weakly, because the scroll view owns its subviews and a strong pointer back would keep
  // both alive.
  scrollView_ = scrollView;
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  scrollView->addSubview(shared_from_this());
  // A strong capture would sit in the scroll view's observer list and keep this view alive, so its
  // entry there could never expire and be dropped.
  std::weak_ptr<PullRefreshView> weak = std::static_pointer_cast<PullRefreshView>(shared_from_this());
  scrollView->addScrollObserver(shared_from_this(), [weak](UIScrollView& s, bool released) {
    if (auto self = weak.lock()) self->follow(s, released);
  });
}

void PullRefreshView::setTitleForState(const std::string& title, PullRefreshState state) {
  titles_[state] = title;
  // Applies the current state again, so a new title for it shows at once.
  setState(state_);
}

void PullRefreshView::setState(PullRefreshState state) {
  state_ = state;
  // A state without a title gets an empty text, since operator[] adds a missing entry.
  label_->setText(titles_[state]);
}

void PullRefreshView::runAction() {
  if (!action_) return;
  // The view is checked when the block runs, so a view released in the meantime means no action.
  // The function is copied because the action itself may let go of the view that stores it.
  std::weak_ptr<UIView> owner = weak_from_this();
  auto action = action_;
  dispatch_async(dispatch_get_main_queue(), [owner, action] {
    if (owner.lock()) action();
  });
}

// --- Header --------------------------------------------------------------------------------------------------

PullRefreshHeader::PullRefreshHeader(std::function<void()> action)
    : PullRefreshView(
          "PullRefreshHeader", CGRectMake(0, -kHeight, 0, kHeight), std::move(action),
          {{PullRefreshStateIdle, tv::Environment::inPhoneLanguage("Pull down to refresh", "下拉刷新", "下拉重新整理")},
           {PullRefreshStatePulling,
            tv::Environment::inPhoneLanguage("Release to refresh", "松开刷新", "放開重新整理")},
           {PullRefreshStateRefreshing, tv::Environment::inPhoneLanguage("Loading…", "正在加载…", "正在載入…")}}) {
  picture_ = std::make_shared<UIImageView>();
  // Keeps the picture against the right edge of its frame, which layoutSubviews() ends just before
  // the text.
  picture_->setContentMode(UIViewContentModeRight);
  addSubview(picture_);
  addSubview(label_);
}

void PullRefreshHeader::attachTo(const std::shared_ptr<UIScrollView>& scrollView) {
  UIKIT_MAIN_THREAD();
  if (!scrollView) return;
  // Walks a copy of the list, as removeFromSuperview() changes the original. Skipping this view
  // lets the same header be attached again.
  for (auto& v : std::vector<std::shared_ptr<UIView>>(scrollView->subviews()))
    if (v->className() == "PullRefreshHeader" && v.get() != this) v->removeFromSuperview();
  setFrame(CGRectMake(0, -kHeight, scrollView->bounds().size.width, kHeight));
  // The scroll view's pan starts only on an axis that can scroll, so without this a list shorter
  // than its view could not be pulled.
  scrollView->alwaysBounceVertical = true;
  observe(scrollView);
}

void PullRefreshHeader::follow(UIScrollView& s, bool released) {
  if (state_ == PullRefreshStateRefreshing) return;
  // Zero when the content rests at its top. With a top inset of 20 and an offset of -80 the pull
  // is 60, which is past the height of 54.
  const double pulled = -(s.contentOffset().y + s.contentInset().top);
  if (released) {
    // A release acts on the state the last drag step left, not on the offset at this moment.
    if (state_ == PullRefreshStatePulling) beginRefreshing();
    return;
  }
  // Must follow the release test, because the scroll view has already ended its drag when it
  // reports a release. Offsets that change without a finger, as in a fling, never arm the header.
  if (!s.isDragging()) return;
  setState(pulled > kHeight ? PullRefreshStatePulling : PullRefreshStateIdle);
}

void PullRefreshHeader::beginRefreshing() {
  UIKIT_MAIN_THREAD();
  if (state_ == PullRefreshStateRefreshing) return;
  // Set before the scrolling below, so that follow() finds the header refreshing and leaves the
  // state alone.
  setState(PullRefreshStateRefreshing);
  if (auto s = scrollView_.lock()) {
    UIEdgeInsets in = s->contentInset();
    insetBefore_ = in.top;
    in.top += kHeight;
    // After a pull this runs inside the scroll view's release report, before it chooses where to
    // settle, so the grown inset already counts. A top inset of 20 becomes 74, and the content
    // then rests at -74.
    s->setContentInset(in);
    // While a finger is still down, the offset is left to the drag.
    if (!s->isDragging()) s->setContentOffsetAnimated(CGPointMake(s->contentOffset().x, -in.top), true);
  }
  runAction();
}

void PullRefreshHeader::endRefreshing() {
  UIKIT_MAIN_THREAD();
  if (state_ != PullRefreshStateRefreshing) return;
  setState(PullRefreshStateIdle);
  if (auto s = scrollView_.lock()) {
    UIEdgeInsets in = s->contentInset();
    // Only the top edge goes back to its saved value; the other edges keep what they have now.
    in.top = insetBefore_;
    s->setContentInset(in);
    CGPoint o = s->contentOffset();
    // Scrolls back only if the header's space is still showing. Content the user has moved further
    // down stays where it is.
    if (o.y < -in.top) s->setContentOffsetAnimated(CGPointMake(o.x, -in.top), true);
  }
}

void PullRefreshHeader::setImagesForState(std::vector<std::shared_ptr<UIImage>> images, PullRefreshState state) {
  images_[state] = std::move(images);
  setState(state_);
}

void PullRefreshHeader::setState(PullRefreshState state) {
  PullRefreshView::setState(state);
  const auto& pictures = images_[state];
  // The old cycle is stopped and emptied first, so that it cannot run on under the new state.
  picture_->stopAnimating();
  picture_->animationImages.clear();
  if (pictures.size() > 1 && state == PullRefreshStateRefreshing) {
    picture_->animationImages = pictures;
    // Each picture shows for a tenth of a second, so eight of them take 0.8 seconds a round.
    picture_->animationDuration = 0.1 * static_cast<double>(pictures.size());
    picture_->startAnimating();
  } else {
    picture_->setImage(pictures.empty() ? nullptr : pictures.front());
  }
  setNeedsLayout();
}

void PullRefreshHeader::layoutSubviews() {
  CGRect b = bounds();
  // The text keeps the middle of the header; its picture stands just left of it, whatever the text's length.
  label_->setFrame(b);
  const bool pictures = picture_->image() || !picture_->animationImages.empty();
  const double text = label_->text().empty() ? 0 : label_->sizeThatFits(b.size).width;
  // In a 320-point header with a 100-point text the picture's frame ends at 160 - 50 - 12 = 98,
  // and the text starts at 110.
  const double room = std::max(0.0, b.size.width / 2 - text / 2 - kPictureGap);
  picture_->setFrame(CGRectMake(0, 0, pictures ? room : 0, b.size.height));
  UIView::layoutSubviews();
}

// --- Footer --------------------------------------------------------------------------------------------------

PullRefreshFooter::PullRefreshFooter(std::function<void()> action)
    : PullRefreshView(
          "PullRefreshFooter", CGRectMake(0, 0, 0, kHeight), std::move(action),
          {{PullRefreshStateIdle, tv::Environment::inPhoneLanguage("Tap or pull up to load more", "点击或上拉加载更多",
                                                                   "點選或上拉載入更多")},
           {PullRefreshStateRefreshing,
            tv::Environment::inPhoneLanguage("Loading more…", "正在加载更多…", "正在載入更多…")},
           {PullRefreshStateNoMoreData,
            tv::Environment::inPhoneLanguage("No more data", "没有更多数据了", "沒有更多資料了")}}) {
  addSubview(label_);
}

void PullRefreshFooter::attachTo(const std::shared_ptr<UIScrollView>& scrollView) {
  UIKIT_MAIN_THREAD();
  if (!scrollView) return;
  UIEdgeInsets in = scrollView->contentInset();
  in.bottom += kHeight;  // the footer sits below the content, inside the scrollable area
  scrollView->setContentInset(in);
  setFrame(CGRectMake(0, scrollView->contentSize().height, scrollView->bounds().size.width, kHeight));
  observe(scrollView);
  std::weak_ptr<UIView> weak = weak_from_this();
  // Content can grow or shrink without a scroll, and the footer must move to its new end then too.
  scrollView->addContentSizeObserver(shared_from_this(), [weak](UIScrollView& s) {
    auto self = std::static_pointer_cast<PullRefreshFooter>(weak.lock());
    if (!self) return;
    self->setFrame(CGRectMake(0, s.contentSize().height, s.bounds().size.width, kHeight));
    self->showTextWhenTheContentFills();
  });
  showTextWhenTheContentFills();
}

void PullRefreshFooter::setState(PullRefreshState state) {
  PullRefreshView::setState(state);
  showTextWhenTheContentFills();
}

void PullRefreshFooter::showTextWhenTheContentFills() {
  auto s = scrollView_.lock();
  if (!s) return;
  // The view's own height less its insets, the footer's share of the bottom one left out.
  const UIEdgeInsets in = s->contentInset();
  const double room = s->bounds().size.height - in.top - std::max(0.0, in.bottom - kHeight);
  // Only the idle text is hidden. In a 600-point view with insets of 64 above and 44 below, room
  // is 536, so content of 300 hides it, while the loading and no-more texts still show.
  label_->setHidden(state_ == PullRefreshStateIdle && s->contentSize().height < room);
}

void PullRefreshFooter::follow(UIScrollView& s, bool) {
  setFrame(CGRectMake(0, s.contentSize().height, s.bounds().size.width, kHeight));
  showTextWhenTheContentFills();
  // A load in progress or a list marked as complete starts nothing, however often the end is
  // reached.
  if (state_ != PullRefreshStateIdle || isHidden()) return;
  // The content must fill the view before the footer loads more (an empty list does not).
  const double end = s.contentSize().height + kHeight - s.bounds().size.height;
  // An empty list, or one still resting at its top, does not load by itself.
  if (s.contentSize().height <= 0 || s.contentOffset().y + s.contentInset().top <= 0) return;
  // For content of 1000 in a 600-point view the end is 444, the furthest resting offset when the
  // bottom inset is just the footer's 44.
  if (s.contentOffset().y >= end) {
    // The state changes before the action is posted, so the scroll steps that follow cannot post
    // it twice.
    setState(PullRefreshStateRefreshing);
    runAction();
  }
}

void PullRefreshFooter::endRefreshing() {
  // The test keeps a late call from wiping out the no-more-data state.
  if (state_ == PullRefreshStateRefreshing) setState(PullRefreshStateIdle);
}

void PullRefreshFooter::endRefreshingWithNoMoreData() { setState(PullRefreshStateNoMoreData); }

void PullRefreshFooter::resetNoMoreData() {
  if (state_ == PullRefreshStateNoMoreData) setState(PullRefreshStateIdle);
}

void PullRefreshFooter::layoutSubviews() {
  label_->setFrame(bounds());
  UIView::layoutSubviews();
}
