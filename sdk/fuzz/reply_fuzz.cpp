// Device reply texts, stream headers and text-chat packets from a peer: any bytes must parse without a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/QLKPacketModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& h = QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper();
  const std::string text(reinterpret_cast<const char*>(data), size);
  h.convertpBufferToMDictionary(text.c_str());
  h.convertpBufferNoUtf8ToMDictionary(text.c_str());
  h.convertAccountBufferToArray(text.c_str());
  if (size > 2) h.findBufferInExitValueToByKey(text.c_str() + 2, text.substr(0, 2).c_str());
  int a = 0, c = 0, w = 0, ht = 0;
  double r = 0;
  h.getPlayVideoframeFrate(0, data, size, &a, &c);
  h.getRemotePlaybackTotalFrameAndframeFrate(data, size, &w, &ht, &r);
  h.predicateNBRIsLegal(text);
  // Text-chat packets into dictionaries and models, and escapes of their texts.
  const int offset = size > 0 ? int(int8_t(data[0])) * 1000 : 0;
  Json::Value d = QLKStruct2Dic::dicWithPacketStrcut(data, size, offset);
  QLKPacketModel::modelWithDic(d)->checkoutAccountAuthority();
  QLKStruct2Dic::replaceUnicodeChar(text);
  return 0;
}
