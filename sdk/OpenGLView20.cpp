/*
 * Draws YUV 4:2:0 pictures with OpenGL ES 2 and lets the user zoom and pan them. A picture is
 * uploaded into three textures and drawn by renderLocked through a shader into a renderbuffer that
 * is then presented. Zooming moves and enlarges the GL viewport rather than the picture data.
 * monitor_ guards the GL state and the zoom values; it is not recursive, so methods release it
 * before they call render(). GL work runs between makeCurrentLocked and releaseCurrentLocked, as
 * pictures and gestures may come from different threads.
 */
#include "sdk/OpenGLView20.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "sdk/sdk_log.h"

namespace {

// The attribute names must match those bound in loadShader, just as the fragment shader's sampler
// names must match those looked up in doInit.
const char* kVertexShader = R"(
attribute vec4 position;
attribute vec2 TexCoordIn;
varying vec2 TexCoordOut;
void main() {
  gl_Position = position;
  TexCoordOut = TexCoordIn;
}
)";

// U and V are centred on zero before the matrix, which GLSL fills column by column: Y adds equally
// to red, green and blue. For Y 0.5, U 0.5, V 0.7 the result is about red 0.73, green 0.38, blue
// 0.5.
const char* kFragmentShader = R"(
varying lowp vec2 TexCoordOut;
uniform sampler2D SamplerY;
uniform sampler2D SamplerU;
uniform sampler2D SamplerV;
void main() {
  mediump vec3 yuv;
  lowp vec3 rgb;
  yuv.x = texture2D(SamplerY, TexCoordOut).r;
  yuv.y = texture2D(SamplerU, TexCoordOut).r - 0.5;
  yuv.z = texture2D(SamplerV, TexCoordOut).r - 0.5;
  rgb = mat3(1.0, 1.0, 1.0,
             0.0, -0.39465, 2.03211,
             1.13983, -0.58060, 0.0) * yuv;
  gl_FragColor = vec4(rgb, 1.0);
}
)";

constexpr GLuint kAttribPosition = 0;
constexpr GLuint kAttribTexCoord = 1;

}  // namespace

OpenGLView20::OpenGLView20(CGRect frame) : UIView(frame) {}

OpenGLView20::~OpenGLView20() {
  std::lock_guard<std::mutex> g(monitor_);
  // GL names can be deleted only while their context is current.
  if (_glContext && makeCurrentLocked()) {
    destoryFrameAndRenderBuffer();
    if (_textureYUV[0] != 0) glDeleteTextures(3, _textureYUV);
    if (_program != 0) glDeleteProgram(_program);
    releaseCurrentLocked();
  }
}

std::shared_ptr<OpenGLView20> OpenGLView20::shareOpenGLView() {
  static std::once_flag once;
  static std::shared_ptr<OpenGLView20> shared;
  std::call_once(once, [] {
    shared.reset(new OpenGLView20(CGRectZero));
    // The result of doInit is not passed on: without a GL context callers still get a view, which
    // draws nothing and reports false from hasContext(). initWithFrame returns null in that case.
    shared->doInit();
  });
  return shared;
}

std::shared_ptr<OpenGLView20> OpenGLView20::initWithFrame(CGRect frame) {
  std::shared_ptr<OpenGLView20> view(new OpenGLView20(frame));
  if (!view->doInit()) return nullptr;
  return view;
}

double OpenGLView20::boundsPixelsW() const { return bounds().size.width * _viewScale; }
double OpenGLView20::boundsPixelsH() const { return bounds().size.height * _viewScale; }

// Call with monitor_ held. Each true result needs a releaseCurrentLocked afterwards, because a
// context can be current on only one thread at a time.
bool OpenGLView20::makeCurrentLocked() {
  if (!_glContext) return false;
  return EAGLContext::currentContext() == _glContext || EAGLContext::setCurrentContext(_glContext);
}

void OpenGLView20::releaseCurrentLocked() {
  // The view is drawn from more than one thread: the context is let go after every step.
  if (EAGLContext::currentContext() == _glContext) EAGLContext::setCurrentContext(nullptr);
}

