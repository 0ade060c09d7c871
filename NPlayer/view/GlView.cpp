/*
 * Passes decoded planes and layout calls to one QLO handle, opened in initGlView and closed in
 * closeOpenglView. Once the handle is null, the calls that need it return early, so a late picture
 * draws nothing.
 */
#include "NPlayer/view/GlView.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> gScaleCycle{0};
}

std::shared_ptr<GlView> GlView::initGlView() {
  auto view = std::make_shared<GlView>();
  view->GLhandle = QLO_Open();
  std::printf("GLhandle====%d\n", view->GLhandle != nullptr ? 1 : 0);
  view->_kxOpenGLView = QLO_GetView(view->GLhandle);
  return view;
}

void GlView::updateDecoderFrame(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (GLhandle == nullptr) return;
  QLO_ViewPort(GLhandle, left, top, width, height);
}

int32_t GlView::renderViewImageBufferY(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t yPitch,
                                       int32_t uPitch, int32_t width, int32_t height, int32_t decoderResult) {
  if (GLhandle == nullptr) return _changeFrame;
  QLO_Picture pic;
  pic.pY = y;
  pic.nYPitch = yPitch;
  pic.pU = u;
  pic.nUPitch = uPitch;
  pic.pV = v;
  pic.nVPitch = uPitch;
  pic.nWidth = width;
  pic.nHeight = height;
  pic.nDecodeResult = decoderResult;
  // Only a result of 2 is stored; other results leave _changeFrame as it was, so a 2 is returned
  // for later pictures too until setChangeFrame resets it.
  if (QLO_Render(GLhandle, &pic) == 2) {
    _changeFrame = 2;
    std::printf("six-------%d\n", _changeFrame);
  }
  return _changeFrame;
}

void GlView::hiddenWithOpenGLView(bool twice) {
  if (GLhandle == nullptr) return;
  QLO_SetViewCount(GLhandle, twice ? 2 : 1);
}

void GlView::clearVideo() {
  if (GLhandle == nullptr) return;
  QLO_Clear(GLhandle);
}

void GlView::closeOpenglView() {
  if (GLhandle == nullptr) return;
  QLO_Close(GLhandle);
  // Makes a second close, such as the destructor's after an explicit one, stop at the check above.
  GLhandle = nullptr;
}

void GlView::setScaleToLargestWithCenter() {
  scaleMode_ = 1;
  int cur = gScaleCycle.load();
  // A failed exchange reloads cur, so the step is taken from the newest value and no concurrent
  // step is lost; 3 wraps to 0.
  while (!gScaleCycle.compare_exchange_weak(cur, (cur + 1) % 4)) {
  }
}

int GlView::scaleCycle() { return gScaleCycle.load(); }
