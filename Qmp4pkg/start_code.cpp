#include "Qmp4pkg/start_code.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qmp4 {

namespace {

constexpr size_t kNone = ~size_t(0);

// Every start code ends in 00 00 01. From such an 01 byte at `k`: a zero before the two zeros makes the four-byte
// code, which begins first; otherwise the three-byte one, where it counts. kNone where neither does.
inline size_t codeEndingAt(const uint8_t* d, size_t n, size_t i, size_t k, bool hevc) {
  if (k >= i + 3 && d[k - 3] == 0) return k - 3;
  if (hevc || (k + 1 < n && (d[k + 1] & 0x1F) == 5)) return k - 2;
  return kNone;
}

}  // namespace

size_t startCodeAt(const uint8_t* d, size_t n, size_t i, bool hevc) {
  if (i + 4 <= n && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 1) return 4;
  if (i + 3 <= n && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
    if (hevc) return 3;
    if (i + 3 < n && (d[i + 3] & 0x1F) == 5) return 3;
  }
  return 0;
}

size_t nextStartCode(const uint8_t* d, size_t n, size_t i, bool hevc) {
  // k runs over the places an 01 byte may end a start code at or after `i`.
  size_t k = i + 2;
#if defined(__SSE2__)
  // Sixteen places at a time: an 01 byte with zeros one and two bytes before it.
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  for (; k + 16 <= n; k += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
    const __m128i before = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k - 1)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k - 2)));
    unsigned ends = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at, one), _mm_cmpeq_epi8(before, zero))));
    for (; ends; ends &= ends - 1) {
      const size_t code = codeEndingAt(d, n, i, k + size_t(__builtin_ctz(ends)), hevc);
      if (code != kNone) return code;
    }
  }
#endif
  // From one 01 byte to the next: memchr passes over many bytes at a time.
  for (; k < n; ++k) {
    const void* found = std::memchr(d + k, 1, n - k);
    if (!found) break;
    k = size_t(static_cast<const uint8_t*>(found) - d);
    if (d[k - 1] != 0 || d[k - 2] != 0) continue;
    const size_t code = codeEndingAt(d, n, i, k, hevc);
    if (code != kNone) return code;
  }
  return n;
}

}  // namespace qmp4
