// Small string helpers that copy a C string, percent-encode text and find control characters.
#define OBSS_SRC "libObss/src/obss_utils.cpp"
#include <cstdlib>
#include <cstring>
#include <string>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"

// The copy comes from malloc, so the caller releases it with free.
char* obss_dupString(const char* str) {
  OBSS_CHECK_RET(str != NULL, nullptr);
  size_t n = std::strlen(str) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  OBSS_CHECK_RET(copy != NULL, nullptr);
  std::memcpy(copy, str, n);
  return copy;
}

std::string obss_percentEncode(const std::string& s, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep both table indexes below 16; a space, 0x20, becomes %20.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || (keepSlash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool obss_hasControl(const char* s) {
  for (; s != nullptr && *s != 0; ++s) {
    // As a signed char, a UTF-8 byte would be negative and pass for a control character.
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}
