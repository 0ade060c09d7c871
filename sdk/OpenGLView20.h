// The one drawing view for locally decoded pictures: planar YUV 4:2:0 uploaded as three single-channel
// textures and turned into RGB by an OpenGL ES 2 shader, with pinch zoom (below 2x) and a one-finger pan
// while zoomed. There is one view in the process (`shareOpenGLView`).
//
// Threads: pictures arrive on a video loop thread, layout, gestures and clearing on the main thread; each
// GL step holds the view's monitor and makes the context current for its own duration only, so a frame
// upload and a re-layout never overlap and the context is never current on two threads.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/gles/eagl.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/view.h"

class OpenGLView20 : public UIView {
 public:
  // The single view, initialised on the first call.
  static std::shared_ptr<OpenGLView20> shareOpenGLView();
  // A separate view of its own (nil when no OpenGL ES 2 context can be had).
  static std::shared_ptr<OpenGLView20> initWithFrame(CGRect frame);
  ~OpenGLView20() override;

  static const char* layerClass() { return "CAEAGLLayer"; }
  const std::shared_ptr<CAEAGLLayer>& eaglLayer() const { return eaglLayer_; }

  void layoutSubviews() override;
  // Defines the three textures for a picture size (Y full size, U and V half size, rounded down).
  void setVideoSize(unsigned width, unsigned height);
  // Tightly packed planes (no spare bytes at the rows' ends); a null plane skips the picture.
  void displayYUV420pData(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);
  void render();
  void clearFrame();

  double scale() const;
  unsigned videoWidth() const;
  // Whether the view got its GL context (without one it draws nothing).
  bool hasContext() const;
  unsigned videoHeight() const;
  // The view port the last render used: x, y, width, height in pixels.
  struct Viewport {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Viewport lastViewport() const;
  bool hasPanGesture() const;

  // Gestures (main thread).
  void didPinchGesture(UIPinchGestureRecognizer& pinch);
  void handlePanGesture(UIPanGestureRecognizer& pan);
  void doubleTap(UITapGestureRecognizer& tap);
  // The gesture steps with the recogniser's values, for callers without a touch sequence.
  void pinch(UIGestureRecognizerState state, long touches, double gestureScale, CGPoint midpoint);
  void pan(UIGestureRecognizerState state, CGPoint translation);
  void setScaleToLargest(bool largest, CGPoint center);
  CGPoint getNewPoint(CGPoint point, double zoom) const;
  void addOrDelPangesture();

 private:
  explicit OpenGLView20(CGRect frame);
  bool doInit();
  void initViewport();
  void setupYUVTexture();
  void loadShader();
  GLuint compileShader(const char* source, GLenum type);
  bool createFrameAndRenderBuffer();
  void destoryFrameAndRenderBuffer();
  bool makeCurrentLocked();
  void releaseCurrentLocked();
  void defineTexturesLocked(unsigned width, unsigned height);
  void renderLocked();
  double boundsPixelsW() const;
  double boundsPixelsH() const;

  std::shared_ptr<CAEAGLLayer> eaglLayer_ = std::make_shared<CAEAGLLayer>();
  mutable std::mutex monitor_;
  std::shared_ptr<EAGLContext> _glContext;  // guarded by monitor_
  GLuint _framebuffer = 0, _renderBuffer = 0;
  GLuint _program = 0;
  GLuint _textureYUV[3] = {0, 0, 0};
  unsigned _videoW = 0, _videoH = 0;
  int _x = 0, _y = 0;
  int viewport_width = 0, viewport_height = 0;
  double lastpinch_scale = 1;
  int _viewScale = 1;
  double scale_ = 1;
  Viewport last_;
  std::shared_ptr<UIPanGestureRecognizer> panRecognizer_;
  CGPoint lastPan_{0, 0};
  bool doubleTapLarge_ = false;
};
