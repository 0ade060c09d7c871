// URL loading on libcurl, shaped as the phone's NSURLSession: data, upload and download tasks that are
// resumed, can be cancelled and time out, with every completion and progress report delivered on the main
// queue. Transfers run on one background thread (a curl multi handle), never on the main loop.
//
// Time-outs follow the process clock: a task fails with NSURLErrorTimedOut once no byte has moved for its
// request's timeoutInterval (or the session's timeoutIntervalForRequest, whichever is shorter), or once it
// has run for the session's timeoutIntervalForResource. Tests move a virtual clock to reach them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/url_request.h"

class NSURLSession;

enum NSURLSessionTaskState : long {
  NSURLSessionTaskStateRunning = 0,
  NSURLSessionTaskStateSuspended = 1,
  NSURLSessionTaskStateCanceling = 2,
  NSURLSessionTaskStateCompleted = 3,
};

class NSURLSessionTask : public std::enable_shared_from_this<NSURLSessionTask> {
 public:
  enum class Kind { Data, Upload, Download };
  using DataCompletion =
      std::function<void(const std::vector<uint8_t>& data, const std::shared_ptr<NSHTTPURLResponse>& response,
                         const std::shared_ptr<NSError>& error)>;
  // `location` is a temporary file holding the body; it is removed when the handler returns, so the
  // handler moves it where it belongs. Empty on error.
  using DownloadCompletion =
      std::function<void(const std::string& location, const std::shared_ptr<NSHTTPURLResponse>& response,
                         const std::shared_ptr<NSError>& error)>;
  // Bytes since the last report, total so far, total expected (NSURLSessionTransferSizeUnknown when the
  // server does not say). Called on the main queue, in order, before the completion.
  using ProgressHandler = std::function<void(int64_t bytes, int64_t totalBytes, int64_t totalBytesExpected)>;

  NSURLSessionTask(Kind kind, NSURLRequest request, std::weak_ptr<NSURLSession> session);
  ~NSURLSessionTask();

  // Starts the transfer (once; later calls do nothing).
  void resume();
  // Stops the transfer; the completion then runs with NSURLErrorCancelled unless it already ran.
  void cancel();

  Kind kind() const { return kind_; }
  unsigned long taskIdentifier() const { return identifier_; }
  NSURLSessionTaskState state() const { return state_.load(); }
  const NSURLRequest& originalRequest() const { return request_; }
  // Set on the main queue just before the completion runs.
  std::shared_ptr<NSHTTPURLResponse> response;
  std::shared_ptr<NSError> error;

  int64_t countOfBytesReceived() const { return received_.load(); }
  int64_t countOfBytesSent() const { return sent_.load(); }
  int64_t countOfBytesExpectedToReceive() const { return expectedReceive_.load(); }

  // URLSession:downloadTask:didWriteData:... (downloads) or didReceiveData (data tasks).
  ProgressHandler downloadProgressHandler;
  // URLSession:task:didSendBodyData:...
  ProgressHandler uploadProgressHandler;

 private:
  friend class NSURLSession;
  friend struct UrlEngine;
  Kind kind_;
  NSURLRequest request_;
  std::weak_ptr<NSURLSession> session_;
  unsigned long identifier_;
  std::atomic<NSURLSessionTaskState> state_{NSURLSessionTaskStateSuspended};
  std::atomic<bool> resumed_{false};
  std::atomic<bool> cancelRequested_{false};
  std::atomic<int64_t> received_{0}, sent_{0}, expectedReceive_{NSURLSessionTransferSizeUnknown}, expectedSend_{0};
  DataCompletion dataCompletion_;
  DownloadCompletion downloadCompletion_;
  double idleTimeout_ = 60.0;
  double resourceTimeout_ = 604800.0;
};
using NSURLSessionDataTask = NSURLSessionTask;
using NSURLSessionUploadTask = NSURLSessionTask;
using NSURLSessionDownloadTask = NSURLSessionTask;

class NSURLSessionConfiguration {
 public:
  static NSURLSessionConfiguration defaultSessionConfiguration() { return {}; }
  double timeoutIntervalForRequest = 60.0;
  double timeoutIntervalForResource = 604800.0;  // 7 days
  NSHTTPHeaderFields HTTPAdditionalHeaders;
};

