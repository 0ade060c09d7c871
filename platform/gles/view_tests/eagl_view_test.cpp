/*
 * Drives an EAGLView through real OpenGL ES 2 drawing and checks what comes out on the UIKit side.
 * One test builds a synthetic YUV frame, draws it with a shader on a second thread, then renders
 * the window on the test thread and compares each pixel with the same conversion done in double
 * arithmetic. The other follows the drawable's size through a resize. In both, bindDrawable must
 * succeed before any GL call, since it leaves the view's context current on the calling thread,
 * and display comes last to hand the picture over.
 */
#include "platform/gles/eagl_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/uikit/window.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// A planar YUV 4:2:0 frame with smooth luma and chroma ramps and a hard-edged block, so both the colour
// matrix and the sampling of each plane show.
struct Yuv420 {
  int w, h;
  std::vector<uint8_t> y, u, v;
  // v takes its size from u, so u must stay declared before it. The chroma planes are half size
  // each way, which suits even widths and heights only.
  Yuv420(int width, int height) : w(width), h(height), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()) {
    // Luma steps by 30 every 90 rows and peaks at 20 + 199 + 30 = 249 for a 1280-wide frame, so
    // the byte never wraps.
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) y[size_t(j) * w + i] = uint8_t(20 + (i * 200) / w + ((j / 90) % 2) * 30);
    for (int j = 0; j < h / 2; ++j)
      for (int i = 0; i < w / 2; ++i) {
        u[size_t(j) * (w / 2) + i] = uint8_t(60 + (i * 140) / (w / 2));
        v[size_t(j) * (w / 2) + i] = uint8_t(200 - (j * 140) / (h / 2));
      }
  }
  // Full-range BT.601, as the player's shader does.
  void rgbAt(int i, int j, int out[3]) const {
    // Each 2x2 block of pixels shares one chroma sample. Pixel (0, 0) has y 20, u 60 and v 200, so
    // U is -68 and V is 72; red comes to 121, while green (-8) and blue (-100) clamp to 0.
    double Y = y[size_t(j) * w + i], U = u[size_t(j / 2) * (w / 2) + i / 2] - 128.0,
           V = v[size_t(j / 2) * (w / 2) + i / 2] - 128.0;
    double rgb[3] = {Y + 1.402 * V, Y - 0.344136 * U - 0.714136 * V, Y + 1.772 * U};
    for (int k = 0; k < 3; ++k) out[k] = int(std::lround(std::clamp(rgb[k], 0.0, 255.0)));
  }
};

GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  return ok ? s : 0;
}

// Draws the frame over the whole bound drawable with a three-texture YUV program.
bool drawYuv(const Yuv420& f) {
  static const char* vs =
      "attribute vec2 position; attribute vec2 texcoord; varying vec2 v_tex;\n"
      "void main() { gl_Position = vec4(position, 0.0, 1.0); v_tex = texcoord; }\n";
  static const char* fs =
      "precision mediump float; varying vec2 v_tex; uniform sampler2D s_y, s_u, s_v;\n"
      "void main() { float y = texture2D(s_y, v_tex).r; float u = texture2D(s_u, v_tex).r - 0.5;\n"
      "  float v = texture2D(s_v, v_tex).r - 0.5;\n"
      "  gl_FragColor = vec4(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u, 1.0); }\n";
  GLuint p = glCreateProgram(), a = compile(GL_VERTEX_SHADER, vs), b = compile(GL_FRAGMENT_SHADER, fs);
  if (!a || !b) return false;
  glAttachShader(p, a);
  glAttachShader(p, b);
  // Attribute locations take effect at link time, so both bindings come before glLinkProgram.
  glBindAttribLocation(p, 0, "position");
  glBindAttribLocation(p, 1, "texcoord");
  glLinkProgram(p);
  glUseProgram(p);
  GLuint tex[3];
  glGenTextures(3, tex);
  const std::vector<uint8_t>* planes[3] = {&f.y, &f.u, &f.v};
  const char* names[3] = {"s_y", "s_u", "s_v"};
  // Plane rows are tightly packed; the default alignment of 4 would skew a plane whose width is
  // not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < 3; ++i) {
    int pw = i ? f.w / 2 : f.w, ph = i ? f.h / 2 : f.h;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, pw, ph, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]->data());
    // Nearest sampling picks one texel, as rgbAt does. The default minifying filter wants mipmaps,
    // and without them the texture would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // OpenGL ES 2 requires edge clamping for sizes that are not powers of two, such as 720.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glUniform1i(glGetUniformLocation(p, names[i]), i);
  }
  // Texture row 0 is the picture's top row, drawn at the top of the view.
  const GLfloat pos[] = {-1, 1, 1, 1, -1, -1, 1, -1};
  const GLfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  // These are client-side arrays on the stack, read when glDrawArrays runs, so they must outlive
  // that call.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, pos);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, uv);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDeleteTextures(3, tex);
  glDeleteProgram(p);
  glDeleteShader(a);
  glDeleteShader(b);
  return glGetError() == GL_NO_ERROR;
}

