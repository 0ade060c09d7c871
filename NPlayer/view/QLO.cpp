#include "NPlayer/view/QLO.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "NPlayer/view/MyUIView.h"
#include "NPlayer/view/PictureDraw.h"

namespace {

const char* kVertexShader = R"(
attribute vec3 a_position;
attribute vec2 MultiTexCoord0;
attribute vec2 MultiTexCoord1;
attribute vec2 MultiTexCoord2;
uniform mat4 vMatrix;
varying vec2 vTex0;
varying vec2 vTex1;
varying vec2 vTex2;
void main() {
  vTex0 = MultiTexCoord0;
  vTex1 = MultiTexCoord1;
  vTex2 = MultiTexCoord2;
  gl_Position = vMatrix * vec4(a_position, 1.0);
}
)";

const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform vec4 Coefficient[4];
uniform int iTextureIdx;
uniform int bFishEyeRectify;
varying vec2 vTex0;
varying vec2 vTex1;
varying vec2 vTex2;
void main() {
  if (iTextureIdx != 0) discard;
  // The rectification switch is always off: pictures are sampled straight.
  vec4 y = vec4(vec3(texture2D(Texture0, vTex0).r), 1.0);
  vec4 cr = vec4(vec3(texture2D(Texture1, vTex1).r), 1.0);
  vec4 cb = vec4(vec3(texture2D(Texture2, vTex2).r), 1.0);
  gl_FragColor = y * Coefficient[0] + cb * Coefficient[1] + cr * Coefficient[2] + Coefficient[3];
}
)";

// BT.709 limited range: weights of Y, Cb, Cr and the offset, per output channel.
const GLfloat* const kCoefficient = nplayer::kPictureCoefficient;

const GLfloat kTexCoords[8] = {0, 0, 0, 1, 1, 0, 1, 1};

struct Renderer {
  GLuint program = 0;
  GLint aPosition = -1, aTex[3] = {-1, -1, -1};
  GLint uMatrix = -1, uTextureIdx = -1, uFishEye = -1;
  GLuint textures[3] = {};
  int texWidth = 0, texHeight = 0;
  std::vector<uint8_t> scratch;  // repacked rows, only grown
  int viewCount = 1;
  int viewMode = 0;
  int drawWidth = 0, drawHeight = 0;  // the drawable size the projection was made for
  int maxTexture = 0;                 // pictures larger than the GL can hold are not drawn
  GLfloat matrix[16] = {};
  GLfloat quads[3][12] = {};
};

void logLine(const char* text) { std::printf("%s\n", text); }

GLuint compile(GLenum stage, const char* source) {
  GLuint s = glCreateShader(stage);
  if (s == 0) return 0;
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetShaderInfoLog(s, sizeof(info) - 1, nullptr, info);
    std::printf("Error compiling shader:\n%s\n", info);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint buildProgram() {
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[1024] = {};
    glGetProgramInfoLog(p, sizeof(info) - 1, nullptr, info);
    std::printf("Error linking program:\n%s\n", info);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Perspective frustum (near 25, far 0) times a translation of -25 along z, so the quads in the plane
// z = 0 fill the viewport exactly; column-major as GL takes it.
void buildProjection(Renderer* r, int w, int h) {
  const float a = float(w) / float(h);
  const float s = 25.0f * std::tan(6.0f * float(M_PI) / 180.0f);
  const float l = -a * s, rt = a * s, b = -s, t = s, n = 25.0f, f = 0.0f;
  float p[4][4] = {{2 * n / (rt - l), 0, (rt + l) / (rt - l), 0},
                   {0, 2 * n / (t - b), (t + b) / (t - b), 0},
                   {0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)},
                   {0, 0, -1, 0}};
  // p x translate(0, 0, -25): the fourth column becomes p[][3] - 25 p[][2].
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) r->matrix[col * 4 + row] = p[row][col];
    r->matrix[12 + row] = p[row][3] - 25.0f * p[row][2];
  }
  const float x0[3] = {-a * s, -a * s, 0}, x1[3] = {a * s, 0, a * s};
  for (int q = 0; q < 3; ++q) {
    const GLfloat v[12] = {x0[q], s, 0, x0[q], -s, 0, x1[q], s, 0, x1[q], -s, 0};
    std::memcpy(r->quads[q], v, sizeof(v));
  }
  r->drawWidth = w;
  r->drawHeight = h;
}

