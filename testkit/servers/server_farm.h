// Fakes of the maker's servers a channel asks when it connects by device number or nickname: index
// servers, online servers, the servers' TCP exchange, the HTTP host of the server-list files and a relay
// that forwards by device number. Each listens on its own loopback address (127.0.0.2, .3, ...), port 0,
// and is written from the wire layouts alone. Every one can be told to stay silent or to send a scripted
// (hostile) reply instead of its own.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk {

using Bytes = std::vector<uint8_t>;

// A fresh loopback address for the next fake server: 127.P.Q.2 upwards (wrapping before .242), where P.Q
// come from the process id, so that test programs run side by side never share a host. The channel's
// opening probes sweep ports around an address; on a shared host they could reach another program's server.
std::string NextLoopbackHost();
sockaddr_in LoopbackAddr(const std::string& host, int port);

// One received datagram.
struct Datagram {
  sockaddr_in from{};
  Bytes bytes;
};

// A UDP server on its own loopback address; `answer` gives the datagrams to send back to the sender.
class UdpServer {
 public:
  explicit UdpServer(std::string host = NextLoopbackHost(), int port = 0);
  virtual ~UdpServer();
  UdpServer(const UdpServer&) = delete;
  UdpServer& operator=(const UdpServer&) = delete;

  const std::string& host() const { return host_; }
  int port() const { return port_; }
  sockaddr_in addr() const { return LoopbackAddr(host_, port_); }
  // Publishes every server's script to the server threads: call after setting scripts, before the
  // channel that will ask them opens.
  static void SyncScripts();
  std::vector<Datagram> received();
  int count(uint32_t leType);  // datagrams whose first little-endian word is leType
  int countFirstByte(uint8_t b);
  void sendTo(const sockaddr_in& to, const Bytes& b);
  std::atomic<bool> silent{false};

 protected:
  void start();
  static std::mutex& ScriptLock();
  void stop();
  virtual std::vector<Bytes> answer(const Bytes& in) = 0;

 private:
  void loop();
  std::string host_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<Datagram> received_;
};

// A server that never answers and only records (a dead relay, a silent peer).
class SilentServer : public UdpServer {
 public:
  explicit SilentServer(std::string host = NextLoopbackHost(), int port = 0) : UdpServer(std::move(host), port) {
    start();
  }
  ~SilentServer() override { stop(); }

 protected:
  std::vector<Bytes> answer(const Bytes&) override { return {}; }
};

// The 16-byte server entry of index answers: length byte, family byte 2, port (big-endian), IPv4, zeros.
Bytes ServerEntry(const sockaddr_in& a);

// Index server: 'A' number queries name the online servers of the group; 'D' nickname queries give a
// registered nickname's group, number, NAT type and online servers (number 0 when unknown).
class IndexServer : public UdpServer {
 public:
  IndexServer() { start(); }
  ~IndexServer() override { stop(); }
  std::vector<sockaddr_in> online;
  struct Nick {
    std::string group;
    int nbr = 0;
    uint8_t nat = 3;
  };
  std::map<std::string, Nick> nicknames;
  // When set, sent instead of the number answer.
  std::function<Bytes(const Bytes& query)> hostile;

 protected:
  std::vector<Bytes> answer(const Bytes& in) override;
};

// Online server: device state (172), address query (182), relay request (142/157/159), device public
// address (515), relay lists (516 direct, 517 through a server), relay (TURN) list (532), nickname (261).
class OnlineServer : public UdpServer {
 public:
  OnlineServer() { start(); }
  ~OnlineServer() override { stop(); }
  std::atomic<bool> deviceOnline{true};
  int32_t answerValue = 7;
  // 182 answer: NAT type, public address (network order) and port, route code; silent182 sends none.
  uint8_t natType = 1;
  sockaddr_in devicePublic{};
  // Devices (by the number's digits) at an address of their own; set before the first query.
  std::map<uint32_t, sockaddr_in> devicePublicOf;
  uint8_t routeCode = 3;
  std::atomic<bool> silent182{false};
  // Relay request: grant (141 with the relay address), refuse (136 with the text) or stay silent.
  enum class Relay { kGrant, kRefuse, kSilent } relay = Relay::kGrant;
  sockaddr_in relayAddr{};
  std::string refusal = "relay busy";
  // Relay lists (516/517): port shared by all entries, then (IPv4 text, load) pairs.
  int relayListPort = 0;
  std::vector<std::pair<std::string, int8_t>> relayList;
  bool knowsDevice = true;  // 515
  // Relay (TURN) lists (532) by the number's digits: the relays that reach that device, each answered with load
  // 0; a number with none is answered with an empty list.
  std::map<uint32_t, std::vector<sockaddr_in>> turnRelaysOf;
  std::map<std::string, std::pair<std::string, int>> nicknames;  // name -> group, number

 protected:
  std::vector<Bytes> answer(const Bytes& in) override;
};

// A TCP server on its own loopback address that hands each accepted connection to `serve`.
class TcpListener {
 public:
  TcpListener();
  virtual ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  int port() const { return port_; }
  const std::string& host() const { return host_; }

 protected:
  void start();
  void stop();
  virtual void serve(int conn) = 0;

 private:
  std::string host_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The servers' TCP exchange (135): answers the device's public and local address texts, or refuses (136).
class ServerTcp : public TcpListener {
 public:
  ServerTcp() { start(); }
  ~ServerTcp() override { stop(); }
  int port_answer = 0;
  std::string publicText, localText;
  std::string refusal;  // non-empty: answer 136 with it (sent without its terminating zero)
  std::atomic<int> requests{0};

 protected:
  void serve(int conn) override;
};

// The HTTP host of the server-list files: GET path (or absolute URL) -> body, as HTTP/1.1 with its length.
class HttpListServer : public TcpListener {
 public:
  HttpListServer() { start(); }
  ~HttpListServer() override { stop(); }
  void put(const std::string& path, const std::string& body);
  // Sends `bytes` as they stand (any status, lying lengths, cut bodies); `holdOpen` keeps the connection
  // open afterwards until the client closes it.
  void putRaw(const std::string& path, const std::string& bytes, bool holdOpen = false);
  std::vector<std::string> requested();
  // The last request (as it arrived, up to its blank line) that asked for `path`; "" when none.
  std::string requestFor(const std::string& path);

 protected:
  void serve(int conn) override;

 private:
  std::mutex mu_;
  std::map<std::string, std::string> rawRequests_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::pair<std::string, bool>> raw_;
  std::vector<std::string> requested_;
};

// A relay that forwards by device number: a datagram that starts with the 12-byte number prefix (141,
// number, group) goes, without the prefix, to the device registered under that number; the 20-byte
// address prefix (144, address) is dropped the same way. Every client gets its own upstream socket, so
// the device's answers come back to the client from the relay's address.
class RelayForwarder {
 public:
  RelayForwarder();
  ~RelayForwarder();
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  sockaddr_in addr() const { return LoopbackAddr(host_, port_); }
  void registerDevice(int nbr, const sockaddr_in& device);
  // The number prefixes seen, as (number, group).
  std::vector<std::pair<int, std::string>> prefixes();
  int forwarded() const { return forwarded_.load(); }
  std::atomic<bool> dead{false};  // drops everything

 private:
  void loop();
  std::string host_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<int, sockaddr_in> devices_;
  std::vector<std::pair<int, std::string>> prefixes_;
  struct Client {
    sockaddr_in addr{};
    int up = -1;
    sockaddr_in device{};
  };
  std::vector<Client> clients_;
  std::atomic<int> forwarded_{0};
};

}  // namespace tk
