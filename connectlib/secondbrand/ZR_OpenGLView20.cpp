/*
 * Draws YUV 4:2:0 video frames through OpenGL ES 2 into a CAEAGLLayer and can read the picture
 * back as RGBA. Creation sets up the context, three one-channel textures and the shader program;
 * layoutSubviews must then run before the first frame, since it builds the framebuffer that
 * drawing goes to. Both displayYUV420pData overloads end in upload, which resizes the textures if
 * needed, fills them and calls render to draw and present. Frame upload and layout share lock_, so
 * the framebuffer isn't rebuilt in the middle of a draw.
 */
#include "connectlib/secondbrand/ZR_OpenGLView20.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// One flag for the whole process, shared by every view. It is atomic so that one thread can change
// it while another is drawing.
std::atomic<bool> g_active{true};

#ifndef GL_RED_EXT
#define GL_RED_EXT 0x1903
#endif

// Positions pass through untransformed, so kPositions has to be in clip space already.
const char* kVertexShader =
    "attribute vec4 position;attribute vec2 TexCoordIn;varying vec2 TexCoordOut;void main(void){    gl_Position = "
    "position;    TexCoordOut = TexCoordIn;}";

// Sampling .r works for GL_RED_EXT and GL_LUMINANCE textures alike.
const char* kFragmentShader =
    "varying lowp vec2 TexCoordOut;uniform sampler2D SamplerY;uniform sampler2D SamplerU;uniform sampler2D "
    "SamplerV;void main(void){    mediump vec3 yuv;    lowp vec3 rgb;    yuv.x = texture2D(SamplerY, "
    "TexCoordOut).r;    yuv.y = texture2D(SamplerU, TexCoordOut).r - 0.5;    yuv.z = texture2D(SamplerV, "
    "TexCoordOut).r - 0.5;    rgb = mat3( 1, 1, 1, 0, -0.39465, 2.03211, 1.13983, -0.58060, 0) * yuv;    "
    "gl_FragColor = vec4(rgb, 1);}";

// Triangle strip order: bottom left, bottom right, top left, top right. The texture's t runs the
// other way, because the first uploaded row sits at t = 0 and must appear at the top: corner (-1,
// -1) takes texture point (0, 1).
const GLfloat kPositions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
const GLfloat kTexCoords[] = {0, 1, 1, 1, 0, 0, 1, 0};

}  // namespace

void zr_set_application_active(bool active) { g_active = active; }
bool zr_application_active() { return g_active; }

// Returns null if any setup step fails; dropping the half-built view then runs the destructor,
// which frees whatever was created.
std::shared_ptr<ZR_OpenGLView20> ZR_OpenGLView20::initWithFrame(const ZrRect& frame) {
  std::shared_ptr<ZR_OpenGLView20> v(new ZR_OpenGLView20);
  v->frame = frame;
  if (!v->doInit()) return nullptr;
  return v;
}

// GL objects can only be deleted while their context is current, so the deletes depend on that
// switch succeeding.
ZR_OpenGLView20::~ZR_OpenGLView20() {
  if (_glContext && EAGLContext::setCurrentContext(_glContext)) {
    destoryFrameAndRenderBuffer();
    glDeleteTextures(3, _textureYUV);
    if (_program != 0) glDeleteProgram(_program);
  }
  releaseContext();
}

// Clears the thread's current context only if it is this view's, leaving another view's context in
// place.
void ZR_OpenGLView20::releaseContext() {
  if (_glContext && EAGLContext::currentContext() == _glContext) EAGLContext::setCurrentContext(nullptr);
}

bool ZR_OpenGLView20::doInit() {
  layer_ = std::make_shared<CAEAGLLayer>();
  layer_->opaque = true;
  layer_->retainedBacking = true;
  layer_->colorFormat = kEAGLColorFormatRGB565;
  layer_->contentsScale = tv::gles::mainScreenScale();
  layer_->boundsWidth = frame.width;
  layer_->boundsHeight = frame.height;
  _viewScale = int(tv::gles::mainScreenScale());
  if (_viewScale < 1) _viewScale = 1;
  _glContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  if (!_glContext || !EAGLContext::setCurrentContext(_glContext)) return false;
  // glGetString needs a current context, so this can't move above the switch.
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  // The choice is kept because ES 2 wants the same format when a texture is allocated and when it
  // is updated.
  oneChannel_ = (ext != nullptr && strstr(ext, "GL_EXT_texture_rg") != nullptr) ? GL_RED_EXT : GL_LUMINANCE;
  if (!setupYUVTexture()) return false;
  // A shader that does not compile or link fails the view's creation instead of ending the process.
  if (!loadShader()) return false;
  glUseProgram(_program);
  // glUniform1i acts on the program in use, hence glUseProgram first. Units 0, 1 and 2 match the
  // Y, U, V order in which upload binds the textures.
  glUniform1i(glGetUniformLocation(_program, "SamplerY"), 0);
  glUniform1i(glGetUniformLocation(_program, "SamplerU"), 1);
  glUniform1i(glGetUniformLocation(_program, "SamplerV"), 2);
  return true;
}

