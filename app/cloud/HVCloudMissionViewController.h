// The free cloud-storage mission explained once, in three illustrated steps, before the first rewarded video.
// Its start button closes the page and runs the opener's start action; its back button only closes it. Loading
// the page sets `allreadysShowMissionTip`, so openers show it at most once.
//
// Threads: main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/scroll_view.h"

class HVCloudMissionViewController : public BaseViewController {
 public:
  std::function<void()> startBlock;
  std::shared_ptr<UIScrollView> iPhone4BackView;
  std::shared_ptr<UIButton> startButton;

  void setStartBlock(std::function<void()> block) { startBlock = std::move(block); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }
  void back() override;

  void btnClick(const std::shared_ptr<UIButton>& sender);
  void createUI();
  // The text block beside a step picture of frame `picture`.
  std::shared_ptr<UIView> creatTipview(CGRect picture, const std::string& title, const std::string& description);
};
