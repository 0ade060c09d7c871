// Small helpers the world's web routes share: a request's query as a map, a JSON value as compact text, a reply's
// `data`, and the world's session check (a real service accepts only the session blocks its account server
// issued).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "testkit/foundation/http_server.h"

namespace tk::world {

using Query = std::map<std::string, std::string>;

// The query's pairs, percent- and plus-decoded; a later key wins.
Query queryOf(const std::string& query);
// The value of `key`, "" when absent.
std::string valueOf(const Query& q, const char* key);
std::string compactJson(const Json::Value& v);
std::string upperText(std::string s);
// The `data` of a reply envelope (null when the body is no envelope).
Json::Value replyData(const HttpServer::Response& r);

// The session the world's account server hands out: the key it seals the session block with and the token inside.
// The session id the application sends (`sid`) is that block as 64 hexadecimal digits.
struct WorldSession {
  static constexpr const char* kKey = "tvWorldSession16";
  static constexpr const char* kToken = "5E5510A0D1E7A11D0C0FFEE0B0A7F00D";
  // Whether `sid` opens with the key to a block holding the token.
  static bool valid(const std::string& sid);
};

// The account the phone logged in to last ("" before any login): the web services answer for it.
using WhoIsIn = std::function<std::string()>;

}  // namespace tk::world
