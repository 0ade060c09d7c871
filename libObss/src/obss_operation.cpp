// Downloads one object of a bucket over HTTP into a local file. getObj2File checks its arguments,
// asks __initHttpTrans for a new or reused connection, builds and signs the GET request, then
// either saves the body or turns an error reply into a result code with __parseErrorCode. init
// must have succeeded first, since it stores the client that supplies the host, the keys and the
// TLS settings. The operation owns __Trans, which outlives a request only when keep-alive is on
// and the download succeeded.
#define OBSS_SRC "libObss/src/obss_operation.cpp"
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"
#include "platform/base/clock.h"

namespace {

// "%a, %d %b %Y %H:%M:%S GMT" in English whatever the process locale.
std::string gmtDate() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  time_t now = static_cast<time_t>(tv::defaultClock().nowUs() / 1000000);
  tm t{};
  gmtime_r(&now, &t);
  char buf[64];
  // tm_year counts from 1900, so 126 prints as 2026. The remainders keep both table indexes in
  // range.
  std::snprintf(buf, sizeof(buf), "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7], t.tm_mday,
                kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

void appendLine(OBSS_HttpPDU& pdu, const std::string& line) {
  std::string l = line + "\r\n";
  pdu.appendData(l.data(), static_cast<long>(l.size()));
}

}  // namespace

OBSS_Operation::~OBSS_Operation() { __dropTrans(); }

// Stores nothing when an argument is refused, so earlier settings stay in force. The client is
// kept as a plain pointer and must outlive the downloads made with it.
int OBSS_Operation::init(OBSS_Client* client, bool keepAlive, int timeout) {
  OBSS_CHECK_RET(client != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(timeout > 0, OBSS_E_ARG);
  __Client = client;
  __KeepAlive = keepAlive ? 1 : 0;
  __Timeout = timeout;
  return OBSS_E_OK;
}

// Gives the word that opens the Authorization value, or null for a client of another type.
const char* OBSS_Operation::__getAuthWords() const {
  if (__Client == nullptr) return nullptr;
  if (__Client->getObssType() == OBSS_OSS) return "OSS";
  if (__Client->getObssType() == OBSS_AWS) return "AWS";
  return nullptr;
}

void OBSS_Operation::__dropTrans() {
  delete __Trans;
  __Trans = nullptr;
}

// Reuses the open connection only if the last response allowed it, it has not been idle too long
// and the body did not announce a close. Otherwise the old transport is deleted and a new one is
// set up from the client's settings. After a failure __Trans is null, so callers must not touch
// it.
int OBSS_Operation::__initHttpTrans() {
  if (__Trans != nullptr && __KeepAlive) {
    bool reuse = true;
    if (!__Trans->response().isKeepalive()) {
      // This lasts beyond the current request: after one refusal each download opens its own
      // connection until init is called again.
      __KeepAlive = 0;
      OBSS_LOG_ERR("%s", "\"The OBSS Server does NOT support keep-alive.\"");
      reuse = false;
    }
    if (reuse && __Trans->isIdleTimeout()) {
      OBSS_LOG_ERR("%s", "\"keep-alive TIMEOUT.\"");
      reuse = false;
    }
    if (reuse && __Trans->response().isBodyClose()) reuse = false;
    if (reuse) {
      __Trans->reset();
      return OBSS_E_OK;
    }
  }
  __dropTrans();
  __Trans = new OBSS_HttpTrans(&__TransferAllowed);
  const char* host = __Client->getRemoteHost();
  int port = __Client->getHttpPort();
  if (host == nullptr || port <= 0 || port > 65535 ||
      __Trans->initTrans(host, static_cast<uint16_t>(port), __Timeout, __Client->useTls(), __Client->caFile()) !=
          OBSS_E_OK) {
    __dropTrans();
    return -1;
  }
  return OBSS_E_OK;
}

// Refines an HTTP status with the text of the first Code element. Status 404 with NoSuchKey gives
// 4042; a null body, a body without tags or an unlisted pair gives the plain status back.
int OBSS_Operation::__parseErrorCode(int status, const char* body, size_t bodyLength) {
  const char* xmlBuff = body;
  OBSS_CHECK_RET(xmlBuff != NULL, status);
  std::string_view xml(body, bodyLength);
  OBSS_CHECK_RET(xml.find('<') != std::string_view::npos, status);
  // Start tags come in document order, which is the depth-first order of the element tree.
  size_t pos = 0;
  while ((pos = xml.find('<', pos)) != std::string_view::npos) {
    size_t nameStart = pos + 1;
    size_t nameEnd = nameStart;
    // The name stops at a slash, so a closing tag yields an empty name and cannot match.
    while (nameEnd < xml.size() && xml[nameEnd] != '/' && xml[nameEnd] != '>' && xml[nameEnd] != ' ' &&
           xml[nameEnd] != '\t' && xml[nameEnd] != '\r' && xml[nameEnd] != '\n') {
      ++nameEnd;
    }
    std::string_view name = xml.substr(nameStart, nameEnd - nameStart);
    size_t tagEnd = xml.find('>', nameEnd);
    if (tagEnd == std::string_view::npos) break;
    if (name == "Code") {
      // A self-closing Code element has no text, so the search ends here with the plain status.
      if (xml[tagEnd - 1] == '/') return status;
      size_t t = tagEnd + 1;
      size_t textEnd = xml.find('<', t);
      if (textEnd == std::string_view::npos) textEnd = xml.size();
      while (t < textEnd && (xml[t] == ' ' || xml[t] == '\t' || xml[t] == '\r' || xml[t] == '\n')) ++t;
      while (textEnd > t && (xml[textEnd - 1] == ' ' || xml[textEnd - 1] == '\t' || xml[textEnd - 1] == '\r' ||
                             xml[textEnd - 1] == '\n')) {
        --textEnd;
      }
      std::string_view code = xml.substr(t, textEnd - t);
      struct Refined {
        int status;
        const char* code;
        int result;
      };
      static const Refined kTable[] = {
          {400, "InvalidObjectName", 4001},
          {400, "InvalidArgument", 4002},
          {400, "InvalidBucketName", 4003},
          {403, "SignatureDoesNotMatch", 4031},
          {403, "RequestTimeTooSkewed", 4032},
          {403, "InvalidSecurityToken", 4033},
          {403, "AccessDenied", 4034},
          {404, "NoSuchBucket", 4041},
          {404, "NoSuchKey", 4042},
          {409, "PositionNotEqualToLength", 4091},
          {409, "ObjectNotAppendable", 4092},
      };
      for (const Refined& r : kTable) {
        // Status and text must both match: NoSuchKey under status 500 stays 500.
        if (r.status == status && code == r.code) return r.result;
      }
      return status;
    }
    pos = tagEnd + 1;
  }
  return status;
}

// Returns OBSS_E_OK only after the finished file has its real name. A length of zero requests the
// whole object and leaves offset unused.
int OBSS_Operation::getObj2File(const char* bucket, const char* object, const char* fileName, size_t length,
                                size_t offset) {
  OBSS_CHECK_RET(bucket != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(object != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(fileName != NULL, OBSS_E_ARG);
  OBSS_CHECK_RET(__Client != NULL, OBSS_E_ARG);
  // A line break in a name or token would end its header line and start another, so such input is
  // refused before a connection is made.
  OBSS_CHECK_RET(!obss_hasControl(bucket) && !obss_hasControl(object), OBSS_E_ARG);
  const char* token = __Client->hasSecurityToken() ? __Client->getSecurityToken() : nullptr;
  OBSS_CHECK_RET(token == NULL || !obss_hasControl(token), OBSS_E_ARG);

  if (OBSS_E_OK != __initHttpTrans()) {
    OBSS_LOG_ERR("%s", "OBSS_CHECK_RET(OBSS_E_OK == __initHttpTrans()) FAILED!");
    return OBSS_E_CONNECT;
  }
  // The content goes to a temporary name first, so a cut or failed download never leaves a file that
  // looks complete.
  const std::string tempName = std::string(fileName) + ".part";
  FILE* file = std::fopen(tempName.c_str(), "wb");
  if (file == nullptr) {
    OBSS_LOG_ERR("\"open file %s FAILED!\"", fileName);
    __dropTrans();
    return OBSS_E_OPEN_FILE;
  }
  // Common exit for failures while the file is open. The connection is dropped too, so unread
  // bytes of this reply cannot be taken for the start of the next one.
  auto fail = [&](int code) {
    std::fclose(file);
    std::remove(tempName.c_str());
    __dropTrans();
    return code;
  };

  OBSS_HttpPDU& req = __Trans->request();
  // One string serves both the signature and the Date header. Reading the clock twice could give
  // two different seconds and a signature that does not match.
  const std::string date = gmtDate();
  const std::string type = "application/octet-stream";
  const std::string tokenHeader = token != nullptr ? std::string("x-oss-security-token:") + token : std::string();
  // The signature covers the plain object name, while the request line carries the percent-encoded
  // one.
  const std::string resource = std::string("/") + bucket + "/" + object;
  appendLine(req, "GET /" + obss_percentEncode(object, true) + " HTTP/1.1");
  appendLine(req, std::string("Host: ") + bucket + "." + __Client->getRemoteHost());
  appendLine(req, "Content-Type: " + type);
  appendLine(req, "Date: " + date);
  if (token != nullptr) appendLine(req, tokenHeader);
  std::string authLine;
  const char* id = __Client->getAccessId();
  const char* key = __Client->getAccessKey();
  const char* words = __getAuthWords();
  if (id != nullptr && key != nullptr) {
    std::vector<char> line(256 + OBSS_SRV_DEFAULT_LEN_RESOURCE);
    if (FormAuthLine(line.data(), id, key, "GET", "", type.c_str(), date.c_str(), tokenHeader.c_str(),
                     resource.c_str()) == 0) {
      authLine = line.data();
    }
  }
  appendLine(req, std::string("Authorization: ") + (words != nullptr ? words : "") + " " + authLine);
  if (length > 0) {
    // The end of a range is inclusive: offset 1000 and length 100 give bytes=1000-1099.
    appendLine(req, "Range: bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1));
  }
  const char* agent = __Client->getUserAgent();
  appendLine(req, std::string("User-Agent: ") + (agent != nullptr ? agent : ""));
  req.appendData("\r\n", 2);

  int ret = __Trans->sendHeader();
  if (ret != 0) {
    OBSS_LOG_ERR("\"sent http header failed: %d\"", ret);
    return fail(OBSS_E_SEND);
  }
  ret = __Trans->recvHeader();
  if (ret != 0) {
    OBSS_LOG_ERR("\"receive http header failed: %d\"", ret);
    return fail(OBSS_E_RECV_HEADER);
  }
  int status = __Trans->response().getResult();
  if (status < 0) {
    OBSS_LOG_ERR("\"parse http header result failed: %d\"", status);
    return fail(OBSS_E_RESULT);
  }
  if (status == 200 || status == 206) {
    ret = __Trans->saveContent(file);
    // Closing flushes buffered data, so a full disk may show only here. This branch cleans up by
    // itself because fail would close the file a second time.
    if (std::fclose(file) != 0) ret = -1;
    if (ret == 0 && std::rename(tempName.c_str(), fileName) != 0) {
      OBSS_LOG_ERR("\"open file %s FAILED!\"", fileName);
      ret = -1;
    }
    if (ret != 0) {
      std::remove(tempName.c_str());
      __dropTrans();
      return OBSS_E_RECV_CONTENT;
    }
    if (!__KeepAlive) __dropTrans();
    return OBSS_E_OK;
  }
  OBSS_LOG_ERR("\"parse http response result: %d\"", status);
  int code = __parseErrorCode(status, __Trans->response().body(), __Trans->response().bodyLength());
  return fail(code);
}