bool ZR_OpenGLView20::setupYUVTexture() {
  if (_textureYUV[0] != 0) glDeleteTextures(3, _textureYUV);
  glGenTextures(3, _textureYUV);
  if (_textureYUV[0] == 0 || _textureYUV[1] == 0 || _textureYUV[2] == 0) {
    printf("<<<<<<<<<<<<纹理创建失败!>>>>>>>>>>>>\n");
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
    // Video sizes are rarely powers of two, and core ES 2 samples such textures only with edge
    // clamping and a filter without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return true;
}

// Returns 0 on failure, after printing the log and deleting the shader, so the caller has nothing
// to free.
GLuint ZR_OpenGLView20::compileShader(const char* source, GLenum type) {
  if (source == nullptr) return 0;
  GLuint s = glCreateShader(type);
  GLint len = GLint(strlen(source));
  glShaderSource(s, 1, &source, &len);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[256] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    printf("%s\n", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool ZR_OpenGLView20::loadShader() {
  GLuint vs = compileShader(kVertexShader, GL_VERTEX_SHADER);
  GLuint fs = compileShader(kFragmentShader, GL_FRAGMENT_SHADER);
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return false;
  }
  _program = glCreateProgram();
  glAttachShader(_program, vs);
  glAttachShader(_program, fs);
  // Attribute locations take effect at link time, so they are bound before glLinkProgram. render
  // relies on 0 for positions and 1 for texture coordinates.
  glBindAttribLocation(_program, 0, "position");
  glBindAttribLocation(_program, 1, "TexCoordIn");
  glLinkProgram(_program);
  GLint linked = 0;
  glGetProgramiv(_program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[256] = {0};
    glGetProgramInfoLog(_program, sizeof log, nullptr, log);
    printf("<<<<着色器连接失败 %s>>>\n", log);
  }
  // Attached shaders are only marked for deletion here and live as long as the program. After a
  // failed link _program stays set, and the destructor deletes it.
  glDeleteShader(vs);
  glDeleteShader(fs);
  return linked != 0;
}

bool ZR_OpenGLView20::createFrameAndRenderBuffer() {
  glGenFramebuffers(1, &_framebuffer);
  glGenRenderbuffers(1, &_renderBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  // The storage takes its size from the layer, so the bounds must be current before
  // renderbufferStorage.
  layer_->boundsWidth = frame.width;
  layer_->boundsHeight = frame.height;
  if (!_glContext->renderbufferStorage(GL_RENDERBUFFER, layer_)) printf("attach渲染缓冲区失败\n");
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _renderBuffer);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    printf("创建缓冲区错误 0x%x\n", status);
    return false;
  }
  return true;
}

void ZR_OpenGLView20::destoryFrameAndRenderBuffer() {
  if (_framebuffer != 0) glDeleteFramebuffers(1, &_framebuffer);
  if (_renderBuffer != 0) glDeleteRenderbuffers(1, &_renderBuffer);
  // Zeroed names turn a repeated call into a no-op.
  _framebuffer = _renderBuffer = 0;
}

void ZR_OpenGLView20::setViewport() {
  // Leaves a one-pixel margin on each side: a 320x240 frame at scale 2 gives a 638x478 viewport at
  // (1, 1).
  glViewport(1, 1, GLsizei(frame.width * _viewScale - 2), GLsizei(frame.height * _viewScale - 2));
}

void ZR_OpenGLView20::layoutSubviews() {
  std::lock_guard<std::mutex> g(lock_);
  EAGLContext::setCurrentContext(_glContext);
  destoryFrameAndRenderBuffer();
  createFrameAndRenderBuffer();
  setViewport();
}

// Takes no lock itself: upload calls it with lock_ held, and std::mutex can't be locked twice by
// one thread.
void ZR_OpenGLView20::setVideoSize(uint32_t width, uint32_t height) {
  _videoW = width;
  _videoH = height;
  std::vector<uint8_t> zero(size_t(width) * height * 3 / 2 + 4, 0);
  EAGLContext::setCurrentContext(_glContext);
  // Chroma sizes round down, so a width of 5 gives chroma rows of 2 samples.
  const GLsizei w[3] = {GLsizei(width), GLsizei(width / 2), GLsizei(width / 2)};
  const GLsizei h[3] = {GLsizei(height), GLsizei(height / 2), GLsizei(height / 2)};
  const uint8_t* src[3] = {zero.data(), zero.data() + size_t(width) * height,
                           zero.data() + size_t(width) * height * 5 / 4};
  // Rows are tightly packed; the default alignment of 4 would misread widths that aren't multiples
  // of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(oneChannel_), w[i], h[i], 0, oneChannel_, GL_UNSIGNED_BYTE, src[i]);
    texW_[i] = w[i];
    texH_[i] = h[i];
  }
}

