/*
 * Signs the face service's requests and sends them. The settings file fills one shared
 * FaceSigning, and until that has happened each request is answered with a failure. faceRequest
 * draws a random type, merges the parameters, signs the chosen values and passes the result to the
 * shared network helper, as a plain request or as an upload.
 */
#include "app/cateye/storage/face/CatFaceRequests.h"

#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/cateye/CatEyeKeys.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/settings_file.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace cateye {

int32_t FaceSigning::derived(int32_t type) const {
  // Without this an unconfigured signing would divide by zero.
  if (modulus <= 0) return 0;
  // Unsigned, so a large product wraps instead of overflowing. With modulus 7, multiplier 3 and
  // mask 5, type 1000000 gives 1 + 3000000 = 3000001, and the XOR makes it 3000004.
  const uint32_t sum = uint32_t(type % modulus) + uint32_t(type) * uint32_t(multiplier);
  return int32_t(sum ^ uint32_t(mask));
}

// The values are joined without separators, so their order is part of the signature: "a", "b" and
// a derived 5 are hashed as "ab5" followed by the salt.
std::string FaceSigning::sign(const std::vector<std::string>& fields, int32_t type) const {
  std::string text;
  for (const auto& f : fields) text += f;
  text += std::to_string(derived(type)) + salt;
  return Base64Helper::md5HexDigest(text);
}

// Checks everything into locals before the first assignment, which is what leaves the signing
// untouched on a bad value.
bool FaceSigning::read(const Json::Value& v) {
  if (!v.isObject()) return false;
  for (const char* k : {"modulus", "multiplier", "mask"})
    if (!safe::objectForKey(v, k).isInt()) return false;
  if (!safe::objectForKey(v, "salt").isString()) return false;
  const std::string s = safe::text(v, "salt").value_or("");
  if (s.size() != 10) return false;
  // The range leaves out the space (0x20) as well as control characters.
  for (unsigned char c : s)
    if (c < 0x21 || c > 0x7E) return false;
  const int32_t mod = safe::integer<int32_t>(v, "modulus").value_or(0);
  const int32_t mul = safe::integer<int32_t>(v, "multiplier").value_or(0);
  // The fallback of -1 fails the range check below, whereas 0 is an accepted mask.
  const int32_t m = safe::integer<int32_t>(v, "mask").value_or(-1);
  if (mod <= 0 || mul <= 0 || m < 0 || m > 0xFFFFFF) return false;
  modulus = mod;
  multiplier = mul;
  mask = m;
  salt = s;
  return true;
}

FaceSigning& faceSigning() {
  static FaceSigning s;
  return s;
}

bool applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  if (!safe::hasKey(root, "faceSigning")) return true;
  FaceSigning next;
  if (!next.read(safe::objectForKey(root, "faceSigning"))) {
    // The message names the file and the rule but none of the values read, as the salt must not
    // reach a log.
    error = path +
            ": \"faceSigning\" wants a positive modulus and multiplier, a 24-bit mask and a salt of ten "
            "printable characters";
    return false;
  }
  faceSigning() = next;
  return true;
}

std::function<int32_t()>& faceRandom() {
  static std::function<int32_t()> random = [] { return int32_t(QLRegularUtils::getRandomNumber(1000000, 9999999)); };
  return random;
}

void faceRequest(const std::string& path, const std::vector<std::pair<std::string, std::string>>& signedFields,
                 const Json::Value& extra, HVAFNetWorkingHelp::Success success, HVAFNetWorkingHelp::Failure failure,
                 const std::vector<uint8_t>* jpeg) {
  const FaceSigning& signing = faceSigning();
  if (!signing.ready()) {
    // Nothing could be signed: the request fails as one without a reply would.
    dispatch_async(dispatch_get_main_queue(), [failure] {
      if (failure) failure(HVNetError());
    });
    return;
  }
  const int32_t type = faceRandom()();
  std::vector<std::string> values;
  // Callers without extras pass a null value, which becomes an empty object here.
  Json::Value p = extra.isObject() ? extra : Json::Value(Json::objectValue);
  for (const auto& [k, v] : signedFields) {
    values.push_back(v);
    // Written after the extras, so on a name clash the value sent is the one that was signed.
    p[k] = v;
  }
  p["sid"] = AccountSessionStore::userSession();
  p["type"] = std::to_string(type);
  // Must use the same number that went into `type`, from which the derived part of the signature
  // comes.
  p["sig"] = signing.sign(values, type);
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  const std::string url = HVAFNetWorkingHelp::serviceURL(kThirdService, path);
  // The pointer alone decides: an empty picture would still go as an upload.
  if (jpeg)
    web.postWithUrl(url, path, p, *jpeg, std::move(success), std::move(failure));
  else
    web.requestWithUrl(url, path, p, std::move(success), std::move(failure));
}

}  // namespace cateye
