/*
 * Gives the base class 1-point lines and bars 0 to 12, leaving none out.
 */
#include "app/video/QLKAudioView.h"

QLKAudioView::QLKAudioView(CGRect frame) : QLKChatAudioView("QLKAudioView", frame, 1, 0, 12) {}

std::shared_ptr<QLKAudioView> QLKAudioView::initWithFrame(CGRect frame) {
  return std::shared_ptr<QLKAudioView>(new QLKAudioView(frame));
}