class NSURLSession : public std::enable_shared_from_this<NSURLSession> {
 public:
  // The process's shared session (default configuration).
  static std::shared_ptr<NSURLSession> sharedSession();
  // A session of its own; completions go to the main queue.
  static std::shared_ptr<NSURLSession> sessionWithConfiguration(const NSURLSessionConfiguration& configuration);

  explicit NSURLSession(NSURLSessionConfiguration configuration);

  const NSURLSessionConfiguration& configuration() const { return configuration_; }

  // Tasks are created suspended; resume() starts them.
  std::shared_ptr<NSURLSessionTask> dataTaskWithRequest(const NSURLRequest& request,
                                                        NSURLSessionTask::DataCompletion completion);
  std::shared_ptr<NSURLSessionTask> dataTaskWithURL(const std::string& url,
                                                    NSURLSessionTask::DataCompletion completion);
  // uploadTaskWithRequest:fromData: — `body` replaces the request's body.
  std::shared_ptr<NSURLSessionTask> uploadTaskWithRequest(const NSURLRequest& request, const std::vector<uint8_t>& body,
                                                          NSURLSessionTask::DataCompletion completion);
  // The body goes to a temporary file in the sandbox's tmp/ folder, handed to the completion.
  std::shared_ptr<NSURLSessionTask> downloadTaskWithRequest(const NSURLRequest& request,
                                                            NSURLSessionTask::DownloadCompletion completion);

  // Cancels every task of the session that has not completed; no new task may start.
  void invalidateAndCancel();

 private:
  std::shared_ptr<NSURLSessionTask> makeTask(NSURLSessionTask::Kind kind, const NSURLRequest& request);
  NSURLSessionConfiguration configuration_;
  std::mutex mu_;
  std::vector<std::weak_ptr<NSURLSessionTask>> tasks_;
  bool invalidated_ = false;
};

// A cookie of the shared storage, as servers set it.
class NSHTTPCookie {
 public:
  std::string name, value;
  std::string domain;  // "host" for a host-only cookie, ".example.com" for one that covers subdomains
  std::string path = "/";
  std::optional<NSDate> expiresDate;  // empty: a session cookie
  bool isSecure = false;
  bool isHTTPOnly = false;
};

// The cookies every task of every session receives and sends (NSURLSession's default behaviour).
class NSHTTPCookieStorage {
 public:
  static NSHTTPCookieStorage& sharedHTTPCookieStorage();
  std::vector<NSHTTPCookie> cookies();
  void setCookie(const NSHTTPCookie& cookie);
  // Removes the cookie of that name, domain and path.
  void deleteCookie(const NSHTTPCookie& cookie);
};

// The shared URL cache. Transfers here never store responses, so it is always empty; its capacities are
// kept as set.
class NSURLCache {
 public:
  static NSURLCache& sharedURLCache();
  void removeAllCachedResponses() {}
  unsigned long diskCapacity = 0;
  unsigned long memoryCapacity = 0;
  void setDiskCapacity(unsigned long bytes) { diskCapacity = bytes; }
  void setMemoryCapacity(unsigned long bytes) { memoryCapacity = bytes; }
  unsigned long currentDiskUsage() const { return 0; }
  unsigned long currentMemoryUsage() const { return 0; }
};

namespace tv {
// A certificate trusted for one host, for a service of our own that shows a certificate no public authority
// signed (the simulated world's catalogue, a private deployment's). Only a setting names one. Loads from that host
// (by this session and by the web views) accept that certificate and nothing else there; every other host keeps
// the system's authorities only. Verification stays on: the certificate must match what the server shows, and
// for URL loading its names must match the host. `host` is a name or address without a port; an empty `pemFile`
// takes the host's entry away. Any thread.
void trustCertificateForHost(const std::string& host, const std::string& pemFile);
// The certificate file trusted for `host`, empty when none.
std::string trustedCertificateForHost(const std::string& host);
// Every host with its certificate file, and a count that moves with every change (the web views apply changes
// when it moved).
std::vector<std::pair<std::string, std::string>> trustedCertificates(uint64_t* generation = nullptr);
// The host of an http or https address ("https://[::1]:8443/x" gives "::1"), lower case; empty when it has none.
std::string hostOfURL(const std::string& url);
}  // namespace tv

namespace tv {
using ::NSHTTPCookie;
using ::NSHTTPCookieStorage;
using ::NSURLCache;
using ::NSURLSession;
using ::NSURLSessionConfiguration;
using ::NSURLSessionTask;
}  // namespace tv
