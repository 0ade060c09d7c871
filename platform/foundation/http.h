// Request bodies and queries as the system's HTTP client writes them: parameters percent-encoded into a
// query string or a form body (keys sorted, nested objects as key[sub], arrays as key[]), and multipart
// form data for uploads.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/url_request.h"

namespace tv::http {

// Percent-encodes everything but letters, digits, "-._~", "/" and "?" (UTF-8 bytes, upper-case hex).
std::string percentEscape(const std::string& text);
// "a=1&b=%20x": keys in ascending order; strings as they are, numbers in their shortest form, true/false
// as 1/0, null as the bare key; objects and arrays nest as key[sub]=... and key[]=....
std::string queryString(const Json::Value& parameters);
// `url` with the parameters appended after "?" (or "&" when it already has a query).
std::string URLWithQuery(const std::string& url, const Json::Value& parameters);

// A GET request of `url` with the parameters in its query.
NSURLRequest GETRequest(const std::string& url, const Json::Value& parameters);
// A POST request whose body is the form-encoded parameters.
NSURLRequest POSTFormRequest(const std::string& url, const Json::Value& parameters);

// multipart/form-data: fields and files, each a part of its own.
class MultipartForm {
 public:
  void addField(const std::string& name, const std::string& value);
  void addFile(const std::string& name, const std::string& fileName, const std::string& mimeType,
               const std::vector<uint8_t>& data);
  // A POST request to `url` carrying the parts; the boundary is chosen so no part contains it.
  NSURLRequest request(const std::string& url) const;

 private:
  struct Part {
    std::string name, fileName, mimeType;
    std::vector<uint8_t> data;
    bool file = false;
  };
  std::vector<Part> parts_;
};

}  // namespace tv::http
