// Pull-to-refresh, as the published package the screens use gives it: a header above a scroll view's
// content that starts its action when pulled down past its height and let go, and a footer that starts its
// action by itself when the content is scrolled to its end. While refreshing, the header keeps itself in
// view (the top inset grows by its height) until endRefreshing. State pictures cycle on the main loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

enum PullRefreshState {
  PullRefreshStateIdle = 1,
  PullRefreshStatePulling,
  PullRefreshStateRefreshing,
  PullRefreshStateNoMoreData
};

// What the header and the footer share: a state with its text, an action and the scroll view followed.
class PullRefreshView : public UIView {
 public:
  PullRefreshState state() const { return state_; }
  bool isRefreshing() const { return state_ == PullRefreshStateRefreshing; }
  void setTitleForState(const std::string& title, PullRefreshState state);
  std::string titleForState(PullRefreshState state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
  }
  std::shared_ptr<UILabel> stateLabel() const { return label_; }

 protected:
  PullRefreshView(const std::string& className, CGRect frame, std::function<void()> action,
                  std::map<PullRefreshState, std::string> titles);
  // Follows `scrollView`'s scrolling while this view lives.
  void observe(const std::shared_ptr<UIScrollView>& scrollView);
  virtual void follow(UIScrollView& scrollView, bool released) = 0;
  virtual void setState(PullRefreshState state);
  // Runs the action on the main loop, after the touch that started it has been handled.
  void runAction();

  std::weak_ptr<UIScrollView> scrollView_;
  PullRefreshState state_ = PullRefreshStateIdle;
  std::shared_ptr<UILabel> label_;

 private:
  std::function<void()> action_;
  std::map<PullRefreshState, std::string> titles_;
};

class PullRefreshHeader : public PullRefreshView {
 public:
  static constexpr double kHeight = 54;
  // Points between the state picture's right edge and the start of the state text.
  static constexpr double kPictureGap = 12;
  explicit PullRefreshHeader(std::function<void()> action);
  // Puts the header above `scrollView`'s content (replacing one it had) and follows its scrolling.
  void attachTo(const std::shared_ptr<UIScrollView>& scrollView);

  // Shows the header and runs the action on the main loop, as a pull does.
  void beginRefreshing();
  void endRefreshing();
  // Pictures shown in a state (the refreshing ones cycle).
  void setImagesForState(std::vector<std::shared_ptr<UIImage>> images, PullRefreshState state);
  std::shared_ptr<UIImageView> pictureView() const { return picture_; }
  void layoutSubviews() override;

 private:
  void follow(UIScrollView& scrollView, bool released) override;
  void setState(PullRefreshState state) override;
  double insetBefore_ = 0;
  std::map<PullRefreshState, std::vector<std::shared_ptr<UIImage>>> images_;
  std::shared_ptr<UIImageView> picture_;
};

class PullRefreshFooter : public PullRefreshView {
 public:
  static constexpr double kHeight = 44;
  explicit PullRefreshFooter(std::function<void()> action);
  void attachTo(const std::shared_ptr<UIScrollView>& scrollView);

  void endRefreshing();
  // No more to load: the footer says so and starts nothing until resetNoMoreData.
  void endRefreshingWithNoMoreData();
  void resetNoMoreData();
  void layoutSubviews() override;

 private:
  void follow(UIScrollView& scrollView, bool released) override;
  void setState(PullRefreshState state) override;
  // A list that does not fill its view has nothing more below to offer: the footer then says nothing.
  void showTextWhenTheContentFills();
};