bool OpenGLView20::doInit() {
  std::lock_guard<std::mutex> g(monitor_);
  setOpaque(true);
  eaglLayer_->opaque = true;
  eaglLayer_->retainedBacking = false;
  eaglLayer_->colorFormat = kEAGLColorFormatRGB565;
  eaglLayer_->contentsScale = tv::gles::mainScreenScale();
  initViewport();
  _glContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  if (!_glContext || !EAGLContext::setCurrentContext(_glContext)) {
    // Dropping the context makes later makeCurrentLocked calls fail, so drawing turns into a
    // no-op.
    _glContext.reset();
    return false;
  }
  setupYUVTexture();
  loadShader();
  glUseProgram(_program);
  // Uniforms go to the program in use, hence glUseProgram first. The values 0, 1 and 2 are the
  // texture units to which the Y, U and V planes are bound everywhere below.
  glUniform1i(glGetUniformLocation(_program, "SamplerY"), 0);
  glUniform1i(glGetUniformLocation(_program, "SamplerU"), 1);
  glUniform1i(glGetUniformLocation(_program, "SamplerV"), 2);
  releaseCurrentLocked();
  auto pinch = std::make_shared<UIPinchGestureRecognizer>();
  pinch->addAction([this](UIGestureRecognizer& r) {
    if (auto* p = dynamic_cast<UIPinchGestureRecognizer*>(&r)) didPinchGesture(*p);
  });
  addGestureRecognizer(pinch);
  return true;
}

// Returns to the unzoomed state, in which there is no pan recogniser. The screen scale is cut to a
// whole number of at least 1, so 2.75 becomes 2.
void OpenGLView20::initViewport() {
  _viewScale = int(tv::gles::mainScreenScale());
  if (_viewScale < 1) _viewScale = 1;
  lastpinch_scale = 1;
  scale_ = 1;
  if (panRecognizer_) {
    removeGestureRecognizer(panRecognizer_);
    panRecognizer_.reset();
  }
}

void OpenGLView20::setupYUVTexture() {
  if (_textureYUV[0] != 0) glDeleteTextures(3, _textureYUV);
  glGenTextures(3, _textureYUV);
  if (_textureYUV[0] == 0 || _textureYUV[1] == 0 || _textureYUV[2] == 0) {
    std::printf("<<<<<<<<<<<<纹理创建失败!>>>>>>>>>>>>\n");
    return;
  }
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
    // Video sizes are rarely powers of two, and ES 2 samples such textures only with clamped edges
    // and a filter without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

GLuint OpenGLView20::compileShader(const char* source, GLenum type) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // The shaders are built in: one that does not compile is a broken build.
    char log[256] = {0};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::printf("%s\n", log);
    std::exit(1);
  }
  return shader;
}

void OpenGLView20::loadShader() {
  GLuint vertex = compileShader(kVertexShader, GL_VERTEX_SHADER);
  GLuint fragment = compileShader(kFragmentShader, GL_FRAGMENT_SHADER);
  _program = glCreateProgram();
  glAttachShader(_program, vertex);
  glAttachShader(_program, fragment);
  // Locations take effect at link time, so they must be bound before glLinkProgram. renderLocked
  // relies on these numbers.
  glBindAttribLocation(_program, kAttribPosition, "position");
  glBindAttribLocation(_program, kAttribTexCoord, "TexCoordIn");
  glLinkProgram(_program);
  GLint linked = 0;
  glGetProgramiv(_program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[256] = {0};
    glGetProgramInfoLog(_program, sizeof log, nullptr, log);
    std::printf("<<<<着色器连接失败 %s>>>\n", log);
  }
  // Attached shaders are only marked here; GL keeps them until the program is deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
}

bool OpenGLView20::createFrameAndRenderBuffer() {
  // The renderbuffer takes its pixel size from the layer, so bounds and scale have to be set
  // before renderbufferStorage.
  eaglLayer_->boundsWidth = bounds().size.width;  // the layer follows the view's bounds
  eaglLayer_->boundsHeight = bounds().size.height;
  eaglLayer_->contentsScale = _viewScale;
  glGenFramebuffers(1, &_framebuffer);
  glGenRenderbuffers(1, &_renderBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  if (!_glContext->renderbufferStorage(GL_RENDERBUFFER, eaglLayer_)) std::printf("attach渲染缓冲区失败\n");
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _renderBuffer);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::printf("创建缓冲区错误 0x%x\n", status);
    return false;
  }
  return true;
}

