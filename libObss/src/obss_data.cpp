#define OBSS_SRC "libObss/src/obss_data.cpp"
#include <cstring>
#include <new>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"

int OBSS_AutoBuffer::__checkData(long needSize) {
  OBSS_CHECK_RET(needSize > 0, OBSS_E_ARG);
  size_t need = static_cast<size_t>(needSize);
  size_t cap = __Alloc.size();
  // Always one zero byte beyond the data, so the buffer reads as text.
  if (cap != 0 && need < cap - __Write) return OBSS_E_OK;
  size_t next = cap == 0 ? 256 : cap * 2;
  while (next - __Write <= need) next *= 2;
  try {
    __Alloc.resize(next, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return OBSS_E_OK;
}

long OBSS_AutoBuffer::appendData(const void* data, long length) {
  OBSS_CHECK_RET(data != NULL, 0);
  OBSS_CHECK_RET(length > 0, OBSS_E_ARG);
  int ret = __checkData(length);
  OBSS_CHECK_RET(OBSS_E_OK == ret, 0);
  std::memcpy(__Alloc.data() + __Write, data, static_cast<size_t>(length));
  __Write += static_cast<size_t>(length);
  return length;
}

void OBSS_AutoBuffer::reset() {
  std::vector<char>().swap(__Alloc);
  __Write = 0;
}
