// The one helper every web-service call goes through: GET of a full URL with the parameters in the query
// (or a multipart upload for the data variant), the reply envelope {"root": {result, data, errorCode, msg}}
// unwrapped, and exactly one of `success` (with `data`) or `failure` (with an HVNetError) run once on the
// main thread. Code 403 posts "showErrorTip" before the failure block. Parameters are never logged (they
// carry the session id).
#pragma once
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSURLSession;
class NSURLSessionTask;

class HVNetError {
 public:
  // code -1, no errorInfo, message of "HVNetError-01" or the text "HVNetError".
  HVNetError();
  HVNetError(long long code, const std::string& msg, const Json::Value& errorInfo);
  // The string-table text of "HVNetError%03lld" for the code, else `given`.
  std::string convertCodetoMsg(const std::string& given) const;

  long long code = -1;
  std::string errormsg;
  Json::Value errorInfo;  // the reply's root, or null
};

class HVAFNetWorkingHelp {
 public:
  using Success = std::function<void(const Json::Value& data)>;
  using Failure = std::function<void(const HVNetError& error)>;

  static HVAFNetWorkingHelp& sharedAFNetWorking();

  // The longest reply taken (a page of a list, an account's devices, with room to spare); a longer one fails as a
  // bad reply does.
  static constexpr int64_t kMaxReplyBytes = 4 << 20;

  // The URL of a web service: scheme, the host stored under `hostKey` in the user settings, then `path`.
  // The services speak plain HTTP; the setting "webServiceHTTPS" switches every request to HTTPS.
  static std::string serviceURL(const std::string& hostKey, const std::string& path);
  // The same for a request that carries a password: HTTPS unless the user settings hold "webServiceHTTPS" NO
  // outright (a world of plain-HTTP services on loopback), so a setting left out never sends it in the clear.
  static std::string secureServiceURL(const std::string& hostKey, const std::string& path);

  // Returns the task so a screen can keep and cancel it; a cancelled request reports failure -1.
  std::shared_ptr<NSURLSessionTask> requestWithUrl(const std::string& url, const std::string& command,
                                                   const Json::Value& parameters, Success success, Failure failure);
  std::shared_ptr<NSURLSessionTask> postWithUrl(const std::string& url, const std::string& command,
                                                const Json::Value& parameters, const std::vector<uint8_t>& data,
                                                Success success, Failure failure);
  // A POST whose body carries the parameters form-encoded: for values (secrets) that must never stand in a
  // URL, which logs and proxies keep.
  std::shared_ptr<NSURLSessionTask> postFormWithUrl(const std::string& url, const std::string& command,
                                                    const Json::Value& parameters, Success success, Failure failure);
  // Removes a command path from the in-flight table.
  void finish(const std::string& command);
  // The in-flight table: command path -> URL.
  std::map<std::string, std::string> requestDict();

 private:
  HVAFNetWorkingHelp();
  // How the parameters travel: in the query (GET), as multipart fields beside `data`, or as a form body.
  enum class Body { Query, Multipart, Form };
  std::shared_ptr<NSURLSessionTask> excute(const std::string& url, const std::string& command,
                                           const Json::Value& parameters, const std::vector<uint8_t>* data, Body body,
                                           Success success, Failure failure);
  void setAFNetWorking();

  std::shared_ptr<NSURLSession> manager;
  std::mutex mu_;
  std::map<std::string, std::string> requestDict_;  // guarded by mu_
};
