#include "platform/media/web_view.h"

#include <cairo.h>
#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/process_end.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/url_session.h"
#include "platform/loader/lazy_library.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/screen.h"

namespace tv::media {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string decodeEntities(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string name = s.substr(i + 1, semi - i - 1);
    static const std::pair<const char*, const char*> named[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    bool done = false;
    for (auto& [n, v] : named)
      if (name == n) {
        out += v;
        done = true;
      }
    if (!done && name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string digits = name.substr(hex ? 2 : 1);
      if (!digits.empty() && digits.size() <= 7 && std::all_of(digits.begin(), digits.end(), [&](unsigned char c) {
            return hex ? std::isxdigit(c) : std::isdigit(c);
          })) {
        const uint32_t cp = uint32_t(std::stoul(digits, nullptr, hex ? 16 : 10));
        tv::appendUtf8(out, cp == 0 ? 0xFFFD : cp);  // a NUL entity is not a character
        done = true;
      }
    }
    if (!done) {
      out += s[i];
      continue;
    }
    i = semi;
  }
  return out;
}

}  // namespace

std::string htmlTitle(const std::string& html) {
  std::string l = lower(html);
  size_t open = l.find("<title");
  while (open != std::string::npos && open + 6 < l.size() && l[open + 6] != '>' &&
         !std::isspace((unsigned char)l[open + 6]))
    open = l.find("<title", open + 6);
  if (open == std::string::npos) return "";
  size_t start = l.find('>', open);
  if (start == std::string::npos) return "";
  size_t end = l.find("</title", start);
  if (end == std::string::npos) return "";
  std::string text = decodeEntities(html.substr(start + 1, end - start - 1));
  std::string out;
  bool space = false;
  for (unsigned char c : text) {
    if (std::isspace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += char(c);
  }
  return out;
}

}  // namespace tv::media

// ---- The engine's libraries -----------------------------------------------------------------------------------

// The engine and what it stands on (libwpe and its shared-memory backend, libsoup, GIO, GObject, GLib,
// wayland-server) are opened when something first needs the engine, not linked: linked, the engine's hundred
// libraries are loaded and relocated before every process's main, although most launches never show a page.
// Every function of theirs this file calls is here, with the library it lives in; the GLib casts and signal
// macros call functions too, so they are written out below through this table.
#define TV_WEB_FUNCTIONS(X)                                                    \
  X(glib, g_clear_error)                                                       \
  X(glib, g_date_time_new_from_unix_utc)                                       \
  X(glib, g_date_time_to_unix)                                                 \
  X(glib, g_date_time_unref)                                                   \
  X(glib, g_error_free)                                                        \
  X(glib, g_free)                                                              \
  X(glib, g_idle_source_new)                                                   \
  X(glib, g_list_free_full)                                                    \
  X(glib, g_main_loop_new)                                                     \
  X(glib, g_main_loop_quit)                                                    \
  X(glib, g_main_loop_run)                                                     \
  X(glib, g_main_loop_unref)                                                   \
  X(glib, g_quark_to_string)                                                   \
  X(glib, g_source_attach)                                                     \
  X(glib, g_source_set_callback)                                               \
  X(glib, g_source_set_priority)                                               \
  X(glib, g_source_unref)                                                      \
  X(glib, g_timeout_add)                                                       \
  X(glib, g_timeout_add_full)                                                  \
  X(gobject, g_object_new)                                                     \
  X(gobject, g_object_ref)                                                     \
  X(gobject, g_object_unref)                                                   \
  X(gobject, g_signal_connect_data)                                            \
  X(gobject, g_signal_handlers_disconnect_matched)                             \
  X(gobject, g_type_check_instance_cast)                                       \
  X(gio, g_tls_certificate_is_same)                                            \
  X(gio, g_tls_certificate_new_from_file)                                      \
  X(soup, soup_cookie_free)                                                    \
  X(soup, soup_cookie_get_domain)                                              \
  X(soup, soup_cookie_get_expires)                                             \
  X(soup, soup_cookie_get_http_only)                                           \
  X(soup, soup_cookie_get_name)                                                \
  X(soup, soup_cookie_get_path)                                                \
  X(soup, soup_cookie_get_secure)                                              \
  X(soup, soup_cookie_get_value)                                               \
  X(soup, soup_cookie_new)                                                     \
  X(soup, soup_cookie_set_expires)                                             \
  X(soup, soup_cookie_set_http_only)                                           \
  X(soup, soup_cookie_set_secure)                                              \
  X(soup, soup_message_headers_replace)                                        \
  X(wayland, wl_shm_buffer_begin_access)                                       \
  X(wayland, wl_shm_buffer_end_access)                                         \
  X(wayland, wl_shm_buffer_get_data)                                           \
  X(wayland, wl_shm_buffer_get_format)                                         \
  X(wayland, wl_shm_buffer_get_height)                                         \
  X(wayland, wl_shm_buffer_get_stride)                                         \
  X(wayland, wl_shm_buffer_get_width)                                          \
  X(wpe, wpe_loader_init)                                                      \
  X(wpe, wpe_view_backend_add_activity_state)                                  \
  X(wpe, wpe_view_backend_dispatch_pointer_event)                              \
  X(wpe, wpe_view_backend_dispatch_set_device_scale_factor)                    \
  X(wpe, wpe_view_backend_dispatch_set_size)                                   \
  X(fdo, wpe_fdo_initialize_shm)                                               \
  X(fdo, wpe_fdo_shm_exported_buffer_get_shm_buffer)                           \
  X(fdo, wpe_view_backend_exportable_fdo_create)                               \
  X(fdo, wpe_view_backend_exportable_fdo_destroy)                              \
  X(fdo, wpe_view_backend_exportable_fdo_dispatch_frame_complete)              \
  X(fdo, wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer) \
  X(fdo, wpe_view_backend_exportable_fdo_get_view_backend)                     \
  X(webkit, jsc_value_is_string)                                               \
  X(webkit, jsc_value_is_undefined)                                            \
  X(webkit, jsc_value_to_json)                                                 \
  X(webkit, jsc_value_to_string)                                               \
  X(webkit, webkit_back_forward_list_get_back_item)                            \
  X(webkit, webkit_back_forward_list_item_get_uri)                             \
  X(webkit, webkit_cookie_manager_add_cookie)                                  \
  X(webkit, webkit_cookie_manager_add_cookie_finish)                           \
  X(webkit, webkit_cookie_manager_get_cookies)                                 \
  X(webkit, webkit_cookie_manager_get_cookies_finish)                          \
  X(webkit, webkit_cookie_manager_get_type)                                    \
  X(webkit, webkit_javascript_result_get_js_value)                             \
  X(webkit, webkit_javascript_result_unref)                                    \
  X(webkit, webkit_navigation_action_get_navigation_type)                      \
  X(webkit, webkit_navigation_action_get_request)                              \
  X(webkit, webkit_navigation_action_is_redirect)                              \
  X(webkit, webkit_navigation_policy_decision_get_navigation_action)           \
  X(webkit, webkit_navigation_policy_decision_get_type)                        \
  X(webkit, webkit_network_error_quark)                                        \
  X(webkit, webkit_policy_decision_get_type)                                   \
  X(webkit, webkit_policy_decision_ignore)                                     \
  X(webkit, webkit_policy_decision_use)                                        \
  X(webkit, webkit_uri_request_get_http_headers)                               \
  X(webkit, webkit_uri_request_get_uri)                                        \
  X(webkit, webkit_uri_request_new)                                            \
  X(webkit, webkit_web_context_allow_tls_certificate_for_host)                 \
  X(webkit, webkit_web_context_get_website_data_manager)                       \
  X(webkit, webkit_web_context_new_with_website_data_manager)                  \
  X(webkit, webkit_web_view_backend_new)                                       \
  X(webkit, webkit_web_view_can_go_back)                                       \
  X(webkit, webkit_web_view_get_back_forward_list)                             \
  X(webkit, webkit_web_view_get_estimated_load_progress)                       \
  X(webkit, webkit_web_view_get_title)                                         \
  X(webkit, webkit_web_view_get_tls_info)                                      \
  X(webkit, webkit_web_view_get_type)                                          \
  X(webkit, webkit_web_view_get_uri)                                           \
  X(webkit, webkit_web_view_go_back)                                           \
  X(webkit, webkit_web_view_load_html)                                         \
  X(webkit, webkit_web_view_load_request)                                      \
  X(webkit, webkit_web_view_reload)                                            \
  X(webkit, webkit_web_view_run_javascript)                                    \
  X(webkit, webkit_web_view_run_javascript_finish)                             \
  X(webkit, webkit_web_view_stop_loading)                                      \
  X(webkit, webkit_website_data_manager_get_cookie_manager)                    \
  X(webkit, webkit_website_data_manager_new_ephemeral)

