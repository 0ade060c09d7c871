/*
 * Forwards pictures, frame changes and zoom requests to the shared OpenGLView20. The picture,
 * frame and zoom calls hold mutex_ while the view works, and lock() exposes that same
 * non-recursive mutex, so a caller holding it must not call them.
 */
#include "sdk/LocalGlView.h"

LocalGlView::LocalGlView(int decoderWidth, int decoderHeight, int displayWidth, int displayHeight)
    : view_(OpenGLView20::shareOpenGLView()) {
  if (!view_) return;
  view_->setVideoSize(unsigned(decoderWidth), unsigned(decoderHeight));
  view_->setUserInteractionEnabled(false);
  updateDecoderFrame(displayWidth, displayHeight);
}

void LocalGlView::updateDecoderFrame(int width, int height) {
  std::lock_guard<std::mutex> g(mutex_);
  if (!view_) return;
  // Only the size changes; the origin the view already has is kept.
  const CGRect f = view_->frame();
  view_->setFrame(CGRectMake(f.origin.x, f.origin.y, width, height));
}

void LocalGlView::decoder(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height) {
  std::lock_guard<std::mutex> g(mutex_);
  if (view_) view_->displayYUV420pData(y, u, v, width, height);
}

void LocalGlView::clearVideo() {
  std::lock_guard<std::mutex> g(mutex_);
  if (view_) view_->clearFrame();
}

void LocalGlView::hiddenWithOpenGLView() {
  if (view_ && !view_->isHidden()) view_->setHidden(true);
}

void LocalGlView::showWithOpenGLView() {
  if (!view_ || !view_->isHidden()) return;
  view_->setHidden(false);
  if (auto parent = view_->superview()) parent->bringSubviewToFront(view_);
}

void LocalGlView::setScaleToLargestWithCenter(float x, float y) {
  std::lock_guard<std::mutex> g(mutex_);
  // Acts as a toggle: a view at scale 1 grows to 2, an enlarged one shrinks back. All the
  // animation steps run under mutex_, so a decoder() call waits for them.
  if (view_) view_->setScaleToLargest(view_->scale() <= 1, CGPointMake(x, y));
}

void LocalGlView::restoreGlViewFrame() {
  if (!view_ || view_->scale() <= 1) return;
  std::lock_guard<std::mutex> g(mutex_);
  view_->setScaleToLargest(false, CGPointMake(0, 0));
}

void LocalGlView::setOpenGLViewUserInteractionEnabled(bool enabled) {
  if (view_) view_->setUserInteractionEnabled(enabled);
}