void ZR_OpenGLView20::upload(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height) {
  if (!inWindow || !zr_application_active()) return;  // nothing is drawn in the background
  if (width <= 0 || height <= 0 || y == nullptr || u == nullptr || v == nullptr) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    // glTexSubImage2D can only fill storage that already exists, so a change of size reallocates
    // all three textures first.
    if (uint32_t(width) != _videoW || uint32_t(height) != _videoH) setVideoSize(uint32_t(width), uint32_t(height));
    EAGLContext::setCurrentContext(_glContext);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* planes[3] = {y, u, v};
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, _textureYUV[i]);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texW_[i], texH_[i], oneChannel_, GL_UNSIGNED_BYTE, planes[i]);
    }
    render();
  }
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) printf("GL_ERROR=======>%d\n", int(err));
}

void ZR_OpenGLView20::displayYUV420pData(const uint8_t* data, int64_t width, int64_t height) {
  // Checked before the offsets are added, since a null base plus an offset would get past upload's
  // null test.
  if (data == nullptr) return;
  // For 640x480, ys is 307200 and cs is 76800, so U starts at 307200 and V at 384000.
  const size_t ys = size_t(width) * size_t(height), cs = size_t(width / 2) * size_t(height / 2);
  upload(data, data + ys, data + ys + cs, int(width), int(height));
}

// The first pointer is ignored; the planes may lie in separate buffers, but each must be tightly
// packed.
void ZR_OpenGLView20::displayYUV420pData(const uint8_t*, int64_t width, int64_t height, const uint8_t* y,
                                         const uint8_t* u, const uint8_t* v) {
  upload(y, u, v, int(width), int(height));
}

void ZR_OpenGLView20::render() {
  EAGLContext::setCurrentContext(_glContext);
  setViewport();
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
  glEnableVertexAttribArray(1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // presentRenderbuffer shows whichever renderbuffer is bound. The active flag is read again
  // because it may have changed since upload tested it.
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  if (zr_application_active()) _glContext->presentRenderbuffer(GL_RENDERBUFFER);
}

void ZR_OpenGLView20::clearFrame() {
  if (!inWindow) return;
  EAGLContext::setCurrentContext(_glContext);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  if (zr_application_active()) _glContext->presentRenderbuffer(GL_RENDERBUFFER);
}

// Reads from the bound framebuffer and returns an empty image for a size that isn't positive. Four
// bytes per pixel keep rows aligned, so GL adds no padding.
ZrImage ZR_OpenGLView20::readPixels(int width, int height) {
  ZrImage img;
  if (width <= 0 || height <= 0) return img;
  EAGLContext::setCurrentContext(_glContext);
  std::vector<uint8_t> raw(size_t(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  img.width = width;
  img.height = height;
  img.rgba.resize(raw.size());
  const size_t row = size_t(width) * 4;
  for (int r = 0; r < height; ++r)  // GL counts rows from the bottom
    memcpy(img.rgba.data() + size_t(r) * row, raw.data() + size_t(height - 1 - r) * row, row);
  // Forces every pixel opaque, whatever alpha was read.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

// Captures the whole renderbuffer, asking GL for its real pixel size.
ZrImage ZR_OpenGLView20::glToUIImage() {
  EAGLContext::setCurrentContext(_glContext);
  glBindRenderbuffer(GL_RENDERBUFFER, _renderBuffer);
  GLint w = 0, h = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
  return readPixels(w, h);
}

// Takes its size from the current viewport instead, so setViewport's margin makes it smaller than
// glToUIImage's result.
ZrImage ZR_OpenGLView20::newTakePicture() {
  EAGLContext::setCurrentContext(_glContext);
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  return readPixels(vp[2], vp[3]);
}
