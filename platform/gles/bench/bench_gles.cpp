// Figures of the GL stand-in, each beside an anchor measured in the same run:
//  - one 1920x1080 YUV 4:2:0 frame uploaded as three luminance textures, drawn with a YUV program and read
//    back by presenting (anchor: clearing the same render buffer and presenting it, the fixed cost of the
//    read-back alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gles/eagl.h"
#include "testkit/platform3/bench_stats.h"

namespace {

// The null length array makes GL read the source up to its terminating zero.
GLuint shader(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

}  // namespace

int main() {
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  // A machine without such a context ends with 0, so a missing GL does not count as a failed run.
  if (!ctx || !EAGLContext::setCurrentContext(ctx)) {
    std::printf("no OpenGL ES 2 context here\n");
    return 0;
  }
  const int w = 1920, h = 1080;
  auto layer = std::make_shared<CAEAGLLayer>();
  layer->boundsWidth = w;
  layer->boundsHeight = h;
  GLuint fb, rb;
  glGenFramebuffers(1, &fb);
  glGenRenderbuffers(1, &rb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  // The layer's bounds must be set by now: storage takes its size from them, 1920x1080 at the
  // default scale of 1. The context keeps only a weak reference, so the local pointer keeps the
  // layer alive for presenting.
  ctx->renderbufferStorage(GL_RENDERBUFFER, layer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
  glViewport(0, 0, w, h);

  const char* vs = "attribute vec2 p; attribute vec2 t; varying vec2 v; void main(){gl_Position=vec4(p,0.,1.);v=t;}";
  // Chroma is centred by taking off .5, so a neutral sample leaves grey; Y=.5 with V=.75 gives red
  // .5+1.402*.25=.85.
  const char* fs =
      "precision mediump float; varying vec2 v; uniform sampler2D y,u,w;"
      "void main(){float Y=texture2D(y,v).r,U=texture2D(u,v).r-.5,V=texture2D(w,v).r-.5;"
      "gl_FragColor=vec4(Y+1.402*V,Y-.344*U-.714*V,Y+1.772*U,1.);}";
  GLuint prog = glCreateProgram();
  glAttachShader(prog, shader(GL_VERTEX_SHADER, vs));
  glAttachShader(prog, shader(GL_FRAGMENT_SHADER, fs));
  // Locations bound by name take effect at linking, so both come before glLinkProgram; 0 and 1 are
  // the indices the vertex pointers use.
  glBindAttribLocation(prog, 0, "p");
  glBindAttribLocation(prog, 1, "t");
  glLinkProgram(prog);
  glUseProgram(prog);
  GLuint tex[3];
  glGenTextures(3, tex);
  const char* names[3] = {"y", "u", "w"};
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    // Only level 0 is uploaded, and the default minifying filter would want mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // glUniform1i writes to the program in use, hence after glUseProgram; sampler i reads unit i.
    glUniform1i(glGetUniformLocation(prog, names[i]), i);
  }
  // The strip runs top left, top right, bottom left, bottom right, with v=0 at the top so the
  // first uploaded row is shown uppermost. GL reads these client arrays at the draw, so they must
  // outlive it.
  const GLfloat pos[] = {-1, 1, 1, 1, -1, -1, 1, -1}, uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pos);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, uv);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  std::vector<uint8_t> Y(size_t(w) * h), U(size_t(w / 2) * (h / 2)), V(U.size());
  for (size_t i = 0; i < Y.size(); ++i) Y[i] = uint8_t(i * 7);
  // The casts keep the low 8 bits: at i=52, 255-260 wraps to 251.
  for (size_t i = 0; i < U.size(); ++i) U[i] = uint8_t(i * 3), V[i] = uint8_t(255 - i * 5);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  tk::BenchStats frame = tk::benchSample(30, [&] {
    const std::vector<uint8_t>* planes[3] = {&Y, &U, &V};
    for (int i = 0; i < 3; ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      // Plane 0 is full size, the other two 960x540, matching the vectors' sizes.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, i ? w / 2 : w, i ? h / 2 : h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                   planes[i]->data());
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Reading the pixels back waits for the drawing, so its cost falls within the sample.
    ctx->presentRenderbuffer(GL_RENDERBUFFER);
  });
  tk::BenchStats anchor = tk::benchSample(30, [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    ctx->presentRenderbuffer(GL_RENDERBUFFER);
  });
  tk::benchLine("1080p YUV upload + draw + read-back", frame, anchor);
  return 0;
}
