// The QR pop-up: its layout from the top (head picture, then the panel's title, QR picture, description and
// button) for the frame it is given, and its button taking the container away with it.
#include <gtest/gtest.h>

#include <cmath>

#include "app/album/HVEQView.h"
#include "app/album/tests/album_fixture.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"

namespace {

using albumtest::AlbumTest;

// Builds the pop-up at two widths and taps its button, comparing frames, colours and parent views
// with numbers written out here. The colour check takes channels from 0 to 255 while UIColor holds
// fractions, so it scales them and accepts a gap under 0.5; a null colour or an alpha other than 1
// fails. The layout test needs no window, but the button test pushes a page first, because its tap
// is injected through the fixture's window.
bool sameColour(const std::shared_ptr<UIColor>& c, double r, double g, double b) {
  return c && std::abs(c->red * 255 - r) < 0.5 && std::abs(c->green * 255 - g) < 0.5 &&
         std::abs(c->blue * 255 - b) < 0.5 && c->alpha == 1;
}

class EQView : public AlbumTest {};

TEST_F(EQView, LaysOutTheHeadThenThePanelFromTheTop) {
  // Two widths show which numbers follow the frame: the head starts at x 103 for 280 and at 123
  // for 320, the button is 232 or 272 wide, and the y values and heights stay the same.
  for (const double W : {280.0, 320.0}) {
    auto v = HVEQView::initWithFrame(CGRectMake(0, 0, W, 300));
    struct Case {
      const char* what;
      std::shared_ptr<UIView> view;
      CGRect frame;
    } cases[] = {
        {"head", v->headImageView, CGRectMake((W - 74) / 2, 7, 74, 64)},
        {"panel", v->panel, CGRectMake(0, 64, W, 236)},
        {"title", v->titleLabel, CGRectMake(10, 10, W - 20, 20)},
        {"qr", v->qrImageView, CGRectMake((W - 100) / 2, 50, 100, 100)},
        {"description", v->descripeLabel, CGRectMake(10, 160, W - 20, 20)},
        {"button", v->sureButton, CGRectMake(24, 195, W - 48, 32)},
    };
    for (const auto& c : cases) {
      // A missing view has to stop the test here, because the next line dereferences it.
      ASSERT_TRUE(c.view) << c.what;
      EXPECT_TRUE(c.view->frame() == c.frame) << c.what << " at width " << W;
    }
    // The head is a child of the outer view and spans y 7 to 71, so it overlaps the panel, which
    // starts at 64, by 7 points.
    EXPECT_EQ(v->headImageView->superview().get(), v.get());
    for (const auto& inPanel : {std::shared_ptr<UIView>(v->titleLabel), std::shared_ptr<UIView>(v->qrImageView),
                                std::shared_ptr<UIView>(v->descripeLabel), std::shared_ptr<UIView>(v->sureButton)})
      EXPECT_EQ(inPanel->superview(), v->panel);
    // This centre is in the panel's coordinates; it is also the middle of the pop-up because the
    // panel starts at x 0 and has the full width.
    EXPECT_EQ(v->sureButton->center().x, W / 2);
  }

  auto v = HVEQView::initWithFrame(CGRectMake(0, 0, 280, 300));
  EXPECT_EQ(v->backgroundColor()->alpha, 0);
  EXPECT_EQ(v->panel->layer()->cornerRadius, 10);
  EXPECT_EQ(v->headImageView->image()->name, "Alert_head");
  EXPECT_EQ(v->titleLabel->text(), "Share the app");
  EXPECT_EQ(v->titleLabel->font()->pointSize, 20);
  EXPECT_TRUE(sameColour(v->titleLabel->textColor(), 33, 201, 184));
  EXPECT_EQ(v->titleLabel->textAlignment(), NSTextAlignmentCenter);
  EXPECT_EQ(v->descripeLabel->text(), "Scan to download the app");
  EXPECT_EQ(v->descripeLabel->font()->pointSize, 12);
  EXPECT_TRUE(v->descripeLabel->adjustsFontSizeToFitWidth);
  EXPECT_TRUE(sameColour(v->descripeLabel->textColor(), 114, 114, 114));
  EXPECT_EQ(v->sureButton->titleForState(UIControlStateNormal), "Confirm");
  EXPECT_TRUE(sameColour(v->sureButton->titleColorForState(UIControlStateNormal), 40, 192, 153));
  EXPECT_EQ(v->sureButton->layer()->cornerRadius, 5);
  EXPECT_EQ(v->sureButton->layer()->borderWidth, 1);
}

TEST_F(EQView, ItsButtonRemovesTheContainer) {
  auto holder = std::make_shared<UIViewController>();
  push(holder);
  auto container = std::make_shared<UIView>(holder->view()->bounds());
  holder->view()->addSubview(container);
  auto v = HVEQView::initWithFrame(CGRectMake(47, 150, 280, 300));
  container->addSubview(v);
  tk::TouchInjector touches(window());
  touches.tap(v->sureButton);
  runUntilIdle();
  EXPECT_EQ(container->superview(), nullptr);
  // The container was the holder view's one subview, so an empty list shows that nothing of the
  // pop-up is left behind.
  EXPECT_TRUE(holder->view()->subviews().empty());
}

}  // namespace
