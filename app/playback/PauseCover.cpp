#include "app/playback/PauseCover.h"

#include <algorithm>

#include "app/video/HVVideoView.h"
#include "platform/uikit/view.h"

namespace playback {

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
  const auto label = tile->connectInfoLabel();
  if (label && !label->isHidden() && !label->text().empty() && label->superview()) {
    const CGRect text = label->superview()->convertRectToView(label->frame(), host);
    const double drawnTop = frame.origin.y + top, drawnBottom = frame.origin.y + bottom;
    const bool overlaps = drawnTop < CGRectGetMaxY(text) && text.origin.y < drawnBottom && text.size.height > 0;
    if (overlaps) frame.origin.y = std::max(area.origin.y - top, text.origin.y - kPauseCoverTextGap - bottom);
  }
  cover->setFrame(frame);
}

}  // namespace playback
