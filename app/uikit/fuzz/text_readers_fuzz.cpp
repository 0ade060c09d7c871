// Texts from replies and devices reach these readers unchecked (hex addresses of gateway devices, the
// URL-safe Base64 of cloud-picture replies, reply dictionaries, size texts, form fields): none may crash,
// hang or read out of bounds.
#include <cstring>
#include <string>

#include "app/uikit/Base64Helper.h"
#include "app/uikit/QBTools.h"
#include "app/uikit/QLKPredicateHelper.h"
#include "app/uikit/QLKSystemUtility.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/safe_collections.h"
#include "platform/foundation/json.h"
#include "testkit/fuzz/fuzz_driver.h"

// Every input goes to all readers and their results are mostly ignored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built with an explicit length, so zero bytes inside the input reach the readers too.
  std::string text(reinterpret_cast<const char*>(data), size);
  QLRegularUtils::stringToByte(text);
  QLRegularUtils::getNsstringFromByte(data, size);
  QLRegularUtils::toDecimalSystemWithBinarySystem(text);
  QLRegularUtils::checkoutNBRNum(text);
  QLRegularUtils::checkoutPassword(text);
  if (!Base64Helper().Base64Deconding(text).empty()) TollivaneFuzzReached("base64");
  QBTools::antiFormatBandWith(text);
  auto& p = QLKPredicateHelper::shareInstance();
  p.predicateNBRIsLegal(text);
  p.predicateDeviceNickName(text);
  p.predicateEMAILIslegal(text);
  p.PredicateLinkTypeUserName(text, text, text, text, text);
  includeChinese(text);
  isChinese(text);
  auto& util = QLKSystemUtility::shareSystemUtilityInstance();
  util.getTimerWithTimerString(text);
  util.getEncodeurl(text);
  // These readers run only on input that parses, since the reply is dereferenced.
  if (auto reply = NSJSONSerialization::JSONObjectWithData(text)) {
    TollivaneFuzzReached("reply dictionary");
    util.JudgeGetDictionIsLegal(*reply);
    safe::objectAtIndex(*reply, size);
    safe::objectForKey(*reply, "rt");
  }
  // Both numbers lie in 0 to 255, and a missing byte counts as 0.
  unsigned long a = size ? data[0] : 0, b = size > 1 ? data[1] : 0;
  // The range may lie outside the text: the seed "L3BpYy8xLmpwZw" gives {76, 51} for 14
  // characters.
  safe::substringWithRange(text, {a, b});
  // The mask keeps the low four bits, so 76 becomes 12; substr() stops at the text's end.
  safe::rangeOfString(text, text.substr(0, b), a & 15, {b, a});
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // The JSON seed opens the dictionary branch with an "rt" key, and the last one brings multi-byte
  // UTF-8.
  for (const char* s : {"0a 1B ff", "L3BpYy8xLmpwZw", "{\"rt\":\"1\"}", "1.5KB", "ABCD2147483647", "20240131235959",
                        "a@b.com", "客厅摄像头一"})
    seeds.emplace_back(s, s + strlen(s));
}

// Lists the same two names that the entry above reports as reached.
extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"base64", "reply dictionary"}; }
