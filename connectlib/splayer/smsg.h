// Message bodies of the new engine: every message is a 9-byte head (type letter, u32 head value, u32
// body length) and a body written with the library's body cursor. Builders return whole messages;
// readers take a whole message (head included) and answer 0, or -1 when a field is missing, a text is
// not shorter than its capacity or a byte block is longer than the receiver takes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sp {

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kHeadValue = 100;
inline constexpr uint32_t kMaxBody = 512000;
inline constexpr uint32_t kListenerMaxBody = 3500;
inline constexpr int kHeadSize = 9;

// An address record: text, IPv4 in network order, port, kind letter, network letter.
struct SAddr {
  std::string text;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint8_t kind = 0;
  uint8_t net = 0;
  bool sameEndpoint(const SAddr& o) const { return ip == o.ip && port == o.port && net == o.net; }
};
std::string addrText(const SAddr& a);
SAddr makeAddr(uint32_t ip, uint16_t port, uint8_t kind, uint8_t net);
// Kind tests on the 24-letter table: relay classes, normal classes, direct kinds.
bool isRelay(const SAddr& a);
bool isNormal(const SAddr& a);
bool isDirect(const SAddr& a);

struct NatEntry {
  uint32_t ip = 0;
  uint8_t net = 0;
};

// ---- builders (the head value is always 100) ----
Bytes packLookup(uint8_t type, const std::string& user, const std::string& text,
                 const std::vector<std::string>& nbrnos);
Bytes packLogin(const std::string& user, const std::string& nbrno, const std::string& text, const SAddr& local,
                const std::vector<NatEntry>& nets);
Bytes packByte(uint8_t type, uint8_t v);                          // '@', 0x7F
Bytes packTextAnswer(uint8_t type, const std::string& text);      // 'D', 'k'
Bytes packOrder(uint16_t cancel, const std::string& nbrno = "");  // 'G'
Bytes packFrame(uint8_t type, uint32_t value, uint64_t ts, const uint8_t* data, uint32_t n);
Bytes packNormal(const uint8_t* data, uint32_t n);
Bytes packPlay(const std::string& clientId, const std::string& user, const std::string& nbrno, uint32_t hplayer,
               uint8_t media, const std::string& devUser, const std::string& devPass);
Bytes packCancel(const std::string& clientId, const std::string& user, const std::string& nbrno, uint32_t hplayer);
Bytes packRequest(uint8_t type, const std::string& clientId, const std::string& user, const std::string& nbrno,
                  const std::string& devUser, const std::string& devPass, uint32_t id, const uint8_t* data,
                  uint32_t n);  // 'y', '{'
Bytes packSwitch(uint8_t step, const std::string& clientId, uint32_t hplayer, uint32_t value, const uint8_t* data,
                 uint32_t n);
Bytes packReport(uint8_t kind, const uint8_t* data, uint32_t n);
Bytes packFileAnswer(uint8_t v, uint32_t received, uint32_t value, const std::string& text);   // '\'
Bytes packDeviceLoginAnswer(uint32_t peerIp, uint8_t net, const std::vector<NatEntry>& nets);  // 'B'

// ---- readers ----
struct LoginAnswer {
  uint8_t result = 0;
  std::string property, info, third;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint8_t net = 0;
  std::vector<SAddr> natServers;
  std::vector<NatEntry> nets;
};
int readLoginAnswer(const uint8_t* m, int size, LoginAnswer* out);

struct DeviceLogin {
  std::string nbrno, text;
  SAddr first, second;
  std::vector<NatEntry> nets;
};
int readDeviceLogin(const uint8_t* m, int size, DeviceLogin* out);

// Frames point into the message.
struct Frame {
  uint32_t value = 0;
  uint64_t ts = 0;
  const uint8_t* data = nullptr;
  uint32_t n = 0;
  uint8_t inner = 0;  // 'X' only
};
int readFrame(const uint8_t* m, int size, Frame* out);   // 'S' 'T' 'U' 'V'
int readNormal(const uint8_t* m, int size, Frame* out);  // 'W'
int readRecord(const uint8_t* m, int size, Frame* out);  // 'X'

struct PlayAnswer {
  uint8_t result = 0, second = 0;
  uint32_t hplayer = 0, value = 0;
};
int readPlayAnswer(const uint8_t* m, int size, PlayAnswer* out);

struct Online {
  std::string nbrno, info;
  std::vector<SAddr> addrs;
};
int readOnline(const uint8_t* m, int size, Online* out);     // 'O'
int readAddresses(const uint8_t* m, int size, Online* out);  // 'Q'

struct Command {
  std::string text;
  uint16_t cmd = 0;
};
int readCommand(const uint8_t* m, int size, Command* out);

struct RequestAnswer {
  std::string clientId, nbrno;
  uint32_t id = 0, result = 0;
  const uint8_t* data = nullptr;
  uint32_t n = 0;
};
int readRequestAnswer(const uint8_t* m, int size, RequestAnswer* out);  // 'z', '|'

struct Switch {
  uint8_t step = 0;
  std::string clientId;
  uint32_t hplayer = 0, value = 0;
};
int readSwitch(const uint8_t* m, int size, Switch* out);

struct FileHead {
  std::string name;
  uint32_t length = 0, v2 = 0, v3 = 0;
};
int readFileHead(const uint8_t* m, int size, FileHead* out);
int readFileData(const uint8_t* m, int size, uint32_t* value, Frame* out);
int readFileTail(const uint8_t* m, int size, uint32_t* first, uint32_t* status);

struct TypeAnswer {
  uint8_t result = 0;
  std::vector<std::string> nbrnos;
  std::vector<uint32_t> types;
};
int readTypeAnswer(const uint8_t* m, int size, TypeAnswer* out);
struct RelayAnswer {
  uint8_t result = 0;
  std::vector<std::string> nbrnos, texts;
};
int readRelayAnswer(const uint8_t* m, int size, RelayAnswer* out);

// '~': a route type and the route body of a port-guessing exchange, carried through a device's existing
// connection. Route body 0 (types 0 and 1) announces an external address; body 2 (types 2 and 3) answers.
struct Route {
  uint8_t type = 0;
  const uint8_t* data = nullptr;  // points into the message
  uint32_t n = 0;
};
Bytes packRoute(uint8_t routeType, const Bytes& body);
int readRoute(const uint8_t* m, int size, Route* out);
struct RouteBody0 {
  std::string pid;  // the port-guessing process id, shorter than 40
  SAddr addr;       // the sender's external address, kind 'k'
  uint64_t nat = 0;
  uint16_t kind = 1;  // 1 = KCP
  std::vector<uint32_t> handles;
};
struct RouteBody2 {
  std::string pid;
  std::vector<uint32_t> handles;
};
// The route bodies have no head; readers take the body bytes alone.
Bytes packRouteBody0(const RouteBody0& b);
int readRouteBody0(const uint8_t* d, int n, RouteBody0* out);
Bytes packRouteBody2(const RouteBody2& b);
int readRouteBody2(const uint8_t* d, int n, RouteBody2* out);

// Cuts whole messages off `data`; hands each (type, message, size) to `handle`, which answers below 0 to
// stop. Answers the bytes consumed, or -1 on a body longer than `maxBody` or a stop.
int splitMessages(const uint8_t* data, int n, uint32_t maxBody,
                  const std::function<int(uint8_t type, const uint8_t* m, int size)>& handle);

}  // namespace sp
