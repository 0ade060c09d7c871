/*
 * Sends the web-service requests and sorts each reply into the caller's success or failure
 * handler. The three request methods differ in how the parameters travel and all end in `excute`,
 * which notes the command, builds the request and starts the task. The reply handler removes the
 * note, then checks transport, status and type, the JSON, and last the `result` inside `root`.
 * Whatever fails before there is JSON to read becomes an error of code -1; a refusal by the server
 * keeps the server's code and message. `HVNetError` turns either into a text, looking the code up
 * first.
 */
#include "app/shell/HVAFNetWorkingHelp.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/shell/ShellInternal.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/http.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"

// The text is looked up by `code`, so `code` has to be declared before `errormsg` in the class:
// members are initialised in the order of declaration.
HVNetError::HVNetError() : code(-1), errormsg(convertCodetoMsg("HVNetError")) {}

HVNetError::HVNetError(long long c, const std::string& msg, const Json::Value& info) : code(c), errorInfo(info) {
  errormsg = convertCodetoMsg(msg);
}

std::string HVNetError::convertCodetoMsg(const std::string& given) const {
  char key[48];
  // Padded to three places: 7 asks for "HVNetError007", 403 for "HVNetError403" and -1 for
  // "HVNetError-01". The longest 64-bit number takes 20 characters, so the key fits the buffer.
  snprintf(key, sizeof key, "HVNetError%03lld", code);
  // Most codes have no text of their own: asking is not a missing text.
  if (auto text = NSBundle::mainBundle().textForKey(key)) return *text;
  // No text for the code: the server's own message, or the helper's text for a failed request (its key
  // looked up, never shown as it stands).
  if (given.empty()) return NSLocalizedString("HVNetError");
  return NSBundle::mainBundle().textForKey(given).value_or(given);
}

HVAFNetWorkingHelp& HVAFNetWorkingHelp::sharedAFNetWorking() {
  // Never deleted, so the `this` held by reply handlers of running requests stays valid until the
  // process ends.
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

std::string HVAFNetWorkingHelp::secureServiceURL(const std::string& hostKey, const std::string& path) {
  auto& d = NSUserDefaults::standardUserDefaults();
  const Json::Value https = d.objectForKey("webServiceHTTPS");
  const bool plainAllowed = https.isBool() && !safe::boolean(https).value_or(true);
  return (plainAllowed ? "http://" : "https://") + d.stringForKey(hostKey) + path;
}

// There is one entry for each command: a second request with the same command overwrites the
// address, and the first reply removes it. Erasing a command that was never noted does nothing.
void HVAFNetWorkingHelp::finish(const std::string& command) {
  std::lock_guard<std::mutex> g(mu_);
  requestDict_.erase(command);
}

// Returns a copy made under the lock, so the caller can walk through it while requests start and
// finish.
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
  // `data` is read while the request is being built and is not captured by the reply handler.
  return excute(url, command, parameters, &data, Body::Multipart, std::move(success), std::move(failure));
}

std::shared_ptr<NSURLSessionTask> HVAFNetWorkingHelp::postFormWithUrl(const std::string& url,
                                                                      const std::string& command,
                                                                      const Json::Value& parameters, Success success,
                                                                      Failure failure) {
  return excute(url, command, parameters, nullptr, Body::Form, std::move(success), std::move(failure));
}

namespace {
// The type only admits the body to the JSON parser: a real HTML error page sent with status 200
// passes here and fails there.
bool AcceptedType(const std::shared_ptr<NSHTTPURLResponse>& r) {
  const std::string& t = r->MIMEType;
  return t == "text/json" || t == "text/html" || t == "application/json" || t == "application/xml";
}
}  // namespace

