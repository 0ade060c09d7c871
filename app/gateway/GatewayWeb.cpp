/*
 * Turns members of a JSON reply into texts, flags and integers, with a fallback when the member is
 * missing or of the wrong kind. The readers look the member up through one helper and then check
 * its type before converting it.
 */
#include "app/gateway/GatewayWeb.h"

#include <cstdlib>

#include "platform/foundation/safe_json.h"

namespace gateway {

namespace {
const Json::Value& member(const Json::Value& data, const char* key) { return safe::objectForKey(data, key); }
}  // namespace

std::string textOf(const Json::Value& data, const char* key) { return optionalText(data, key).value_or(""); }

std::optional<std::string> optionalText(const Json::Value& data, const char* key) {
  const Json::Value& v = member(data, key);
  if (!v.isString()) return std::nullopt;
  return safe::text(v);
}

bool flagOf(const Json::Value& data, const char* key) {
  const Json::Value& v = member(data, key);
  if (v.isBool() || v.isNumeric()) return safe::number(v).value_or(0) != 0;
  // Texts must match exactly: "yes" counts as true, "TRUE" and "2" do not, although the number 2
  // does.
  if (v.isString()) {
    const std::string s = safe::text(v).value_or("");
    return s == "1" || s == "true" || s == "YES" || s == "yes" || s == "True";
  }
  return false;
}

long intOf(const Json::Value& data, const char* key, long fallback) {
  const Json::Value& v = member(data, key);
  // A number no long holds (2^64, 1e19) is as good as missing: a cast would wrap it.
  if (v.isNumeric()) return safe::integer<long>(v).value_or(fallback);
  if (v.isString()) {
    const std::string s = safe::text(v).value_or("");
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    const size_t digits = j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    // Eighteen digits fit a 64-bit long, so longer runs take the fallback. " -12abc" gives -12,
    // while "abc" and a lone "-" have no digits and give the fallback.
    if (j == digits || j - digits > 18) return fallback;
    return std::strtol(s.substr(i, j - i).c_str(), nullptr, 10);
  }
  return fallback;
}

}  // namespace gateway
