#include "platform/foundation/url_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <list>
#include <map>

#include "platform/base/clock.h"
#include "platform/base/process_end.h"
#include "platform/base/resolve.h"
#include "platform/base/thread.h"
#include "platform/curl/curl_loader.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"

namespace {

std::atomic<unsigned long> g_nextTaskId{1};

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An address whose host is empty ("http:///group/list", what a base address left unset gives). The URL parser
// takes such an address's first path segment for its host, so it would be looked up and asked: it is refused.
bool hostless(const std::string& url) {
  const size_t at = url.find("://");
  if (at == std::string::npos) return false;
  const size_t h = at + 3;
  return h == url.size() || url[h] == '/' || url[h] == '?' || url[h] == '#' || url[h] == ':' || url[h] == '@';
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

bool safeHeaderText(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

std::shared_ptr<NSError> urlError(long code, const std::string& url, const std::string& description) {
  Json::Value info(Json::objectValue);
  info["NSLocalizedDescription"] = description;
  info[NSErrorFailingURLStringKey] = url;
  return NSError::errorWithDomain(NSURLErrorDomain, code, info);
}

std::shared_ptr<NSError> cannotFindHost(const std::string& url) {
  return urlError(NSURLErrorCannotFindHost, url, "A server with the specified hostname could not be found.");
}

std::shared_ptr<NSError> errorForCurl(CURLcode rc, const std::string& url, bool download) {
  switch (rc) {
    case CURLE_OK:
      return nullptr;
    case CURLE_OPERATION_TIMEDOUT:
      return urlError(NSURLErrorTimedOut, url, "The request timed out.");
    case CURLE_COULDNT_CONNECT:
      return urlError(NSURLErrorCannotConnectToHost, url, "Could not connect to the server.");
    case CURLE_COULDNT_RESOLVE_HOST:
      return cannotFindHost(url);
    case CURLE_URL_MALFORMAT:
      return urlError(NSURLErrorBadURL, url, "bad URL");
    case CURLE_UNSUPPORTED_PROTOCOL:
      return urlError(NSURLErrorUnsupportedURL, url, "unsupported URL");
    case CURLE_TOO_MANY_REDIRECTS:
      return urlError(NSURLErrorHTTPTooManyRedirects, url, "too many HTTP redirects");
    case CURLE_PEER_FAILED_VERIFICATION:
      return urlError(NSURLErrorServerCertificateUntrusted, url, "The certificate for this server is invalid.");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return urlError(NSURLErrorSecureConnectionFailed, url, "An SSL error has occurred.");
    case CURLE_WRITE_ERROR:
      if (download) return urlError(NSURLErrorCannotWriteToFile, url, "The file could not be written.");
      return urlError(NSURLErrorUnknown, url, "unknown error");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return urlError(NSURLErrorNetworkConnectionLost, url, "The network connection was lost.");
    case CURLE_WEIRD_SERVER_REPLY:
      return urlError(NSURLErrorBadServerResponse, url, "bad server response");
    default:
      return urlError(NSURLErrorUnknown, url, tvcurl::curl_easy_strerror(rc));
  }
}

// Progress seen by the transfer thread and reported on the main queue, coalesced: a report that is
// already queued picks up whatever arrived since.
struct ProgressChannel {
  std::mutex mu;
  int64_t total = 0, expected = NSURLSessionTransferSizeUnknown, reported = 0;
  bool queued = false;
};

}  // namespace

struct UrlEngine {
  static constexpr int kMaxRedirects = 16;
  struct Transfer {
    std::shared_ptr<NSURLSessionTask> task;
    tv::RunLoop::ExternalWork hold;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<uint8_t> body;
    std::vector<uint8_t> data;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    int fd = -1;
    std::string path;
    int64_t startUs = 0, lastActivityUs = 0;
    curl_off_t lastDown = -1, lastUp = -1;
    bool writeFailed = false;
    int64_t maxBody = -1;  // negative: no bound
    bool tooLong = false;
    int status = 0;  // of the response whose head is being read
    // Redirects are followed here, one hop at a time, so that each hop's host gets its own trust and https
    // never falls to http (the transfer library would carry the first host's settings along).
    std::string url;               // this hop's address
    std::string method;            // this hop's method
    bool dropCredentials = false;  // a hop to another host: no Authorization or Cookie field of the request
    int hops = 0;
    bool redirecting = false;  // this response is a redirect to follow: its body is not the task's
    std::shared_ptr<ProgressChannel> down = std::make_shared<ProgressChannel>();
    std::shared_ptr<ProgressChannel> up = std::make_shared<ProgressChannel>();
  };

  static UrlEngine& shared() {
    static UrlEngine engine;
    return engine;
  }

  UrlEngine() {
    // The main loop must outlive the engine: transfers hold work marks on it until they end.
    tv::RunLoop::main();
  }

  // Opens the URL library and makes the engine's transfer set and cookie jar, once: on the transfer thread when
  // it first has work (so no caller waits for the library's loading), or for a cookie set before any transfer.
  // False, with the reason in `why`, when the library cannot be opened.
  bool ready(std::string* why = nullptr) {
    std::call_once(readyOnce_, [this] {
      if (!tvcurl::load(&why_)) return;
      // One cookie jar for every transfer (the shared cookie storage), used from more than one thread.
      share_ = tvcurl::curl_share_init();
      tvcurl::curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &UrlEngine::lockShare);
      tvcurl::curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &UrlEngine::unlockShare);
      tvcurl::curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
      tvcurl::curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      multi_ = tvcurl::curl_multi_init();
    });
    if (!multi_ && why) *why = why_;
    return multi_ != nullptr;
  }

