// Replies of the application's web services, for routes of the loopback HTTP server: the JSON envelope
// {"root": {"result", "data", "errorCode", "msg"}} as the services write it, and broken replies.
#pragma once
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk {

// {"root":{"result":"true","data":<dataJson>}} as application/json.
HttpServer::Response webOk(const std::string& dataJson);
// {"root":{"result":"false","errorCode":<codeJson>,"msg":"<msg>"}}; codeJson "" leaves errorCode out.
HttpServer::Response webError(const std::string& codeJson, const std::string& msg);
// Any body with any content type and status.
HttpServer::Response webRaw(int status, const std::string& contentType, const std::string& body);

}  // namespace tk
