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
  const auto label = tile->connectInfoLabel();
  if (label && !label->isHidden() && !label->text().empty() && label->superview()) {
    const CGRect text = label->superview()->convertRectToView(label->frame(), host);
    const bool overlaps =
        frame.origin.y < CGRectGetMaxY(text) && text.origin.y < CGRectGetMaxY(frame) && text.size.height > 0;
    if (overlaps) frame.origin.y = std::max(area.origin.y, text.origin.y - kPauseCoverTextGap - size.height);
  }
  cover->setFrame(frame);
}

}  // namespace playback