  // Whether the cookie jar exists: before, it holds no cookie (nothing has run nor set one).
  bool jarOpen() const { return multi_ != nullptr; }

  // Stops the transfer thread, for the process's end; transfers under way wait where they are, and a later submit
  // starts the thread again.
  void end() {
    std::lock_guard<std::mutex> start(startMu_);
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (CURLM* m = multi_) tvcurl::curl_multi_wakeup(m);
    thread_.join();
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = false;
  }

  ~UrlEngine() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (CURLM* m = multi_) tvcurl::curl_multi_wakeup(m);
    if (thread_.joinable()) thread_.join();
    for (auto& t : active_) {
      if (t->easy) tvcurl::curl_multi_remove_handle(multi_, t->easy);
      release(*t, false);
    }
    active_.clear();
    if (CURLM* m = multi_) tvcurl::curl_multi_cleanup(m);
    if (share_) tvcurl::curl_share_cleanup(share_);
  }

  // Runs `fn` with a handle attached to the shared cookie jar (any thread); not when the URL library cannot be
  // opened, nor, with `onlyIfOpen` (a read), when no jar exists yet, which holds no cookie.
  template <class F>
  void withCookieJar(F fn, bool onlyIfOpen = false) {
    if (onlyIfOpen ? !jarOpen() : !ready()) return;
    CURL* e = tvcurl::curl_easy_init();
    tvcurl::curl_easy_setopt(e, CURLOPT_SHARE, share_);
    tvcurl::curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    fn(e);
    tvcurl::curl_easy_cleanup(e);
  }

  void submit(std::shared_ptr<NSURLSessionTask> task) {
    auto t = std::make_unique<Transfer>();
    t->task = std::move(task);
    t->hold = tv::RunLoop::main().beginExternalWork();
    {
      std::lock_guard<std::mutex> lock(mu_);
      incoming_.push_back(std::move(t));
    }
    ensureThread();
    wake();
  }

  void wake() {
    cv_.notify_all();
    // Before the transfer set exists the thread waits on cv_ alone.
    if (CURLM* m = multi_) tvcurl::curl_multi_wakeup(m);
  }

  void ensureThread() {
    std::lock_guard<std::mutex> start(startMu_);
    if (thread_.joinable()) return;
    thread_.start("tv-urlsession", 0, [this] { run(); });
    tv::atProcessEnd("URL loading", [] { UrlEngine::shared().end(); });
  }

 private:
  void run() {
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::unique_lock<std::mutex> lock(mu_);
        if (active_.empty()) cv_.wait(lock, [&] { return stop_ || !incoming_.empty(); });
        if (stop_) {
          for (auto& t : incoming_) active_.push_back(std::move(t));
          incoming_.clear();
          return;
        }
        fresh.swap(incoming_);
      }
      std::string why;
      if (!ready(&why)) {
        // No URL library: every task ends with the reason, as a transfer that could not start.
        for (auto& t : fresh) {
          const std::string url = t->task->request_.URL;
          finish(std::move(t), urlError(NSURLErrorUnknown, url, "The URL loading library is missing: " + why));
        }
        continue;
      }
      for (auto& t : fresh) start(std::move(t));
      sweep();
      int running = 0;
      tvcurl::curl_multi_perform(multi_, &running);
      collect();
      if (!active_.empty()) tvcurl::curl_multi_poll(multi_, nullptr, 0, 20, nullptr);
    }
  }

  void start(std::unique_ptr<Transfer> owned) {
    Transfer& t = *owned;
    NSURLSessionTask& task = *t.task;
    const NSURLRequest& r = task.request_;
    t.startUs = t.lastActivityUs = tv::defaultClock().steadyUs();
    if (task.cancelRequested_) {
      finish(std::move(owned), urlError(NSURLErrorCancelled, r.URL, "cancelled"));
      return;
    }
    CURLU* u = tvcurl::curl_url();
    CURLUcode uc = tvcurl::curl_url_set(u, CURLUPART_URL, r.URL.c_str(), 0);
    char* scheme = nullptr;
    if (uc == CURLUE_OK) tvcurl::curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    std::string s = scheme ? lower(scheme) : "";
    tvcurl::curl_free(scheme);
    tvcurl::curl_url_cleanup(u);
    if (uc != CURLUE_OK) {
      finish(std::move(owned),
             urlError(r.URL.find("://") == std::string::npos ? NSURLErrorUnsupportedURL : NSURLErrorBadURL, r.URL,
                      r.URL.find("://") == std::string::npos ? "unsupported URL" : "bad URL"));
      return;
    }
    if (s != "http" && s != "https") {
      finish(std::move(owned), urlError(NSURLErrorUnsupportedURL, r.URL, "unsupported URL"));
      return;
    }
    if (hostless(r.URL)) {
      finish(std::move(owned), urlError(NSURLErrorBadURL, r.URL, "bad URL"));
      return;
    }
    if (tv::reservedInvalidHost(tv::hostOfURL(r.URL))) {
      finish(std::move(owned), cannotFindHost(r.URL));
      return;
    }
    if (task.kind_ == NSURLSessionTask::Kind::Download) {
      std::string dir = tv::sandbox::tmp();
      std::string tmpl = dir + "/CFNetworkDownload_XXXXXX.tmp";
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      t.fd = mkostemps(buf.data(), 4, O_CLOEXEC);  // created 0600
      if (t.fd < 0) {
        finish(std::move(owned), urlError(NSURLErrorCannotCreateFile, r.URL, "The file could not be created."));
        return;
      }
      t.path = buf.data();
    }

    t.maxBody = r.maximumResponseBytes >= 0                      ? r.maximumResponseBytes
                : task.kind_ == NSURLSessionTask::Kind::Download ? -1
                                                                 : NSURLRequest::kDefaultMaximumResponseBytes;
    t.url = r.URL;
    t.method = r.HTTPMethod.empty() ? "GET" : r.HTTPMethod;
    t.body = r.HTTPBody;
    task.expectedSend_ = static_cast<int64_t>(t.body.size());
    open(t);

    // Only a task not yet marked running becomes so here: a cancel that came between resume and here keeps
    // the task cancelling until the sweep ends it.
    NSURLSessionTaskState suspended = NSURLSessionTaskStateSuspended;
    task.state_.compare_exchange_strong(suspended, NSURLSessionTaskStateRunning);
    tvcurl::curl_multi_add_handle(multi_, t.easy);
    active_.push_back(std::move(owned));
  }

  // A handle for the transfer's current hop: its address, method and body, and the trust of its own host.
  void open(Transfer& t) {
    NSURLSessionTask& task = *t.task;
    const NSURLRequest& r = task.request_;
    CURL* e = tvcurl::curl_easy_init();
    t.easy = e;
    tvcurl::curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    tvcurl::curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A host a setting pins to a certificate of its own is verified against that certificate alone; every other
    // host keeps the system's authorities (curl's default bundle). Peer and host name checks stay on.
    if (const std::string pinned = tv::trustedCertificateForHost(tv::hostOfURL(t.url)); !pinned.empty()) {
      tvcurl::curl_easy_setopt(e, CURLOPT_CAINFO, pinned.c_str());
      tvcurl::curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    tvcurl::curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    tvcurl::curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer never waits for its host look-up: one that hangs in the system resolver is left to end
    // on its own (without this, curl joins its resolver thread when a transfer is removed or cleaned up).
    tvcurl::curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    tvcurl::curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    tvcurl::curl_easy_setopt(e, CURLOPT_USERAGENT, "Tollivane CFNetwork");
    tvcurl::curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    tvcurl::curl_easy_setopt(e, CURLOPT_SHARE, share_);
    tvcurl::curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // cookies from the jar, and new ones into it
    tvcurl::curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &UrlEngine::onWrite);
    tvcurl::curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    tvcurl::curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &UrlEngine::onHeader);
    tvcurl::curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    tvcurl::curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &UrlEngine::onProgress);
    tvcurl::curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    tvcurl::curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    const std::string& method = t.method;
    if (method == "GET") {
      tvcurl::curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
      tvcurl::curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      if (method == "POST" || !t.body.empty()) {
        tvcurl::curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
        tvcurl::curl_easy_setopt(e, CURLOPT_POSTFIELDS,
                                 t.body.empty() ? "" : reinterpret_cast<const char*>(t.body.data()));
      }
      if (method != "POST") tvcurl::curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    NSHTTPHeaderFields fields;
    if (auto session = task.session_.lock()) fields = session->configuration().HTTPAdditionalHeaders;
    for (const auto& [k, v] : r.allHTTPHeaderFields) fields[k] = v;
    for (const auto& [k, v] : fields) {
      // A field that would end the header line is not sent (it could smuggle headers of its own).
      if (k.empty() || !safeHeaderText(k) || !safeHeaderText(v) || k.find(':') != std::string::npos) continue;
      // The request's credentials are for the host it named, not for another one a redirect leads to.
      if (t.dropCredentials && (lower(k) == "authorization" || lower(k) == "cookie")) continue;
      t.headers = tvcurl::curl_slist_append(t.headers, (k + ": " + v).c_str());
    }
    t.headers = tvcurl::curl_slist_append(t.headers, "Expect:");
    tvcurl::curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  }

  // A redirect's head has been read: the next hop starts, checked like a request of its own, or the task ends.
  void follow(std::unique_ptr<Transfer> owned) {
    Transfer& t = *owned;
    char* location = nullptr;
    tvcurl::curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
    const std::string next = location ? location : "";
    const std::string from = t.url;
    auto schemeOf = [](const std::string& u) { return lower(u.substr(0, u.find(':'))); };
    std::shared_ptr<NSError> error;
    if (next.empty() || (schemeOf(next) != "http" && schemeOf(next) != "https")) {
      error = urlError(NSURLErrorUnsupportedURL, next, "unsupported URL");
    } else if (++t.hops > kMaxRedirects) {
      error = urlError(NSURLErrorHTTPTooManyRedirects, next, "too many HTTP redirects");
    } else if (schemeOf(from) == "https" && schemeOf(next) == "http") {
      error = urlError(NSURLErrorAppTransportSecurityRequiresSecureConnection, next,
                       "A secure connection was redirected to an insecure one.");
    }
    if (error) {
      finish(std::move(owned), error);
      return;
    }
    // The methods a redirect changes, as browsers do: 303 asks for a GET, and so do 301 and 302 after a POST.
    if ((t.status == 303 && t.method != "HEAD") || ((t.status == 301 || t.status == 302) && t.method == "POST")) {
      t.method = "GET";
      t.body.clear();
    }
    if (tv::hostOfURL(next) != tv::hostOfURL(from)) t.dropCredentials = true;
    tvcurl::curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.headers) tvcurl::curl_slist_free_all(t.headers);
    t.headers = nullptr;
    t.data.clear();
    t.responseHeaders.clear();
    t.redirecting = false;
    t.status = 0;
    t.task->received_ = 0;
    if (t.fd >= 0 && (ftruncate(t.fd, 0) != 0 || lseek(t.fd, 0, SEEK_SET) != 0)) {
      finish(std::move(owned), urlError(NSURLErrorCannotWriteToFile, next, "The file could not be written."));
      return;
    }
    if (tv::reservedInvalidHost(tv::hostOfURL(next))) {
      finish(std::move(owned), cannotFindHost(next));
      return;
    }
    t.url = next;
    open(t);
    tvcurl::curl_multi_add_handle(multi_, t.easy);
    active_.push_back(std::move(owned));
  }

  // Cancellations and time-outs, checked on every turn against the process clock.
  void sweep() {
    int64_t now = tv::defaultClock().steadyUs();
    for (auto it = active_.begin(); it != active_.end();) {
      Transfer& t = **it;
      NSURLSessionTask& task = *t.task;
      std::shared_ptr<NSError> err;
      if (task.cancelRequested_) {
        err = urlError(NSURLErrorCancelled, task.request_.URL, "cancelled");
      } else if (now - t.lastActivityUs > static_cast<int64_t>(task.idleTimeout_ * 1e6) ||
                 now - t.startUs > static_cast<int64_t>(task.resourceTimeout_ * 1e6)) {
        err = urlError(NSURLErrorTimedOut, task.request_.URL, "The request timed out.");
      }
      if (!err) {
        ++it;
        continue;
      }
      std::unique_ptr<Transfer> owned = std::move(*it);
      it = active_.erase(it);
      tvcurl::curl_multi_remove_handle(multi_, owned->easy);
      finish(std::move(owned), err);
    }
  }

  void collect() {
    int left = 0;
    while (CURLMsg* m = tvcurl::curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      CURL* e = m->easy_handle;
      CURLcode rc = m->data.result;
      auto it = std::find_if(active_.begin(), active_.end(), [&](const auto& t) { return t->easy == e; });
      if (it == active_.end()) continue;
      std::unique_ptr<Transfer> owned = std::move(*it);
      active_.erase(it);
      tvcurl::curl_multi_remove_handle(multi_, e);
      if (rc == CURLE_OK && owned->redirecting) {
        follow(std::move(owned));
        continue;
      }
      // A cancel asked for while curl ran is seen by the progress callback, which stops the transfer: that is the
      // cancel, not an unknown failure.
      if (rc == CURLE_ABORTED_BY_CALLBACK && owned->task->cancelRequested_) {
        auto cancelled = urlError(NSURLErrorCancelled, owned->task->request_.URL, "cancelled");
        finish(std::move(owned), cancelled);
        continue;
      }
      bool download = owned->task->kind_ == NSURLSessionTask::Kind::Download;
      if (rc == CURLE_WRITE_ERROR && !owned->writeFailed && !owned->tooLong) rc = CURLE_RECV_ERROR;
      auto error = owned->tooLong ? urlError(NSURLErrorDataLengthExceedsMaximum, owned->task->request_.URL,
                                             "The resource exceeds the maximum size.")
                                  : errorForCurl(rc, owned->task->request_.URL, download);
      finish(std::move(owned), error);
    }
  }

  std::shared_ptr<NSHTTPURLResponse> responseOf(Transfer& t) {
    if (!t.easy) return nullptr;
    long status = 0;
    tvcurl::curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0) return nullptr;
    auto r = std::make_shared<NSHTTPURLResponse>();
    r->statusCode = status;
    char* url = nullptr;
    tvcurl::curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
    r->URL = url ? url : t.task->request_.URL;
    for (const auto& [k, v] : t.responseHeaders) {
      auto it = r->allHeaderFields.find(k);
      if (it == r->allHeaderFields.end())
        r->allHeaderFields[k] = v;
      else
        it->second += ", " + v;
    }
    if (auto ct = r->valueForHTTPHeaderField("Content-Type")) {
      std::string v = *ct;
      r->MIMEType = lower(trim(v.substr(0, v.find(';'))));
      size_t cs = lower(v).find("charset=");
      if (cs != std::string::npos) {
        std::string cset = trim(v.substr(cs + 8));
        cset = cset.substr(0, cset.find(';'));
        if (cset.size() >= 2 && cset.front() == '"' && cset.back() == '"') cset = cset.substr(1, cset.size() - 2);
        r->textEncodingName = lower(cset);
      }
    }
    curl_off_t len = -1;
    tvcurl::curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    r->expectedContentLength = len >= 0 ? static_cast<int64_t>(len) : NSURLSessionTransferSizeUnknown;
    return r;
  }

  void release(Transfer& t, bool keepFile) {
    if (t.easy) tvcurl::curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.headers) tvcurl::curl_slist_free_all(t.headers);
    t.headers = nullptr;
    if (t.fd >= 0) close(t.fd);
    t.fd = -1;
    if (!keepFile && !t.path.empty()) unlink(t.path.c_str());
  }

  // Hands the outcome to the main queue; the transfer's resources go now.
  void finish(std::unique_ptr<Transfer> owned, std::shared_ptr<NSError> error) {
    Transfer& t = *owned;
    auto response = t.easy ? responseOf(t) : nullptr;
    if (!error && !response) error = urlError(NSURLErrorBadServerResponse, t.task->request_.URL, "bad server response");
    if (!error && t.fd >= 0 && fsync(t.fd) != 0)
      error = urlError(NSURLErrorCannotWriteToFile, t.task->request_.URL, "The file could not be written.");
    if (error) response = nullptr;  // a failed task hands over no response, as on the phone
    release(t, !error);
    reportProgress(t);

    struct Outcome {
      std::shared_ptr<NSURLSessionTask> task;
      std::shared_ptr<NSHTTPURLResponse> response;
      std::shared_ptr<NSError> error;
      std::vector<uint8_t> data;
      std::string location;
      tv::RunLoop::ExternalWork hold;
      // A download whose completion never ran (the loop was reset) leaves no file behind either.
      ~Outcome() {
        if (!location.empty()) unlink(location.c_str());
      }
    };
    auto out = std::make_shared<Outcome>();
    out->task = t.task;
    out->response = response;
    out->error = error;
    out->data = std::move(t.data);
    out->location = error ? std::string() : t.path;
    out->hold = std::move(t.hold);
    t.task->state_ = NSURLSessionTaskStateCompleted;
    dispatch_async(dispatch_get_main_queue(), [out] {
      NSURLSessionTask& task = *out->task;
      task.response = out->response;
      task.error = out->error;
      // The handlers go with the task's end, so closures that hold the task do not keep it alive.
      auto dataDone = std::move(task.dataCompletion_);
      auto downloadDone = std::move(task.downloadCompletion_);
      task.dataCompletion_ = nullptr;
      task.downloadCompletion_ = nullptr;
      task.downloadProgressHandler = nullptr;
      task.uploadProgressHandler = nullptr;
      if (dataDone) dataDone(out->data, out->response, out->error);
      if (downloadDone) downloadDone(out->location, out->response, out->error);
      if (!out->location.empty()) unlink(out->location.c_str());
      out->location.clear();
      out->hold.end();
    });
  }

  // Queues a progress report on the main queue unless one is already waiting.
  void reportProgress(Transfer& t) {
    NSURLSessionTask& task = *t.task;
    auto post = [&](const std::shared_ptr<ProgressChannel>& ch, int64_t total, int64_t expected, bool upload) {
      bool queue = false;
      {
        std::lock_guard<std::mutex> lock(ch->mu);
        ch->total = total;
        ch->expected = expected;
        if (!ch->queued && ch->total != ch->reported) queue = ch->queued = true;
      }
      if (!queue) return;
      std::weak_ptr<NSURLSessionTask> weak = t.task;
      dispatch_async(dispatch_get_main_queue(), [ch, weak, upload] {
        int64_t bytes, total, expected;
        {
          std::lock_guard<std::mutex> lock(ch->mu);
          bytes = ch->total - ch->reported;
          ch->reported = ch->total;
          total = ch->total;
          expected = ch->expected;
          ch->queued = false;
        }
        auto task = weak.lock();
        if (!task || bytes <= 0) return;
        auto& handler = upload ? task->uploadProgressHandler : task->downloadProgressHandler;
        if (handler) handler(bytes, total, expected);
      });
    };
    int64_t expectedDown = task.expectedReceive_.load();
    if (task.downloadProgressHandler) post(t.down, task.received_.load(), expectedDown, false);
    if (task.uploadProgressHandler) post(t.up, task.sent_.load(), task.expectedSend_.load(), true);
  }

  static size_t onWrite(char* p, size_t size, size_t n, void* ud) {
    auto& t = *static_cast<Transfer*>(ud);
    size_t len = size * n;
    if (t.redirecting) {  // a redirect's own body is not the task's
      t.lastActivityUs = tv::defaultClock().steadyUs();
      return len;
    }
    // A reply past its bound ends here: whatever it sends after is never held (a body told larger than the bound
    // ends before its first byte, by its length; see onHeader).
    if (t.maxBody >= 0 && static_cast<int64_t>(len) > t.maxBody - t.task->received_.load()) {
      t.tooLong = true;
      t.data.clear();
      t.data.shrink_to_fit();
      return 0;
    }
    if (t.fd >= 0) {
      size_t done = 0;
      while (done < len) {
        ssize_t w = write(t.fd, p + done, len - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          t.writeFailed = true;
          return 0;
        }
        done += size_t(w);
      }
    } else {
      t.data.insert(t.data.end(), p, p + len);
    }
    t.task->received_ += static_cast<int64_t>(len);
    t.lastActivityUs = tv::defaultClock().steadyUs();
    return len;
  }

  static size_t onHeader(char* p, size_t size, size_t n, void* ud) {
    auto& t = *static_cast<Transfer*>(ud);
    std::string line(p, size * n);
    t.lastActivityUs = tv::defaultClock().steadyUs();
    if (line.rfind("HTTP/", 0) == 0) {
      t.responseHeaders.clear();  // a new response (after an interim 1xx)
      const size_t sp = line.find(' ');
      t.status = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
      t.redirecting = false;
      return size * n;
    }
    if (line == "\r\n" || line == "\n") {
      // The head is complete: a redirect that names where to go is followed instead of handed over.
      const bool redirect = t.status == 301 || t.status == 302 || t.status == 303 || t.status == 307 || t.status == 308;
      for (const auto& [k, v] : t.responseHeaders)
        if (redirect && lower(k) == "location" && !v.empty()) t.redirecting = true;
      return size * n;
    }
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = trim(line.substr(0, colon)), value = trim(line.substr(colon + 1));
      // A body announced larger than the bound is not waited for.
      if (t.maxBody >= 0 && t.status >= 200 && t.status < 300 && t.task->request_.HTTPMethod != "HEAD" &&
          lower(name) == "content-length" && !value.empty() &&
          value.find_first_not_of("0123456789") == std::string::npos &&
          (value.size() > 18 || std::stoll(value) > t.maxBody)) {
        t.tooLong = true;
        return 0;
      }
      t.responseHeaders.emplace_back(std::move(name), std::move(value));
    }
    return size * n;
  }

  static int onProgress(void* ud, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(ud);
    NSURLSessionTask& task = *t.task;
    if (task.cancelRequested_) return 1;
    if (dlnow != t.lastDown || ulnow != t.lastUp) {
      t.lastActivityUs = tv::defaultClock().steadyUs();
      t.lastDown = dlnow;
      t.lastUp = ulnow;
    }
    task.expectedReceive_ = dltotal > 0 ? static_cast<int64_t>(dltotal) : NSURLSessionTransferSizeUnknown;
    task.sent_ = static_cast<int64_t>(ulnow);
    shared().reportProgress(t);
    return 0;
  }

  static void lockShare(CURL*, curl_lock_data, curl_lock_access, void* ud) {
    static_cast<UrlEngine*>(ud)->shareMu_.lock();
  }
  static void unlockShare(CURL*, curl_lock_data, void* ud) { static_cast<UrlEngine*>(ud)->shareMu_.unlock(); }

  std::mutex shareMu_;
  CURLSH* share_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::deque<std::unique_ptr<Transfer>> incoming_;
  std::list<std::unique_ptr<Transfer>> active_;  // touched by the transfer thread only
  std::once_flag readyOnce_;
  std::atomic<CURLM*> multi_{nullptr};  // set once by ready(), with share_ before it
  std::string why_;                     // set once by ready(): why the library could not be opened
  std::mutex startMu_;                  // orders the thread's start against its end
  tv::Thread thread_;                   // started and joined under startMu_
};