class EAGLViewTest : public tk::UIKitTest {
 protected:
  void SetUp() override { tv::gles::setMainScreenScale(1); }
  void TearDown() override { tv::gles::setMainScreenScale(1); }
};

TEST_F(EAGLViewTest, YuvFrameDrawnOnAVideoThreadShowsInTheWindowsRender) {
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  auto win = std::make_shared<UIWindow>(CGRectMake(0, 0, 1280, 720));
  auto view = std::make_shared<EAGLView>(CGRectMake(0, 0, 1280, 720));
  win->addSubview(view);
  view->setContext(ctx);
  Yuv420 frame(1280, 720);
  bool drawn = false;
  std::thread video([&] {
    drawn = view->bindDrawable() && drawYuv(frame) && view->display();
    // The context is released here because it can be current on only one thread at a time, and
    // this thread is about to end.
    EAGLContext::setCurrentContext(nullptr);
  });
  // The join also makes the plain bool written by the thread readable here.
  video.join();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(view->drawableWidth(), 1280);
  EXPECT_EQ(view->drawableHeight(), 720);

  auto image = tv::renderView(win, 1);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->pixelWidth(), 1280);
  ASSERT_EQ(image->pixelHeight(), 720);
  int worst = 0;
  long off = 0;
  for (int j = 0; j < 720; ++j)
    for (int i = 0; i < 1280; ++i) {
      int want[3];
      frame.rgbAt(i, j, want);
      uint32_t got = image->pixelRGBA(i, j);
      // Red sits in the top byte and alpha, ignored here, in the lowest: 0x790000FF reads as 121,
      // 0, 0.
      int have[3] = {int(got >> 24), int((got >> 16) & 255), int((got >> 8) & 255)};
      for (int k = 0; k < 3; ++k) {
        int d = std::abs(have[k] - want[k]);
        worst = std::max(worst, d);
        // This counts colour channels, not pixels, so the limit below is 27648 of 2764800.
        off += d > 2;
      }
    }
  // mediump float and 8-bit textures round differently from double arithmetic; a few units at most.
  EXPECT_LE(worst, 4);
  EXPECT_LT(off, 1280L * 720 * 3 / 100);
  EXPECT_TRUE(tv::renderViewToPNGFile(win, foundation().scratch("out") + "/window.png", 1));
}

TEST_F(EAGLViewTest, ResizeRebuildsTheRenderbufferAtThePixelSizeOnTheNextBind) {
  // At scale 2 the 160x90 point view needs 320x180 pixels, and the later 100x50 one 200x100.
  tv::gles::setMainScreenScale(2);
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  auto view = std::make_shared<EAGLView>(CGRectMake(0, 0, 160, 90));
  EXPECT_FALSE(view->bindDrawable());  // no context yet
  view->setContext(ctx);
  ASSERT_TRUE(view->bindDrawable());
  EXPECT_EQ(view->drawableWidth(), 320);
  ASSERT_TRUE(view->bindDrawable());
  EXPECT_EQ(view->rebuilds(), 1);  // same size: kept
  view->setFrame(CGRectMake(0, 0, 100, 50));
  EXPECT_EQ(view->drawableWidth(), 320);  // the drawing thread rebuilds, not the resize
  ASSERT_TRUE(view->bindDrawable());
  EXPECT_EQ(view->rebuilds(), 2);
  EXPECT_EQ(view->drawableWidth(), 200);
  EXPECT_EQ(view->drawableHeight(), 100);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(view->display());
  EAGLLayerContents c = view->eaglLayer()->contents();
  EXPECT_EQ(c.width, 200);
  EXPECT_EQ(c.height, 100);
  // The far corner is green only if the clear covered the whole resized buffer.
  EXPECT_EQ(c.pixel(199, 99)[1], 255);
  view->setFrame(CGRectMake(0, 0, 0, 50));
  EXPECT_FALSE(view->bindDrawable());  // an empty view has nothing to draw into
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace
