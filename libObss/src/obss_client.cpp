#define OBSS_SRC "libObss/src/obss_client.cpp"
#include <cstring>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"

namespace {
template <size_t N>
void copyCut(char (&dst)[N], const char* src) {
  std::strncpy(dst, src, N - 1);
  dst[N - 1] = 0;
}
}  // namespace

int OBSS_Client::init(int obssType, const char* remoteHost, const char* accessId, const char* accessKey,
                      const char* securityToken, int httpPort, const char* userAgent) {
  OBSS_CHECK_RET(remoteHost != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(userAgent != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(accessId != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(accessKey != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(httpPort > 0, OBSS_E_ARG);
  OBSS_CHECK_RET(obssType > OBSS_UNKNOWN, OBSS_E_ARG);
  copyCut(__RemoteHost, remoteHost);
  copyCut(__UserAgent, userAgent);
  copyCut(__AccessId, accessId);
  copyCut(__AccessKey, accessKey);
  if (securityToken != nullptr) copyCut(__SecurityToken, securityToken);
  __HttpPort = httpPort;
  __ObssType = obssType;
  return OBSS_E_OK;
}

const char* OBSS_Client::getRemoteHost() const {
  OBSS_CHECK_RET(0 != __RemoteHost[0], nullptr);
  return __RemoteHost;
}
const char* OBSS_Client::getUserAgent() const {
  OBSS_CHECK_RET(0 != __UserAgent[0], nullptr);
  return __UserAgent;
}
const char* OBSS_Client::getAccessId() const {
  OBSS_CHECK_RET(0 != __AccessId[0], nullptr);
  return __AccessId;
}
const char* OBSS_Client::getAccessKey() const {
  OBSS_CHECK_RET(0 != __AccessKey[0], nullptr);
  return __AccessKey;
}
const char* OBSS_Client::getSecurityToken() const {
  OBSS_CHECK_RET(0 != __SecurityToken[0], nullptr);
  return __SecurityToken;
}

void OBSS_Client::setTls(bool useTls, const char* caFile) {
  __UseTls = useTls;
  if (caFile != nullptr && caFile[0] != 0) __CaFile = caFile;
}
