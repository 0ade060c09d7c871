// The object through which decoded live and playback video is shown: one per video window. It owns a
// view port and hands its drawing surface to the caller; `changeFrame` tells the caller's video loop that
// the surface was rebuilt. Called from worker threads; rendering and closing must not overlap.
#pragma once

#include <cstdint>
#include <memory>

#include "NPlayer/view/MyUIView.h"
#include "NPlayer/view/QLO.h"

class GlView {
 public:
  GlView() = default;
  // A view dropped without closeOpenglView (a channel replaced before its first picture, a reconnect that makes a
  // new view) still frees its drawing surface.
  ~GlView() { closeOpenglView(); }
  GlView(const GlView&) = delete;
  GlView& operator=(const GlView&) = delete;

  static std::shared_ptr<GlView> initGlView();

  void updateDecoderFrame(int32_t left, int32_t top, int32_t width, int32_t height);
  // U carries the Cr samples, V the Cb samples; one chroma pitch serves both. Returns changeFrame.
  int32_t renderViewImageBufferY(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch, int32_t uPitch,
                                 int32_t width, int32_t height, int32_t decoderResult);
  void hiddenWithOpenGLView(bool twice);
  void clearVideo();
  void closeOpenglView();
  void setScaleToLargestWithCenter();
  void showWithOpenGLView() {}
  void restoreGlViewFrame() {}
  void setOpenGLViewUserInteractionEnabled(bool) {}

  int32_t changeFrame() const { return _changeFrame; }
  void setChangeFrame(int32_t value) { _changeFrame = value; }
  const std::shared_ptr<MyUIView>& kxOpenGLView() const { return _kxOpenGLView; }
  void set_kxOpenGLView(std::shared_ptr<MyUIView> view) { _kxOpenGLView = std::move(view); }

  // Scale mode asked of the view port and the process-wide cycle counter; neither changes the picture.
  int scaleMode() const { return scaleMode_; }
  static int scaleCycle();

 private:
  QLO_Handle* GLhandle = nullptr;
  std::shared_ptr<MyUIView> _kxOpenGLView;
  int32_t _changeFrame = 0;
  int scaleMode_ = 0;
};