// ---- tasks ---------------------------------------------------------------------------------------------

NSURLSessionTask::NSURLSessionTask(Kind kind, NSURLRequest request, std::weak_ptr<NSURLSession> session)
    : kind_(kind), request_(std::move(request)), session_(std::move(session)), identifier_(g_nextTaskId++) {}

NSURLSessionTask::~NSURLSessionTask() = default;

void NSURLSessionTask::resume() {
  if (resumed_.exchange(true)) return;
  state_ = NSURLSessionTaskStateRunning;
  UrlEngine::shared().submit(shared_from_this());
}

void NSURLSessionTask::cancel() {
  if (state_ == NSURLSessionTaskStateCompleted || cancelRequested_.exchange(true)) return;
  if (!resumed_) {
    // Never started: it ends at once, as a cancelled task does on the phone.
    resumed_ = true;
    state_ = NSURLSessionTaskStateCanceling;
    UrlEngine::shared().submit(shared_from_this());
    return;
  }
  state_ = NSURLSessionTaskStateCanceling;
  UrlEngine::shared().wake();
}

// ---- session -------------------------------------------------------------------------------------------

NSURLSession::NSURLSession(NSURLSessionConfiguration configuration) : configuration_(std::move(configuration)) {}

std::shared_ptr<NSURLSession> NSURLSession::sharedSession() {
  static auto session = std::make_shared<NSURLSession>(NSURLSessionConfiguration::defaultSessionConfiguration());
  return session;
}

