// A view whose layer is an EAGL layer, as the video screens' GL views are: it owns a framebuffer with a
// colour render buffer of the view's size in pixels, rebuilt on the drawing thread after the view is
// resized. Presenting leaves the frame on the layer, and the view draws the last frame whenever its
// window is rendered, so renders and screenshots show the video. GL calls run on whichever thread has the
// context current (video loops draw on their own); the view itself is touched on the main thread.
#pragma once

#include <memory>
#include <mutex>

#include "platform/gles/eagl.h"
#include "platform/uikit/view.h"

class EAGLView : public UIView {
 public:
  explicit EAGLView(CGRect frame = CGRectZero);
  ~EAGLView() override;

  static const char* layerClass() { return "CAEAGLLayer"; }
  const std::shared_ptr<CAEAGLLayer>& eaglLayer() const { return eaglLayer_; }

  // The context the view draws with; its buffers are made on the next bindDrawable.
  void setContext(const std::shared_ptr<EAGLContext>& context);
  std::shared_ptr<EAGLContext> context() const;

  // On the drawing thread: makes the context current, rebuilds the buffers when the view's pixel size
  // changed, binds the framebuffer and sets the viewport to it. False without a context, with an empty
  // view, or when the framebuffer is incomplete.
  bool bindDrawable();
  // On the drawing thread: shows the bound frame on the layer (and so in the view).
  bool display();
  // Deletes the buffers (drawing thread, context current); bindDrawable makes them again.
  void deleteDrawable();

  int drawableWidth() const;
  int drawableHeight() const;
  // Times the buffers were (re)built, for tests.
  int rebuilds() const;

  void drawRect(CGRect rect) override;

 protected:
  void boundsSizeChanged(CGSize oldSize) override;

 private:
  void takeSizeLocked();

  std::shared_ptr<CAEAGLLayer> eaglLayer_ = std::make_shared<CAEAGLLayer>();
  mutable std::mutex mu_;
  std::shared_ptr<EAGLContext> context_;  // guarded by mu_
  double pendingWidth_ = 0;               // guarded by mu_; points, from the main thread
  double pendingHeight_ = 0;              // guarded by mu_
  double pendingScale_ = 1;               // guarded by mu_
  bool sizeChanged_ = true;               // guarded by mu_
  int width_ = 0, height_ = 0;            // guarded by mu_; of the built buffers
  int rebuilds_ = 0;                      // guarded by mu_
  // GL names; used only on the drawing thread.
  GLuint framebuffer_ = 0;
  GLuint renderbuffer_ = 0;
};
