// The phone's EAGL context and layer on EGL: an OpenGL ES 2 context on Mesa (surfaceless, or a 1x1
// pbuffer where the driver lacks surfaceless contexts) and a layer whose render buffer lives off screen.
// Presenting copies the render buffer into the layer's contents, which tests read back or save as PNG.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum EAGLRenderingAPI { kEAGLRenderingAPIOpenGLES1 = 1, kEAGLRenderingAPIOpenGLES2 = 2 };

inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormatRGB565";

// What a presentation left on the layer: RGBA rows, top row first.
struct EAGLLayerContents {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // Saves the contents as an 8-bit RGB PNG; false when there are none or the file cannot be written.
  bool savePNG(const std::string& path) const;
  // Pixel (x, y) counted from the top left, as r, g, b, a.
  const uint8_t* pixel(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

class CAEAGLLayer {
 public:
  // Size in points; the drawable is bounds x contentsScale pixels.
  double boundsWidth = 0, boundsHeight = 0;
  double contentsScale = 1;
  bool opaque = false;
  bool retainedBacking = false;
  std::string colorFormat = kEAGLColorFormatRGBA8;

  // Storage is kept at 8 bits per channel whatever colour format is asked, so read-backs are exact.
  EAGLLayerContents contents() const;
  uint64_t presentCount() const;
  // For the drawing thread of a view that draws without the GL, a presentation as a render buffer's would be: the
  // picture in `rgba` (`width` x `height` pixels, top row first) becomes the contents, and `rgba` takes the storage
  // of the contents before, for the next picture to be drawn into. Nothing happens when the sizes disagree.
  void presentPixels(std::vector<uint8_t>& rgba, int width, int height);
  // A presentation that shows the contents as they stand (a render buffer drawn nothing new since).
  void presentAgain();

 private:
  friend class EAGLContext;
  mutable std::mutex lock_;
  EAGLLayerContents contents_;  // guarded by lock_
  std::vector<uint8_t> spare_;  // guarded by lock_; the pixels of the picture before, for the next to fill
  uint64_t presents_ = 0;       // guarded by lock_
};

class EAGLContext {
 public:
  // Null when EGL or an OpenGL ES context of that API cannot be had.
  static std::shared_ptr<EAGLContext> initWithAPI(EAGLRenderingAPI api);
  ~EAGLContext();
  EAGLContext(const EAGLContext&) = delete;
  EAGLContext& operator=(const EAGLContext&) = delete;

  // Makes the context current on the calling thread (null releases the thread's context).
  static bool setCurrentContext(const std::shared_ptr<EAGLContext>& context);
  static std::shared_ptr<EAGLContext> currentContext();

  EAGLRenderingAPI API() const { return api_; }
  // Gives the render buffer bound to GL_RENDERBUFFER storage of the layer's drawable size.
  bool renderbufferStorage(GLenum target, const std::shared_ptr<CAEAGLLayer>& layer);
  // Shows the bound render buffer on the layer it took its storage from.
  bool presentRenderbuffer(GLenum target);

 private:
  EAGLContext() = default;
  EAGLRenderingAPI api_ = kEAGLRenderingAPIOpenGLES2;
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;  // the 1x1 pbuffer when surfaceless contexts are missing
  struct Storage {
    GLuint renderbuffer = 0;
    int width = 0, height = 0;
    std::weak_ptr<CAEAGLLayer> layer;
  };
  std::mutex lock_;
  std::vector<Storage> storages_;  // guarded by lock_
};

namespace tv::gles {
// The main screen's scale (points to pixels); a setting, 1 unless a test or the host sets it.
double mainScreenScale();
void setMainScreenScale(double scale);
// Why the last context that could not be made or made current on this thread failed (an EGL error name, or
// empty when none failed).
std::string lastContextError();
// While set, every new context is refused as a driver without OpenGL ES would refuse it (for the tests of what
// a view without a context shows).
void setContextsRefused(bool refused);

// Where the video views convert and place their pictures. A GPU does it for next to nothing; a software rasteriser
// (Mesa's llvmpipe, softpipe or swrast on a machine without a GPU) spends several times what the same conversion
// costs on the processor, so there the views draw on the processor and only present through their layer.
enum class PictureDrawing { kAutomatic, kGL, kProcessor };
// A test's choice for the views made from now on; kAutomatic (the default) takes TOLLIVANE_PICTURE_DRAWING from
// the environment ("gl" or "processor") and otherwise asks the renderer.
void setPictureDrawing(PictureDrawing how);
// With a context current on the calling thread: whether a view made now draws its pictures on the processor.
bool picturesOnProcessor();
// With a context current on the calling thread: whether its renderer is a software rasteriser.
bool softwareRenderer();
}  // namespace tv::gles
