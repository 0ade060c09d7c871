// Events of the player adapter as raw bytes: every frame-and-text and normal-data event type with any
// parameter, text and length must be routed without reading outside the bytes handed over (the copy has
// no terminator, except a classic text answer's, which the adapter hands over terminated; so a read to a NUL
// shows under AddressSanitizer) and without a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/QLKNimbrelSDK.h"
#include "testkit/facade/recording_screen.h"
#include "testkit/fuzz/fuzz_driver.h"
#include "testkit/player/fake_qlk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // First byte: event type; second: parameter; third: which callback and whether the length lies short.
  const int type = data[0] % 40;
  const int param = data[1];
  const bool normal = (data[2] & 1) != 0;
  const bool shortLength = (data[2] & 2) != 0;
  const size_t n = size - 3;
  // A classic text answer (type 8) comes zero-terminated, with the device packet's length, which its JSON may
  // outgrow, and a download report (type 9) zero-terminated, often with a length of 0: those copies get their
  // terminator; every other event's copy has none.
  const bool terminated = !normal && (type == 8 || type == 9);
  const size_t room = n + (terminated ? 1 : 0);
  std::unique_ptr<uint8_t[]> text(new uint8_t[room == 0 ? 1 : room]);
  if (n) std::memcpy(text.get(), data + 3, n);
  if (terminated) text[n] = 0;
  const int length = shortLength && n > 0 ? int(n / 2) : int(n);
  // The classic library behind the adapter is the test kit's stand-in; no channel is open.
  // A screen in every delegate role shows which events were routed on to the application.
  static const std::shared_ptr<tk::RecordingScreen> screen = [] {
    tk::FakeQlk::instance().reset();
    auto s = std::make_shared<tk::RecordingScreen>();
    tk::RecordingScreen::takeAllRoles(s, *QLKNimbrelSDK::shareQLKNimbrelSDK());
    return s;
  }();
  screen->clear();
  auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK();
  if (normal)
    sdk->normalData(15 + type % 5, 0, 0, n ? text.get() : nullptr, length);
  else
    sdk->frameText(type, 0, param, n ? text.get() : nullptr, length);
  const auto calls = screen->calls();
  if (!calls.empty()) TollivaneFuzzReached(normal ? "normal data route" : "frame-and-text route");
  for (const auto& c : calls)
    if (!c.payload.isNull()) TollivaneFuzzReached("JSON payload");
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"frame-and-text route", "normal data route", "JSON payload"};
}

// Seeds: a JSON reply of each kind the routing reads, and raw protocol bytes without a terminator.
extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  auto seed = [&](int type, int param, int flags, const char* body) {
    std::vector<uint8_t> b{uint8_t(type), uint8_t(param), uint8_t(flags)};
    b.insert(b.end(), body, body + std::strlen(body));
    seeds.push_back(std::move(b));
  };
  seed(8, 0x51, 0, R"({"packet_type":6,"packet_count":23,"extend_type":1,"msg":"[CH1]a=1;[CH2][CH1]b=2;"})");
  seed(8, 0x51, 0, R"({"packet_type":6,"packet_count":2,"extend_type":3,"wifi":[{"name":"n","pwd":1}]})");
  seed(9, 33, 0, R"({"size":1,"length":2,"file_length":3,"data_len":4,"result":1})");
  seed(13, 4, 0, R"({"time":1700000000000,"total":5,"fps":25})");
  seed(19, 0, 0, R"({"list":[{"date":"x"},1]})");
  seed(35, 0, 0, R"({"file_date_list":[1,2]})");
  seed(28, 0, 0,
       "\x0a\x05hello\x12\x03"
       "abc");
  seed(2, 0, 1, R"({"nCmd":20,"nPacketType":4,"data":"{\"ap_list\":[]}"})");
  seed(3, 0, 1, R"({"nCmd":18,"nPacketType":16,"data":"{\"list\":[]}"})");
  seed(12, 8, 2, R"({"device_type":1,"fps":25})");
}
