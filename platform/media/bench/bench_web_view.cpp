// Figure of the web view: a page loaded from a loopback server to the first picture of it the view shows,
// beside the same page loaded and drawn by the browser engine alone (its own view and display backend,
// no main-loop hops, no copies), measured in the same run. The engine can live on one thread of a process
// only, so the anchor runs in a child process started by this one (`--anchor URL COUNT`).
#include <cairo.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/media/web_view.h"
#include "testkit/bench/bench_args.h"
#include "testkit/foundation/http_server.h"
#include "testkit/platform3/bench_stats.h"

namespace {

constexpr int kLoads = 15;
// A green box in the top-left corner over a red body, so red in the bottom-right pixel shows that
// the page itself was drawn, not a blank view.
const char* kPage =
    "<html><body style='margin:0;background:#ff0000'><div style='width:100px;height:50px;background:#00ff00'>"
    "</div></body></html>";

using Clock = std::chrono::steady_clock;

// Middle value and 99th percentile of a sorted copy. With 15 loads the indices are 7 and 14 (15 *
// 99 / 100 is 14 in integers), so the second figure is then the slowest load.
tk::BenchStats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {0, 0};
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// The anchor: one engine view per load on this thread's main context, timed to the first frame whose
// bottom-right pixel has the page's red.
struct Anchor {
  // The frame callback gets just this struct, and needs the exportable to hand the buffer back.
  wpe_view_backend_exportable_fdo* exportable = nullptr;
  bool red = false;
};

// Prints one line per counted load for the parent to read from the pipe: milliseconds, or -1 when
// no red frame came within the time limit. A failed start prints nothing, which the parent sees as
// too few values.
int runAnchor(const std::string& url, int count) {
  if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1") || !wpe_fdo_initialize_shm()) return 1;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  for (int i = 0; i < count + 1; ++i) {
    Anchor a;
    static const wpe_view_backend_exportable_fdo_client client = {
        nullptr, nullptr,
        [](void* d, wpe_fdo_shm_exported_buffer* buffer) {
          auto* a = static_cast<Anchor*>(d);
          wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
          const int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
          // Last row, last pixel, four bytes each: in a 400x240 buffer with a stride of 1600 that
          // is 239 * 1600 + 399 * 4 = 383996. The bytes lie blue, green, red, so p[2] is the red
          // one.
          const auto* p = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm)) +
                          size_t(h - 1) * size_t(wl_shm_buffer_get_stride(shm)) + size_t(w - 1) * 4;
          a->red = a->red || (p[2] == 0xFF && p[1] == 0 && p[0] == 0);
          wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(a->exportable, buffer);
          // Lets the engine go on to its next frame; without it a first frame that is still blank
          // would be the last.
          wpe_view_backend_exportable_fdo_dispatch_frame_complete(a->exportable);
        },
        nullptr, nullptr};
    a.exportable = wpe_view_backend_exportable_fdo_create(&client, &a, 200, 120);
    wpe_view_backend* backend = wpe_view_backend_exportable_fdo_get_view_backend(a.exportable);
    wpe_view_backend_dispatch_set_device_scale_factor(backend, 2);
    wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible | wpe_view_activity_state_in_window);
    // The view backend takes over the exportable and destroys it through this callback, so
    // dropping the view below frees it too.
    auto* viewBackend = webkit_web_view_backend_new(
        backend,
        [](gpointer e) { wpe_view_backend_exportable_fdo_destroy(static_cast<wpe_view_backend_exportable_fdo*>(e)); },
        a.exportable);
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, "web-context", context, nullptr));
    // Timed from the load request, with the view already made, as in the loop over WKWebView in
    // main.
    const auto t0 = Clock::now();
    webkit_web_view_load_uri(view, url.c_str());
    while (!a.red && Clock::now() - t0 < std::chrono::seconds(20)) g_main_context_iteration(nullptr, TRUE);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (i > 0) std::printf("%.3f\n", a.red ? ms : -1.0);  // the first load starts the engine's processes
    g_object_unref(view);
    // Gives teardown work a chance to run before the next load is timed; the bound of 50 keeps a
    // context that is always busy from holding the run here.
    for (int k = 0; k < 50 && g_main_context_pending(nullptr); ++k) g_main_context_iteration(nullptr, FALSE);
  }
  g_object_unref(context);
  g_object_unref(data);
  return 0;
}

}  // namespace

TK_BENCH_USAGE(
    "[--anchor URL COUNT]",
    "  --anchor URL COUNT  the anchor alone: COUNT loads of URL by the engine (the child process the bench starts)\n");

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--anchor") == 0) return runAnchor(argv[2], std::atoi(argv[3]));
  tk::HttpServer server;
  server.route("GET", "/page", tk::HttpServer::Response{200, {{"Content-Type", "text/html"}}, kPage});
  const std::string url = server.url("/page");

  std::vector<double> anchor;
  const std::string command = std::string("'") + argv[0] + "' --anchor '" + url + "' " + std::to_string(kLoads);
  if (FILE* child = popen(command.c_str(), "r")) {
    double ms;
    while (std::fscanf(child, "%lf", &ms) == 1)
      if (ms >= 0) anchor.push_back(ms);
    // Waits for the child to exit, so its engine does not compete with the loads timed next.
    pclose(child);
  }

  auto& loop = tv::RunLoop::main();
  loop.bindToCurrentThread();
  std::vector<double> ours;
  // One load more than is counted, as in the anchor: the first is not recorded.
  for (int i = 0; i < kLoads + 1; ++i) {
    auto web = std::make_shared<WKWebView>(CGRectMake(0, 0, 200, 120));
    auto red = [&] {
      auto image = web->contentsImage();
      if (!image) return false;
      cairo_surface_t* s = image->surface();
      // Cairo needs pending drawing flushed before the pixel memory is read directly.
      cairo_surface_flush(s);
      const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
      const uint8_t* p = cairo_image_surface_get_data(s) + size_t(h - 1) * size_t(cairo_image_surface_get_stride(s)) +
                         size_t(w - 1) * 4;
      return p[2] == 0xFF && p[1] == 0 && p[0] == 0;
    };
    const auto t0 = Clock::now();
    web->loadRequest(NSURLRequest(url));
    const bool ok = loop.runUntil(red, 20'000'000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (i > 0 && ok) ours.push_back(ms);
    // The view goes and its remaining work runs here, outside the next load's timing.
    web.reset();
    loop.runUntilIdle();
  }
  if (anchor.size() < size_t(kLoads) || ours.size() < size_t(kLoads))
    std::printf("warning: %zu of %d engine-alone loads and %zu of %d view loads drew the page\n", anchor.size(), kLoads,
                ours.size(), kLoads);
  tk::benchLine("web page to first drawn picture", stats(ours), stats(anchor));
  return 0;
}