std::shared_ptr<NSURLSession> NSURLSession::sessionWithConfiguration(const NSURLSessionConfiguration& configuration) {
  return std::make_shared<NSURLSession>(configuration);
}

std::shared_ptr<NSURLSessionTask> NSURLSession::makeTask(NSURLSessionTask::Kind kind, const NSURLRequest& request) {
  auto task = std::make_shared<NSURLSessionTask>(kind, request, weak_from_this());
  double idle = request.timeoutInterval > 0 ? request.timeoutInterval : configuration_.timeoutIntervalForRequest;
  if (configuration_.timeoutIntervalForRequest > 0) idle = std::min(idle, configuration_.timeoutIntervalForRequest);
  task->idleTimeout_ = idle;
  task->resourceTimeout_ =
      configuration_.timeoutIntervalForResource > 0 ? configuration_.timeoutIntervalForResource : 604800.0;
  std::lock_guard<std::mutex> lock(mu_);
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const auto& w) { return w.expired(); }), tasks_.end());
  tasks_.push_back(task);
  if (invalidated_) task->cancelRequested_ = true;
  return task;
}

std::shared_ptr<NSURLSessionTask> NSURLSession::dataTaskWithRequest(const NSURLRequest& request,
                                                                    NSURLSessionTask::DataCompletion completion) {
  auto task = makeTask(NSURLSessionTask::Kind::Data, request);
  task->dataCompletion_ = std::move(completion);
  return task;
}

