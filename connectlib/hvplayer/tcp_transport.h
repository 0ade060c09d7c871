// The old engine's TCP links on the net engine: an acceptor for devices that connect to the phone, a
// connector with a 10-second limit, and the connection with its receive and send buffers. Owners hear
// of them through CNetCb. Engine thread only; objects delete themselves through deferred calls.
#pragma once

#include <cstdint>
#include <set>
#include <string>

class CAcceptor;
class CConnection;
class CConnector;

class CNetCb {
 public:
  virtual ~CNetCb() = default;
  virtual void onAccept(CAcceptor* acceptor, CConnection* connection) = 0;
  virtual void onConnect(CConnector* connector, CConnection* connection) = 0;
  // Returns the bytes consumed (0 keeps them), or -1 when the link must end.
  virtual int onRead(CConnection* connection, const uint8_t* data, int length) = 0;
  // The owner may write up to kSendBuf bytes and set `length` (0: nothing to send).
  virtual void onWritable(CConnection* connection, uint8_t* buffer, int* length) = 0;
  virtual void onClose(CConnection* connection) = 0;
};

inline constexpr int kRecvBuf = 524288;
inline constexpr int kSendBuf = 20480;

// Connection ids: one counter for connectors and accepted connections; the first id is 1.
uint32_t nextConnectionId();

class CConnection {
 public:
  CConnection(uint32_t kind, uint32_t id);
  virtual ~CConnection() = default;
  virtual void Flush() = 0;
  virtual void CheckTimeout() = 0;
  virtual int Send(const uint8_t* data, int length) = 0;
  virtual void Destroy() = 0;

  uint32_t connectId = 0;
  uint8_t closing = 0;
  uint32_t kind = 0;  // 1 TCP, 2 KCP
  CNetCb* owner = nullptr;
  int handle = -1;
  uint8_t writable = 0;
  uint32_t localAddress = 0;
  uint16_t localPort = 0;
  uint64_t created = 0;
};

class CTcpConnection : public CConnection {
 public:
  explicit CTcpConnection(uint32_t id);
  ~CTcpConnection() override;
  void Flush() override;
  void CheckTimeout() override;
  // Sends one block of at most kSendBuf bytes; -1 when it is longer or the link is closed.
  int Send(const uint8_t* data, int length) override;
  void Destroy() override;

  // Net-engine callbacks.
  static void readCb(void* self);
  static void writeCb(void* self);
  static void exceptCb(void* self);

  uint64_t lastSend = 0;
  uint64_t lastRecv = 0;

 private:
  // Closes once; `deferDelete` posts the deletion (not when the destructor itself closes).
  void close(bool deferDelete = true);
  void pump();
  bool sendStep();
  static void deleteEvent(uint32_t id, void* a, void* b);

  uint8_t* recvBuf_;
  int recvLen_ = 0;
  uint8_t sendBuf_[kSendBuf];
  int sendLen_ = 0;
  int sendOff_ = 0;
};

class CConnector {
 public:
  explicit CConnector(uint32_t kind);
  virtual ~CConnector() = default;
  virtual int Connect(const std::string& host, uint16_t port, const std::set<std::string>& options, CNetCb* owner) = 0;
  int ConnectOne(const std::string& host, uint16_t port, const std::string& option, CNetCb* owner);

  uint32_t kind = 1;
  int handle = -1;
  uint32_t id = 0;
  uint8_t finished = 0;
  CNetCb* owner = nullptr;
  uint64_t startTime = 0;
  std::string host;
  uint16_t port = 0;
  std::set<std::string> options;
};

class CTcpConnector : public CConnector {
 public:
  CTcpConnector();
  ~CTcpConnector() override;
  int Connect(const std::string& host, uint16_t port, const std::set<std::string>& options, CNetCb* owner) override;

 private:
  void finish();
  static void connectCb(void* self, int result, uint32_t ip, uint16_t port);
  static void timerCb(uint32_t type, void* self);
  static void deleteEvent(uint32_t id, void* a, void* b);
  int timer_ = -1;
};

class CAcceptor {
 public:
  virtual ~CAcceptor() = default;
  virtual int Init(uint16_t port, CNetCb* owner) = 0;
  uint16_t localPort = 0;
  uint16_t requestedPort = 0;
  int handle = -1;
  CNetCb* owner = nullptr;
};

class CTcpAcceptor : public CAcceptor {
 public:
  ~CTcpAcceptor() override;
  int Init(uint16_t port, CNetCb* owner) override;

 private:
  static void clientCb(void* self);
};
