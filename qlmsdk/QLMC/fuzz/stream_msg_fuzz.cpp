// The stream connection's receive side over arbitrary server messages: nothing may be read beyond the
// message, whatever its length field and sub-types say; a message that ends the connection is followed by
// a fresh one.
#include <algorithm>
#include <memory>
#include <vector>

#include "qlmsdk/QLMC/CStream.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {
std::vector<uint8_t> Msg(uint8_t type, std::vector<uint8_t> payload, int64_t declared = -1) {
  const uint32_t L = uint32_t(declared >= 0 ? declared : int64_t(payload.size()));
  // Made at its full length and filled in: growing a short vector by an insert is where GCC 12 at -O2 reports
  // a copy out of bounds inside the standard library that cannot happen.
  std::vector<uint8_t> m(5 + payload.size());
  m[0] = type;
  for (int i = 0; i < 4; ++i) m[size_t(1 + i)] = uint8_t(L >> (8 * i));
  std::copy(payload.begin(), payload.end(), m.begin() + 5);
  return m;
}
}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back(Msg(0x01, {1, 0, 0, 0, 9, 9, 9}));
  seeds.push_back(Msg(0x02, {1, 0, 0, 0, 9}, 1000));
  seeds.push_back(Msg(0x31, {8, 255, 255, 255, 127, 1}));
  seeds.push_back(Msg(0x31, {5, 0, 0, 0, 0, 1, 2, 3}));
  seeds.push_back(Msg(0x21, {1, 2}));
  seeds.push_back(Msg(0x79, {0, 0, 0, 128, 0, 0, 0, 128}));
  seeds.push_back(Msg(0x42, {}));
  seeds.push_back(Msg(0x41, {1, 2, 3}, 0xFFFFFFFF));
  seeds.push_back(Msg(0x80, {}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tk::FakeEngine eng;
  static std::unique_ptr<CCStream> st;
  if (!st) st = std::make_unique<CCStream>(7, 1, 1, &eng, nullptr);
  if (size > 1 << 16) size = 1 << 16;
  // The head (type and length) is whole: the message reaches the type's reader.
  if (size >= 5) TollivaneFuzzReached("message");
  if (!st->TakeMessage(data, int(size))) st.reset();
  eng.clearEvents();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"message"}; }
