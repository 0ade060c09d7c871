/*
 * Wraps the platform's Base64 and MD5 functions for text and bytes, and reports a failed decode as
 * an empty string.
 */
#include "app/uikit/Base64Helper.h"

#include "platform/base/crypto.h"
#include "platform/foundation/text_encoding.h"

std::string Base64Helper::base64EncodedStringFrom(const std::vector<uint8_t>& data) {
  if (data.empty()) return {};
  return tv::base64Encode(data.data(), data.size());
}

std::string Base64Helper::base64StringFromText(const std::string& text) {
  if (text.empty()) return {};
  return tv::base64Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Base64Helper::Base64Deconding(const std::string& text) {
  std::string s;
  s.reserve(text.size() + 4);
  for (char c : text) {
    if (c == '_')
      s += '/';
    else if (c == '-')
      s += '+';
    else
      s += c;
  }
  // The replies leave the padding off; whole groups are decoded and the surplus '=' is dropped.
  size_t rest = s.size() % 4;
  // Six characters leave a rest of 2 and gain two '='; a multiple of four gains none.
  if (rest) s.append(4 - rest, '=');
  std::vector<uint8_t> bytes;
  if (!tv::base64Decode(s, bytes)) return {};
  // Valid Base64 can still hold bytes that are not UTF-8; that also ends in "".
  auto decoded = tv::stringWithData(bytes, NSUTF8StringEncoding);
  if (!decoded) return {};
  std::string out;
  for (char c : *decoded)
    if (c != ' ') out += c;
  return out;
}

std::string Base64Helper::md5HexDigest(const std::string& text) {
  size_t n = text.find('\0');
  return tv::md5Hex(n == std::string::npos ? text : text.substr(0, n));
}
