// The face service's requests of the family-member pages: each carries the session, a fresh seven-digit random
// `type` and the signature `sig`, the MD5 of the request's signed fields, a number derived from `type` and a
// salt. The derivation's modulus, multiplier and mask and the salt are shared with the face service: they are
// configuration (the servers settings file, key "faceSigning"), never in the source and never logged, nor is
// the session id.
//
// Threads: requests are made on the main thread; their handlers run on the main queue.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/HVAFNetWorkingHelp.h"

namespace cateye {

struct FaceSigning {
  int32_t modulus = 0, multiplier = 0, mask = 0;
  std::string salt;
  bool ready() const { return modulus > 0 && !salt.empty(); }
  // (type % modulus + type * multiplier) ^ mask, in 32-bit arithmetic.
  int32_t derived(int32_t type) const;
  // md5 hex of the fields' values in order, the derived number and the salt.
  std::string sign(const std::vector<std::string>& fields, int32_t type) const;
  // Reads {"modulus", "multiplier", "mask", "salt"}: positive modulus and multiplier, a 24-bit mask, ten
  // printable characters of salt; false (nothing changed) otherwise.
  bool read(const Json::Value& v);
};

// The signing in use (main thread).
FaceSigning& faceSigning();
// Reads "faceSigning" from the servers settings file; a missing file or key is no error.
bool applySettingsFile(const std::string& path, std::string& error);

// The random `type` of a request: 1000000 to 9999999 (tests may replace it).
std::function<int32_t()>& faceRandom();

// One request: `signedFields` (name and value, in signing order) go into the parameters with `extra`, then
// `sid`, `type` and `sig`. With `jpeg` it is the upload. Without a signing configured it fails at once.
void faceRequest(const std::string& path, const std::vector<std::pair<std::string, std::string>>& signedFields,
                 const Json::Value& extra, HVAFNetWorkingHelp::Success success, HVAFNetWorkingHelp::Failure failure,
                 const std::vector<uint8_t>* jpeg = nullptr);

}  // namespace cateye