// GObject's typed form of g_object_ref would expand the name below; the plain function is what the table holds.
#undef g_object_ref

namespace {
namespace tvweb {

struct Table {
#define TV_WEB_SLOT(lib, name) decltype(&::name) name = nullptr;
  TV_WEB_FUNCTIONS(TV_WEB_SLOT)
#undef TV_WEB_SLOT
};

// In the order they need each other. The names are the libraries' ABI names: another one is another ABI.
enum Library : size_t { glib, gobject, gio, soup, wayland, wpe, fdo, webkit };
enum Function : size_t {
#define TV_WEB_INDEX(lib, name) f_##name,
  TV_WEB_FUNCTIONS(TV_WEB_INDEX)
#undef TV_WEB_INDEX
};

Table g_table;

std::string fill(const tv::LazyLibrary& l) {
#define TV_WEB_FILL(lib, name) g_table.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_WEB_FUNCTIONS(TV_WEB_FILL)
#undef TV_WEB_FILL
  return "";
}

tv::LazyLibrary& library() {
  static tv::LazyLibrary l(
      "web engine",
      {"libglib-2.0.so.0", "libgobject-2.0.so.0", "libgio-2.0.so.0", "libsoup-3.0.so.0", "libwayland-server.so.0",
       "libwpe-1.0.so.1", "libWPEBackend-fdo-1.0.so.1", "libWPEWebKit-1.1.so.0"},
      {
#define TV_WEB_SYMBOL(lib, name) {lib, #name},
          TV_WEB_FUNCTIONS(TV_WEB_SYMBOL)
#undef TV_WEB_SYMBOL
      },
      fill);
  return l;
}

// The opened table; a call before a successful load ends the program with the reason (the engine's own calls
// all come after the engine started, which needs the load).
const Table& table() {
  library().require();
  return g_table;
}

// tvweb::webkit_web_view_load_request(...) and so on: the same call, through the table.
#define TV_WEB_CALL(lib, name)                                          \
  template <class... A>                                                 \
  inline auto name(A&&... a)->decltype(::name(std::forward<A>(a)...)) { \
    return table().name(std::forward<A>(a)...);                         \
  }
TV_WEB_FUNCTIONS(TV_WEB_CALL)
#undef TV_WEB_CALL

// G_TYPE_CHECK_INSTANCE_CAST: `instance` as a `T`, checked against `type` as the engine's cast macros do.
template <class T>
T* as(GType type, gpointer instance) {
  return reinterpret_cast<T*>(tvweb::g_type_check_instance_cast(static_cast<GTypeInstance*>(instance), type));
}

// g_signal_connect.
gulong connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
  return tvweb::g_signal_connect_data(instance, signal, handler, data, nullptr, GConnectFlags(0));
}

}  // namespace tvweb
}  // namespace

namespace tv::media {
bool webEngineLoaded() { return tvweb::library().loaded(); }
namespace detail {
void setWebEngineFileForTest(const char* file) { tvweb::library().setFileForTest(tvweb::webkit, file); }
}  // namespace detail
}  // namespace tv::media

namespace tv::media {
namespace {

// The engine's thread: it owns GLib's default main context, where the engine and its display backend run.
class Engine {
 public:
  static Engine& shared() {
    static Engine engine;
    return engine;
  }
  bool ok() const { return ok_; }
  // Runs `task` on the engine thread, in posting order (any thread).
  void post(std::function<void()> task) {
    GSource* source = tvweb::g_idle_source_new();
    tvweb::g_source_set_priority(source, G_PRIORITY_DEFAULT);
    tvweb::g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    tvweb::g_source_attach(source, nullptr);
    tvweb::g_source_unref(source);
  }
  WebKitWebContext* context() const { return context_; }  // engine thread
  // Hands the certificates that a setting trusts for one host each (tv::trustCertificateForHost) to the context,
  // before a page of ours loads, so that the engine takes them although no authority vouches for them. The engine
  // keeps what it was given for the context's life and takes the system's authorities besides: each page of a
  // pinned host is held against its current pin once it commits (Page::pinHolds). Engine thread.
  void applyTrust() {
    uint64_t generation = 0;
    const auto trusted = tv::trustedCertificates(&generation);
    if (!context_ || generation == trustGeneration_) return;
    trustGeneration_ = generation;
    for (const auto& [host, file] : trusted) {
      GError* error = nullptr;
      GTlsCertificate* certificate = tvweb::g_tls_certificate_new_from_file(file.c_str(), &error);
      if (!certificate) {
        tvweb::g_clear_error(&error);  // an unreadable file trusts nothing
        continue;
      }
      tvweb::webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
      tvweb::g_object_unref(certificate);
    }
  }