// `data` may be null except for `Body::Multipart`, which dereferences it. The returned task is
// already running; the caller can keep it to cancel it, as
// `BaseViewController::addSessionDataTask` does for a screen.
std::shared_ptr<NSURLSessionTask> HVAFNetWorkingHelp::excute(const std::string& url, const std::string& command,
                                                             const Json::Value& parameters,
                                                             const std::vector<uint8_t>* data, Body body,
                                                             Success success, Failure failure) {
  // The alarm list request is never noted, so it does not appear in `requestDict`.
  if (command != "/alarmManage/alarmListData.do") {
    std::lock_guard<std::mutex> g(mu_);
    requestDict_[command] = url;
  }
  std::string target = url;
  if (NSUserDefaults::standardUserDefaults().boolForKey("webServiceHTTPS") && target.rfind("http://", 0) == 0)
    target = "https://" + target.substr(7);
  NSURLRequest request;
  // Worked out beforehand because inside the reply handler `body` means the received bytes.
  const bool plain = body != Body::Multipart;
  if (body == Body::Query) {
    request = tv::http::GETRequest(target, parameters);
  } else if (body == Body::Form) {
    request = tv::http::POSTFormRequest(target, parameters);
  } else {
    tv::http::MultipartForm form;
    if (parameters.isObject())
      for (const auto& k : safe::keys(parameters)) {
        const Json::Value& v = safe::objectForKey(parameters, k);
        // A text is added as it stands, since the JSON writer would put quotes round it.
        form.addField(k, v.isString() ? *safe::text(v) : v.toStyledString());
      }
    form.addFile("file", "image.jpg", "image/jpeg", *data);
    request = form.request(target);
  }
  // A reply longer than any the services send fails as a bad one, before more of it is held.
  request.maximumResponseBytes = kMaxReplyBytes;
  auto task = manager->dataTaskWithRequest(
      request, [this, command, plain, success = std::move(success), failure = std::move(failure)](
                   const std::vector<uint8_t>& body, const std::shared_ptr<NSHTTPURLResponse>& response,
                   const std::shared_ptr<NSError>& error) {
        // Done before any handler is called, so a handler that sends the same command again keeps
        // its new entry.
        finish(command);
        Json::Value reply;
        // The order matters: `response` is tested before its status and type are read.
        bool usable =
            !error && response && response->statusCode >= 200 && response->statusCode < 300 && AcceptedType(response);
        if (usable) {
          safe::ParseRules rules;
          rules.maxBytes = kMaxReplyBytes;
          auto parsed = safe::parse(body, rules);
          usable = parsed.has_value();
          if (usable) reply = std::move(*parsed);
        }
        if (!usable) {
          // The cause is not passed on: a lost connection, a status of 502 and a body that is no
          // JSON all reach the caller as code -1.
          if (failure) failure(HVNetError());
          return;
        }
        if (plain) {
          auto& d = NSUserDefaults::standardUserDefaults();
          // A missing setting counts as a change and is written once as false; later replies then
          // find nothing to write. This happens before `result` is looked at, so a refusal by the
          // server counts as well. Multipart uploads leave the setting alone.
          if (d.boolForKey("isDirect") || !d.objectForKey("isDirect").isBool()) {  // written through only on change
            d.setBool(false, "isDirect");
            d.synchronize();
          }
        }
        Json::Value root = safe::objectForKey(reply, "root");
        // A reply without an object under "root" goes on as an empty one: it has no `result`, so
        // it ends in the failure branch with code 0.
        if (!root.isObject()) root = Json::Value();
        const Json::Value& result = safe::objectForKey(root, "result");
        const Json::Value& payload = safe::objectForKey(root, "data");
        // Only the text "true" is success; a JSON boolean true is treated as a refusal.
        if (result.isString() && safe::text(result) == "true") {
          // Query and form requests must bring data, so their success handlers never receive null.
          // An upload may succeed without it, and its handler must expect null.
          if (plain && payload.isNull()) {
            if (failure) failure(HVNetError(400, "服务器异常", root));
          } else if (success) {
            success(payload);
          }
          return;
        }
        // The error code, a number or a decimal text; one beyond 64 bits reads as none.
        const long long code = safe::integer<long long>(root, "errorCode").value_or(0);
        // Posted before the failure handler runs, and also when the caller gave none.
        if (code == 403) NSNotificationCenter::defaultCenter().postNotificationName("showErrorTip");
        const Json::Value& message = safe::objectForKey(root, "msg");
        // A message that is not a text counts as empty, which leaves `HVNetError` with the text
        // for the code or the general one.
        std::string msg = message.isString() ? *safe::text(message) : "";
        if (failure) failure(HVNetError(code, msg, root));
      });
  // A new task is suspended; without this call no reply would ever come and the command would stay
  // noted.
  task->resume();
  return task;
}
