// Where the pause cover stands while the video tile shows its own status text: what the cover draws, its play
// sign and the title under it, keeps clear of the tile's text and its retry sign.
#include <gtest/gtest.h>

#include "app/playback/PauseCover.h"
#include "app/video/HVVideoView.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

bool overlap(CGRect a, CGRect b) {
  return a.origin.x < CGRectGetMaxX(b) && b.origin.x < CGRectGetMaxX(a) && a.origin.y < CGRectGetMaxY(b) &&
         b.origin.y < CGRectGetMaxY(a);
}

class PauseCover : public tk::UIKitTest {
 protected:
  // The remote playback page's cover: the play sign with the title set under it, reaching below the frame.
  std::shared_ptr<UIButton> makeCover(const std::string& title) {
    auto cover = UIButton::buttonWithType(UIButtonTypeCustom);
    cover->setFrame(CGRectMake(0, 0, 100, 100));
    cover->setImage(UIImage::imageNamed("icon_playback_play"), UIControlStateNormal);
    cover->setTitle(title, UIControlStateNormal);
    cover->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    cover->setImageEdgeInsets(UIEdgeInsetsMake(0, 16, 20, 0));
    cover->setTitleEdgeInsets(UIEdgeInsetsMake(60, -57, 0, 0));
    return cover;
  }
};

// A day without recordings: the tile says "No video file" with its retry sign and the cover shows over the
// tile, in the tile's superview as the page puts it. Tiles of the page's heights, the short one leaving the
// cover only the room above the text.
TEST_F(PauseCover, TheCoversTitleKeepsClearOfTheTilesTextAndRetrySign) {
  for (double height : {254.0, 300.0, 420.0}) {
    SCOPED_TRACE(height);
    auto host = std::make_shared<UIView>(CGRectMake(0, 0, 375, 700));
    window()->addSubview(host);
    auto tile = HVVideoView::initWithFrame(CGRectMake(0, 64, 375, height));
    host->addSubview(tile);
    tile->changeConnectionStatue(13);
    auto cover = makeCover(NSLocalizedString("playback_nofile"));
    host->addSubview(cover);
    playback::placePauseCover(cover, tile);
    runUntilIdle();
    cover->layoutIfNeeded();

    auto label = tile->connectInfoLabel();
    ASSERT_FALSE(label->isHidden());
    ASSERT_EQ(label->text(), NSLocalizedString("playback_nofile"));
    const CGSize fit = label->sizeThatFits(label->bounds().size);
    const CGRect lf = tile->convertRectToView(label->frame(), host);
    const CGRect text =
        CGRectMake(lf.origin.x + (lf.size.width - fit.width) / 2, lf.origin.y, fit.width, lf.size.height);
    const CGRect icon = tile->convertRectToView(tile->retryIcon()->frame(), host);
    const CGRect title = cover->convertRectToView(cover->titleLabel()->frame(), host);
    const CGRect sign = cover->convertRectToView(cover->imageView()->frame(), host);
    const CGRect area = tile->frame();
    for (const CGRect& part : {title, sign}) {
      EXPECT_FALSE(overlap(part, text)) << "the cover draws over the tile's text";
      EXPECT_FALSE(overlap(part, icon)) << "the cover draws over the tile's retry sign";
      EXPECT_GE(part.origin.y, area.origin.y) << "the cover leaves the tile";
    }
    EXPECT_LE(CGRectGetMaxX(icon), text.origin.x) << "the retry sign stands left of its text";
    host->removeFromSuperview();
  }
}

// The continue button of a paused file: its play sign and the title under it both stand on the button's middle
// across, so on the tile's centre, whatever the title (the pause's, a day without recordings', in either script).
TEST_F(PauseCover, TheContinueButtonsSignAndTitleShareItsMiddle) {
  for (const std::string& title : {std::string("Continue"), NSLocalizedString("playback_nofile"),
                                   std::string("继续播放"), std::string("No video file for this day")}) {
    SCOPED_TRACE(title);
    auto cover = playback::continueCover(title);
    window()->addSubview(cover);
    cover->setCenter(CGPointMake(187.5, 300));
    cover->layoutIfNeeded();
    const CGRect sign = cover->convertRectToView(cover->imageView()->frame(), window());
    const CGRect words = cover->convertRectToView(cover->titleLabel()->frame(), window());
    EXPECT_NEAR(sign.origin.x + sign.size.width / 2, 187.5, 0.5) << "the play sign on the middle";
    EXPECT_NEAR(words.origin.x + words.size.width / 2, 187.5, 0.5) << "the title on the middle";
    EXPECT_GE(words.origin.y, CGRectGetMaxY(sign) - 1) << "the title under the sign";
    cover->removeFromSuperview();
  }
}

}  // namespace