 private:
  Engine() {
    // The engine's libraries open with its first use; without them every page stays empty, and its loads fail.
    if (std::string why; !tvweb::library().load(&why)) {
      std::fprintf(stderr, "web engine: %s\n", why.c_str());
      return;
    }
    std::unique_lock<std::mutex> lock(mu_);
    // A plain thread rather than std::thread: its end is joined with a bound (joinWithin), which std::thread
    // cannot hand over.
    threadStarted_ = pthread_create(
                         &thread_, nullptr,
                         [](void* self) -> void* {
                           static_cast<Engine*>(self)->run();
                           return nullptr;
                         },
                         this) == 0;
    if (!threadStarted_) ready_ = true;  // no engine: every page then stays empty
    started_.wait(lock, [this] { return ready_; });
    lock.unlock();
    // The engine ends with the process's other long-lived parts, before main returns (no later page loads).
    if (threadStarted_) tv::atProcessEnd("web engine", [this] { end(); });
  }
  ~Engine() { end(); }
  // Releases the context (its web and network processes, and the engine's threads that serve them), lets the
  // engine finish that on its loop for a moment, quits the loop and joins the thread. Once.
  void end() {
    if (!threadStarted_ || endStarted_.exchange(true)) return;
    if (loop_)
      post([this] {
        if (context_) tvweb::g_object_unref(context_);
        context_ = nullptr;
        settleUntil_ = std::chrono::steady_clock::now() + kSettle;
        tvweb::g_timeout_add(
            kSettleCheckMs,
            [](gpointer self) -> gboolean {
              auto* e = static_cast<Engine*>(self);
              if (contextThreadsLeft() && std::chrono::steady_clock::now() < e->settleUntil_) return G_SOURCE_CONTINUE;
              tvweb::g_main_loop_quit(e->loop_);
              return G_SOURCE_REMOVE;
            },
            this);
      });
    // The engine can be inside one of its own blocking waits on a web process that is gone, out of reach of the
    // quit: the wait for the thread is bounded, and a thread still busy then is left to the exit. The join is
    // bounded too: after its loop has ended the thread still runs the engine's per-thread teardown, which can wait
    // on another of the engine's threads (seen under ThreadSanitizer: the join never returned).
    std::unique_lock<std::mutex> lock(mu_);
    const bool ended = started_.wait_for(lock, kSettle + std::chrono::seconds(5), [this] { return ended_; });
    lock.unlock();
    if (ended && joinWithin(std::chrono::seconds(5))) {
      relabelEngineThreads();
      return;
    }
    pthread_detach(thread_);
  }
  // The engine starts helpers of its own from this thread, which take its name: once it has been joined, a thread
  // still called by it is the engine's (a process-long helper no call of the engine ends), named so.
  static void relabelEngineThreads() {
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::fstream comm(t.path() / "comm", std::ios::in | std::ios::out);
      std::string name;
      if (!std::getline(comm, name) || name != "tv-web") continue;
      comm.clear();
      comm.seekp(0);
      comm << "wpe-engine" << std::flush;
    }
  }
  // The released context's processes and connections close on the engine's loop: it runs on until the threads
  // that served them are gone (looked at every kSettleCheckMs), at most kSettle. After one page they go within
  // a few tenths of a second; after two pages one after the other (the about page's privacy policy, then its
  // website) the engine takes some ten seconds to close them, on a loaded machine as on a quiet one, and a
  // shorter bound left them running into the exit.
  static constexpr guint kSettleCheckMs = 50;
  static constexpr auto kSettle = std::chrono::seconds(15);
  static bool contextThreadsLeft() {
    // Their names as the kernel keeps them, cut to 15 characters.
    static const char* const names[] = {"ReceiveQueue", "ebsiteDataStore", "WebsiteDataStor", "HashSaltStorage"};
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream comm(t.path() / "comm");
      std::string name;
      std::getline(comm, name);
      for (const char* n : names)
        if (name == n) return true;
    }
    return false;
  }
  bool joinWithin(std::chrono::seconds limit) {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += limit.count();
    return pthread_timedjoin_np(thread_, nullptr, &until) == 0;
  }
  void run() {
    pthread_setname_np(pthread_self(), "tv-web");
    bool ok = tvweb::wpe_loader_init("libWPEBackend-fdo-1.0.so.1") && tvweb::wpe_fdo_initialize_shm();
    if (ok) {
      // Ephemeral: cookies, caches and storage stay in memory.
      WebKitWebsiteDataManager* data = tvweb::webkit_website_data_manager_new_ephemeral();
      context_ = tvweb::webkit_web_context_new_with_website_data_manager(data);
      tvweb::g_object_unref(data);
      loop_ = tvweb::g_main_loop_new(nullptr, FALSE);
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      ok_ = ok;
      ready_ = true;
    }
    started_.notify_all();
    if (ok) {
      tvweb::g_main_loop_run(loop_);
      tvweb::g_main_loop_unref(loop_);
    }
    // Told under the lock: the engine's end may give up joining this thread and destroy the condition at once,
    // and the lock orders that after this thread's last touch of it.
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
    started_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable started_;
  bool ready_ = false;  // guarded by mu_
  bool ok_ = false;     // written before ready_, read-only after
  bool ended_ = false;  // guarded by mu_: the thread's run is over
  pthread_t thread_{};
  bool threadStarted_ = false;
  std::atomic<bool> endStarted_{false};
  std::chrono::steady_clock::time_point settleUntil_;  // engine thread
  GMainLoop* loop_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  uint64_t trustGeneration_ = 0;  // engine thread
};

bool fetchable(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = lower(url.substr(0, colon));
  return scheme == "http" || scheme == "https";
}

WKNavigationType navigationType(WebKitNavigationType t) {
  switch (t) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return WKNavigationTypeLinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return WKNavigationTypeFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return WKNavigationTypeBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return WKNavigationTypeReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return WKNavigationTypeFormResubmitted;
    default:
      return WKNavigationTypeOther;
  }
}

std::shared_ptr<NSError> errorOf(const GError* e) {
  if (!e) return nullptr;
  if (e->domain == tvweb::webkit_network_error_quark() && e->code == WEBKIT_NETWORK_ERROR_CANCELLED)
    return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled);
  Json::Value info(Json::objectValue);
  info["NSLocalizedDescription"] = e->message ? e->message : "";
  return NSError::errorWithDomain(tvweb::g_quark_to_string(e->domain), e->code, info);
}

void onMain(std::function<void()> task) { tv::RunLoop::main().post(std::move(task)); }

