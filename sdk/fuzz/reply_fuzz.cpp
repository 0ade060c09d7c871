// Device reply texts, stream headers and text-chat packets from a peer: any bytes must parse without a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/QLKPacketModels.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The extended stream header of the reply tests: 320x240, frame rate num/den, 99 frames.
Bytes streamHeader(uint8_t num, uint8_t den) {
  Bytes b(96, 0);
  b[6] = 0x40;
  b[7] = 0x01;
  b[10] = 0xF0;
  std::memcpy(&b[34], "QFH", 3);
  b[40] = 7;
  b[50] = num;
  b[52] = den;
  b[54] = 2;
  b[62] = 99;
  return b;
}

// A text-chat packet: little-endian head (type, count, id, length), the words, the text and its end.
Bytes chatPacket(uint32_t head, const std::vector<int32_t>& words, const std::string& s) {
  Bytes b;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  put(head);
  for (int32_t w : words) put(uint32_t(w));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
  return b;
}

}  // namespace

extern "C" void TollivaneFuzzSeeds(std::vector<Bytes>& seeds) {
  const std::string accounts = "ID=admin;POWER=7;DESCRIPT=boss;ID=guest;POWER=1;DESCRIPT=x;";
  seeds = {
      text("a=1;b=2;"),
      text("k=\xC3\xA9t\xC3\xA9;bad=\xFF;"),
      text(accounts),
      text("nID=5;ID=7;"),
      text("A3B61"),
      streamHeader(25, 1),
      streamHeader(30, 0),
      Bytes{0x40, 1, 0, 0, 0xF0, 0, 0, 0, 10, 0, 0, 0},  // the plain playback header
      chatPacket(6 | 4 << 5, {3, 1, 2, -3}, accounts),
      chatPacket(6 | 3 << 5, {3, 0, 0, 0}, accounts),
      chatPacket(200u << 13 | 10u << 21, {}, "ab=1;"),  // a plain packet (first byte 0: no text offset)
  };
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"reply text",      "account list",        "stream header",    "playback header",
              "extended packet", "packet account list", "plain packet text"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& h = QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Each decoder counts as reached when it takes something out of the input.
  if (!h.convertpBufferToMDictionary(text.c_str()).empty()) TollivaneFuzzReached("reply text");
  h.convertpBufferNoUtf8ToMDictionary(text.c_str());
  if (!h.convertAccountBufferToArray(text.c_str()).empty()) TollivaneFuzzReached("account list");
  if (size > 2) h.findBufferInExitValueToByKey(text.c_str() + 2, text.substr(0, 2).c_str());
  int a = 0, c = 0, w = 0, ht = 0;
  double r = 0;
  if (h.IsFILE_HEADER_EX(data, size)) TollivaneFuzzReached("stream header");
  h.getPlayVideoframeFrate(0, data, size, &a, &c);
  if (h.getRemotePlaybackTotalFrameAndframeFrate(data, size, &w, &ht, &r) > 0) TollivaneFuzzReached("playback header");
  h.predicateNBRIsLegal(text);
  // Text-chat packets into dictionaries and models, and escapes of their texts.
  const int offset = size > 0 ? int(int8_t(data[0])) * 1000 : 0;
  Json::Value d = QLKStruct2Dic::dicWithPacketStrcut(data, size, offset);
  if (d.isMember("extendInfo")) {
    TollivaneFuzzReached("extended packet");
    if (!d["extendInfo"]["extendAccountInfo"].empty()) TollivaneFuzzReached("packet account list");
  } else if (!d["packetData"].asString().empty()) {
    TollivaneFuzzReached("plain packet text");
  }
  QLKPacketModel::modelWithDic(d)->checkoutAccountAuthority();
  QLKStruct2Dic::replaceUnicodeChar(text);
  return 0;
}
