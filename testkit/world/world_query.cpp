/*
 * Turns request and reply text into values for the web routes and judges session ids. A query is
 * cut at its separators first and decoded piece by piece afterwards, so an escaped separator stays
 * part of its value. The session check works from the id inwards: hexadecimal digits to bytes, the
 * bytes through AES, the result against the known token. Nothing here keeps state between calls.
 */
#include "testkit/world/world_query.h"

#include <json/writer.h>

#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/base/crypto.h"
#include "platform/foundation/safe_json.h"

namespace tk::world {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape counts only with two hexadecimal digits behind the sign: "%41" gives "A", while
    // "%4" at the end or "%zz" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out += char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

}  // namespace

Query queryOf(const std::string& query) {
  Query out;
  size_t at = 0;
  while (at < query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(at, amp - at);
    const size_t eq = part.find('=');
    // Cuts at the first "=" only, so "a=b=c" gives "a" the value "b=c".
    if (!part.empty()) out[decoded(part.substr(0, eq))] = eq == std::string::npos ? "" : decoded(part.substr(eq + 1));
    at = amp + 1;
  }
  return out;
}

std::string valueOf(const Query& q, const char* key) {
  auto it = q.find(key);
  return it == q.end() ? "" : it->second;
}

std::string compactJson(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

std::string upperText(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Json::Value replyData(const HttpServer::Response& r) {
  const Json::Value root = safe::parse(r.body).value_or(Json::Value());
  if (!safe::objectForKey(root, "root").isObject()) return Json::Value();
  return safe::at(root, "root", "data");
}

bool WorldSession::valid(const std::string& sid) {
  if (sid.size() != 64) return false;
  uint8_t sealed[32], open[32];
  for (size_t i = 0; i < 32; ++i) {
    const int hi = hexDigit(sid[2 * i]), lo = hexDigit(sid[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    sealed[i] = uint8_t(hi * 16 + lo);
  }
  if (!tv::aesEcb(false, reinterpret_cast<const uint8_t*>(kKey), 16, sealed, 32, open)) return false;
  // The token is 16 bytes, one AES block, so the comparison covers the first of the two opened
  // blocks.
  for (size_t i = 0; i < 16; ++i)
    if (open[i] != uint8_t(hexDigit(kToken[2 * i]) * 16 + hexDigit(kToken[2 * i + 1]))) return false;
  return true;
}

}  // namespace tk::world
