// Small helpers of the player adapter: time, text-kind guess, hex dump, frame-tag test, GBK to UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Returns at once below 1 ms; the wait runs on the process clock so tests can drive it.
void sleep_ms(int32_t ms);
// Wall-clock milliseconds.
int64_t now_ms();
// Waits for a thread to end; a thread that ends its own owner (from inside an event it raised) cannot wait
// for itself: it is left to finish on its own, holding what it needs.
void join_unless_self(std::thread& t);

// 1 plain ASCII (also empty), 2 UTF-8, 3 GBK, 0 other.
int guess_text_kind(const char* text);
// "{ 01, FF, }"-style dump of count bytes from start; caller frees with delete[].
char* hex_dump(const uint8_t* data, int start, int count);
// 1 when the bytes begin with "QLS".
int has_qls_tag(const uint8_t* data);

class CharConvert {
 public:
  explicit CharConvert(const char* src = nullptr) : src_(src) {}
  virtual ~CharConvert() = default;
  void setText(const char* src) { src_ = src; }
  // Null for a null or empty source; else a NUL-terminated result valid until the next conversion. When
  // the converter refuses the text, the result is the text as it was.
  const char* convert(const char* src, const char* from, const char* to);

 protected:
  const char* src_;
  std::vector<char> out_;
};

class GBK : public CharConvert {
 public:
  using CharConvert::CharConvert;
  const char* toUTF8() { return convert(src_, "GBK", "UTF-8"); }
};
