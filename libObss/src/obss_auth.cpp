#define OBSS_SRC "libObss/src/obss_auth.cpp"
#include <cstring>
#include <string>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"
#include "platform/base/crypto.h"

int FormSignature(char* signature, const char* secretKey, const char* verb, const char* md5, const char* type,
                  const char* date, const char* obssHeaders, const char* resource) {
  OBSS_CHECK_RET(signature != NULL, -1);
  OBSS_CHECK_RET(secretKey != NULL, -1);
  OBSS_CHECK_RET(verb != NULL, -1);
  OBSS_CHECK_RET(md5 != NULL, -1);
  OBSS_CHECK_RET(type != NULL, -1);
  OBSS_CHECK_RET(date != NULL, -1);
  OBSS_CHECK_RET(obssHeaders != NULL, -1);
  OBSS_CHECK_RET(resource != NULL, -1);
  size_t len = std::strlen(verb) + std::strlen(md5) + std::strlen(type) + std::strlen(date) + std::strlen(obssHeaders) +
               std::strlen(resource) + 5;
  OBSS_CHECK_RET(len < OBSS_SRV_DEFAULT_LEN_STR2SIGN, -1);
  std::string toSign;
  toSign.reserve(len);
  toSign.append(verb).append("\n").append(md5).append("\n").append(type).append("\n").append(date).append("\n");
  toSign.append(obssHeaders);
  if (obssHeaders[0] != 0) toSign.append("\n");
  toSign.append(resource);
  auto mac = tv::hmacSha1(secretKey, std::strlen(secretKey), toSign.data(), toSign.size());
  std::string b64 = tv::base64Encode(mac.data(), mac.size());
  std::memcpy(signature, b64.c_str(), b64.size() + 1);
  return 0;
}

int FormAuthLine(char* authLine, const char* accessId, const char* secretKey, const char* verb, const char* md5,
                 const char* type, const char* date, const char* obssHeaders, const char* resource) {
  OBSS_CHECK_RET(authLine != NULL, -1);
  OBSS_CHECK_RET(accessId != NULL, -1);
  OBSS_CHECK_RET(secretKey != NULL, -1);
  OBSS_CHECK_RET(verb != NULL, -1);
  OBSS_CHECK_RET(md5 != NULL, -1);
  OBSS_CHECK_RET(type != NULL, -1);
  OBSS_CHECK_RET(date != NULL, -1);
  OBSS_CHECK_RET(obssHeaders != NULL, -1);
  OBSS_CHECK_RET(resource != NULL, -1);
  OBSS_CHECK_RET(strlen(resource) < OBSS_SRV_DEFAULT_LEN_RESOURCE, -1);
  std::string signedResource(resource);
  size_t q = signedResource.find('?');
  if (q != std::string::npos) {
    static const char* const kSubResources[] = {"?delete",     "?acl",   "?uploads", "?uploadId",
                                                "?partNumber", "?group", "?append"};
    bool keep = false;
    for (const char* sub : kSubResources) keep = keep || signedResource.find(sub, q) != std::string::npos;
    if (!keep) signedResource.resize(q);
  }
  char signature[64] = {};
  if (FormSignature(signature, secretKey, verb, md5, type, date, obssHeaders, signedResource.c_str()) != 0) return -1;
  std::strcpy(authLine, accessId);
  std::strcat(authLine, ":");
  std::strcat(authLine, signature);
  return 0;
}
