#include "platform/gles/eagl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>
#include <link.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/process_end.h"

namespace {

thread_local std::shared_ptr<EAGLContext> tCurrent;
thread_local std::string tLastError;
std::atomic<double> gScreenScale{1.0};
std::atomic<bool> gRefused{false};
std::atomic<int> gPictureDrawing{int(tv::gles::PictureDrawing::kAutomatic)};

void noteFailure(const char* step) {
  const EGLint e = eglGetError();
  const char* name = e == EGL_BAD_ACCESS        ? "EGL_BAD_ACCESS"
                     : e == EGL_BAD_MATCH       ? "EGL_BAD_MATCH"
                     : e == EGL_BAD_ALLOC       ? "EGL_BAD_ALLOC"
                     : e == EGL_NOT_INITIALIZED ? "EGL_NOT_INITIALIZED"
                     : e == EGL_BAD_CONTEXT     ? "EGL_BAD_CONTEXT"
                     : e == EGL_BAD_CONFIG      ? "EGL_BAD_CONFIG"
                     : e == EGL_BAD_DISPLAY     ? "EGL_BAD_DISPLAY"
                                                : nullptr;
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", unsigned(e));
  tLastError = std::string(step) + ": " + (name != nullptr ? name : code);
}

// The terminated display unloads its driver; the process is ending, so the driver stays mapped instead: what it
// left behind (blocks only its own caches reached) is still told by its name, and nothing of ours calls into
// code that is gone.
void keepDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* path = info->dlpi_name;
        if (path != nullptr && (std::strstr(path, "/dri/") != nullptr || std::strstr(path, "libgallium") != nullptr))
          dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// Mesa's software rasteriser starts one thread a core and wakes every one of them for each picture drawn, whatever
// its size: on 16 cores a live tile's 320 x 240 picture paid 0.7 ms of CPU in those wake-ups beside 1.4 ms of
// drawing. Four threads still draw a full-screen 1080p picture in well under the 40 ms a 25 fps picture lasts, and
// more save that picture little. Chosen before main, while no thread can read the environment; a thread count the
// environment already gives is kept. The driver makes its pools with the first context and keeps them until the
// display ends with the process: that many rasteriser threads ("llvmpipe-N"), as many compute workers (unnamed)
// and the shader cache's writer, nine threads at four, however many views draw and however often.
[[maybe_unused]] const bool kRasteriserThreadsChosen = [] {
  constexpr unsigned kThreads = 4;
  if (std::thread::hardware_concurrency() > kThreads) setenv("LP_NUM_THREADS", std::to_string(kThreads).c_str(), 0);
  return true;
}();

std::mutex gDisplayMu;
EGLDisplay gDisplay = EGL_NO_DISPLAY;  // guarded by gDisplayMu; initialised

// The display, initialised on first use and again after the process's end terminated it. The end terminates it
// once the application and every library that drew are released: the driver's own threads (Mesa's rasterizer and
// cache workers) go with it.
EGLDisplay openDisplay() {
  std::lock_guard<std::mutex> g(gDisplayMu);
  if (gDisplay != EGL_NO_DISPLAY) return gDisplay;
  EGLDisplay d = EGL_NO_DISPLAY;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay != nullptr)
    d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
  gDisplay = d;
  tv::atProcessEnd("GL display", [] {
    EGLDisplay done = EGL_NO_DISPLAY;
    {
      std::lock_guard<std::mutex> g(gDisplayMu);
      std::swap(done, gDisplay);
    }
    if (done == EGL_NO_DISPLAY) return;
    keepDriversLoaded();
    eglMakeCurrent(done, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(done);
    eglReleaseThread();
  });
  return d;
}

}  // namespace

namespace tv::gles {
double mainScreenScale() { return gScreenScale.load(); }
void setMainScreenScale(double scale) { gScreenScale.store(scale > 0 ? scale : 1.0); }
std::string lastContextError() { return tLastError; }
void setContextsRefused(bool refused) { gRefused.store(refused); }

void setPictureDrawing(PictureDrawing how) { gPictureDrawing.store(int(how)); }

bool softwareRenderer() {
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (renderer == nullptr) return false;
  std::string name(renderer);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

bool picturesOnProcessor() {
  PictureDrawing how = PictureDrawing(gPictureDrawing.load());
  if (how == PictureDrawing::kAutomatic) {
    // Read once: the environment is only written before main.
    static const PictureDrawing fromEnvironment = [] {
      const char* v = std::getenv("TOLLIVANE_PICTURE_DRAWING");
      const std::string value = v != nullptr ? v : "";
      return value == "gl"          ? PictureDrawing::kGL
             : value == "processor" ? PictureDrawing::kProcessor
                                    : PictureDrawing::kAutomatic;
    }();
    how = fromEnvironment;
  }
  if (how != PictureDrawing::kAutomatic) return how == PictureDrawing::kProcessor;
  // One renderer serves every context of the display, so the first answer holds for the process.
  static const bool software = softwareRenderer();
  return software;
}
}  // namespace tv::gles

bool EAGLLayerContents::savePNG(const std::string& path) const {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * 3], pixel(x, y), 3);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return std::fclose(f) == 0 && ok;
}

EAGLLayerContents CAEAGLLayer::contents() const {
  std::lock_guard<std::mutex> g(lock_);
  return contents_;
}

uint64_t CAEAGLLayer::presentCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return presents_;
}

void CAEAGLLayer::presentPixels(std::vector<uint8_t>& rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return;
  std::lock_guard<std::mutex> g(lock_);
  contents_.width = width;
  contents_.height = height;
  contents_.rgba.swap(rgba);
  ++presents_;
}

