// Figures of the web pages, each against its anchor measured in the same run:
//  - pushing the in-app web page of a loopback page until the engine's first drawn frame of it, against a bare
//    web view of the same size loading the same page;
//  - opening the log show page on a 5 MB log (read, decoded, laid out and drawn once), time and memory, against
//    a plain text view showing the same text.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/DEMONavigationController.h"
#include "app/web/HVWebViewController.h"
#include "app/web/QLKLogListViewController.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/web_view.h"
#include "platform/uikit/bench/timing.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text_view.h"
#include "platform/uikit/window.h"
#include "testkit/bench/bench_args.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/bench_pictures.h"

namespace {

using bench::sample;
using bench::Stats;
namespace fs = std::filesystem;

bool runUntil(const std::function<bool()>& done, double seconds = 30) {
  return tv::RunLoop::main().runUntil(done, int64_t(seconds * 1e6));
}

// Heap in use, in KiB (what a page holds while it is shown); the resident size where the allocator keeps no
// such count (the sanitizer builds).
long heapKiB() {
  const struct mallinfo2 m = mallinfo2();
  const long heap = long((m.uordblks + m.hblkhd) / 1024);
  if (heap > 0) return heap;
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A plain page showing the same text.
class PlainText : public UIViewController {
 public:
  explicit PlainText(std::string text) : text_(std::move(text)) {}
  void viewDidLoad() override {
    const CGSize s = view()->bounds().size;
    view_ = std::make_shared<UITextView>(CGRectMake(0, 0, s.width, s.height - 64));
    view_->setFont(UIFont::systemFontOfSize(14));
    view_->editable = false;
    view_->setText(text_);
    view()->addSubview(view_);
  }

 private:
  std::string text_;
  std::shared_ptr<UITextView> view_;
};

}  // namespace

int main() {
  if (!tk::useBenchBundle()) return 1;
  std::string folder = tk::bench::folderTemplate("tollivane-bench-web");
  if (!mkdtemp(folder.data())) return 1;
  setenv("TOLLIVANE_HOME", folder.c_str(), 1);
  UIScreen::setProfile("iPhone6");
  tv::RunLoop::main().bindToCurrentThread();
  tv::sandbox::prepare();
  auto window = std::make_shared<UIWindow>();
  window->makeKeyAndVisible();
  auto nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  window->setRootViewController(nav);
  tv::RunLoop::main().runUntilIdle();

  tk::HttpServer server;
  std::string body = "<html><head><title>Cloud storage</title></head><body style='margin:0'>";
  for (int i = 0; i < 40; ++i) body += "<p style='margin:8px'>Plan " + std::to_string(i) + ": 7 days of recordings</p>";
  server.route("GET", "/page", tk::HttpServer::Response{200, {{"Content-Type", "text/html"}}, body + "</body></html>"});
  // The engine starts its processes with the first view: once, before either side is timed.
  {
    auto warm = std::make_shared<WKWebView>(CGRectMake(0, 0, 375, 603));
    window->addSubview(warm);
    warm->loadRequest(NSURLRequest(server.url("/page")));
    runUntil([&] { return warm->framesDrawn() > 0; }, 60);
    warm->removeFromSuperview();
  }
  const Stats page = sample(15, [&] {
    auto p = std::make_shared<HVWebViewController>();
    p->link = NSURLRequest(server.url("/page"));
    nav->pushViewController(p, false);
    runUntil([&] { return p->wkWebView && p->wkWebView->framesDrawn() > 0; });
    nav->popToRootViewControllerAnimated(false);
    tv::RunLoop::main().runUntilIdle();
  });
  const Stats engine = sample(15, [&] {
    auto w = std::make_shared<WKWebView>(CGRectMake(0, 0, 375, 539));
    window->addSubview(w);
    w->loadRequest(NSURLRequest(server.url("/page")));
    runUntil([&] { return w->framesDrawn() > 0; });
    w->removeFromSuperview();
  });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("web page push to first drawn frame", page, engine);

  // A 5 MB log of account lines.
  std::string log = "AccountLOGPath.md";
  while (log.size() < 5u << 20) log += "\n[2026-12-18 10:00:00][NET]NetWaitRead ret = 2 rid[01] WaitSend OK";
  tv::writeFileAtomically(tv::sandbox::documents() + "/AccountLOGPath.md", log);
  // Each side opens once untimed first, so neither gains from memory the other's first run took.
  auto openShow = [&](long* held) {
    const long before = heapKiB();
    auto p = std::make_shared<QLKLogShowViewController>();
    p->strLogPath = "AccountLOGPath.md";
    nav->pushViewController(p, false);
    tv::RunLoop::main().runUntilIdle();
    tv::renderView(window);
    if (held) *held = std::max(*held, heapKiB() - before);
    nav->popToRootViewControllerAnimated(false);
    tv::RunLoop::main().runUntilIdle();
  };
  auto openPlain = [&](long* held) {
    const long before = heapKiB();
    auto p = std::make_shared<PlainText>(log);
    nav->pushViewController(p, false);
    tv::RunLoop::main().runUntilIdle();
    tv::renderView(window);
    if (held) *held = std::max(*held, heapKiB() - before);
    nav->popToRootViewControllerAnimated(false);
    tv::RunLoop::main().runUntilIdle();
  };
  openShow(nullptr);
  openPlain(nullptr);
  long showKiB = 0, plainKiB = 0;
  const Stats show = sample(5, [&] { openShow(&showKiB); });
  const Stats plain = sample(5, [&] { openPlain(&plainKiB); });
  if (!tk::benchPicturesFound()) std::_Exit(1);
  bench::line("log show page, 5 MB log, open", show, plain);
  std::printf("%-44s page %ld KiB   anchor %ld KiB   ratio=%7.1fx\n", "log show page, 5 MB log, heap held", showKiB,
              plainKiB, plainKiB > 0 ? double(showKiB) / double(plainKiB) : 0.0);

  nav.reset();
  window.reset();
  fs::remove_all(folder);
  return 0;
}