// A navigation the engine waits on while the main thread asks the delegate; dropped unanswered, it is refused.
class PendingDecision {
 public:
  explicit PendingDecision(WebKitPolicyDecision* d)
      : decision_(tvweb::as<WebKitPolicyDecision>(tvweb::webkit_policy_decision_get_type(), tvweb::g_object_ref(d))) {}
  ~PendingDecision() { answer(false); }
  void answer(bool allow) {
    WebKitPolicyDecision* d = std::exchange(decision_, nullptr);
    if (!d) return;
    Engine::shared().post([d, allow] {
      if (allow)
        tvweb::webkit_policy_decision_use(d);
      else
        tvweb::webkit_policy_decision_ignore(d);
      tvweb::g_object_unref(d);
    });
  }

 private:
  WebKitPolicyDecision* decision_;  // main thread after construction
};

}  // namespace
}  // namespace tv::media

using tv::media::Engine;

struct WKWebView::Page {
  std::weak_ptr<WKWebView> owner;  // locked on the main thread only
  double scale = 2;
  // Engine thread from here on.
  wpe_view_backend_exportable_fdo* exportable = nullptr;
  WebKitWebView* view = nullptr;
  int apiLoads = 0;  // loads of ours the delegate already allowed, whose first decision is taken here
  // A page refused for its certificate is being replaced by an empty one: until that is done nothing of
  // either reaches the owner (events, title, frames). A load of ours waits for it (`afterBlank`): started
  // earlier, it would cut the empty page short, and the engine then tells of the refused page and of the
  // empty one after the new load has begun (a cancelled load, the refused page's end and title).
  bool blanking = false;
  bool blankCommitted = false;       // the empty page itself has committed
  uint64_t blankSerial = 0;          // which empty page a bound on the wait belongs to
  std::function<void()> afterBlank;  // the latest load of ours asked for meanwhile
  std::weak_ptr<Page> self;
  // The longest a load waits for the empty page, should the engine never tell of its end.
  static constexpr guint kBlankBoundMs = 3000;

  // Calls `f` with the view on the main thread, when it is still there.
  void toOwner(std::function<void(WKWebView&)> f) {
    std::weak_ptr<WKWebView> weak = owner;
    tv::media::onMain([weak, f = std::move(f)] {
      if (auto self = weak.lock()) f(*self);
    });
  }

