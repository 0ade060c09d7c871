/*
 * Keeps a drawing surface whose size can change on one thread while another draws into it. The
 * size lives twice: in the view's own geometry and in frame_, the copy under lock_ that the
 * drawing reads. A change of size from either side updates frame_ and then raises isChangeFrame_
 * through layoutSubviews. The GL buffers themselves are deleted and created by separate calls,
 * made where the context is current.
 */
#include "NPlayer/view/MyUIView.h"

#include <cstdio>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/image.h"

namespace {
CGRect toCG(const QLORect& r) { return CGRectMake(r.x, r.y, r.width, r.height); }
}  // namespace

MyUIView::MyUIView() : UIView(CGRectZero) { setClassName("MyUIView"); }

std::shared_ptr<MyUIView> MyUIView::initWithFrame(const QLORect& frame) {
  auto view = std::make_shared<MyUIView>();
  {
    // The lock ends with this block because boundsSizeChanged takes the same mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> g(view->lock_);
    view->frame_ = frame;  // first, so taking the frame below asks for no rebuild
  }
  view->UIView::setFrame(toCG(frame));
  view->setUserInteractionEnabled(false);  // taps go to the tile beneath
  view->setOpaque(true);
  view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  std::lock_guard<std::mutex> g(view->lock_);
  view->layer_->opaque = true;
  view->layer_->retainedBacking = false;
  view->layer_->colorFormat = kEAGLColorFormatRGB565;
  view->contentScaleFactor_ = tv::gles::mainScreenScale();
  view->layer_->contentsScale = view->contentScaleFactor_;
  view->layer_->boundsWidth = frame.width;
  view->layer_->boundsHeight = frame.height;
  view->eaglContext_ = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
  // On failure the only reference to the view is dropped here, so the caller gets null and no
  // half-built surface.
  if (view->eaglContext_ == nullptr || !EAGLContext::setCurrentContext(view->eaglContext_)) return nullptr;
  view->isChangeFrame_ = false;
  return view;
}

QLORect MyUIView::frame() const {
  std::lock_guard<std::mutex> g(lock_);
  return frame_;
}

QLORect MyUIView::bounds() const {
  std::lock_guard<std::mutex> g(lock_);
  return {0, 0, frame_.width, frame_.height};
}

void MyUIView::setFrame(const QLORect& frame) {
  bool resized;
  {
    std::lock_guard<std::mutex> g(lock_);
    // A plain move needs no new buffers: 320 x 180 going from (0, 0) to (10, 0) gives false, while
    // 320 x 180 to 640 x 360 gives true.
    resized = frame.width != frame_.width || frame.height != frame_.height;
    frame_ = frame;
  }
  // Called with lock_ released, as the layout path takes it again.
  if (resized) layoutSubviews();
  // The view's own geometry belongs to the main thread; the locked copy above already serves the drawing.
  if (tv::RunLoop::main().isMainThread()) {
    UIView::setFrame(toCG(frame));
    return;
  }
  // A weak reference, so a queued update does not keep a dropped view alive.
  std::weak_ptr<UIView> weak = weak_from_this();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto self = std::static_pointer_cast<MyUIView>(weak.lock());
    // Reads the frame when the block runs, not when it was queued, so after several quick calls
    // each block applies the latest one.
    if (self) self->UIView::setFrame(toCG(self->frame()));
  });
}

void MyUIView::boundsSizeChanged(CGSize oldSize) {
  UIView::boundsSizeChanged(oldSize);
  // A resize from the view tree (a superview's autoresizing, a screen's layout) reaches the surface too.
  const CGRect f = UIView::frame();
  bool resized;
  {
    std::lock_guard<std::mutex> g(lock_);
    // When the resize began in setFrame, frame_ already holds the new size, so this is false and
    // no second rebuild is requested. A difference means that the view tree made the change.
    resized = f.size.width != frame_.width || f.size.height != frame_.height;
    if (resized) frame_ = {f.origin.x, f.origin.y, f.size.width, f.size.height};
  }
  if (resized) layoutSubviews();
}

void MyUIView::layoutSubviews() {
  if (tv::RunLoop::main().isMainThread()) UIView::layoutSubviews();
  std::weak_ptr<UIView> weak = weak_from_this();
  // The flag is raised later on another thread, so a caller may still read isChangeFrame() as
  // false right after layoutSubviews returns.
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    auto self = std::static_pointer_cast<MyUIView>(weak.lock());
    if (self == nullptr) return;
    {
      std::lock_guard<std::mutex> g(self->lock_);
      self->isChangeFrame_ = true;
    }
    std::printf("first--------pushing\n");
  });
}

bool MyUIView::createFrameAndRenderBuffer() {
  if (eaglContext_ == nullptr) return false;
  QLORect b = bounds();
  layer_->boundsWidth = b.width;  // the layer follows the view's bounds
  layer_->boundsHeight = b.height;
  // Overwrites both stored names, so existing buffers must go through destoryFrameAndRenderBuffer
  // first or their names are lost.
  glGenFramebuffers(1, &framebuffer_);
  glGenRenderbuffers(1, &renderBuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer_);
  // A storage failure is only logged; the completeness check below decides the result.
  if (!eaglContext_->renderbufferStorage(GL_RENDERBUFFER, layer_)) std::printf("attach渲染缓冲区失败\n");
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderBuffer_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::printf("创建缓冲区错误 0x%x\n", status);
    // Both names stay stored on this path, so destoryFrameAndRenderBuffer can still delete them.
    return false;
  }
  return true;
}

void MyUIView::takeDrawableSize(int* width, int* height) {
  QLORect b = bounds();
  layer_->boundsWidth = b.width;
  layer_->boundsHeight = b.height;
  // Fractions are cut off: 100.4 points at scale 2 give 200 pixels. One side without pixels makes
  // both results 0.
  const int w = int(layer_->boundsWidth * layer_->contentsScale), h = int(layer_->boundsHeight * layer_->contentsScale);
  const bool empty = w <= 0 || h <= 0;
  *width = empty ? 0 : w;
  *height = empty ? 0 : h;
}

void MyUIView::destoryFrameAndRenderBuffer() {
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  if (renderBuffer_ != 0) glDeleteRenderbuffers(1, &renderBuffer_);
  // Zeroed names make a repeated call do nothing.
  framebuffer_ = 0;
  renderBuffer_ = 0;
}

bool MyUIView::isChangeFrame() const {
  std::lock_guard<std::mutex> g(lock_);
  return isChangeFrame_;
}

void MyUIView::setIsChangeFrame(bool changed) {
  std::lock_guard<std::mutex> g(lock_);
  isChangeFrame_ = changed;
}

void MyUIView::drawRect(CGRect rect) {
  (void)rect;
  EAGLLayerContents picture = layer_->contents();
  // Without a picture there is nothing to draw, so the view's area is left as it was.
  if (picture.width <= 0 || picture.height <= 0) return;
  // An opaque layer shows its colours whatever alpha the drawing left (the shaders leave 0).
  if (layer_->opaque)
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
  // Rows are tightly packed, four bytes to a pixel, hence the stride of width * 4.
  auto image = UIImage::imageWithRGBA(picture.rgba.data(), picture.width, picture.height, picture.width * 4);
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  // Uses the view's own bounds, not the locked copy.
  if (image && ctx) image->draw(ctx->cairo(), UIView::bounds());
}
