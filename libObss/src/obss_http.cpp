#define OBSS_SRC "libObss/src/obss_http.cpp"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "libObss/src/obss.h"
#include "libObss/src/obss_log.h"
#include "platform/base/clock.h"

namespace {
constexpr size_t kRecvBlock = 1024;
constexpr size_t kRecvBuffer = 1452;
// A response header longer than this is not a header we can use.
constexpr size_t kMaxHeader = 64 * 1024;
constexpr int64_t kKeepAliveIdleUs = 50LL * 1000 * 1000;
}  // namespace

int OBSS_HttpPDU::parseData() {
  const char* start = data();
  OBSS_CHECK_RET(start != NULL, -1);
  std::string_view all(start, __Write);
  size_t pos = all.find("\r\n\r\n");
  OBSS_CHECK_RET(pos != std::string_view::npos, -1);
  __HeaderEnd = pos == 0 ? 1 : pos;
  __Body = pos + 4;
  __HasBody = __Body < __Write;
  return 0;
}

void OBSS_HttpPDU::reset() {
  OBSS_AutoBuffer::reset();
  __HeaderEnd = 0;
  __Body = 0;
  __HasBody = false;
}

const char* OBSS_HttpPDU::getHeader(const char* key) {
  OBSS_CHECK_RET(key != NULL, nullptr);
  OBSS_CHECK_RET(__HeaderEnd != 0, nullptr);
  std::string_view head(data(), __HeaderEnd);
  size_t lineStart = 0;
  while (lineStart < head.size()) {
    size_t lineEnd = head.find("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = head.size();
    std::string_view line = head.substr(lineStart, lineEnd - lineStart);
    size_t at = line.find(key);
    if (at != std::string_view::npos) {
      size_t colon = line.find(':', at);
      if (colon == std::string_view::npos) return nullptr;
      size_t v = colon + 1;
      while (v < line.size() && (line[v] == ' ' || line[v] == '\t' || line[v] == '"')) ++v;
      size_t end = line.find('"', v);
      if (end == std::string_view::npos) end = line.size();
      __Value.assign(line.substr(v, end - v));
      return __Value.c_str();
    }
    lineStart = lineEnd + 2;
  }
  return nullptr;
}

int OBSS_HttpPDU::getResult() {
  OBSS_CHECK_RET(__HeaderEnd != 0, -1);
  std::string_view head(data(), __HeaderEnd);
  size_t pos = head.find("HTTP/1.1");
  OBSS_CHECK_RET(pos != std::string_view::npos, -1);
  size_t p = pos + 9;
  if (p >= head.size()) {
    OBSS_LOG_ERR("%s", "OBSS_CHECK_RET((seperate==1)||(seperate==2)) FAILED!");
    return -1;
  }
  size_t end = p;
  while (end < head.size() && head[end] != ' ' && head[end] != '\r') ++end;
  std::string status(head.substr(p, end - p));
  if (status.empty()) {
    OBSS_LOG_ERR("%s", "OBSS_CHECK_RET((seperate==1)||(seperate==2)) FAILED!");
    return -1;
  }
  return std::atoi(status.c_str());
}

bool OBSS_HttpPDU::isKeepalive() {
  const char* connection = getHeader("Connection");
  OBSS_CHECK_RET(connection != NULL, false);
  OBSS_CHECK_RET(strcmp("keep-alive", connection) == 0, false);
  return true;
}

bool OBSS_HttpPDU::isBodyClose() {
  if (!__HasBody) return false;
  std::string_view b(body(), bodyLength());
  if (b.find("Connection: close") != std::string_view::npos) {
    OBSS_LOG_ERR("%s", "OBSS_CHECK_RET(!strstr(httpBody, \"Connection: close\")) FAILED!");
    return true;
  }
  return false;
}

OBSS_HttpTrans::~OBSS_HttpTrans() { __Tcp.close(); }

int OBSS_HttpTrans::initTrans(const char* hostName, uint16_t port, int timeout, bool useTls, const char* caFile) {
  __Tcp.setTls(useTls, caFile);
  int tcp_ret = __Tcp.config(hostName, port, timeout);
  if (tcp_ret == OBSS_E_OK) tcp_ret = __Tcp.connect();
  OBSS_CHECK_RET(tcp_ret == OBSS_E_OK, -1);
  return 0;
}

int OBSS_HttpTrans::sendHeader() {
  size_t len = __Request.dataLength();
  int ret = len == 0 ? -1 : __Tcp.send(__Request.data(), len);
  if (ret < 0 || static_cast<size_t>(ret) != len) {
    OBSS_LOG_ERR("\"send http headers error: %d\"", ret);
    return -1;
  }
  return 0;
}

int OBSS_HttpTrans::recvHeader() {
  char buf[kRecvBuffer];
  // A header may arrive in pieces of any size: read until its end, the peer's close, or the bound.
  while (!__Response.headerFound() && __Response.dataLength() < kMaxHeader) {
    std::memset(buf, 0, sizeof(buf));
    int n = __Tcp.recv(buf, kRecvBlock);
    if (n < 0) {
      OBSS_LOG_ERR("\"recv http header error: %d\\n\"", n);
      return -1;
    }
    if (n == 0) break;
    __Response.appendData(buf, n);
    if (std::string_view(__Response.data(), __Response.dataLength()).find("\r\n\r\n") != std::string_view::npos) {
      __Response.parseData();
    }
  }
  __LastUse = tv::defaultClock().steadyUs();
  return 0;
}

int OBSS_HttpTrans::saveContent(FILE* file) {
  const char* len_str = __Response.getHeader("Content-Length");
  OBSS_CHECK_RET(len_str != NULL, -1);
  char* end = nullptr;
  errno = 0;
  long long content_len = std::strtoll(len_str, &end, 10);
  if (end == len_str || *end != 0 || errno != 0) content_len = 0;
  OBSS_CHECK_RET(content_len > 0, -1);
  OBSS_CHECK_RET(file != NULL, -1);
  const size_t total = static_cast<size_t>(content_len);
  // Bytes beyond the content length are never written: they would belong to a later reply.
  size_t written = std::min(total, __Response.bodyLength());
  if (written > 0 && std::fwrite(__Response.body(), 1, written, file) != written) return -1;
  char buf[kRecvBuffer];
  while (written < total) {
    if (__Allowed != nullptr && *__Allowed == 0) return -1;
    int n = __Tcp.recv(buf, std::min(kRecvBlock, total - written));
    if (n < 0) {
      OBSS_LOG_ERR("\"recv http content error: %d\\n\"", n);
      return -1;
    }
    if (n == 0) break;
    if (std::fwrite(buf, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) return -1;
    written += static_cast<size_t>(n);
  }
  __LastUse = tv::defaultClock().steadyUs();
  if (written < total) {
    // The peer closed before the whole content came: a cut file is not a download.
    OBSS_LOG_ERR("\"recv http content error: %d\\n\"", static_cast<int>(written));
    return -1;
  }
  return 0;
}

bool OBSS_HttpTrans::isIdleTimeout() const { return tv::defaultClock().steadyUs() >= __LastUse + kKeepAliveIdleUs; }

void OBSS_HttpTrans::reset() {
  __Request.reset();
  __Response.reset();
}