  // `self` is this page: the engine's backend keeps it until the backend itself goes, since frames may come
  // until then.
  void create(const std::shared_ptr<Page>& self, uint32_t width, uint32_t height) {
    this->self = self;
    static const wpe_view_backend_exportable_fdo_client client = {
        nullptr, nullptr,
        [](void* data, wpe_fdo_shm_exported_buffer* buffer) { static_cast<Page*>(data)->frame(buffer); }, nullptr,
        nullptr};
    exportable = tvweb::wpe_view_backend_exportable_fdo_create(&client, this, width, height);
    wpe_view_backend* backend = tvweb::wpe_view_backend_exportable_fdo_get_view_backend(exportable);
    tvweb::wpe_view_backend_dispatch_set_device_scale_factor(backend, float(scale));
    tvweb::wpe_view_backend_add_activity_state(backend,
                                               wpe_view_activity_state_visible | wpe_view_activity_state_in_window);
    WebKitWebViewBackend* viewBackend = tvweb::webkit_web_view_backend_new(
        backend,
        [](gpointer data) {
          auto* keep = static_cast<std::shared_ptr<Page>*>(data);
          tvweb::wpe_view_backend_exportable_fdo_destroy((*keep)->exportable);
          (*keep)->exportable = nullptr;
          delete keep;
        },
        new std::shared_ptr<Page>(self));
    view = tvweb::as<WebKitWebView>(tvweb::webkit_web_view_get_type(),
                                    tvweb::g_object_new(tvweb::webkit_web_view_get_type(), "backend", viewBackend,
                                                        "web-context", Engine::shared().context(), nullptr));
    tvweb::connect(view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                  gpointer data) -> gboolean { return static_cast<Page*>(data)->decide(d, type); }),
                   this);
    tvweb::connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer data) {
                     static_cast<Page*>(data)->loadChanged(e);
                   }),
                   this);
    tvweb::connect(
        view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gchar* uri, GError* error, gpointer data) -> gboolean {
          static_cast<Page*>(data)->loadFailed(e, uri ? uri : "", error);
          return TRUE;  // no error page: the screens show their own
        }),
        this);
    tvweb::connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                     auto* page = static_cast<Page*>(data);
                     if (page->blanking) return;
                     const char* t = tvweb::webkit_web_view_get_title(v);
                     std::string title = t ? t : "";
                     page->toOwner([title](WKWebView& w) { w.setTitle(title); });
                   }),
                   this);
    tvweb::connect(view, "notify::estimated-load-progress",
                   G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer data) {
                     double p = tvweb::webkit_web_view_get_estimated_load_progress(v);
                     static_cast<Page*>(data)->toOwner([p](WKWebView& w) {
                       if (w.progress_ == p) return;
                       w.progress_ = p;
                       if (w.progressObserver) w.progressObserver(p);
                     });
                   }),
                   this);
  }

  void destroy() {
    afterBlank = nullptr;  // it holds this page
    if (!view) return;
    tvweb::g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    tvweb::webkit_web_view_stop_loading(view);
    tvweb::g_object_unref(view);  // the backend goes with the engine's view
    view = nullptr;
  }

  void frame(wpe_fdo_shm_exported_buffer* buffer) {
    wl_shm_buffer* shm = tvweb::wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
    cairo_surface_t* surface = nullptr;
    if (shm && (tvweb::wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_ARGB8888 ||
                tvweb::wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888)) {
      const int w = tvweb::wl_shm_buffer_get_width(shm), h = tvweb::wl_shm_buffer_get_height(shm);
      const int stride = tvweb::wl_shm_buffer_get_stride(shm);
      const bool opaque = tvweb::wl_shm_buffer_get_format(shm) == WL_SHM_FORMAT_XRGB8888;
      surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      tvweb::wl_shm_buffer_begin_access(shm);
      // Both are 32-bit premultiplied ARGB in the machine's byte order.
      const auto* src = static_cast<const uint8_t*>(tvweb::wl_shm_buffer_get_data(shm));
      uint8_t* dst = cairo_image_surface_get_data(surface);
      const int dstStride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < h; ++y) {
        std::memcpy(dst + size_t(y) * size_t(dstStride), src + size_t(y) * size_t(stride), size_t(w) * 4);
        if (opaque)
          for (int x = 0; x < w; ++x) dst[size_t(y) * size_t(dstStride) + size_t(x) * 4 + 3] = 0xFF;
      }
      tvweb::wl_shm_buffer_end_access(shm);
      cairo_surface_mark_dirty(surface);
    }
    tvweb::wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(exportable, buffer);
    tvweb::wpe_view_backend_exportable_fdo_dispatch_frame_complete(exportable);
    if (surface && blanking) {
      cairo_surface_destroy(surface);
      return;
    }
    if (!surface) return;
    auto image = std::make_shared<UIImage>(surface, scale);
    toOwner([image](WKWebView& w) {
      w.contents_ = image;
      ++w.framesDrawn_;
      w.setNeedsDisplay();
    });
  }

  bool decide(WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the engine's own handling of types
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action = tvweb::webkit_navigation_policy_decision_get_navigation_action(
          tvweb::as<WebKitNavigationPolicyDecision>(tvweb::webkit_navigation_policy_decision_get_type(), d));
      const std::string uri = tvweb::webkit_uri_request_get_uri(tvweb::webkit_navigation_action_get_request(action));
      const WKNavigationType kind =
          tv::media::navigationType(tvweb::webkit_navigation_action_get_navigation_type(action));
      tvweb::webkit_policy_decision_ignore(d);  // the view opens no other windows
      toOwner([uri, kind](WKWebView& w) { w.askNewWindow(NSURLRequest(uri), kind); });
      return TRUE;
    }
    WebKitNavigationAction* action = tvweb::webkit_navigation_policy_decision_get_navigation_action(
        tvweb::as<WebKitNavigationPolicyDecision>(tvweb::webkit_navigation_policy_decision_get_type(), d));
    const std::string uri = tvweb::webkit_uri_request_get_uri(tvweb::webkit_navigation_action_get_request(action));
    if (apiLoads > 0 && !tvweb::webkit_navigation_action_is_redirect(action)) {
      --apiLoads;  // asked on the main thread before the load was handed here
      tvweb::webkit_policy_decision_use(d);
      return TRUE;
    }
    auto pending = std::make_shared<tv::media::PendingDecision>(d);
    const WKNavigationType kind =
        tv::media::navigationType(tvweb::webkit_navigation_action_get_navigation_type(action));
    toOwner([uri, kind, pending](WKWebView& w) {
      w.ask(NSURLRequest(uri), kind, [pending](bool allowed) { pending->answer(allowed); });
    });
    return TRUE;
  }

  // A host a setting pins to a certificate trusts that certificate alone: the engine also takes whatever the
  // system's authorities vouch for, so a secure page of that host is held against the pin once it commits.
  bool pinHolds(const std::string& uri) const {
    if (tv::media::lower(uri.substr(0, 6)) != "https:") return true;
    const std::string pinned = tv::trustedCertificateForHost(tv::hostOfURL(uri));
    if (pinned.empty()) return true;
    GTlsCertificate* shown = nullptr;
    GTlsCertificateFlags errors{};
    if (!tvweb::webkit_web_view_get_tls_info(view, &shown, &errors) || !shown) return false;
    GTlsCertificate* pin = tvweb::g_tls_certificate_new_from_file(pinned.c_str(), nullptr);
    const bool same = pin && tvweb::g_tls_certificate_is_same(shown, pin);
    if (pin) tvweb::g_object_unref(pin);
    return same;
  }

  // The committed page goes at once: an empty page of ours takes its place, unseen, and the owner hears that the
  // load failed for its certificate.
  void refuse(const std::string& uri) {
    blanking = true;
    blankCommitted = false;
    const uint64_t serial = ++blankSerial;
    ++apiLoads;
    tvweb::webkit_web_view_load_html(view, "", "about:blank");
    auto* bound = new std::pair<std::weak_ptr<Page>, uint64_t>(self, serial);
    tvweb::g_timeout_add_full(
        G_PRIORITY_DEFAULT, kBlankBoundMs,
        [](gpointer data) -> gboolean {
          auto* b = static_cast<std::pair<std::weak_ptr<Page>, uint64_t>*>(data);
          if (auto page = b->first.lock(); page && page->blanking && page->blankSerial == b->second) page->blankEnded();
          return G_SOURCE_REMOVE;
        },
        bound, [](gpointer data) { delete static_cast<std::pair<std::weak_ptr<Page>, uint64_t>*>(data); });
    Json::Value info(Json::objectValue);
    info["NSLocalizedDescription"] = "The certificate for this server is invalid.";
    info[NSErrorFailingURLStringKey] = uri;
    auto err = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorServerCertificateUntrusted, info);
    toOwner([uri, err](WKWebView& w) {
      w.contents_ = nullptr;
      w.setNeedsDisplay();
      w.engineEvent("failed", uri, err);
    });
  }

  void loadChanged(WebKitLoadEvent e) {
    const char* u = tvweb::webkit_web_view_get_uri(view);
    const std::string uri = u ? u : "";
    if (blanking) {
      // The refused page's own end may come first (the engine already names the empty page then).
      if (e == WEBKIT_LOAD_COMMITTED && uri == "about:blank") blankCommitted = true;
      if (e == WEBKIT_LOAD_FINISHED && blankCommitted) blankEnded();
      return;
    }
    if (e == WEBKIT_LOAD_COMMITTED && !pinHolds(uri)) {
      refuse(uri);
      return;
    }
    const bool back = tvweb::webkit_web_view_can_go_back(view);
    WebKitBackForwardListItem* item =
        tvweb::webkit_back_forward_list_get_back_item(tvweb::webkit_web_view_get_back_forward_list(view));
    const std::string backURL = item ? tvweb::webkit_back_forward_list_item_get_uri(item) : "";
    const char* kind = e == WEBKIT_LOAD_STARTED     ? "started"
                       : e == WEBKIT_LOAD_COMMITTED ? "committed"
                       : e == WEBKIT_LOAD_FINISHED  ? "finished"
                                                    : nullptr;
    if (!kind) return;
    std::string k = kind;
    auto post = [this, k, uri, back, backURL](const std::string& title) {
      toOwner([k, uri, back, backURL, title](WKWebView& w) {
        w.canGoBack_ = back;
        w.backURL_ = backURL;
        // The delegate reads the title when the page has finished.
        if (k == "finished") w.setTitle(title);
        w.engineEvent(k, uri, nullptr);
      });
    };
    if (e != WEBKIT_LOAD_FINISHED) {
      post("");
      return;
    }
    // The engine may report the end of the load before the page's title: ask the page for it.
    auto* then = new std::function<void(const std::string&)>(post);
    tvweb::webkit_web_view_run_javascript(
        view, "document.title", nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(const std::string&)>> then(
              static_cast<std::function<void(const std::string&)>*>(data));
          std::string title;
          if (WebKitJavascriptResult* js = tvweb::webkit_web_view_run_javascript_finish(
                  tvweb::as<WebKitWebView>(tvweb::webkit_web_view_get_type(), source), result, nullptr)) {
            JSCValue* v = tvweb::webkit_javascript_result_get_js_value(js);
            if (tvweb::jsc_value_is_string(v)) {
              char* text = tvweb::jsc_value_to_string(v);
              title = text ? text : "";
              tvweb::g_free(text);
            }
            tvweb::webkit_javascript_result_unref(js);
          }
          (*then)(title);
        },
        then);
  }

  // Runs `load` (a load of ours) now, or once the empty page in place of a refused one is done.
  void whenSettled(std::function<void()> load) {
    if (blanking)
      afterBlank = std::move(load);
    else
      load();
  }
  void blankEnded() {
    blanking = false;
    blankCommitted = false;
    if (auto load = std::exchange(afterBlank, nullptr)) load();
  }

  void loadFailed(WebKitLoadEvent e, const std::string& uri, const GError* error) {
    if (blanking) {  // the refused page's end, or the empty page's own
      if (uri == "about:blank") blankEnded();
      return;
    }
    auto err = tv::media::errorOf(error);
    std::string kind = e == WEBKIT_LOAD_COMMITTED ? "failed" : "failedProvisional";
    toOwner([kind, uri, err](WKWebView& w) { w.engineEvent(kind, uri, err); });
  }
};

