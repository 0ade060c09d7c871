// A small client for an HTTP object store that signs each request with an access key (header signature
// of the OSS kind, or the same form under the AWS words). One operation is used: download an object, or a
// byte range of it, into a local file. Plain HTTP/1.1 over a blocking socket with bounded waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

enum {
  OBSS_E_OK = 0,
  OBSS_E_ARG = -1001,
  OBSS_E_CONNECT = -1003,
  OBSS_E_SEND = -1004,
  OBSS_E_RECV_HEADER = -1006,
  OBSS_E_RECV_CONTENT = -1007,
  OBSS_E_RESULT = -1011,
  OBSS_E_OPEN_FILE = -1013,
};

enum { OBSS_UNKNOWN = 0, OBSS_OSS = 1, OBSS_AWS = 2 };

constexpr size_t OBSS_SRV_DEFAULT_LEN_STR2SIGN = 3072;
constexpr size_t OBSS_SRV_DEFAULT_LEN_RESOURCE = 1024;

// Socket functions.
int tcp_GetHostIp(const char* hostName, char* out, size_t outSize);
int tcp_Connect(const char* hostIp, uint16_t port, int timeout);
int tcp_Send(int socket, const void* data, size_t length, int timeout);
int tcp_Recv(int socket, void* buffer, size_t size, int timeout);
void tcp_Close(int socket);

char* obss_dupString(const char* str);
// Percent-encodes all but the unreserved characters (and '/' when `keepSlash`).
std::string obss_percentEncode(const std::string& s, bool keepSlash);
// True when the text holds a control character (which could end or add a header line).
bool obss_hasControl(const char* s);

class OBSS_TcpTrans {
 public:
  OBSS_TcpTrans();
  virtual ~OBSS_TcpTrans();
  int config(const char* hostName, uint16_t port, int timeout);
  // Speak TLS over the connection, checking the server against the CA bundle and the host name.
  void setTls(bool useTls, const char* caFile);
  int connect();
  int send(const void* data, size_t length);
  int recv(void* buffer, size_t size);
  void close();

 private:
  struct Tls;
  int __Socket = -1;
  int __Timeout = 10;
  char* __HostIp = nullptr;
  uint16_t __Port = 80;
  bool __UseTls = false;
  std::string __CaFile;
  std::string __HostName;
  std::unique_ptr<Tls> __Tls;
};

// A growing byte buffer, zero-filled beyond the data so it can be read as text.
class OBSS_AutoBuffer {
 public:
  virtual ~OBSS_AutoBuffer() = default;
  int __checkData(long needSize);
  long appendData(const void* data, long length);
  size_t dataLength() const { return __Write; }
  char* data() { return __Alloc.empty() ? nullptr : __Alloc.data(); }
  const char* data() const { return __Alloc.empty() ? nullptr : __Alloc.data(); }
  size_t capacity() const { return __Alloc.size(); }
  virtual void reset();

 protected:
  std::vector<char> __Alloc;
  size_t __Write = 0;
};

class OBSS_HttpPDU : public OBSS_AutoBuffer {
 public:
  int parseData();
  // The value of the first header line that contains `key`; empty when none.
  const char* getHeader(const char* key);
  int getResult();
  bool isKeepalive();
  bool isBodyClose();
  // Body bytes that came with the header (none until parseData succeeds).
  const char* body() const { return __HasBody ? data() + __Body : nullptr; }
  size_t bodyLength() const { return __HasBody ? __Write - __Body : 0; }
  bool headerFound() const { return __HeaderEnd != 0; }
  void reset() override;

 private:
  size_t __HeaderEnd = 0;  // offset of the blank line's first CR; 0 until found
  size_t __Body = 0;
  bool __HasBody = false;
  std::string __Value;
};

class OBSS_HttpTrans {
 public:
  explicit OBSS_HttpTrans(const uint8_t* transferAllowed) : __Allowed(transferAllowed) {}
  virtual ~OBSS_HttpTrans();
  int initTrans(const char* hostName, uint16_t port, int timeout, bool useTls = false, const char* caFile = nullptr);
  int sendHeader();
  int recvHeader();
  // Saves exactly Content-Length bytes of content; fewer (the peer closed early) is a failure.
  int saveContent(FILE* file);
  bool isIdleTimeout() const;
  void reset();

  OBSS_HttpPDU& request() { return __Request; }
  OBSS_HttpPDU& response() { return __Response; }

 private:
  OBSS_HttpPDU __Request;
  OBSS_HttpPDU __Response;
  OBSS_TcpTrans __Tcp;
  const uint8_t* __Allowed;
  time_t __LastUse = 0;
};

int FormSignature(char* signature, const char* secretKey, const char* verb, const char* md5, const char* type,
                  const char* date, const char* obssHeaders, const char* resource);
int FormAuthLine(char* authLine, const char* accessId, const char* secretKey, const char* verb, const char* md5,
                 const char* type, const char* date, const char* obssHeaders, const char* resource);

class OBSS_Client {
 public:
  virtual ~OBSS_Client() = default;
  int init(int obssType, const char* remoteHost, const char* accessId, const char* accessKey, const char* securityToken,
           int httpPort, const char* userAgent);
  const char* getRemoteHost() const;
  const char* getUserAgent() const;
  const char* getAccessId() const;
  const char* getAccessKey() const;
  const char* getSecurityToken() const;
  int getHttpPort() const { return __HttpPort; }
  int getObssType() const { return __ObssType; }
  bool hasSecurityToken() const { return __SecurityToken[0] != 0; }
  // HTTPS instead of plain HTTP, the server checked against `caFile` (the system bundle when none).
  void setTls(bool useTls, const char* caFile);
  bool useTls() const { return __UseTls; }
  const char* caFile() const { return __CaFile.c_str(); }

 private:
  char __RemoteHost[128] = {};
  char __UserAgent[64] = {};
  char __AccessId[64] = {};
  char __AccessKey[64] = {};
  char __SecurityToken[1024] = {};
  int __HttpPort = 0;
  int __ObssType = OBSS_UNKNOWN;
  bool __UseTls = false;
  std::string __CaFile = "/etc/ssl/certs/ca-certificates.crt";
};

class OBSS_Operation {
 public:
  virtual ~OBSS_Operation();
  int init(OBSS_Client* client, bool keepAlive, int timeout);
  // Downloads the object (length 0: whole; otherwise offset..offset+length-1) into fileName. The content
  // goes to a temporary file beside it that is renamed only when complete, so a failure leaves no file.
  int getObj2File(const char* bucket, const char* object, const char* fileName, size_t length, size_t offset);
  const char* __getAuthWords() const;
  // The refined error code for an error reply's status and body.
  static int __parseErrorCode(int status, const char* body, size_t bodyLength);

 private:
  int __initHttpTrans();
  void __dropTrans();

  OBSS_Client* __Client = nullptr;
  OBSS_HttpTrans* __Trans = nullptr;
  int __Timeout = 10;
  uint8_t __KeepAlive = 0;
  uint8_t __TransferAllowed = 1;
};
