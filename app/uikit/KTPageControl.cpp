/*
 * Paints page dots with pictures, and runs a title that scrolls in a loop. In setCurrentPage the
 * base class stores the page, buildDots remakes the dot views if the page count changed, and then
 * one of two painters runs, chosen by system version because the dots sit at different depths.
 * BaseTitleView moves two copies of a text to the left and starts again from the completion block
 * until isQuit is set or the view is gone.
 */
#include "app/uikit/KTPageControl.h"

#include "app/uikit/ViewFrame.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"

namespace {
constexpr double kDotStep = 16, kDotSide = 7;  // the platform's dot spacing and size
bool modernDots() { return UIDevice::currentDevice().systemMajorVersion() >= 14; }
}  // namespace

KTPageControl::KTPageControl(CGRect frame) : UIPageControl(frame) {}

std::shared_ptr<KTPageControl> KTPageControl::initWithFrame(CGRect frame, std::shared_ptr<UIImage> currentImage,
                                                            std::shared_ptr<UIImage> defaultImage) {
  auto c = std::make_shared<KTPageControl>(frame);
  c->currentImage = std::move(currentImage);
  c->defaultImage = std::move(defaultImage);
  return c;
}

void KTPageControl::buildDots() {
  // builtFor_ starts at -1, so the first call builds even for zero pages. Dots are placed from the
  // bounds at build time; a later resize alone does not centre them again.
  if (builtFor_ == numberOfPages()) return;
  builtFor_ = numberOfPages();
  // A copy, because removing a view changes the list being walked.
  auto old = subviews();
  for (auto& s : old) s->removeFromSuperview();
  std::shared_ptr<UIView> parent = shared_from_this();
  if (modernDots()) {
    auto content = std::make_shared<UIView>(bounds());
    auto holder = std::make_shared<UIView>(bounds());
    content->addSubview(holder);
    addSubview(content);
    parent = holder;
  }
  long n = numberOfPages();
  // n dots span 16 * (n - 1) + 7 points. For n = 3 in a width of 100 they start at 30.5, 46.5 and
  // 62.5.
  double x0 = (bounds().size.width - kDotStep * static_cast<double>(n - 1) - kDotSide) / 2;
  for (long i = 0; i < n; ++i)
    parent->addSubview(std::make_shared<UIView>(
        CGRectMake(x0 + kDotStep * static_cast<double>(i), (bounds().size.height - kDotSide) / 2, kDotSide, kDotSide)));
}

std::vector<std::shared_ptr<UIView>> KTPageControl::dots() {
  if (!modernDots()) return subviews();
  if (subviews().empty() || subviews()[0]->subviews().empty()) return {};
  return subviews()[0]->subviews()[0]->subviews();
}

void KTPageControl::setCurrentPage(long page) {
  UIPageControl::setCurrentPage(page);
  buildDots();
  if (modernDots()) {
    if (subviews().empty() || subviews()[0]->subviews().empty()) return;
    auto holder = subviews()[0]->subviews()[0];
    // The platform's dots of this version are image views; anything else is left alone.
    if (!holder->subviews().empty()) modfinPageControlSubViews(holder);
  } else {
    setUpDots();
  }
}

void KTPageControl::setUpDots() {
  size = (currentImage && defaultImage) ? currentImage->size() : CGSizeMake(7, 7);
  if (pageSize.width != 0 && pageSize.height != 0) size = pageSize;
  long i = 0;
  for (auto& dot : subviews()) {
    // Sized before the image view is made, since that takes the dot's bounds. Later calls reuse
    // the image view and swap its picture.
    ViewFrame::setSize(*dot, {size.width, size.width});
    if (dot->subviews().empty()) dot->addSubview(std::make_shared<UIImageView>(dot->bounds()));
    auto image = std::dynamic_pointer_cast<UIImageView>(dot->subviews()[0]);
    bool current = i == currentPage();
    auto picture = current ? currentImage : defaultImage;
    if (image) image->setImage(picture);
    dot->setBackgroundColor(picture ? UIColor::clearColor()
                                    : (current ? currentPageIndicatorTintColor : pageIndicatorTintColor));
    ++i;
  }
}

void KTPageControl::modfinPageControlSubViews(const std::shared_ptr<UIView>& holder) {
  long i = 0;
  for (auto& dot : holder->subviews()) {
    auto old = dot->subviews();
    for (auto& s : old) s->removeFromSuperview();
    dot->setBackgroundColor(UIColor::clearColor());
    auto picture = i == currentPage() ? currentImage : defaultImage;
    // The picture keeps its own size here and pageSize plays no part. Without a picture the dot
    // stays clear, with no tint to fall back on.
    CGSize s = picture ? picture->size() : CGSizeZero;
    auto image = std::make_shared<UIImageView>(CGRectMake(0, 0, s.width, s.height));
    image->setImage(picture);
    dot->addSubview(image);
    ++i;
  }
}

BaseTitleView::BaseTitleView(CGRect frame) : UIScrollView(frame) { setClipsToBounds(true); }

double BaseTitleView::setTitleViewText(const std::string& text) {
  return boundingRectWithSize(text, CGSizeMake(1000, 1e7), {{NSFontAttributeName, UIFont::systemFontOfSize(19)}})
      .size.width;
}

void BaseTitleView::setTitleView(const std::string& text) {
  double w = setTitleViewText(text);
  auto make = [&](double x) {
    auto label = std::make_shared<UILabel>(CGRectMake(x, 0, w + 20, 44));
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(19));
    label->setTextColor(UIColor::colorWithRed(50 / 255.0, 54 / 255.0, 58 / 255.0, 1));
    addSubview(label);
    return label;
  };
  scrollLabel = make(0);
  // For a text 180 wide each label is 200 wide and the second starts at 230, so both travel 230
  // points in a run.
  secondLabel = make(ViewFrame::right(*scrollLabel) + 30);
  addAnimation();
}

void BaseTitleView::addAnimation() {
  CGRect first = scrollLabel->frame(), second = secondLabel->frame();
  auto a = scrollLabel, b = secondLabel;
  std::weak_ptr<UIView> weak = shared_from_this();
  UIView::animateWithDurationDelayOptions(
      7, 0, UIViewAnimationOptionCurveLinear,
      [a, b, first] {
        ViewFrame::setLeft(*a, -(first.size.width + 30));
        ViewFrame::setLeft(*b, 0);
      },
      [weak, a, b, first, second](bool) {
        // The second copy now stands where the first began, so putting both back does not show,
        // and the next run reads the same starting frames. The view is held weakly, so the loop
        // does not keep it alive.
        a->setFrame(first);
        b->setFrame(second);
        auto self = std::static_pointer_cast<BaseTitleView>(weak.lock());
        if (self && !self->isQuit) self->addAnimation();
      });
}