WKWebView::WKWebView(CGRect frame) : UIView(frame) { setClassName("WKWebView"); }

WKWebView::~WKWebView() {
  if (page_) {
    auto page = page_;
    Engine::shared().post([page] { page->destroy(); });
  }
}

void WKWebView::ensurePage() {
  if (page_ || !Engine::shared().ok()) return;
  page_ = std::make_shared<Page>();
  page_->owner = std::static_pointer_cast<WKWebView>(shared_from_this());
  page_->scale = UIScreen::mainScreen().scale();
  const uint32_t w = uint32_t(std::max(1.0, bounds().size.width)), h = uint32_t(std::max(1.0, bounds().size.height));
  auto page = page_;
  Engine::shared().post([page, w, h] { page->create(page, w, h); });
}

void WKWebView::boundsSizeChanged(CGSize oldSize) {
  UIView::boundsSizeChanged(oldSize);
  if (!page_) return;
  const uint32_t w = uint32_t(std::max(1.0, bounds().size.width)), h = uint32_t(std::max(1.0, bounds().size.height));
  auto page = page_;
  Engine::shared().post([page, w, h] {
    if (page->exportable)
      tvweb::wpe_view_backend_dispatch_set_size(
          tvweb::wpe_view_backend_exportable_fdo_get_view_backend(page->exportable), w, h);
  });
}

void WKWebView::drawRect(CGRect rect) {
  (void)rect;
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  if (contents_ && ctx) contents_->draw(ctx->cairo(), bounds());
}

void WKWebView::holdWork() { work_ = tv::RunLoop::main().beginExternalWork(); }

void WKWebView::releaseWork() { work_.end(); }

void WKWebView::ask(const NSURLRequest& request, WKNavigationType type, std::function<void(bool)> then) {
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  auto once = std::make_shared<bool>(false);
  auto decided = [weak, request, then, once](WKNavigationActionPolicy policy) {
    if (std::exchange(*once, true)) return;
    auto self = weak.lock();
    if (!self || policy != WKNavigationActionPolicyAllow) {
      then(false);
      return;
    }
    if (!tv::media::fetchable(request.URL)) {
      // Only web pages are fetched; the delegate has seen the request and may hand it elsewhere.
      then(false);
      NSError error(NSURLErrorDomain, NSURLErrorUnsupportedURL);
      if (auto d = self->navigationDelegate.lock()) d->didFailProvisionalNavigation(*self, error);
      return;
    }
    then(true);
  };
  if (auto d = navigationDelegate.lock())
    d->decidePolicyForNavigationAction(*this, {request, type}, decided);
  else
    decided(WKNavigationActionPolicyAllow);
}

void WKWebView::askNewWindow(const NSURLRequest& request, WKNavigationType type) {
  WKNavigationAction action{request, type};
  action.hasTargetFrame = false;
  if (auto d = navigationDelegate.lock())
    d->decidePolicyForNavigationAction(*this, action, [](WKNavigationActionPolicy) {});
}

void WKWebView::loadRequest(const NSURLRequest& request) {
  ensurePage();
  const uint64_t gen = ++generation_;
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  ask(request, WKNavigationTypeOther, [weak, request, gen](bool allowed) {
    auto self = weak.lock();
    if (!self || !allowed || self->generation_ != gen) return;
    if (!self->page_) {
      if (auto d = self->navigationDelegate.lock())
        d->didFailProvisionalNavigation(*self, NSError(NSURLErrorDomain, NSURLErrorCannotConnectToHost));
      return;
    }
    self->apiPending_ = true;
    self->holdWork();
    auto page = self->page_;
    Engine::shared().post([page, request] {
      page->whenSettled([page, request] {
        if (!page->view) return;
        Engine::shared().applyTrust();
        WebKitURIRequest* r = tvweb::webkit_uri_request_new(request.URL.c_str());
        if (SoupMessageHeaders* headers = tvweb::webkit_uri_request_get_http_headers(r))
          for (const auto& [field, value] : request.allHTTPHeaderFields)
            tvweb::soup_message_headers_replace(headers, field.c_str(), value.c_str());
        ++page->apiLoads;
        tvweb::webkit_web_view_load_request(page->view, r);
        tvweb::g_object_unref(r);
      });
    });
  });
}

// Asks the navigation delegate about `request`, then has the engine run `step` on the page, unless a later
// navigation came first.
void WKWebView::navigateAfterAsking(const NSURLRequest& request, WKNavigationType type,
                                    void (*step)(struct _WebKitWebView*)) {
  const uint64_t gen = ++generation_;
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  ask(request, type, [weak, gen, step](bool allowed) {
    auto self = weak.lock();
    if (!self || !allowed || self->generation_ != gen) return;
    self->apiPending_ = true;
    self->holdWork();
    auto page = self->page_;
    Engine::shared().post([page, step] {
      page->whenSettled([page, step] {
        if (!page->view) return;
        Engine::shared().applyTrust();
        ++page->apiLoads;
        step(page->view);
      });
    });
  });
}

void WKWebView::touchesBegan(const UITouchSet& touches, const UIEvent&) { pointerButton(touches, true); }

void WKWebView::touchesEnded(const UITouchSet& touches, const UIEvent&) { pointerButton(touches, false); }