// On the processor the picture needs no GL program; the GL's texture limit still bounds the pictures drawn, so
// both ways draw the same pictures.
bool openProcessorRenderer(Renderer* r) {
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &r->maxTexture);
  r->viewCount = 1;
  return true;
}

bool openRenderer(Renderer* r) {
  r->program = buildProgram();
  if (r->program != 0) {
    r->aPosition = glGetAttribLocation(r->program, "a_position");
    r->aTex[0] = glGetAttribLocation(r->program, "MultiTexCoord0");
    r->aTex[1] = glGetAttribLocation(r->program, "MultiTexCoord1");
    r->aTex[2] = glGetAttribLocation(r->program, "MultiTexCoord2");
    r->uMatrix = glGetUniformLocation(r->program, "vMatrix");
    r->uTextureIdx = glGetUniformLocation(r->program, "iTextureIdx");
    r->uFishEye = glGetUniformLocation(r->program, "bFishEyeRectify");
  }
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &r->maxTexture);
  glEnable(GL_DEPTH_TEST);
  glUseProgram(r->program);
  if (r->program != 0) {
    glUniform4fv(glGetUniformLocation(r->program, "Coefficient"), 4, kCoefficient);
    glUniform1i(glGetUniformLocation(r->program, "Texture0"), 0);
    glUniform1i(glGetUniformLocation(r->program, "Texture1"), 1);
    glUniform1i(glGetUniformLocation(r->program, "Texture2"), 2);
  }
  r->viewCount = 1;
  return true;
}

void makeTextures(Renderer* r, int w, int h) {
  if (r->textures[0] != 0) glDeleteTextures(3, r->textures);
  glGenTextures(3, r->textures);
  for (int i = 0; i < 3; ++i) {
    const int pw = i == 0 ? w : w / 2, ph = i == 0 ? h : h / 2;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, r->textures[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, pw, ph, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, nullptr);
  }
  r->texWidth = w;
  r->texHeight = h;
}

void uploadPlane(Renderer* r, int unit, const uint8_t* plane, int pitch, int w, int h) {
  if (plane == nullptr || w <= 0 || h <= 0 || pitch < w) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, r->textures[unit]);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const int aligned = (w + 3) & ~3;
  const uint8_t* data = plane;
  if (pitch != aligned) {
    const size_t need = size_t(aligned) * h;
    if (r->scratch.size() < need) r->scratch.resize(need);
    for (int row = 0; row < h; ++row)
      std::memcpy(&r->scratch[size_t(row) * aligned], plane + size_t(row) * pitch, size_t(w));
    data = r->scratch.data();
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, data);
}

}  // namespace

struct QLO_Handle {
  std::shared_ptr<MyUIView> view;
  Renderer renderer;
  int vpLeft = 0, vpTop = 0, vpWidth = 0, vpHeight = 0;
  bool vpGiven = false;
  // Drawing on the processor (where the GL's renderer is a software rasteriser): the render buffer and the
  // viewport are ours, kept as the GL keeps its own, and the layer is given the buffer at each presentation.
  bool onProcessor = false;
  std::vector<uint8_t> frame;  // RGBA, top row first
  int frameWidth = 0, frameHeight = 0;
  // The buffer's pixels are the layer's contents, `frame` holding the storage of the picture before: presenting
  // hands the picture to the layer rather than copying it.
  bool frameOnLayer = false;
  nplayer::PixelViewport viewport;  // a context's viewport before anything set it
  nplayer::PictureScratch scratch;
};

