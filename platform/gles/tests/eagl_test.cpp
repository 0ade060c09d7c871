#include "platform/gles/eagl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Gives `layer` a render buffer in `ctx` and draws into it through a new frame buffer, as a GL view does.
void drawIntoLayer(const std::shared_ptr<EAGLContext>& ctx, const std::shared_ptr<CAEAGLLayer>& layer, GLuint* fb,
                   GLuint* rb) {
  glGenFramebuffers(1, fb);
  glGenRenderbuffers(1, rb);
  glBindFramebuffer(GL_FRAMEBUFFER, *fb);
  glBindRenderbuffer(GL_RENDERBUFFER, *rb);
  ASSERT_TRUE(ctx->renderbufferStorage(GL_RENDERBUFFER, layer));
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *rb);
}

TEST(EAGL, ClearedRenderBufferIsPresentedTopRowFirstAndSavesAsPng) {
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES1), nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
  EXPECT_EQ(EAGLContext::currentContext(), ctx);
  auto layer = std::make_shared<CAEAGLLayer>();
  layer->boundsWidth = 40;
  layer->boundsHeight = 30;
  layer->contentsScale = 2;
  GLuint fb = 0, rb = 0;
  drawIntoLayer(ctx, layer, &fb, &rb);
  if (HasFatalFailure()) return;
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 80, 60);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);  // top half red: GL counts rows from the bottom
  glScissor(0, 30, 80, 30);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER));
  EXPECT_EQ(layer->presentCount(), 1u);
  EAGLLayerContents c = layer->contents();
  ASSERT_EQ(c.width, 80);
  ASSERT_EQ(c.height, 60);
  EXPECT_EQ(c.pixel(5, 5)[0], 255);
  EXPECT_EQ(c.pixel(5, 5)[2], 0);
  EXPECT_EQ(c.pixel(5, 55)[0], 0);
  EXPECT_EQ(c.pixel(5, 55)[2], 255);
  std::string path = ::testing::TempDir() + "/eagl_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(c.savePNG(path));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(sig[1], 'P');
  glDeleteRenderbuffers(1, &rb);
  glDeleteFramebuffers(1, &fb);
  EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
  EXPECT_EQ(EAGLContext::currentContext(), nullptr);
}

// A layer presented over and over reuses its pixel storage: each presentation still shows its own picture, turned
// top row first also with an odd number of rows, and contents read earlier keep the picture they were read with.
TEST(EAGL, EveryPresentationShowsItsOwnPictureAndEarlierReadingsKeepTheirs) {
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
  auto layer = std::make_shared<CAEAGLLayer>();
  layer->boundsWidth = 20;
  layer->boundsHeight = 31;
  GLuint fb = 0, rb = 0;
  drawIntoLayer(ctx, layer, &fb, &rb);
  if (HasFatalFailure()) return;
  glViewport(0, 0, 20, 31);
  struct Picture {
    float r, g, b;
  };
  const Picture pictures[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
  std::vector<EAGLLayerContents> read;
  for (const Picture& p : pictures) {
    glClearColor(p.r, p.g, p.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);  // the top row white: GL's last row
    glScissor(0, 30, 20, 1);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER));
    read.push_back(layer->contents());
  }
  EXPECT_EQ(layer->presentCount(), std::size(pictures));
  for (size_t i = 0; i < read.size(); ++i) {
    const EAGLLayerContents& c = read[i];
    ASSERT_EQ(c.width, 20);
    ASSERT_EQ(c.height, 31);
    const uint8_t want[3] = {uint8_t(pictures[i].r * 255), uint8_t(pictures[i].g * 255), uint8_t(pictures[i].b * 255)};
    for (int y : {1, 15, 30})
      for (int k = 0; k < 3; ++k) EXPECT_EQ(c.pixel(7, y)[k], want[k]) << "picture " << i << ", row " << y;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c.pixel(7, 0)[k], 255) << "picture " << i << ": the top row";
  }
  glDeleteRenderbuffers(1, &rb);
  glDeleteFramebuffers(1, &fb);
  EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
}