void OpenGLView20::destoryFrameAndRenderBuffer() {
  if (_framebuffer != 0) glDeleteFramebuffers(1, &_framebuffer);
  if (_renderBuffer != 0) glDeleteRenderbuffers(1, &_renderBuffer);
  // Zero means there are no buffers, which is what renderLocked and clearFrame test before they
  // create them.
  _framebuffer = 0;
  _renderBuffer = 0;
}

void OpenGLView20::layoutSubviews() {
  UIView::layoutSubviews();
  // Weak, so that a view destroyed before the block runs is skipped instead of being kept alive.
  std::weak_ptr<UIView> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto base = weak.lock();
    auto* self = static_cast<OpenGLView20*>(base.get());
    if (!self) return;
    std::lock_guard<std::mutex> g(self->monitor_);
    if (!self->makeCurrentLocked()) return;
    // The buffers' size is fixed when they are made, so a new layout needs new ones. Any zoom ends
    // here too: a view of 100 by 50 points at scale 2 gets a viewport of 200 by 100 pixels at the
    // origin.
    self->destoryFrameAndRenderBuffer();
    self->createFrameAndRenderBuffer();
    SDK_LOG("layoutSubviews");
    self->viewport_width = int(self->boundsPixelsW());
    self->viewport_height = int(self->boundsPixelsH());
    self->_x = 0;
    self->_y = 0;
    self->initViewport();
    glViewport(0, 0, self->viewport_width, self->viewport_height);
    self->releaseCurrentLocked();
  });
}

void OpenGLView20::defineTexturesLocked(unsigned width, unsigned height) {
  _videoW = width;
  _videoH = height;
  // One zeroed block serves all three planes, since the largest read is width times height for Y:
  // 307200 bytes at 640 by 480.
  std::vector<uint8_t> zeros(size_t(width) * height * 3 / 2 + 1, 0);
  // Rows are packed. The default alignment of 4 would read a 161-byte chroma row as 164 bytes and
  // skew the picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const unsigned sizes[3][2] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
    // Single 8-bit channels: luminance textures, whose red component the shader reads.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, GLsizei(sizes[i][0]), GLsizei(sizes[i][1]), 0, GL_LUMINANCE,
                 GL_UNSIGNED_BYTE, zeros.data());
  }
}

void OpenGLView20::setVideoSize(unsigned width, unsigned height) {
  std::lock_guard<std::mutex> g(monitor_);
  if (!makeCurrentLocked()) {
    // Without a context only the size is noted, and no texture is defined.
    _videoW = width;
    _videoH = height;
    return;
  }
  defineTexturesLocked(width, height);
  releaseCurrentLocked();
}

// Uploads the planes and draws at once. Null planes or sizes below 1 are ignored. A 1280 by 720
// picture brings a Y plane of that size and two chroma planes of 640 by 360; odd sizes round down.
void OpenGLView20::displayYUV420pData(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height) {
  if (y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> g(monitor_);
  if (!makeCurrentLocked()) return;
  // glTexSubImage2D can only fill storage that exists, so a change of size defines the textures
  // anew first.
  if (unsigned(width) != _videoW || unsigned(height) != _videoH)
    defineTexturesLocked(unsigned(width), unsigned(height));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t* planes[3] = {y, u, v};
  const int sizes[3][2] = {{width, height}, {width / 2, height / 2}, {width / 2, height / 2}};
  for (int i = 0; i < 3; ++i) {
    if (sizes[i][0] == 0 || sizes[i][1] == 0) continue;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sizes[i][0], sizes[i][1], GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
  }
  renderLocked();
  releaseCurrentLocked();
}

void OpenGLView20::render() {
  std::lock_guard<std::mutex> g(monitor_);
  if (!makeCurrentLocked()) return;
  renderLocked();
  releaseCurrentLocked();
}

// Call with monitor_ held and the context current.
void OpenGLView20::renderLocked() {
  // A view drawn before its first layout has no buffers yet: they are made for its present size.
  if (_framebuffer == 0) createFrameAndRenderBuffer();
  const double bw = boundsPixelsW(), bh = boundsPixelsH();
  // A viewport smaller than the view in both directions snaps back to the full view and ends the
  // zoom: 300 by 600 in a view of 400 by 800 is drawn as 400 by 800 at the origin.
  if (viewport_width >= bw || viewport_height >= bh) {
    last_ = {_x, _y, viewport_width, viewport_height};
  } else {
    last_ = {0, 0, int(bw), int(bh)};
    scale_ = 1;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glViewport(last_.x, last_.y, last_.width, last_.height);
  static const GLfloat vertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // Picture rows are stored from the top while GL's y axis points up, so the bottom corners take
  // texture row 1 and the top corners row 0.
  static const GLfloat coords[] = {0, 1, 1, 1, 0, 0, 1, 0};
  glUseProgram(_program);
  glVertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, vertices);
  glEnableVertexAttribArray(kAttribPosition);
  glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, 0, coords);
  glEnableVertexAttribArray(kAttribTexCoord);
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Presenting shows the renderbuffer that is bound at that moment.
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  _glContext->presentRenderbuffer(GL_RENDERBUFFER);
}

// Shows black and then replaces the buffers. The textures are not touched, so a later render()
// brings the last picture back.
void OpenGLView20::clearFrame() {
  std::lock_guard<std::mutex> g(monitor_);
  if (!makeCurrentLocked()) return;
  if (_framebuffer == 0) createFrameAndRenderBuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  _glContext->presentRenderbuffer(GL_RENDERBUFFER);
  destoryFrameAndRenderBuffer();
  createFrameAndRenderBuffer();
  releaseCurrentLocked();
}

// Read under monitor_ because drawing can change it: renderLocked sets it back to 1.
double OpenGLView20::scale() const {
  std::lock_guard<std::mutex> g(monitor_);
  return scale_;
}
bool OpenGLView20::hasContext() const {
  std::lock_guard<std::mutex> g(monitor_);
  return _glContext != nullptr;
}

unsigned OpenGLView20::videoWidth() const {
  std::lock_guard<std::mutex> g(monitor_);
  return _videoW;
}
unsigned OpenGLView20::videoHeight() const {
  std::lock_guard<std::mutex> g(monitor_);
  return _videoH;
}
OpenGLView20::Viewport OpenGLView20::lastViewport() const {
  std::lock_guard<std::mutex> g(monitor_);
  return last_;
}
bool OpenGLView20::hasPanGesture() const {
  std::lock_guard<std::mutex> g(monitor_);
  return panRecognizer_ != nullptr;
}

// Gives the viewport origin in pixels for zoom s about p. In a view 100 points high at screen
// scale 2, p (50, 25) and s 2 give (-100, -150); the point lies 100 pixels from the left and 150
// from the bottom, and doubling from that origin leaves it there.
CGPoint OpenGLView20::getNewPoint(CGPoint p, double s) const {
  const double h = bounds().size.height;
  // The point under the fingers stays in place; GL counts y from the bottom.
  return {(p.x - p.x * s) * _viewScale, (h - p.y - (h - p.y) * s) * _viewScale};
}

void OpenGLView20::didPinchGesture(UIPinchGestureRecognizer& g) {
  pinch(g.state(), g.numberOfTouches(), g.scale, g.locationInView(shared_from_this()));
}

