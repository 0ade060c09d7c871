#include "app/shell/HVAFNetWorkingHelp.h"

#include <json/reader.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/shell/ShellInternal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/http.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"

HVNetError::HVNetError() : code(-1), errormsg(convertCodetoMsg("HVNetError")) {}

HVNetError::HVNetError(long long c, const std::string& msg, const Json::Value& info) : code(c), errorInfo(info) {
  errormsg = convertCodetoMsg(msg);
}

std::string HVNetError::convertCodetoMsg(const std::string& given) const {
  char key[48];
  snprintf(key, sizeof key, "HVNetError%03lld", code);
  // Most codes have no text of their own: asking is not a missing text.
  if (auto text = NSBundle::mainBundle().textForKey(key)) return *text;
  // No text for the code: the server's own message, or the helper's text for a failed request (its key
  // looked up, never shown as it stands).
  if (given.empty()) return NSLocalizedString("HVNetError");
  return NSBundle::mainBundle().textForKey(given).value_or(given);
}

HVAFNetWorkingHelp& HVAFNetWorkingHelp::sharedAFNetWorking() {
  static HVAFNetWorkingHelp* instance = new HVAFNetWorkingHelp();
  return *instance;
}

HVAFNetWorkingHelp::HVAFNetWorkingHelp() { setAFNetWorking(); }

void HVAFNetWorkingHelp::setAFNetWorking() {
  // The client's defaults (time-outs included); certificates are always verified on HTTPS.
  manager = NSURLSession::sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration());
}

std::string HVAFNetWorkingHelp::serviceURL(const std::string& hostKey, const std::string& path) {
  auto& d = NSUserDefaults::standardUserDefaults();
  return (d.boolForKey("webServiceHTTPS") ? "https://" : "http://") + d.stringForKey(hostKey) + path;
}

void HVAFNetWorkingHelp::finish(const std::string& command) {
  std::lock_guard<std::mutex> g(mu_);
  requestDict_.erase(command);
}

std::map<std::string, std::string> HVAFNetWorkingHelp::requestDict() {
  std::lock_guard<std::mutex> g(mu_);
  return requestDict_;
}

std::shared_ptr<NSURLSessionTask> HVAFNetWorkingHelp::requestWithUrl(const std::string& url, const std::string& command,
                                                                     const Json::Value& parameters, Success success,
                                                                     Failure failure) {
  return excute(url, command, parameters, nullptr, Body::Query, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionTask> HVAFNetWorkingHelp::postWithUrl(const std::string& url, const std::string& command,
                                                                  const Json::Value& parameters,
                                                                  const std::vector<uint8_t>& data, Success success,
                                                                  Failure failure) {
  return excute(url, command, parameters, &data, Body::Multipart, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionTask> HVAFNetWorkingHelp::postFormWithUrl(const std::string& url,
                                                                      const std::string& command,
                                                                      const Json::Value& parameters, Success success,
                                                                      Failure failure) {
  return excute(url, command, parameters, nullptr, Body::Form, std::move(success), std::move(failure));
}

namespace {
bool AcceptedType(const std::shared_ptr<NSHTTPURLResponse>& r) {
  const std::string& t = r->MIMEType;
  return t == "text/json" || t == "text/html" || t == "application/json" || t == "application/xml";
}

long long ErrorCode(const Json::Value& v) {
  if (v.isInt64()) return v.asInt64();
  if (v.isUInt64()) return std::numeric_limits<long long>::max();
  if (v.isDouble()) return shell::clampedWhole(v.asDouble());
  if (v.isString()) {
    const std::string s = v.asString();
    char* end = nullptr;
    long long c = strtoll(s.c_str(), &end, 10);
    return end != s.c_str() ? c : 0;
  }
  return 0;
}
}  // namespace

std::shared_ptr<NSURLSessionTask> HVAFNetWorkingHelp::excute(const std::string& url, const std::string& command,
                                                             const Json::Value& parameters,
                                                             const std::vector<uint8_t>* data, Body body,
                                                             Success success, Failure failure) {
  if (command != "/alarmManage/alarmListData.do") {
    std::lock_guard<std::mutex> g(mu_);
    requestDict_[command] = url;
  }
  std::string target = url;
  if (NSUserDefaults::standardUserDefaults().boolForKey("webServiceHTTPS") && target.rfind("http://", 0) == 0)
    target = "https://" + target.substr(7);
  NSURLRequest request;
  const bool plain = body != Body::Multipart;
  if (body == Body::Query) {
    request = tv::http::GETRequest(target, parameters);
  } else if (body == Body::Form) {
    request = tv::http::POSTFormRequest(target, parameters);
  } else {
    tv::http::MultipartForm form;
    if (parameters.isObject())
      for (const auto& k : parameters.getMemberNames())
        form.addField(k, parameters[k].isString() ? parameters[k].asString() : parameters[k].toStyledString());
    form.addFile("file", "image.jpg", "image/jpeg", *data);
    request = form.request(target);
  }
  auto task = manager->dataTaskWithRequest(
      request, [this, command, plain, success = std::move(success), failure = std::move(failure)](
                   const std::vector<uint8_t>& body, const std::shared_ptr<NSHTTPURLResponse>& response,
                   const std::shared_ptr<NSError>& error) {
        finish(command);
        Json::Value reply;
        bool usable =
            !error && response && response->statusCode >= 200 && response->statusCode < 300 && AcceptedType(response);
        if (usable) {
          Json::CharReaderBuilder b;
          std::unique_ptr<Json::CharReader> reader(b.newCharReader());
          std::string errs;
          const char* begin = reinterpret_cast<const char*>(body.data());
          usable = reader->parse(begin, begin + body.size(), &reply, &errs);
        }
        if (!usable) {
          if (failure) failure(HVNetError());
          return;
        }
        if (plain) {
          auto& d = NSUserDefaults::standardUserDefaults();
          if (d.boolForKey("isDirect") || !d.objectForKey("isDirect").isBool()) {  // written through only on change
            d.setBool(false, "isDirect");
            d.synchronize();
          }
        }
        Json::Value root = reply.isObject() ? reply["root"] : Json::Value();
        if (!root.isObject()) root = Json::Value();
        Json::Value result = root.isObject() ? root["result"] : Json::Value();
        Json::Value payload = root.isObject() ? root["data"] : Json::Value();
        if (result.isString() && result.asString() == "true") {
          if (plain && payload.isNull()) {
            if (failure) failure(HVNetError(400, "服务器异常", root));
          } else if (success) {
            success(payload);
          }
          return;
        }
        long long code = root.isObject() ? ErrorCode(root["errorCode"]) : 0;
        if (code == 403) NSNotificationCenter::defaultCenter().postNotificationName("showErrorTip");
        std::string msg = root.isObject() && root["msg"].isString() ? root["msg"].asString() : "";
        if (failure) failure(HVNetError(code, msg, root));
      });
  task->resume();
  return task;
}
