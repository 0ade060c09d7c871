// Base64 (RFC 4648, standard alphabet) and MD5 hex digests (RFC 1321) as the request signatures and the
// cloud-picture replies use them. No state; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Base64Helper {
 public:
  // "" for empty data; else padded Base64 without line breaks.
  static std::string base64EncodedStringFrom(const std::vector<uint8_t>& data);
  // "" for an empty text; else the Base64 of its UTF-8 bytes.
  static std::string base64StringFromText(const std::string& text);
  // The URL-safe form turned back ('_' -> '/', '-' -> '+', padding added), decoded as UTF-8 with every
  // blank removed; "" when it does not decode.
  std::string Base64Deconding(const std::string& text);
  // MD5 of the UTF-8 bytes up to the first zero byte, as 32 lower-case hex digits.
  static std::string md5HexDigest(const std::string& text);
};
