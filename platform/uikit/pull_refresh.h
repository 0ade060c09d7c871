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

class PullRefreshHeader : public UIView {
 public:
  static constexpr double kHeight = 54;
  explicit PullRefreshHeader(std::function<void()> action);
  // Puts the header above `scrollView`'s content (replacing one it had) and follows its scrolling.
  void attachTo(const std::shared_ptr<UIScrollView>& scrollView);

  PullRefreshState state() const { return state_; }
  bool isRefreshing() const { return state_ == PullRefreshStateRefreshing; }
  // Shows the header and runs the action on the main loop, as a pull does.
  void beginRefreshing();
  void endRefreshing();
  // Pictures shown in a state (the refreshing ones cycle), and its text.
  void setImagesForState(std::vector<std::shared_ptr<UIImage>> images, PullRefreshState state);
  void setTitleForState(const std::string& title, PullRefreshState state);
  std::shared_ptr<UILabel> stateLabel() const { return label_; }
  std::shared_ptr<UIImageView> pictureView() const { return picture_; }
  void layoutSubviews() override;

 private:
  void follow(UIScrollView& scrollView, bool released);
  void setState(PullRefreshState state);
  std::function<void()> action_;
  std::weak_ptr<UIScrollView> scrollView_;
  PullRefreshState state_ = PullRefreshStateIdle;
  double insetBefore_ = 0;
  std::map<PullRefreshState, std::vector<std::shared_ptr<UIImage>>> images_;
  std::map<PullRefreshState, std::string> titles_;
  std::shared_ptr<UILabel> label_;
  std::shared_ptr<UIImageView> picture_;
};

class PullRefreshFooter : public UIView {
 public:
  static constexpr double kHeight = 44;
  explicit PullRefreshFooter(std::function<void()> action);
  void attachTo(const std::shared_ptr<UIScrollView>& scrollView);

  PullRefreshState state() const { return state_; }
  bool isRefreshing() const { return state_ == PullRefreshStateRefreshing; }
  void endRefreshing();
  // No more to load: the footer says so and starts nothing until resetNoMoreData.
  void endRefreshingWithNoMoreData();
  void resetNoMoreData();
  void setTitleForState(const std::string& title, PullRefreshState state);
  std::shared_ptr<UILabel> stateLabel() const { return label_; }
  void layoutSubviews() override;

 private:
  void follow(UIScrollView& scrollView, bool released);
  void setState(PullRefreshState state);
  std::function<void()> action_;
  std::weak_ptr<UIScrollView> scrollView_;
  PullRefreshState state_ = PullRefreshStateIdle;
  std::map<PullRefreshState, std::string> titles_;
  std::shared_ptr<UILabel> label_;
};
