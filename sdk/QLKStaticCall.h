// The facade's one road to the player adapter's static functions. Tests watch the calls through the
// observer (code and arguments as texts, integers and byte blocks), and may stand in for the answer where
// the library behind a code is not built here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "QLKPlayerSDK/HVPlayer.h"

struct QLKStaticArg {
  enum Kind { Int, Text, Bytes, TextList } kind = Int;
  long long i = 0;
  std::string text;
  std::vector<uint8_t> bytes;
  std::vector<std::string> texts;  // TextList: the texts of the slots up to the first empty one
  // Out: the caller's buffer the library writes into (a test peer may fill it); its size in `i`.
  uint8_t* out = nullptr;
};

// A block of bytes handed to a static function (seen as Bytes), and a buffer it writes into (seen as Bytes
// of the buffer's size, with `out` set).
struct QLKStaticBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
struct QLKStaticOut {
  uint8_t* data = nullptr;
  size_t size = 0;
};

// The device-id list of the relay queries: 100 slots, each null or a text buffer of 32 bytes.
constexpr int kQLKIdSlots = 100;
constexpr size_t kQLKIdSlotBytes = 32;

// Set by tests only: sees every call before it is made; returning true answers the call with *answer
// instead of the library.
struct QLKStaticObserver {
  std::function<bool(int code, const std::vector<QLKStaticArg>& args, int* answer)> onCall;
};
void qlkSetStaticObserver(QLKStaticObserver observer);
bool qlkObserveStatic(int code, const std::vector<QLKStaticArg>& args, int* answer);

namespace qlk_detail {
inline void describe(std::vector<QLKStaticArg>& out, const char* s) {
  QLKStaticArg a;
  a.kind = QLKStaticArg::Text;
  a.text = s ? s : "";
  out.push_back(std::move(a));
}
inline void describe(std::vector<QLKStaticArg>& out, char** slots) {
  QLKStaticArg a;
  a.kind = QLKStaticArg::TextList;
  for (int i = 0; slots && i < kQLKIdSlots && slots[i]; ++i) a.texts.emplace_back(slots[i]);
  out.push_back(std::move(a));
}
inline void describe(std::vector<QLKStaticArg>& out, QLKStaticBytes b) {
  QLKStaticArg a;
  a.kind = QLKStaticArg::Bytes;
  if (b.data) a.bytes.assign(b.data, b.data + b.size);
  out.push_back(std::move(a));
}
inline void describe(std::vector<QLKStaticArg>& out, QLKStaticOut b) {
  QLKStaticArg a;
  a.kind = QLKStaticArg::Bytes;
  a.i = static_cast<long long>(b.size);
  a.out = b.data;
  out.push_back(std::move(a));
}
template <typename T>
requires std::is_integral_v<T>
inline void describe(std::vector<QLKStaticArg>& out, T v) {
  QLKStaticArg a;
  a.i = static_cast<long long>(v);
  out.push_back(std::move(a));
}
inline const char* pass(const char* s) { return s; }
inline char* pass(char* s) { return s; }
inline char** pass(char** s) { return s; }
inline const uint8_t* pass(QLKStaticBytes b) { return b.data; }
inline uint8_t* pass(QLKStaticOut b) { return b.data; }
template <typename T>
requires std::is_integral_v<T>
inline int pass(T v) { return static_cast<int>(v); }
}  // namespace qlk_detail

// Calls static function `code` with integer and text arguments in the order of the code.
template <typename... A>
int qlkCallStatic(int code, A... args) {
  std::vector<QLKStaticArg> seen;
  (qlk_detail::describe(seen, args), ...);
  int answer = 0;
  if (qlkObserveStatic(code, seen, &answer)) return answer;
  return HVPlayer_CallStaticFun(code, qlk_detail::pass(args)...);
}
