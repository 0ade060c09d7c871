#include "testkit/account/fake_web_services.h"

namespace tk {

HttpServer::Response webRaw(int status, const std::string& contentType, const std::string& body) {
  HttpServer::Response r;
  r.status = status;
  r.headers = {{"Content-Type", contentType}};
  r.body = body;
  return r;
}

HttpServer::Response webOk(const std::string& dataJson) {
  return webRaw(200, "application/json", "{\"root\":{\"result\":\"true\",\"data\":" + dataJson + "}}");
}

HttpServer::Response webError(const std::string& codeJson, const std::string& msg) {
  std::string root = "{\"result\":\"false\"";
  if (!codeJson.empty()) root += ",\"errorCode\":" + codeJson;
  root += ",\"msg\":\"" + msg + "\"}";
  return webRaw(200, "application/json", "{\"root\":" + root + "}");
}

}  // namespace tk
