// Hands locally decoded pictures (local MP4 files) to the process's one OpenGLView20, every call under a
// mutex of its own. All LocalGlViews draw into the same view.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "sdk/OpenGLView20.h"

class LocalGlView {
 public:
  LocalGlView(int decoderWidth, int decoderHeight, int displayWidth, int displayHeight);
  LocalGlView(const LocalGlView&) = delete;
  LocalGlView& operator=(const LocalGlView&) = delete;

  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

  void updateDecoderFrame(int width, int height);
  // Planes packed without spare bytes at the rows' ends: Y, Cb, Cr.
  void decoder(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);
  void clearVideo();
  void hiddenWithOpenGLView();
  void showWithOpenGLView();
  void setScaleToLargestWithCenter(float x, float y);
  void restoreGlViewFrame();
  void setOpenGLViewUserInteractionEnabled(bool enabled);

  const std::shared_ptr<OpenGLView20>& _kxOpenGLView() const { return view_; }
  void set_kxOpenGLView(std::shared_ptr<OpenGLView20> view) { view_ = std::move(view); }

 private:
  std::shared_ptr<OpenGLView20> view_;
  std::mutex mutex_;
};
