/*
 * Tracks the application's windows and its key window, lays them out in one shared pass on the
 * main run loop, and draws view trees to images or PNG files. The application holds windows
 * weakly, so something else must keep each one alive. The PNG functions build on renderView, which
 * does the layout and drawing.
 */
#include "platform/uikit/window.h"

#include <cstdio>
#include <fstream>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen().bounds()) {}
UIWindow::UIWindow(CGRect frame) : UIView("UIWindow", frame) {}
UIWindow::~UIWindow() = default;

void UIWindow::makeKeyAndVisible() {
  makeKeyWindow();
  setHidden(false);
}

void UIWindow::makeKeyWindow() {
  auto& app = UIApplication::sharedApplication();
  // The window must already be owned by a shared_ptr, otherwise shared_from_this throws; this
  // cannot run from a constructor.
  auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
  bool known = false;
  for (auto& w : app.windows_) known = known || w.lock() == self;
  if (!known) app.windows_.push_back(self);
  app.key_ = self;
}

bool UIWindow::isKeyWindow() const { return UIApplication::sharedApplication().key_.lock().get() == this; }

UIApplication& UIApplication::sharedApplication() {
  static UIApplication app;
  return app;
}

UIApplication::UIApplication() {
  // Every screen draws text: without its fonts the application does not start.
  tv::requireFonts();
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return key_.lock(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
  std::vector<std::shared_ptr<UIWindow>> out;
  // Destroyed windows are skipped, and the returned pointers keep the others alive while a caller
  // walks them.
  for (const auto& w : windows_)
    if (auto s = w.lock()) out.push_back(s);
  return out;
}

void UIApplication::reset() {
  windows_.clear();
  key_.reset();
  resetLifecycle();
  tv::forgetLayoutPass();
}

namespace tv {

namespace {
bool g_layoutPosted = false;  // main thread only
}

void forgetLayoutPass() { g_layoutPosted = false; }

void scheduleLayoutPass() {
  if (g_layoutPosted) return;
  g_layoutPosted = true;
  RunLoop::main().post([] {
    // Cleared before the layout, so a request made during it posts another pass instead of being
    // lost.
    g_layoutPosted = false;
    for (auto& w : UIApplication::sharedApplication().windows()) w->layoutIfNeeded();
  });
}

std::shared_ptr<UIImage> renderView(const std::shared_ptr<UIView>& view, double scale) {
  if (!view) return nullptr;
  // Done from the root and before the size is read, since an ancestor's layout can change this
  // view's bounds.
  view->rootView()->layoutIfNeeded();
  CGSize size = view->bounds().size;
  // Kept for the comparison below: when no new context opens, the current one is still the
  // caller's and must be neither drawn into nor ended.
  CGContextRef outer = UIGraphicsGetCurrentContext();
  UIGraphicsBeginImageContextWithOptions(size, false, scale);
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  std::shared_ptr<UIImage> image;
  if (ctx && ctx != outer) {  // a zero size opens no context
    view->layer()->renderInContext(ctx);
    image = tv::endImageContextTakingImage();
  }
  return image;
}

std::vector<uint8_t> renderViewToPNG(const std::shared_ptr<UIView>& view, double scale) {
  return UIImagePNGRepresentation(renderView(view, scale));
}

bool renderViewToPNGFile(const std::shared_ptr<UIView>& view, const std::string& path, double scale) {
  auto png = renderViewToPNG(view, scale);
  if (png.empty()) return false;
  // Written beside the target, then renamed, so a write that fails here leaves an existing file at
  // path untouched; for a.png the bytes go to a.png.tmp first.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool renderKeyWindowToPNGFile(const std::string& path) {
  auto w = UIApplication::sharedApplication().keyWindow();
  return w && renderViewToPNGFile(w, path);
}

}  // namespace tv