TEST(EAGL, ContextIsCurrentPerThread) {
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
  std::shared_ptr<EAGLContext> seen = ctx;
  std::thread t([&] { seen = EAGLContext::currentContext(); });
  t.join();
  EXPECT_EQ(seen, nullptr);
  EAGLContext::setCurrentContext(nullptr);
  EXPECT_FALSE(EAGLLayerContents{}.savePNG("/nonexistent/x.png"));
}

// The software rasteriser wakes every thread it has for each picture, however small: unless the environment gives
// their number, a process that draws runs at most four of them, not one a core.
TEST(EAGL, TheSoftwareRasteriserRunsAtMostFourThreadsUnlessTheEnvironmentSaysOtherwise) {
  const char* given = std::getenv("LP_NUM_THREADS");
  if (std::thread::hardware_concurrency() <= 4) GTEST_SKIP() << "four cores or fewer: the driver's own count stands";
  if (given != nullptr && std::strcmp(given, "4") != 0) GTEST_SKIP() << "LP_NUM_THREADS given: " << given;
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
  auto layer = std::make_shared<CAEAGLLayer>();
  layer->boundsWidth = 64;
  layer->boundsHeight = 64;
  layer->contentsScale = 1;
  GLuint fb = 0, rb = 0;
  drawIntoLayer(ctx, layer, &fb, &rb);
  if (HasFatalFailure()) return;
  glViewport(0, 0, 64, 64);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(ctx->presentRenderbuffer(GL_RENDERBUFFER));
  int rasterisers = 0;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.rfind("llvmpipe", 0) == 0) ++rasterisers;
  }
  EXPECT_LE(rasterisers, 4);
  glDeleteRenderbuffers(1, &rb);
  glDeleteFramebuffers(1, &fb);
  EXPECT_TRUE(EAGLContext::setCurrentContext(nullptr));
}

}  // namespace

namespace {

// A picture drawn on the processor shows on the layer as a presented render buffer would, each presentation whole,
// and the drawer gets the storage of the picture before back.
TEST(EAGL, PixelsPresentedFromTheProcessorBecomeTheContents) {
  auto layer = std::make_shared<CAEAGLLayer>();
  std::vector<uint8_t> first(3 * 2 * 4), second(5 * 4 * 4);
  for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i);
  for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(255 - i);
  std::vector<uint8_t> buffer = first;
  layer->presentPixels(buffer, 3, 2);
  EXPECT_EQ(layer->presentCount(), 1u);
  EXPECT_TRUE(buffer.empty());  // the layer had no contents before
  EAGLLayerContents c = layer->contents();
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.rgba, first);
  buffer = second;
  layer->presentPixels(buffer, 5, 4);
  EXPECT_EQ(buffer, first);            // the storage of the picture before, to draw the next into
  layer->presentPixels(buffer, 5, 4);  // sizes that disagree with the pixels: nothing shown
  layer->presentAgain();
  EXPECT_EQ(layer->presentCount(), 3u);
  c = layer->contents();
  EXPECT_EQ(c.width, 5);
  EXPECT_EQ(c.height, 4);
  EXPECT_EQ(c.rgba, second);
}

// The drawing of video pictures follows the renderer unless a test or the environment chooses; the choice holds for
// views made while it is set.
TEST(EAGL, PicturesGoToTheProcessorWhereTheRendererIsSoftwareUnlessChosen) {
  auto ctx = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(EAGLContext::setCurrentContext(ctx));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const bool software = renderer.find("llvmpipe") != std::string::npos ||
                        renderer.find("softpipe") != std::string::npos || renderer.find("swrast") != std::string::npos;
  EXPECT_EQ(tv::gles::softwareRenderer(), software) << renderer;
  tv::gles::setPictureDrawing(tv::gles::PictureDrawing::kGL);
  EXPECT_FALSE(tv::gles::picturesOnProcessor());
  tv::gles::setPictureDrawing(tv::gles::PictureDrawing::kProcessor);
  EXPECT_TRUE(tv::gles::picturesOnProcessor());
  tv::gles::setPictureDrawing(tv::gles::PictureDrawing::kAutomatic);
  const char* env = std::getenv("TOLLIVANE_PICTURE_DRAWING");
  if (env == nullptr) {
    EXPECT_EQ(tv::gles::picturesOnProcessor(), software);
  }
  EAGLContext::setCurrentContext(nullptr);
}

}  // namespace
