#define OBSS_SRC "libObss/src/obss_utils.cpp"
#include <cstdlib>
#include <cstring>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"

char* obss_dupString(const char* str) {
  OBSS_CHECK_RET(str != NULL, nullptr);
  size_t n = std::strlen(str) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  OBSS_CHECK_RET(copy != NULL, nullptr);
  std::memcpy(copy, str, n);
  return copy;
}