void WKWebView::pointerButton(const UITouchSet& touches, bool down) {
  if (!page_ || touches.empty() || !touches.front()) return;
  const CGPoint at = touches.front()->locationInView(shared_from_this());
  auto page = page_;
  // The engine takes pointer positions in the page's points (it scales them by the device factor itself).
  const int x = int(at.x), y = int(at.y);
  const auto time = uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  Engine::shared().post([page, x, y, down, time] {
    if (!page->exportable) return;
    wpe_view_backend* backend = tvweb::wpe_view_backend_exportable_fdo_get_view_backend(page->exportable);
    wpe_input_pointer_event motion{wpe_input_pointer_event_type_motion, time, x, y, 0, 0, 0};
    tvweb::wpe_view_backend_dispatch_pointer_event(backend, &motion);
    wpe_input_pointer_event button{wpe_input_pointer_event_type_button,
                                   time,
                                   x,
                                   y,
                                   1,
                                   down ? 1u : 0u,
                                   down ? uint32_t(wpe_input_pointer_modifier_button1) : 0u};
    tvweb::wpe_view_backend_dispatch_pointer_event(backend, &button);
  });
}

void WKWebView::reload() {
  if (!page_ || url_.empty()) return;
  navigateAfterAsking(NSURLRequest(url_), WKNavigationTypeReload,
                      [](WebKitWebView* v) { tvweb::webkit_web_view_reload(v); });
}

void WKWebView::goBack() {
  if (!page_ || !canGoBack_) return;
  navigateAfterAsking(NSURLRequest(backURL_), WKNavigationTypeBackForward,
                      [](WebKitWebView* v) { tvweb::webkit_web_view_go_back(v); });
}

void WKWebView::stopLoading() {
  ++generation_;
  apiPending_ = false;
  if (!page_) return;
  auto page = page_;
  Engine::shared().post([page] {
    page->afterBlank = nullptr;
    page->apiLoads = 0;
    if (page->view) tvweb::webkit_web_view_stop_loading(page->view);
  });
  if (!engineLoading_) releaseWork();
}

void WKWebView::engineEvent(const std::string& kind, const std::string& uri, const std::shared_ptr<NSError>& error) {
  auto d = navigationDelegate.lock();
  if (kind == "started") {
    apiPending_ = false;
    engineLoading_ = true;
    failed_ = false;
    startedURL_ = uri;
    holdWork();
    if (d) d->didStartProvisionalNavigation(*this);
  } else if (kind == "committed") {
    if (uri == "about:blank" && tv::media::fetchable(startedURL_)) {
      // The engine refuses ports it keeps web pages away from (mail, ssh, ...) by showing an empty page
      // without a word: that page was not loaded.
      failed_ = true;
      if (d) d->didFailProvisionalNavigation(*this, NSError("WebKitErrorDomain", kWebKitErrorCannotUseRestrictedPort));
      return;
    }
    url_ = uri;
    if (d) d->didCommitNavigation(*this);
  } else if (kind == "finished") {
    engineLoading_ = false;
    if (!apiPending_) releaseWork();
    if (!failed_ && d) d->didFinishNavigation(*this);
  } else {
    failed_ = true;
    engineLoading_ = false;
    const NSError e = error ? *error : NSError(NSURLErrorDomain, NSURLErrorUnknown);
    if (d && kind == "failed") d->didFailNavigation(*this, e);
    if (d && kind == "failedProvisional") d->didFailProvisionalNavigation(*this, e);
  }
}

void WKWebView::setTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  if (titleObserver) titleObserver(title_);
}

namespace {
// Script runs the engine has not answered yet, on the engine thread only. As with cookie changes below, an
// answer the engine drops (a page torn down mid-run, a process ending) must neither hold the main loop nor
// leak: each run also ends after a bound with an error, whichever comes first completes it, and the engine is
// handed only the run's number.
struct PendingScript {
  std::weak_ptr<WKWebView> owner;
  std::function<void(const Json::Value&, const std::shared_ptr<NSError>&)> done;
  tv::RunLoop::ExternalWork work;
};
std::map<uint64_t, std::shared_ptr<PendingScript>>& pendingScripts() {
  static std::map<uint64_t, std::shared_ptr<PendingScript>> pending;
  return pending;
}
constexpr guint kScriptAnswerLimitMs = 10000;

void finishScript(uint64_t id, const Json::Value& value, const std::shared_ptr<NSError>& err) {
  auto& pending = pendingScripts();
  auto it = pending.find(id);
  if (it == pending.end()) return;
  auto call = std::move(it->second);
  pending.erase(it);
  tv::media::onMain([call, value, err] {
    if (call->owner.lock() && call->done) call->done(value, err);
    call->work.end();
  });
}
}  // namespace

void WKWebView::evaluateJavaScript(const std::string& script,
                                   std::function<void(const Json::Value&, const std::shared_ptr<NSError>&)> done) {
  ensurePage();
  std::weak_ptr<WKWebView> weak = std::static_pointer_cast<WKWebView>(shared_from_this());
  if (!page_) {
    tv::media::onMain([done] {
      if (done) done(Json::Value(), NSError::errorWithDomain("WKErrorDomain", 1));
    });
    return;
  }
  auto call =
      std::make_shared<PendingScript>(PendingScript{weak, std::move(done), tv::RunLoop::main().beginExternalWork()});
  auto page = page_;
  Engine::shared().post([page, script, call] {
    static uint64_t lastId = 0;
    const uint64_t id = ++lastId;
    pendingScripts().emplace(id, call);
    if (!page->view) {
      finishScript(id, Json::Value(), NSError::errorWithDomain("WKErrorDomain", 1));
      return;
    }
    tvweb::webkit_web_view_run_javascript(
        page->view, script.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          WebKitJavascriptResult* js = tvweb::webkit_web_view_run_javascript_finish(
              tvweb::as<WebKitWebView>(tvweb::webkit_web_view_get_type(), source), result, &error);
          Json::Value value;
          std::shared_ptr<NSError> err;
          if (js) {
            JSCValue* v = tvweb::webkit_javascript_result_get_js_value(js);
            if (!tvweb::jsc_value_is_undefined(v)) {
              char* json = tvweb::jsc_value_to_json(v, 0);
              if (json) {
                // The page's value, as text the page decides: read as any outside text is.
                value = safe::parse(std::string_view(json)).value_or(Json::Value());
                tvweb::g_free(json);
              }
            }
            tvweb::webkit_javascript_result_unref(js);
          } else {
            Json::Value info(Json::objectValue);
            info["NSLocalizedDescription"] = error && error->message ? error->message : "";
            err = NSError::errorWithDomain("WKErrorDomain", 4, info);  // a script that threw
          }
          if (error) tvweb::g_error_free(error);
          finishScript(reinterpret_cast<uintptr_t>(data), value, err);
        },
        reinterpret_cast<gpointer>(uintptr_t(id)));
    tvweb::g_timeout_add(
        kScriptAnswerLimitMs,
        [](gpointer data) -> gboolean {
          finishScript(reinterpret_cast<uintptr_t>(data), Json::Value(), NSError::errorWithDomain("WKErrorDomain", 1));
          return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(uintptr_t(id)));
  });
}

