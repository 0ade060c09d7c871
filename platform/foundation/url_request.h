// Requests, responses and errors of URL loading, as the phone's Foundation names them.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Error domain and codes of URL loading (NSURLErrorDomain), as callers compare them.
inline const std::string NSURLErrorDomain = "NSURLErrorDomain";
inline const std::string NSErrorFailingURLStringKey = "NSErrorFailingURLStringKey";
enum : long {
  NSURLErrorUnknown = -1,
  NSURLErrorCancelled = -999,
  NSURLErrorBadURL = -1000,
  NSURLErrorTimedOut = -1001,
  NSURLErrorUnsupportedURL = -1002,
  NSURLErrorCannotFindHost = -1003,
  NSURLErrorCannotConnectToHost = -1004,
  NSURLErrorNetworkConnectionLost = -1005,
  NSURLErrorHTTPTooManyRedirects = -1007,
  NSURLErrorNotConnectedToInternet = -1009,
  NSURLErrorBadServerResponse = -1011,
  // A secure load that a redirect would have carried on in clear text.
  NSURLErrorAppTransportSecurityRequiresSecureConnection = -1022,
  NSURLErrorDataLengthExceedsMaximum = -1103,
  NSURLErrorSecureConnectionFailed = -1200,
  NSURLErrorServerCertificateUntrusted = -1202,
  NSURLErrorCannotCreateFile = -3000,
  NSURLErrorCannotWriteToFile = -3003,
};
constexpr int64_t NSURLSessionTransferSizeUnknown = -1;

class NSError {
 public:
  NSError(std::string domain, long code, Json::Value userInfo = Json::Value(Json::objectValue))
      : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}
  static std::shared_ptr<NSError> errorWithDomain(const std::string& domain, long code,
                                                  const Json::Value& userInfo = Json::Value(Json::objectValue)) {
    return std::make_shared<NSError>(domain, code, userInfo);
  }

  std::string domain;
  long code;
  Json::Value userInfo;  // NSLocalizedDescription, NSErrorFailingURLStringKey, ...

  std::string localizedDescription() const;
};

// Header names compare without regard to case, as HTTP has them.
struct NSCaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using NSHTTPHeaderFields = std::map<std::string, std::string, NSCaseInsensitiveLess>;

// NSURLRequest and NSMutableURLRequest in one: the URL as text, method, headers, body and time-out.
class NSURLRequest {
 public:
  NSURLRequest() = default;
  explicit NSURLRequest(std::string url, double timeout = 60.0) : URL(std::move(url)), timeoutInterval(timeout) {}
  static NSURLRequest requestWithURL(const std::string& url) { return NSURLRequest(url); }
  static NSURLRequest requestWithURL(const std::string& url, double timeoutInterval) {
    return NSURLRequest(url, timeoutInterval);
  }

  std::string URL;
  std::string HTTPMethod = "GET";
  std::vector<uint8_t> HTTPBody;
  NSHTTPHeaderFields allHTTPHeaderFields;
  // Seconds without any progress after which the request fails with NSURLErrorTimedOut.
  double timeoutInterval = 60.0;
  // The most body bytes a reply may have: one that says it has more, or sends more, fails with
  // NSURLErrorDataLengthExceedsMaximum, and what came of it is dropped. Negative: the task's default (data and upload
  // tasks, which hold the body in memory, kDefaultMaximumResponseBytes; downloads, which go to a file, no bound).
  int64_t maximumResponseBytes = -1;
  static constexpr int64_t kDefaultMaximumResponseBytes = 32 << 20;

  // setValue:forHTTPHeaderField: (an empty value removes the field) and addValue:forHTTPHeaderField:.
  void setValue(const std::string& value, const std::string& field);
  void addValue(const std::string& value, const std::string& field);
  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
  void setHTTPBody(const std::string& body) { HTTPBody.assign(body.begin(), body.end()); }
};
using NSMutableURLRequest = NSURLRequest;

class NSHTTPURLResponse {
 public:
  std::string URL;  // after redirects
  long statusCode = 0;
  NSHTTPHeaderFields allHeaderFields;
  std::string MIMEType;          // "application/json", lower case, without parameters
  std::string textEncodingName;  // the charset parameter, lower case; empty when none
  int64_t expectedContentLength = NSURLSessionTransferSizeUnknown;

  std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const;
};

namespace tv {
using ::NSError;
using ::NSHTTPURLResponse;
using ::NSMutableURLRequest;
using ::NSURLRequest;
}  // namespace tv
