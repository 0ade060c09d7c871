/*
 * Edits and looks up header fields and words error messages. The field maps order their keys
 * without regard to case, so "content-type" finds "Content-Type", and a replaced value keeps the
 * spelling first stored.
 */
#include "platform/foundation/url_request.h"

#include <strings.h>

#include "platform/foundation/safe_json.h"

bool NSCaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Without a string description in userInfo, the text is built from domain and code, ending for
// example in "(NSURLErrorDomain error -1001.)".
std::string NSError::localizedDescription() const {
  if (const Json::Value& d = safe::objectForKey(userInfo, "NSLocalizedDescription"); d.isString())
    return *safe::text(d);
  return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

void NSURLRequest::setValue(const std::string& value, const std::string& field) {
  if (value.empty())
    allHTTPHeaderFields.erase(field);
  else
    allHTTPHeaderFields[field] = value;
}

// Adding "b" to a field holding "a" leaves "a,b"; unlike setValue, an empty value does not remove
// the field.
void NSURLRequest::addValue(const std::string& value, const std::string& field) {
  auto it = allHTTPHeaderFields.find(field);
  if (it == allHTTPHeaderFields.end())
    allHTTPHeaderFields[field] = value;
  else
    it->second += "," + value;
}

std::optional<std::string> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
  auto it = allHTTPHeaderFields.find(field);
  if (it == allHTTPHeaderFields.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> NSHTTPURLResponse::valueForHTTPHeaderField(const std::string& field) const {
  auto it = allHeaderFields.find(field);
  if (it == allHeaderFields.end()) return std::nullopt;
  return it->second;
}