WKHTTPCookieStore& WKHTTPCookieStore::shared() {
  static WKHTTPCookieStore store;
  return store;
}

namespace {
// Cookie changes the engine has not answered yet, on the engine thread only. An answer the engine drops
// (one still pending when the process ends, say) must neither hold the main loop's tests nor leak: each
// change also ends after a bound, whichever comes first completes it, and the engine is handed only the
// change's number.
struct PendingCookie {
  std::function<void()> completion;
  tv::RunLoop::ExternalWork work;
};
std::map<uint64_t, PendingCookie>& pendingCookies() {
  static std::map<uint64_t, PendingCookie> pending;
  return pending;
}
constexpr guint kCookieAnswerLimitMs = 2000;

void finishCookie(uint64_t id) {
  auto& pending = pendingCookies();
  auto it = pending.find(id);
  if (it == pending.end()) return;
  auto done = std::make_shared<PendingCookie>(std::move(it->second));
  pending.erase(it);
  tv::media::onMain([done] {
    if (done->completion) done->completion();
    done->work.end();
  });
}
}  // namespace

void WKHTTPCookieStore::setCookie(const NSHTTPCookie& cookie, std::function<void()> completion) {
  if (!Engine::shared().ok()) {
    if (completion) tv::media::onMain(std::move(completion));
    return;
  }
  auto work =
      std::make_shared<PendingCookie>(PendingCookie{std::move(completion), tv::RunLoop::main().beginExternalWork()});
  Engine::shared().post([cookie, work] {
    static uint64_t lastId = 0;
    const uint64_t id = ++lastId;
    pendingCookies().emplace(id, std::move(*work));
    SoupCookie* c = tvweb::soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                           cookie.path.c_str(), -1);
    if (cookie.expiresDate) {
      GDateTime* when = tvweb::g_date_time_new_from_unix_utc(int64_t(cookie.expiresDate->timeIntervalSince1970()));
      tvweb::soup_cookie_set_expires(c, when);
      tvweb::g_date_time_unref(when);
    }
    tvweb::soup_cookie_set_secure(c, cookie.isSecure);
    tvweb::soup_cookie_set_http_only(c, cookie.isHTTPOnly);
    WebKitCookieManager* manager = tvweb::webkit_website_data_manager_get_cookie_manager(
        tvweb::webkit_web_context_get_website_data_manager(Engine::shared().context()));
    tvweb::webkit_cookie_manager_add_cookie(
        manager, c, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          tvweb::webkit_cookie_manager_add_cookie_finish(
              tvweb::as<WebKitCookieManager>(tvweb::webkit_cookie_manager_get_type(), source), result, nullptr);
          finishCookie(reinterpret_cast<uintptr_t>(data));
        },
        reinterpret_cast<gpointer>(uintptr_t(id)));
    tvweb::soup_cookie_free(c);
    tvweb::g_timeout_add(
        kCookieAnswerLimitMs,
        [](gpointer data) -> gboolean {
          finishCookie(reinterpret_cast<uintptr_t>(data));
          return G_SOURCE_REMOVE;
        },
        reinterpret_cast<gpointer>(uintptr_t(id)));
  });
}

void WKHTTPCookieStore::getCookiesForURL(const std::string& url,
                                         std::function<void(std::vector<NSHTTPCookie>)> completion) {
  if (!Engine::shared().ok()) {
    if (completion) tv::media::onMain([completion] { completion({}); });
    return;
  }
  auto* work = new std::pair<std::function<void(std::vector<NSHTTPCookie>)>, tv::RunLoop::ExternalWork>(
      std::move(completion), tv::RunLoop::main().beginExternalWork());
  using Work = std::remove_pointer_t<decltype(work)>;
  Engine::shared().post([url, work] {
    WebKitCookieManager* manager = tvweb::webkit_website_data_manager_get_cookie_manager(
        tvweb::webkit_web_context_get_website_data_manager(Engine::shared().context()));
    tvweb::webkit_cookie_manager_get_cookies(
        manager, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* work = static_cast<Work*>(data);
          GList* list = tvweb::webkit_cookie_manager_get_cookies_finish(
              tvweb::as<WebKitCookieManager>(tvweb::webkit_cookie_manager_get_type(), source), result, nullptr);
          std::vector<NSHTTPCookie> cookies;
          for (GList* l = list; l; l = l->next) {
            auto* c = static_cast<SoupCookie*>(l->data);
            NSHTTPCookie k;
            k.name = tvweb::soup_cookie_get_name(c);
            k.value = tvweb::soup_cookie_get_value(c);
            k.domain = tvweb::soup_cookie_get_domain(c);
            k.path = tvweb::soup_cookie_get_path(c);
            if (GDateTime* when = tvweb::soup_cookie_get_expires(c))
              k.expiresDate = NSDate(double(tvweb::g_date_time_to_unix(when)));
            k.isSecure = tvweb::soup_cookie_get_secure(c);
            k.isHTTPOnly = tvweb::soup_cookie_get_http_only(c);
            cookies.push_back(std::move(k));
          }
          tvweb::g_list_free_full(list, reinterpret_cast<GDestroyNotify>(tvweb::table().soup_cookie_free));
          tv::media::onMain([work, cookies] {
            if (work->first) work->first(cookies);
            delete work;
          });
        },
        work);
  });
}

#if defined(__SANITIZE_THREAD__)
// The engine and GLib's main loop hand memory between threads through synchronisation the race checker
// cannot see (they are not built with it); what it reports inside them is not ours.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libWPEWebKit-1.1.so\nrace:libjavascriptcoregtk\ncalled_from_lib:libWPEWebKit-1.1.so\n"
         "race:libglib-2.0.so\ndeadlock:libglib-2.0.so\nmutex:libglib-2.0.so\ncalled_from_lib:libglib-2.0.so\n"
         "race:libgobject-2.0.so\ncalled_from_lib:libgobject-2.0.so\n"
         "race:libgio-2.0.so\nmutex:libgio-2.0.so\ncalled_from_lib:libgio-2.0.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// The engine keeps some process-long allocations that the leak checker cannot see through (they are reached
// only from its JavaScript heap); its leaks are not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libWPEWebKit-1.1.so\nleak:libjavascriptcoregtk\n"; }
#endif