namespace {

// Makes the surface's context current on this thread when it is not.
bool makeCurrent(QLO_Handle* h) {
  const auto& ctx = h->view->eaglContext();
  if (ctx == nullptr) return false;
  return EAGLContext::currentContext() == ctx || EAGLContext::setCurrentContext(ctx);
}

int processorPresentationStep(QLO_Handle* h) {
  if (h->view->isChangeFrame()) {
    h->view->takeDrawableSize(&h->frameWidth, &h->frameHeight);
    // A fresh render buffer reads back as zeros on the GL too.
    h->frame.assign(size_t(h->frameWidth) * size_t(h->frameHeight) * 4, 0);
    h->frameOnLayer = false;
    h->view->setIsChangeFrame(false);
    logLine("second--------pushing");
    return 2;
  }
  if (h->frameOnLayer) {
    h->view->layer()->presentAgain();
  } else if (h->frameWidth > 0 && h->frameHeight > 0) {
    h->view->layer()->presentPixels(h->frame, h->frameWidth, h->frameHeight);
    h->frameOnLayer = true;
  }
  return 1;
}

int presentationStep(QLO_Handle* h) {
  if (h->onProcessor) return processorPresentationStep(h);
  makeCurrent(h);
  if (h->view->isChangeFrame()) {
    h->view->destoryFrameAndRenderBuffer();
    h->view->createFrameAndRenderBuffer();
    h->view->setIsChangeFrame(false);
    logLine("second--------pushing");
    return 2;
  }
  if (h->view->eaglContext() != nullptr) h->view->eaglContext()->presentRenderbuffer(GL_RENDERBUFFER);
  return 1;
}

void draw(QLO_Handle* h, const QLO_Picture* pic) {
  Renderer& r = h->renderer;
  if (r.uTextureIdx >= 0) glUniform1i(r.uTextureIdx, 0);
  if (r.uFishEye >= 0) glUniform1i(r.uFishEye, 0);
  if (r.textures[0] == 0 || pic->nWidth != r.texWidth || pic->nHeight != r.texHeight)
    makeTextures(&r, pic->nWidth, pic->nHeight);
  uploadPlane(&r, 0, pic->pY, pic->nYPitch, pic->nWidth, pic->nHeight);
  uploadPlane(&r, 1, pic->pU, pic->nUPitch, pic->nWidth / 2, pic->nHeight / 2);
  uploadPlane(&r, 2, pic->pV, pic->nVPitch, pic->nWidth / 2, pic->nHeight / 2);

  const QLORect b = h->view->bounds();
  const int scale = int(tv::gles::mainScreenScale());
  const int dw = int(b.width) * scale, dh = int(b.height) * scale;
  if (dw > 0 && dh > 0) {
    if (dw != r.drawWidth || dh != r.drawHeight) buildProjection(&r, dw, dh);
    if (r.program != 0) {
      glUniformMatrix4fv(r.uMatrix, 1, GL_FALSE, r.matrix);
      for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, r.textures[i]);
        if (r.aTex[i] >= 0) {
          glVertexAttribPointer(GLuint(r.aTex[i]), 2, GL_FLOAT, GL_FALSE, 0, kTexCoords);
          glEnableVertexAttribArray(GLuint(r.aTex[i]));
        }
      }
      if (r.aPosition >= 0) glEnableVertexAttribArray(GLuint(r.aPosition));
      const int first = r.viewCount == 2 ? 1 : 0, last = r.viewCount == 2 ? 2 : 0;
      for (int q = first; q <= last; ++q) {
        if (r.aPosition >= 0) glVertexAttribPointer(GLuint(r.aPosition), 3, GL_FLOAT, GL_FALSE, 0, r.quads[q]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      }
    }
  }
  // The viewport set here governs the next picture.
  if (h->vpGiven)
    glViewport(h->vpLeft, h->vpTop, h->vpWidth, h->vpHeight);
  else
    glViewport(0, 0, dw, dh);
}

