// The first-launch pages' page control with picture dots, and the navigation title that scrolls when it is
// too long for the bar. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/value_controls.h"

class KTPageControl : public UIPageControl {
 public:
  explicit KTPageControl(CGRect frame = CGRectZero);
  static std::shared_ptr<KTPageControl> initWithFrame(CGRect frame, std::shared_ptr<UIImage> currentImage,
                                                      std::shared_ptr<UIImage> defaultImage);
  std::shared_ptr<UIImage> currentImage, defaultImage;
  CGSize pageSize;  // used when both sides are non-zero
  CGSize size;      // the dot size in use
  // Changes the page, then repaints the dots with the pictures (set pictures, page size and count first).
  void setCurrentPage(long page);
  void setUpDots();
  void modfinPageControlSubViews(const std::shared_ptr<UIView>& holder);
  // The dot views: direct subviews before system 14, inside a holder from 14 on.
  std::vector<std::shared_ptr<UIView>> dots();
  void drawRect(CGRect rect) override { (void)rect; }

 private:
  void buildDots();
  long builtFor_ = -1;
};

class BaseTitleView : public UIScrollView {
 public:
  explicit BaseTitleView(CGRect frame);
  // The width the text takes in the title font.
  static double setTitleViewText(const std::string& text);
  // Builds the two copies of the text and starts scrolling them (once per view).
  void setTitleView(const std::string& text);
  std::shared_ptr<UILabel> scrollLabel, secondLabel;
  // YES ends the scrolling after the run in progress.
  bool isQuit = false;

 private:
  void addAnimation();
};
