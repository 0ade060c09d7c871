// The view port's drawing surface: a view backed by an EAGL layer, whose frame and render buffers are
// rebuilt after every layout change. Frame and bounds are plain values here, to be hooked onto the
// platform's view class.
#pragma once

#include <memory>
#include <mutex>

#include "platform/gles/eagl.h"

struct QLORect {
  double x = 0, y = 0, width = 0, height = 0;
};

class MyUIView : public std::enable_shared_from_this<MyUIView> {
 public:
  // Null when no OpenGL ES 2 context can be had. The new context is current on the calling thread.
  static std::shared_ptr<MyUIView> initWithFrame(const QLORect& frame);
  static const char* layerClass() { return "CAEAGLLayer"; }

  QLORect frame() const;
  QLORect bounds() const;
  // Moves and resizes the view; a change of size lays it out again (as the platform's layout pass would).
  void setFrame(const QLORect& frame);
  double contentScaleFactor() const { return contentScaleFactor_; }
  const std::shared_ptr<CAEAGLLayer>& layer() const { return layer_; }

  // Marks the buffers for rebuilding from a global queue; the next presentation rebuilds them.
  void layoutSubviews();
  // True when the frame buffer is complete. Runs on the thread where the context is current.
  bool createFrameAndRenderBuffer();
  void destoryFrameAndRenderBuffer();

  const std::shared_ptr<EAGLContext>& eaglContext() const { return eaglContext_; }
  GLuint renderBuffer() const { return renderBuffer_; }
  bool isChangeFrame() const;
  void setIsChangeFrame(bool changed);

  // Drops the context (the view draws nothing afterwards).
  void releaseContext() { eaglContext_.reset(); }

 private:
  MyUIView() = default;
  std::shared_ptr<CAEAGLLayer> layer_ = std::make_shared<CAEAGLLayer>();
  std::shared_ptr<EAGLContext> eaglContext_;
  double contentScaleFactor_ = 1;
  GLuint framebuffer_ = 0;   // used on the rendering thread only
  GLuint renderBuffer_ = 0;  // used on the rendering thread only
  mutable std::mutex lock_;
  QLORect frame_;               // guarded by lock_
  bool isChangeFrame_ = false;  // guarded by lock_
};
