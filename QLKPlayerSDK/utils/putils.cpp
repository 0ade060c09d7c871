/*
 * Independent helpers for waiting, time, text and bytes; only CharConvert keeps state, a buffer it
 * reuses between conversions.
 */
#include "QLKPlayerSDK/utils/putils.h"

#include <iconv.h>

#include <chrono>
#include <cstring>

#include "platform/base/clock.h"

void sleep_ms(int32_t ms) {
  if (ms < 1) return;
  // Widened first: from 2147484 ms on, the product would overflow 32 bits.
  tv::defaultClock().sleepFor(int64_t(ms) * 1000);
}

void join_unless_self(std::thread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id())
    t.detach();
  else
    t.join();
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int guess_text_kind(const char* text) {
  if (!text) return 1;
  auto* b = reinterpret_cast<const uint8_t*>(text);
  size_t n = strlen(text);
  int ascii = 1;
  for (size_t i = 0; i < n; ++i) {
    // Tested before the GBK pair, because E4 B8 AD, one UTF-8 character, would also match that
    // pair with its first two bytes.
    if (i + 2 < n && b[i] >= 0xE0 && b[i] <= 0xEF && b[i + 1] >= 0x80 && b[i + 1] <= 0xBF && b[i + 2] >= 0x80 &&
        b[i + 2] <= 0xBF)
      return 2;
    if (i + 1 < n && b[i] >= 0x81 && b[i] <= 0xFE && b[i + 1] >= 0x64 && b[i + 1] <= 0xFE) return 3;
    if (b[i] > 0x80) ascii = 0;
  }
  return ascii;
}

char* hex_dump(const uint8_t* data, int start, int count) {
  if (count < 0) count = 0;
  std::string s = "{ ";
  static const char* hx = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    uint8_t v = data[start + i];
    s += hx[v >> 4];
    s += hx[v & 15];
    s += ", ";
    // Every eighth byte is followed by a line break, or by '$' when it is also the last one.
    if ((i + 1) % 8 == 0) s += (i + 1 == count) ? '$' : '\n';
  }
  s += "}";
  char* out = new char[s.size() + 1];
  memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

int has_qls_tag(const uint8_t* data) { return data && data[0] == 'Q' && data[1] == 'L' && data[2] == 'S' ? 1 : 0; }

const char* CharConvert::convert(const char* src, const char* from, const char* to) {
  if (!src || !*src) return nullptr;
  size_t len = strlen(src);
  // Room for four output bytes per input byte plus a terminator; the buffer grows when needed and
  // is never shrunk.
  size_t need = 4 * len + 2;
  if (out_.size() < need) out_.assign(need, 0);
  std::fill(out_.begin(), out_.end(), 0);
  iconv_t cd = iconv_open(to, from);
  bool ok = cd != reinterpret_cast<iconv_t>(-1);
  if (ok) {
    char* in = const_cast<char*>(src);
    size_t inLeft = len;
    char* o = out_.data();
    // One byte is held back, so the zero fill above always terminates the result.
    size_t outLeft = out_.size() - 1;
    ok = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
  }
  if (!ok) {
    // A failed conversion may have left partial output, so it is wiped before the source text is
    // copied in.
    std::fill(out_.begin(), out_.end(), 0);
    memcpy(out_.data(), src, len);
  }
  return out_.data();
}