std::shared_ptr<NSURLSessionTask> NSURLSession::dataTaskWithURL(const std::string& url,
                                                                NSURLSessionTask::DataCompletion completion) {
  return dataTaskWithRequest(NSURLRequest(url), std::move(completion));
}

std::shared_ptr<NSURLSessionTask> NSURLSession::uploadTaskWithRequest(const NSURLRequest& request,
                                                                      const std::vector<uint8_t>& body,
                                                                      NSURLSessionTask::DataCompletion completion) {
  NSURLRequest r = request;
  r.HTTPBody = body;
  if (r.HTTPMethod == "GET") r.HTTPMethod = "POST";
  auto task = makeTask(NSURLSessionTask::Kind::Upload, r);
  task->dataCompletion_ = std::move(completion);
  return task;
}

std::shared_ptr<NSURLSessionTask> NSURLSession::downloadTaskWithRequest(
    const NSURLRequest& request, NSURLSessionTask::DownloadCompletion completion) {
  auto task = makeTask(NSURLSessionTask::Kind::Download, request);
  task->downloadCompletion_ = std::move(completion);
  return task;
}

void NSURLSession::invalidateAndCancel() {
  std::vector<std::shared_ptr<NSURLSessionTask>> live;
  {
    std::lock_guard<std::mutex> lock(mu_);
    invalidated_ = true;
    for (auto& w : tasks_)
      if (auto t = w.lock()) live.push_back(t);
  }
  for (auto& t : live) t->cancel();
}

