/*
 * Keeps an off-screen drawable in step with a view that is resized on one thread and drawn on
 * another. Size changes are only noted under mu_; the next bindDrawable copies them to the layer
 * and rebuilds the GL buffers there. The drawing thread then draws and calls display, which leaves
 * the frame on the layer, and drawRect paints that copy without any GL call.
 */
#include "platform/gles/eagl_view.h"

#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"

// Virtual calls made while UIView is constructed cannot reach this class's boundsSizeChanged, so
// the first size is recorded here.
EAGLView::EAGLView(CGRect frame) : UIView(frame) {
  setClassName("EAGLView");
  std::lock_guard<std::mutex> lock(mu_);
  pendingWidth_ = frame.size.width;
  pendingHeight_ = frame.size.height;
  pendingScale_ = tv::gles::mainScreenScale();
}

EAGLView::~EAGLView() = default;

void EAGLView::setContext(const std::shared_ptr<EAGLContext>& context) {
  std::lock_guard<std::mutex> lock(mu_);
  // Setting the same context again keeps the buffers; a different one asks for a rebuild.
  if (context_ != context) sizeChanged_ = true;
  context_ = context;
}

std::shared_ptr<EAGLContext> EAGLView::context() const {
  std::lock_guard<std::mutex> lock(mu_);
  return context_;
}

void EAGLView::boundsSizeChanged(CGSize oldSize) {
  UIView::boundsSizeChanged(oldSize);
  CGSize now = bounds().size;
  std::lock_guard<std::mutex> lock(mu_);
  pendingWidth_ = now.width;
  pendingHeight_ = now.height;
  // The scale is read again only here, so a new screen scale takes effect with the next resize.
  pendingScale_ = tv::gles::mainScreenScale();
  sizeChanged_ = true;
}

bool EAGLView::bindDrawable() {
  std::shared_ptr<EAGLContext> ctx;
  bool rebuild;
  {
    // Size and flag are taken in one locked step, so a resize arriving later sets the flag again
    // for the next call. The lock ends before the GL work because deleteDrawable takes mu_ itself.
    std::lock_guard<std::mutex> lock(mu_);
    ctx = context_;
    rebuild = sizeChanged_;
    if (rebuild) {
      // The layer's geometry is only written here, on the drawing thread, so storage reads a steady size.
      eaglLayer_->boundsWidth = pendingWidth_;
      eaglLayer_->boundsHeight = pendingHeight_;
      eaglLayer_->contentsScale = pendingScale_;
      sizeChanged_ = false;
    }
  }
  if (!ctx || !EAGLContext::setCurrentContext(ctx)) return false;
  // A zero name also asks for a build: after deleteDrawable or a failed attempt the flag may
  // already be cleared.
  if (rebuild || framebuffer_ == 0) {
    deleteDrawable();
    // Truncated just as renderbufferStorage does, so both agree: 33.3 points at scale 2 give 66
    // pixels.
    int w = int(eaglLayer_->boundsWidth * eaglLayer_->contentsScale);
    int h = int(eaglLayer_->boundsHeight * eaglLayer_->contentsScale);
    if (w <= 0 || h <= 0) return false;
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &renderbuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
    if (!ctx->renderbufferStorage(GL_RENDERBUFFER, eaglLayer_)) {
      deleteDrawable();
      return false;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer_);
    std::lock_guard<std::mutex> lock(mu_);
    width_ = w;
    height_ = h;
    ++rebuilds_;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  std::lock_guard<std::mutex> lock(mu_);
  glViewport(0, 0, width_, height_);
  return true;
}

bool EAGLView::display() {
  auto ctx = context();
  // Presenting also fails unless the context is current on this thread, which bindDrawable sees
  // to.
  if (!ctx || renderbuffer_ == 0) return false;
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  return ctx->presentRenderbuffer(GL_RENDERBUFFER);
}

void EAGLView::deleteDrawable() {
  // Zero names are skipped, so a repeated call is harmless.
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
  framebuffer_ = renderbuffer_ = 0;
  std::lock_guard<std::mutex> lock(mu_);
  width_ = height_ = 0;
}

int EAGLView::drawableWidth() const {
  std::lock_guard<std::mutex> lock(mu_);
  return width_;
}

int EAGLView::drawableHeight() const {
  std::lock_guard<std::mutex> lock(mu_);
  return height_;
}

int EAGLView::rebuilds() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rebuilds_;
}

void EAGLView::drawRect(CGRect rect) {
  (void)rect;
  // This is a copy taken under the layer's lock, so a presentation meanwhile cannot alter it;
  // before the first one its size is 0 and nothing is drawn.
  EAGLLayerContents frame = eaglLayer_->contents();
  if (frame.width <= 0 || frame.height <= 0) return;
  auto image = UIImage::imageWithRGBA(frame.rgba.data(), frame.width, frame.height, frame.width * 4);
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (image && ctx) image->draw(ctx->cairo(), bounds());
}
