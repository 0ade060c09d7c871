#include "app/playback/PauseCover.h"

#include <algorithm>
#include <optional>

#include "app/uikit/LSProgressHUD.h"
#include "app/video/HVVideoView.h"
#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

namespace playback {

namespace {

// The box of the tile's busy ring and its text, when the tile shows one (the last one put up is in front).
std::shared_ptr<UIView> tileRing(const std::shared_ptr<HVVideoView>& tile) {
  const auto& subs = tile->subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto hud = std::dynamic_pointer_cast<LSProgressHUD>(*it)) {
      auto box = hud->contentView;
      if (hud->isHidden() || !box || box->isHidden() || !box->superview()) return nullptr;
      return box;
    }
  return nullptr;
}

// The continue button. The title's insets set it under the play picture; side by side as a button lays them out,
// the picture and the title each still lean to one side by an amount that follows the title's width (the picture
// 16 points left of the middle for "Continue"), so both are centred on the button across.
class ContinueCover : public UIButton {
 public:
  ContinueCover() : UIButton(CGRectMake(0, 0, 100, 100), UIButtonTypeCustom) {}
  void layoutSubviews() override {
    UIButton::layoutSubviews();
    const double middle = bounds().size.width / 2;
    for (const std::shared_ptr<UIView>& part :
         {std::static_pointer_cast<UIView>(imageView()), std::static_pointer_cast<UIView>(titleLabel())}) {
      CGRect f = part->frame();
      f.origin.x = middle - f.size.width / 2;
      part->setFrame(f);
    }
  }
};

}  // namespace

void placePauseCover(const std::shared_ptr<UIView>& cover, const std::shared_ptr<HVVideoView>& tile) {
  if (!cover || !tile) return;
  const auto host = cover->superview();
  if (!host) {
    cover->setCenter(tile->center());
    return;
  }
  const CGRect area = tile->convertRectToView(tile->bounds(), host);
  const CGSize size = cover->bounds().size;
  CGRect frame = CGRectMake(area.origin.x + (area.size.width - size.width) / 2,
                            area.origin.y + (area.size.height - size.height) / 2, size.width, size.height);
  // The cover's title stands under its play sign, below the button's own bounds: what it draws reaches from
  // `top` to `bottom` of its frame, and that is what must keep clear of the tile's text.
  cover->layoutIfNeeded();
  double top = 0, bottom = size.height;
  for (const auto& part : cover->subviews()) {
    if (part->isHidden()) continue;
    const CGRect f = part->frame();
    if (f.size.width <= 0 || f.size.height <= 0) continue;
    top = std::min(top, f.origin.y);
    bottom = std::max(bottom, CGRectGetMaxY(f));
  }
  // The tile's text is its final one ("No video file" with its retry sign) or, while it waits for the picture,
  // its ring with "Buffering…" in the middle of its black-out.
  std::optional<CGRect> text;
  const auto label = tile->connectInfoLabel();
  if (label && !label->isHidden() && !label->text().empty() && label->superview())
    text = label->superview()->convertRectToView(label->frame(), host);
  else if (const auto ring = tileRing(tile))
    text = ring->superview()->convertRectToView(ring->frame(), host);
  if (text && text->size.height > 0) {
    const double drawnTop = frame.origin.y + top, drawnBottom = frame.origin.y + bottom;
    const bool overlaps = drawnTop < CGRectGetMaxY(*text) && text->origin.y < drawnBottom;
    if (overlaps) frame.origin.y = std::max(area.origin.y - top, text->origin.y - kPauseCoverTextGap - bottom);
  }
  cover->setFrame(frame);
}

std::shared_ptr<UIButton> continueCover(const std::string& title) {
  std::shared_ptr<UIButton> cover = std::make_shared<ContinueCover>();
  cover->setImage(UIImage::imageNamed("icon_playback_play"), UIControlStateNormal);
  cover->setTitle(title, UIControlStateNormal);
  cover->setTitleColor(UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1), UIControlStateNormal);
  cover->titleLabel()->setFont(UIFont::systemFontOfSize(12));
  // The title lies on the video itself: a dark backing of its own keeps it readable over a bright picture.
  cover->titleLabel()->setBackgroundColor(UIColor::colorWithWhite(0, 0.75));
  cover->titleLabel()->layer()->cornerRadius = 3;
  // The title stands under the picture (and both keep the middle across, ContinueCover).
  cover->setImageEdgeInsets(UIEdgeInsetsMake(0, 16, 20, 0));
  cover->setTitleEdgeInsets(UIEdgeInsetsMake(60, -57, 0, 0));
  return cover;
}

}  // namespace playback