// ---- certificates trusted for one host ------------------------------------------------------------------

namespace {
std::mutex g_trustMu;
std::map<std::string, std::string> g_trusted;  // host (lower case) -> certificate file; guarded by g_trustMu
uint64_t g_trustGeneration = 0;                // guarded by g_trustMu
}  // namespace

void tv::trustCertificateForHost(const std::string& host, const std::string& pemFile) {
  std::lock_guard<std::mutex> lock(g_trustMu);
  if (pemFile.empty())
    g_trusted.erase(lower(host));
  else
    g_trusted[lower(host)] = pemFile;
  ++g_trustGeneration;
}

std::string tv::trustedCertificateForHost(const std::string& host) {
  if (host.empty()) return "";
  std::lock_guard<std::mutex> lock(g_trustMu);
  auto it = g_trusted.find(lower(host));
  return it == g_trusted.end() ? "" : it->second;
}

std::vector<std::pair<std::string, std::string>> tv::trustedCertificates(uint64_t* generation) {
  std::lock_guard<std::mutex> lock(g_trustMu);
  if (generation) *generation = g_trustGeneration;
  return {g_trusted.begin(), g_trusted.end()};
}

std::string tv::hostOfURL(const std::string& url) {
  CURLU* u = tvcurl::curl_url();
  char* host = nullptr;
  if (!hostless(url) && tvcurl::curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    tvcurl::curl_url_get(u, CURLUPART_HOST, &host, 0);
  std::string h = host ? lower(host) : "";
  tvcurl::curl_free(host);
  tvcurl::curl_url_cleanup(u);
  // An IPv6 address comes in its brackets.
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  return h;
}

// ---- cookies and cache -----------------------------------------------------------------------------------

namespace {

std::mutex g_cookieMu;

std::string netscapeLine(const NSHTTPCookie& c) {
  std::string domain = (c.isHTTPOnly ? "#HttpOnly_" : "") + c.domain;
  bool subdomains = !c.domain.empty() && c.domain[0] == '.';
  long long expires = c.expiresDate ? static_cast<long long>(c.expiresDate->timeIntervalSince1970()) : 0;
  return domain + "\t" + (subdomains ? "TRUE" : "FALSE") + "\t" + (c.path.empty() ? "/" : c.path) + "\t" +
         (c.isSecure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" + c.name + "\t" + c.value;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t t = line.find('\t', start);
    out.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
    if (t == std::string::npos) break;
    start = t + 1;
  }
  return out;
}

std::vector<NSHTTPCookie> readJar() {
  std::vector<NSHTTPCookie> out;
  UrlEngine::shared().withCookieJar(
      [&](CURL* e) {
        curl_slist* list = nullptr;
        if (tvcurl::curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
        for (curl_slist* l = list; l; l = l->next) {
          std::vector<std::string> f = splitTabs(l->data);
          if (f.size() < 7) continue;
          NSHTTPCookie c;
          c.isHTTPOnly = f[0].rfind("#HttpOnly_", 0) == 0;
          c.domain = c.isHTTPOnly ? f[0].substr(10) : f[0];
          c.path = f[2];
          c.isSecure = f[3] == "TRUE";
          long long expires = std::atoll(f[4].c_str());
          if (expires > 0) c.expiresDate = NSDate(static_cast<double>(expires));
          c.name = f[5];
          c.value = f[6];
          out.push_back(c);
        }
        tvcurl::curl_slist_free_all(list);
      },
      /*onlyIfOpen=*/true);
  return out;
}

bool sameCookie(const NSHTTPCookie& a, const NSHTTPCookie& b) {
  return a.name == b.name && a.domain == b.domain && (a.path.empty() ? "/" : a.path) == (b.path.empty() ? "/" : b.path);
}

}  // namespace

NSHTTPCookieStorage& NSHTTPCookieStorage::sharedHTTPCookieStorage() {
  static NSHTTPCookieStorage storage;
  return storage;
}

std::vector<NSHTTPCookie> NSHTTPCookieStorage::cookies() {
  std::lock_guard<std::mutex> lock(g_cookieMu);
  return readJar();
}

void NSHTTPCookieStorage::setCookie(const NSHTTPCookie& cookie) {
  if (cookie.name.empty() || cookie.domain.empty()) return;
  for (const std::string* s : {&cookie.name, &cookie.value, &cookie.domain, &cookie.path})
    if (s->find_first_of("\t\r\n") != std::string::npos) return;
  std::lock_guard<std::mutex> lock(g_cookieMu);
  std::string line = netscapeLine(cookie);
  UrlEngine::shared().withCookieJar([&](CURL* e) { tvcurl::curl_easy_setopt(e, CURLOPT_COOKIELIST, line.c_str()); });
}

void NSHTTPCookieStorage::deleteCookie(const NSHTTPCookie& cookie) {
  std::lock_guard<std::mutex> lock(g_cookieMu);
  std::vector<NSHTTPCookie> keep = readJar();
  keep.erase(std::remove_if(keep.begin(), keep.end(), [&](const NSHTTPCookie& c) { return sameCookie(c, cookie); }),
             keep.end());
  // The jar is rebuilt without the cookie: curl has no call that drops a single one.
  UrlEngine::shared().withCookieJar(
      [&](CURL* e) {
        tvcurl::curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
        for (const auto& c : keep) tvcurl::curl_easy_setopt(e, CURLOPT_COOKIELIST, netscapeLine(c).c_str());
      },
      /*onlyIfOpen=*/true);
}

NSURLCache& NSURLCache::sharedURLCache() {
  static NSURLCache cache;
  return cache;
}
