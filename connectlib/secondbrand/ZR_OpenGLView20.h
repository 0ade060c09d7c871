// The view that draws the player's YUV 4:2:0 pictures with OpenGL ES 2: three one-channel textures
// uploaded per frame and converted to RGB by a fragment shader on a full-view quad. Main thread only.
//
// Until it is hooked onto the platform's UIView, its frame, whether it sits in a window and whether the
// application is active are plain values here.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gles/eagl.h"

struct ZrRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// An RGB picture read back from the view, first row at the top (no alpha: the fourth byte is 255).
struct ZrImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Whether the application is in the foreground; display calls draw nothing while it is not.
void zr_set_application_active(bool active);
bool zr_application_active();

class ZR_OpenGLView20 {
 public:
  // Null when the GL context, its textures or its shaders cannot be had.
  static std::shared_ptr<ZR_OpenGLView20> initWithFrame(const ZrRect& frame);
  ~ZR_OpenGLView20();
  ZR_OpenGLView20(const ZR_OpenGLView20&) = delete;
  ZR_OpenGLView20& operator=(const ZR_OpenGLView20&) = delete;

  ZrRect frame;
  bool inWindow = false;  // set when the view is added to a parent on screen
  std::shared_ptr<CAEAGLLayer> layer() const { return layer_; }

  void layoutSubviews();
  void setVideoSize(uint32_t width, uint32_t height);
  void displayYUV420pData(const uint8_t* data, int64_t width, int64_t height);
  void displayYUV420pData(const uint8_t* data, int64_t width, int64_t height, const uint8_t* y, const uint8_t* u,
                          const uint8_t* v);
  void render();
  void clearFrame();
  ZrImage glToUIImage();
  ZrImage newTakePicture();
  void releaseContext();

  // Sizes the Y and the U/V textures were last allocated with.
  int textureWidth(int plane) const { return texW_[plane]; }
  int textureHeight(int plane) const { return texH_[plane]; }

 private:
  ZR_OpenGLView20() = default;
  bool doInit();
  bool setupYUVTexture();
  bool loadShader();
  GLuint compileShader(const char* source, GLenum type);
  bool createFrameAndRenderBuffer();
  void destoryFrameAndRenderBuffer();
  void setViewport();
  void upload(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);
  ZrImage readPixels(int width, int height);

  std::mutex lock_;  // the view's own lock: a relayout never runs inside a texture upload
  std::shared_ptr<EAGLContext> _glContext;
  std::shared_ptr<CAEAGLLayer> layer_;
  GLuint _framebuffer = 0;
  GLuint _renderBuffer = 0;
  GLuint _program = 0;
  GLuint _textureYUV[3] = {0, 0, 0};
  uint32_t _videoW = 0, _videoH = 0;
  int _viewScale = 1;
  GLenum oneChannel_ = GL_LUMINANCE;
  int texW_[3] = {0, 0, 0}, texH_[3] = {0, 0, 0};
};