// The draw above, on the processor: the same quads into the same viewport, which the picture then sets for the next.
void drawOnProcessor(QLO_Handle* h, const QLO_Picture* pic) {
  const QLORect b = h->view->bounds();
  const int scale = int(tv::gles::mainScreenScale());
  const int dw = int(b.width) * scale, dh = int(b.height) * scale;
  if (dw > 0 && dh > 0 && h->frameWidth > 0 && h->frameHeight > 0) {
    nplayer::PicturePlanes planes;
    planes.y = pic->pY;
    planes.yPitch = pic->nYPitch;
    planes.cb = pic->pV;
    planes.cbPitch = pic->nVPitch;
    planes.cr = pic->pU;
    planes.crPitch = pic->nUPitch;
    planes.width = pic->nWidth;
    planes.height = pic->nHeight;
    const nplayer::PixelViewport& vp = h->viewport;
    const bool whole = vp.x <= 0 && vp.y <= 0 && int64_t(vp.x) + vp.width >= h->frameWidth &&
                       int64_t(vp.y) + vp.height >= h->frameHeight && nplayer::picturePlanesUsable(planes);
    if (h->frameOnLayer) {
      // A picture that covers the buffer needs none of what it held; otherwise the pixels it leaves come back.
      if (!whole) h->frame = h->view->layer()->contents().rgba;
      h->frame.resize(size_t(h->frameWidth) * size_t(h->frameHeight) * 4);
      h->frameOnLayer = false;
    }
    nplayer::drawPictureOnProcessor({h->frame.data(), h->frameWidth, h->frameHeight}, vp, planes, h->renderer.viewCount,
                                    h->scratch);
  }
  const nplayer::PixelViewport next = h->vpGiven ? nplayer::PixelViewport{h->vpLeft, h->vpTop, h->vpWidth, h->vpHeight}
                                                 : nplayer::PixelViewport{0, 0, dw, dh};
  if (next.width >= 0 && next.height >= 0) h->viewport = next;  // the GL refuses a negative size and keeps its own
}

}  // namespace

QLO_Handle* QLO_Open() {
  logLine("QLO_Open: VER: 2.0.0.6");
  auto* h = new (std::nothrow) QLO_Handle;
  if (h == nullptr) {
    logLine("QLO_Open fail");
    return nullptr;
  }
  h->view = MyUIView::initWithFrame({0, 0, 320, 240});
  if (h->view == nullptr) {
    logLine("xgl_open fail");
    logLine("QLO_Open fail");
    delete h;
    return nullptr;
  }
  // The view's context is current here: its renderer tells which way pictures are drawn.
  h->onProcessor = tv::gles::picturesOnProcessor();
  if (!(h->onProcessor ? openProcessorRenderer(&h->renderer) : openRenderer(&h->renderer))) {
    logLine("opengl_open fail");
    logLine("QLO_Open fail");
    QLO_Close(h);
    return nullptr;
  }
  // EGL lets a context be current on one thread only: leave it free for the thread that renders.
  EAGLContext::setCurrentContext(nullptr);
  logLine("QLO_Open success");
  return h;
}

std::shared_ptr<MyUIView> QLO_GetView(QLO_Handle* h) { return h != nullptr ? h->view : nullptr; }

int QLO_ViewPort(QLO_Handle* h, int left, int top, int width, int height) {
  if (h == nullptr) return -1;
  std::printf("QLO_ViewPort: left: %d, top: %d, width: %d, height: %d\n", left, top, width, height);
  h->vpLeft = left;
  h->vpTop = top;
  h->vpWidth = width;
  h->vpHeight = height;
  h->vpGiven = true;
  return 1;
}

int QLO_Render(QLO_Handle* h, const QLO_Picture* picture) {
  if (h == nullptr) return -1;
  // The picture's GL work needs the context on this thread before the upload, not only at presentation.
  if (picture != nullptr && picture->nDecodeResult != 0 && picture->nWidth > 1 && picture->nHeight > 1 &&
      picture->nWidth <= h->renderer.maxTexture && picture->nHeight <= h->renderer.maxTexture) {
    if (h->onProcessor)
      drawOnProcessor(h, picture);
    else if (makeCurrent(h))
      draw(h, picture);
  }
  return presentationStep(h);
}

int QLO_SetViewCount(QLO_Handle* h, int count) {
  if (h == nullptr) return -1;
  h->renderer.viewCount = count == 2 ? 2 : 1;
  h->renderer.viewMode = 0;
  return 1;
}

int QLO_Clear(QLO_Handle* h) {
  if (h == nullptr) return -1;
  return presentationStep(h);
}

void QLO_Close(QLO_Handle* h) {
  if (h == nullptr) return;
  if (h->view != nullptr && !h->onProcessor && makeCurrent(h)) {
    Renderer& r = h->renderer;
    if (r.textures[0] != 0) glDeleteTextures(3, r.textures);
    if (r.program != 0) glDeleteProgram(r.program);
    h->view->destoryFrameAndRenderBuffer();
    EAGLContext::setCurrentContext(nullptr);
  }
  if (h->view != nullptr) h->view->releaseContext();
  delete h;
  logLine("QLO_Close success");
}
