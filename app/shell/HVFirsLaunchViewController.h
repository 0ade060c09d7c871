// The first-launch guide: three full-screen introduction pictures, a page control, and an enter button on
// the third page that leads to the login screen.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/shell/BaseViewController.h"
#include "app/uikit/KTPageControl.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/value_controls.h"

// Adds the enter button's ripple over `layer` under the key "transition": 1 second, from the top (the
// platform's transitions run linearly).
void addGuideRippleTransition(CALayer& layer);

class HVFirsLaunchViewController : public BaseViewController, public UIScrollViewDelegate {
 public:
  // Makes the login screen the enter button pushes (the shared login screen of the application).
  explicit HVFirsLaunchViewController(std::function<std::shared_ptr<UIViewController>()> loginScreen = {})
      : loginScreen_(std::move(loginScreen)) {}

  void viewDidLoad() override;
  bool prefersStatusBarHidden() const override { return true; }
  void setScrollView();
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  void enterBtnClicked();

  // The three pictures for a screen mode, iPad or not, and language.
  static std::array<std::string, 3> pictures(double pixelWidth, double pixelHeight, bool iPad,
                                             const std::string& language);

  std::shared_ptr<KTPageControl> pageControl;
  std::shared_ptr<UIScrollView> scrollView;
  std::shared_ptr<UIButton> enterButton;

 private:
  std::function<std::shared_ptr<UIViewController>()> loginScreen_;
};
