#include "platform/gles/eagl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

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
  glGenFramebuffers(1, &fb);
  glGenRenderbuffers(1, &rb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  ASSERT_TRUE(ctx->renderbufferStorage(GL_RENDERBUFFER, layer));
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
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

}  // namespace
