// Controllers that record their appearance calls into a shared log ("A willAppear", "B didDisappear"), and the
// navigation stack as class names, for tests of the order screens see.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/view_controller.h"

namespace tk {

using LifecycleLog = std::vector<std::string>;

class RecordingController : public UIViewController {
 public:
  RecordingController(std::string name, std::shared_ptr<LifecycleLog> log)
      : name_(std::move(name)), log_(std::move(log)) {}
  const std::string& name() const { return name_; }
  void viewDidLoad() override { log_->push_back(name_ + " didLoad"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + " willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + " didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + " willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + " didDisappear"); }
  void viewWillTransitionToSize(CGSize size) override {
    log_->push_back(name_ + " willTransitionToSize " + std::to_string(int(size.width)) + "x" +
                    std::to_string(int(size.height)));
    UIViewController::viewWillTransitionToSize(size);
  }
  unsigned orientations = UIInterfaceOrientationMaskPortrait;
  unsigned supportedInterfaceOrientations() const override { return orientations; }

 private:
  std::string name_;
  std::shared_ptr<LifecycleLog> log_;
};

// The class names on a navigation stack, bottom first.
std::vector<std::string> navigationStackNames(const UINavigationController& nav);
// Recording controllers' names on a navigation stack, bottom first.
std::vector<std::string> navigationStackTitles(const UINavigationController& nav);

}  // namespace tk