// gestureScale counts from the start of the current gesture, so it is multiplied by scale_, which
// changes only when the gesture ends.
void OpenGLView20::pinch(UIGestureRecognizerState state, long touches, double gestureScale, CGPoint midpoint) {
  if (touches == 2) {
    {
      std::lock_guard<std::mutex> g(monitor_);
      if (state == UIGestureRecognizerStateChanged) lastpinch_scale = gestureScale;
      const double w = boundsPixelsW() * scale_ * gestureScale;
      const double h = boundsPixelsH() * scale_ * gestureScale;
      // Zoom stays below twice the view: at scale_ 1.5 a gesture of 1.4 would give 2.1, so the
      // previous viewport is kept.
      if (w < 2 * boundsPixelsW() && h < 2 * boundsPixelsH()) {
        viewport_width = int(w);
        viewport_height = int(h);
        const CGPoint o = getNewPoint(midpoint, scale_ * gestureScale);
        _x = int(o.x);
        _y = int(o.y);
      }
    }
    render();
  }
  if (state == UIGestureRecognizerStateEnded) {
    {
      std::lock_guard<std::mutex> g(monitor_);
      // Fingers may already be lifted when the gesture ends, so the last scale seen while it
      // changed is used: 1.2 times 1.5 becomes 1.8.
      scale_ *= lastpinch_scale;
    }
    addOrDelPangesture();
  }
}

void OpenGLView20::handlePanGesture(UIPanGestureRecognizer& g) {
  pan(g.state(), g.translationInView(shared_from_this()));
}

void OpenGLView20::pan(UIGestureRecognizerState state, CGPoint t) {
  {
    std::lock_guard<std::mutex> g(monitor_);
    if (state == UIGestureRecognizerStateChanged) {
      // The translation is the total since the gesture began, so only the part beyond lastPan_ is
      // added. The y step is subtracted because GL counts upwards.
      _x += int((t.x - lastPan_.x) * _viewScale);
      _y -= int((t.y - lastPan_.y) * _viewScale);
      lastPan_ = t;
    } else if (state == UIGestureRecognizerStateEnded) {
      lastPan_ = {0, 0};
    }
    // Keeps the picture covering the view: a viewport 800 wide in a view of 400 allows _x from
    // -400 to 0.
    if (_x > 0) _x = 0;
    if (_y > 0) _y = 0;
    const int minX = -int(viewport_width - boundsPixelsW());
    const int minY = -int(viewport_height - boundsPixelsH());
    if (_x < minX) _x = minX;
    if (_y < minY) _y = minY;
  }
  render();
}

void OpenGLView20::addOrDelPangesture() {
  std::shared_ptr<UIPanGestureRecognizer> old, made;
  {
    std::lock_guard<std::mutex> g(monitor_);
    // Whatever recogniser exists is replaced, so one remains only while scale_ is above 1. The
    // swap is made under monitor_, the calls on the view after it is released.
    old = std::exchange(panRecognizer_, nullptr);
    if (scale_ > 1) {
      made = std::make_shared<UIPanGestureRecognizer>();
      // One finger pans, which leaves two to the pinch.
      made->maximumNumberOfTouches = 1;
      panRecognizer_ = made;
    }
  }
  if (old) removeGestureRecognizer(old);
  if (made) {
    made->addAction([this](UIGestureRecognizer& r) {
      if (auto* p = dynamic_cast<UIPanGestureRecognizer*>(&r)) handlePanGesture(*p);
    });
    addGestureRecognizer(made);
  }
}

// Runs the whole zoom in the caller's thread as 20 drawn steps, from 1.05 to 2 or from 1.95 down
// to 1. monitor_ is free between steps, so new pictures can be drawn meanwhile. At factor 1 the
// origin is (0, 0) whatever the centre.
void OpenGLView20::setScaleToLargest(bool largest, CGPoint center) {
  {
    std::lock_guard<std::mutex> g(monitor_);
    scale_ = largest ? 2 : 1;
  }
  for (int step = 1; step <= 20; ++step) {
    const double a = largest ? 1.0 + 0.05 * step : 2.0 - 0.05 * step;
    {
      std::lock_guard<std::mutex> g(monitor_);
      viewport_width = int(a * boundsPixelsW());
      viewport_height = int(a * boundsPixelsH());
      const CGPoint o = getNewPoint(center, a);
      _x = int(o.x);
      _y = int(o.y);
    }
    render();
  }
  addOrDelPangesture();
}

void OpenGLView20::doubleTap(UITapGestureRecognizer& tap) {
  SDK_LOG("-----doubleTap-----");
  // The direction comes from this flag alone; scale_ is not consulted.
  doubleTapLarge_ = !doubleTapLarge_;
  setScaleToLargest(doubleTapLarge_, tap.locationInView(shared_from_this()));
}
