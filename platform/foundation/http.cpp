/*
 * Turns JSON parameters into query text and builds GET, form POST and multipart POST requests.
 * queryString flattens nested values through pairs into escaped texts and joins them; the same
 * text goes into a URL or a form body. MultipartForm gathers parts in the order they are added,
 * and request writes them out without changing the form.
 */
#include "platform/foundation/http.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/crypto.h"
#include "platform/foundation/safe_json.h"

namespace tv::http {
namespace {

std::string numberText(const Json::Value& v) {
  if (v.isDouble()) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.15g", safe::number(v).value_or(0));
    return buf;
  }
  return safe::text(v).value_or("");
}

// {"a":{"b":[1,2]}} gives a[b][]=1 and a[b][]=2, with the brackets escaped as %5B and %5D. The key
// is escaped only at a leaf, so it is escaped once. A null gives the key without "=", and an empty
// object or array gives nothing.
void pairs(const std::string& key, const Json::Value& value, std::vector<std::string>& out) {
  if (value.isObject()) {
    for (const auto& n : safe::keys(value))
      pairs(key.empty() ? n : key + "[" + n + "]", safe::objectForKey(value, n), out);
  } else if (value.isArray()) {
    for (const auto& item : value) pairs(key + "[]", item, out);
  } else if (value.isNull()) {
    out.push_back(percentEscape(key));
  } else {
    out.push_back(percentEscape(key) + "=" + percentEscape(numberText(value)));
  }
}

// A header parameter value may not end the quoted string or the header line.
std::string quotedParameter(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

bool contains(const std::vector<uint8_t>& data, const std::string& needle) {
  return std::search(data.begin(), data.end(), needle.begin(), needle.end()) != data.end();
}

}  // namespace

std::string percentEscape(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Works byte by byte, so a UTF-8 "é" becomes %C3%A9. The bytes must be unsigned, or `c >> 4`
  // could be a negative index.
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '/' || c == '?';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string queryString(const Json::Value& parameters) {
  if (!parameters.isObject()) return {};
  std::vector<std::string> out;
  pairs("", parameters, out);
  std::string q;
  for (size_t i = 0; i < out.size(); i++) q += (i ? "&" : "") + out[i];
  return q;
}

std::string URLWithQuery(const std::string& url, const Json::Value& parameters) {
  std::string q = queryString(parameters);
  if (q.empty()) return url;
  // "u?a=1" with b=2 becomes "u?a=1&b=2".
  return url + (url.find('?') == std::string::npos ? "?" : "&") + q;
}

NSURLRequest GETRequest(const std::string& url, const Json::Value& parameters) {
  return NSURLRequest(URLWithQuery(url, parameters));
}

NSURLRequest POSTFormRequest(const std::string& url, const Json::Value& parameters) {
  NSURLRequest r(url);
  r.HTTPMethod = "POST";
  r.setHTTPBody(queryString(parameters));
  r.setValue("application/x-www-form-urlencoded", "Content-Type");
  return r;
}

void MultipartForm::addField(const std::string& name, const std::string& value) {
  // The false marks a plain field, for which request writes neither a file name nor a
  // Content-Type.
  parts_.push_back(Part{name, {}, {}, std::vector<uint8_t>(value.begin(), value.end()), false});
}

void MultipartForm::addFile(const std::string& name, const std::string& fileName, const std::string& mimeType,
                            const std::vector<uint8_t>& data) {
  parts_.push_back(Part{name, fileName, mimeType, data, true});
}

NSURLRequest MultipartForm::request(const std::string& url) const {
  std::string boundary;
  // Draws a new boundary until no part's data contains it, since a match inside the data would end
  // that part early.
  for (;;) {
    char buf[40];
    snprintf(buf, sizeof buf, "Boundary+%08X%08X", randomU32(), randomU32());
    boundary = buf;
    bool clash = false;
    for (const auto& p : parts_) clash = clash || contains(p.data, boundary);
    if (!clash) break;
  }
  std::vector<uint8_t> body;
  auto put = [&](const std::string& s) { body.insert(body.end(), s.begin(), s.end()); };
  for (const auto& p : parts_) {
    put("--" + boundary + "\r\n");
    put("Content-Disposition: form-data; name=\"" + quotedParameter(p.name) + "\"");
    if (p.file) put("; filename=\"" + quotedParameter(p.fileName) + "\"");
    put("\r\n");
    if (p.file)
      put("Content-Type: " + quotedParameter(p.mimeType.empty() ? "application/octet-stream" : p.mimeType) + "\r\n");
    // The empty line ends the part's headers. The line break after the data belongs to the next
    // boundary, not to the data.
    put("\r\n");
    body.insert(body.end(), p.data.begin(), p.data.end());
    put("\r\n");
  }
  // The trailing "--" closes the form; with no parts this line is the whole body.
  put("--" + boundary + "--\r\n");
  NSURLRequest r(url);
  r.HTTPMethod = "POST";
  r.HTTPBody = std::move(body);
  r.setValue("multipart/form-data; boundary=" + boundary, "Content-Type");
  return r;
}

}  // namespace tv::http
