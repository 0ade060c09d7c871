// The view port's drawing surface: a view backed by an EAGL layer, whose frame and render buffers are
// rebuilt after every layout change. It is a real view of the UI kit, so a screen puts it in its view tree and
// every render of the window (and so every screenshot) shows the last presented picture. The rendering thread
// reads the surface's size from its own locked copy; the view itself is touched on the main thread only.
#pragma once

#include <memory>
#include <mutex>

#include "platform/gles/eagl.h"
#include "platform/uikit/view.h"

struct QLORect {
  double x = 0, y = 0, width = 0, height = 0;
};

class MyUIView : public UIView {
 public:
  // Null when no OpenGL ES 2 context can be had. The new context is current on the calling thread. Made on
  // the main thread, as every view is.
  static std::shared_ptr<MyUIView> initWithFrame(const QLORect& frame);
  static const char* layerClass() { return "CAEAGLLayer"; }

  // The surface's frame and bounds, readable from any thread (the rendering thread sizes its drawing by them).
  QLORect frame() const;
  QLORect bounds() const;
  // Moves and resizes the surface from any thread; a change of size lays it out again. The view's own
  // geometry follows at once on the main thread, else on the next turn of the main loop.
  void setFrame(const QLORect& frame);
  double contentScaleFactor() const { return contentScaleFactor_; }
  // The EAGL layer the render buffer takes its storage from (the view's own layer is the UI kit's).
  const std::shared_ptr<CAEAGLLayer>& layer() const { return layer_; }

  // Marks the buffers for rebuilding from a global queue; the next presentation rebuilds them. The layout
  // pass calls it too (after placing the view in a superview or resizing it), as on the phone.
  void layoutSubviews() override;
  // True when the frame buffer is complete. Runs on the thread where the context is current.
  bool createFrameAndRenderBuffer();
  void destoryFrameAndRenderBuffer();
  // For a surface drawn on the processor, in place of createFrameAndRenderBuffer: the layer takes the view's
  // bounds, and the render buffer's size in pixels is what its storage would take (0 x 0 for an empty view).
  void takeDrawableSize(int* width, int* height);

  const std::shared_ptr<EAGLContext>& eaglContext() const { return eaglContext_; }
  GLuint renderBuffer() const { return renderBuffer_; }
  bool isChangeFrame() const;
  void setIsChangeFrame(bool changed);

  // Drops the context (the view draws nothing afterwards).
  void releaseContext() { eaglContext_.reset(); }

  // Draws the last presented picture over the bounds.
  void drawRect(CGRect rect) override;

  MyUIView();

 protected:
  void boundsSizeChanged(CGSize oldSize) override;

 private:
  std::shared_ptr<CAEAGLLayer> layer_ = std::make_shared<CAEAGLLayer>();
  std::shared_ptr<EAGLContext> eaglContext_;
  double contentScaleFactor_ = 1;
  GLuint framebuffer_ = 0;   // used on the rendering thread only
  GLuint renderBuffer_ = 0;  // used on the rendering thread only
  mutable std::mutex lock_;
  QLORect frame_;               // guarded by lock_
  bool isChangeFrame_ = false;  // guarded by lock_
};