void CAEAGLLayer::presentAgain() {
  std::lock_guard<std::mutex> g(lock_);
  ++presents_;
}

std::shared_ptr<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api) {
  if (api != kEAGLRenderingAPIOpenGLES2) return nullptr;
  if (gRefused.load()) {
    tLastError = "eglCreateContext: refused";
    return nullptr;
  }
  EGLDisplay d = openDisplay();
  if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API)) return noteFailure("eglInitialize"), nullptr;
  const char* ext = eglQueryString(d, EGL_EXTENSIONS);
  const bool surfaceless = ext != nullptr && std::strstr(ext, "EGL_KHR_surfaceless_context") != nullptr;
  const EGLint configAttrs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(d, configAttrs, &config, 1, &count) || count < 1) return noteFailure("eglChooseConfig"), nullptr;
  const EGLint ctxAttrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, ctxAttrs);
  if (c == EGL_NO_CONTEXT) return noteFailure("eglCreateContext"), nullptr;
  std::shared_ptr<EAGLContext> ctx(new EAGLContext);
  ctx->api_ = api;
  ctx->display_ = d;
  ctx->context_ = c;
  if (!surfaceless) {
    const EGLint pbAttrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, config, pbAttrs);
    if (s == EGL_NO_SURFACE) return noteFailure("eglCreatePbufferSurface"), nullptr;
    ctx->surface_ = s;
  }
  return ctx;
}

EAGLContext::~EAGLContext() {
  if (context_ == nullptr) return;
  if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_ != nullptr) eglDestroySurface(display_, surface_);
  eglDestroyContext(display_, context_);
}

namespace {
// A thread that ends with a context current leaves it bound for good: the driver never frees a context still
// current somewhere, nor what it holds (its rasterizer threads, the display's workers). Every thread that binds
// one lets it go as it ends.
struct UnbindAtThreadEnd {
  ~UnbindAtThreadEnd() {
    const EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
  }
};
}  // namespace

bool EAGLContext::setCurrentContext(const std::shared_ptr<EAGLContext>& context) {
  if (context == nullptr) {
    EGLDisplay d = eglGetCurrentDisplay();
    if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    tCurrent.reset();
    return true;
  }
  EGLSurface s = context->surface_ != nullptr ? context->surface_ : EGL_NO_SURFACE;
  // A thread holding another window system's context (GLX) is refused with EGL_BAD_ACCESS.
  if (!eglMakeCurrent(context->display_, s, s, context->context_)) return noteFailure("eglMakeCurrent"), false;
  // Whichever of the binding and tCurrent goes first as the thread ends, the context is freed once both are gone.
  static thread_local UnbindAtThreadEnd unbind;
  (void)unbind;
  tCurrent = context;
  return true;
}

std::shared_ptr<EAGLContext> EAGLContext::currentContext() { return tCurrent; }

bool EAGLContext::renderbufferStorage(GLenum target, const std::shared_ptr<CAEAGLLayer>& layer) {
  if (target != GL_RENDERBUFFER || layer == nullptr || eglGetCurrentContext() != context_) return false;
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  if (name == 0) return false;
  const int w = int(layer->boundsWidth * layer->contentsScale), h = int(layer->boundsHeight * layer->contentsScale);
  if (w <= 0 || h <= 0) return false;
  while (glGetError() != GL_NO_ERROR) {  // errors of earlier calls are not this call's
  }
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
  if (glGetError() != GL_NO_ERROR) return false;
  std::lock_guard<std::mutex> g(lock_);
  for (auto it = storages_.begin(); it != storages_.end();) {  // forget buffers that were deleted
    it = (glIsRenderbuffer(it->renderbuffer) && it->renderbuffer != GLuint(name)) ? it + 1 : storages_.erase(it);
  }
  storages_.push_back({GLuint(name), w, h, layer});
  return true;
}

bool EAGLContext::presentRenderbuffer(GLenum target) {
  if (target != GL_RENDERBUFFER || eglGetCurrentContext() != context_) return false;
  GLint name = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &name);
  Storage storage;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& s : storages_)
      if (s.renderbuffer == GLuint(name)) storage = s;
  }
  auto layer = storage.layer.lock();
  if (layer == nullptr) return false;
  // Read through a frame buffer of our own so the caller's bindings stay as they were.
  GLint oldFb = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFb);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, GLuint(name));
  EAGLLayerContents c;
  c.width = storage.width;
  c.height = storage.height;
  {
    // Read into the storage of the picture before the last one: a live view presents 25 times a second, and a
    // fresh buffer each time (two, with the rows turned in a copy) was paged in anew at every picture.
    std::lock_guard<std::mutex> g(layer->lock_);
    c.rgba.swap(layer->spare_);
  }
  c.rgba.resize(size_t(c.width) * c.height * 4);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, c.rgba.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(oldFb));
  glDeleteFramebuffers(1, &fb);
  if (!ok) return false;
  const size_t row = size_t(c.width) * 4;
  // GL rows run bottom up; the layer's top down.
  for (int top = 0, bottom = c.height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(c.rgba.begin() + std::ptrdiff_t(size_t(top) * row),
                     c.rgba.begin() + std::ptrdiff_t(size_t(top + 1) * row),
                     c.rgba.begin() + std::ptrdiff_t(size_t(bottom) * row));
  std::lock_guard<std::mutex> g(layer->lock_);
  layer->spare_ = std::move(layer->contents_.rgba);
  layer->contents_ = std::move(c);
  ++layer->presents_;
  return true;
}
