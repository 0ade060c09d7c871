// The stand-alone ZigBee gateway "R0001" of the simulated world, behind the fake account server: it reads the
// phone's type-5 pushes (Base64 of: the number's length, the number, the payload length little-endian, the
// subsystem and command bytes, the protocol-buffer payload) and answers with type-7 pushes (two length bytes,
// subsystem, command, payload), all coded here by hand from the wire rules. Behind it: a door lock, a
// three-endpoint switch, a socket and a motion sensor (IAS zone 13). It answers the gateway information, the
// device list, renames, removals (the device's departure), on/off and its state, permit joining (the sensor's
// zone report), remote unlocking (a door-lock answer: status 0 for the right PIN, 1 otherwise) and the upgrade
// (its confirmation). On command it also sends hostile replies. The third service's gateway and lock paths and the
// device service's firmware query answer as well, and so does the fresh-air device "NW0001" behind it (its power,
// fan speed and readings, kept as it is told).
//
// Threads: the gateway runs on a thread of its own; every accessor may be called from any thread.
#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk {
class FakeAccountServer;
}  // namespace tk

namespace tk::world {

// --- The protocol-buffer wire format, from its rules -----------------------------------------------------------

class Wire {
 public:
  Wire& varint(int field, uint64_t value);
  Wire& fixed64(int field, uint64_t value);
  Wire& bytes(int field, const std::string& value);
  Wire& message(int field, const Wire& inner) { return bytes(field, inner.str()); }
  Wire& raw(const std::string& bytes);  // any bytes, for hostile payloads
  const std::string& str() const { return out_; }

 private:
  void key(int field, int type);
  void rawVarint(uint64_t v);
  std::string out_;
};

struct WireField {
  int number = 0;
  int type = 0;        // 0 varint, 1 fixed64, 2 length-delimited, 5 fixed32
  uint64_t value = 0;  // varint and fixed values
  std::string bytes;   // length-delimited contents
};
// The fields of a message in order; nothing when it does not read as the wire format.
std::optional<std::vector<WireField>> readWire(const std::string& bytes);
// The first field `number` of `fields`, if any.
const WireField* field(const std::vector<WireField>& fields, int number);

// Strict Base64 (standard alphabet, "=" padding, no line breaks).
std::string base64(const std::string& bytes);
std::optional<std::string> unbase64(const std::string& text);

// A request frame as the phone sends it.
struct GatewayRequest {
  std::string number;
  int subsystem = 0;
  int command = 0;
  std::string payload;
};
std::optional<GatewayRequest> readRequest(const std::string& frame);
// A reply frame: two length bytes, subsystem, command, payload.
std::string replyFrame(int subsystem, int command, const std::string& payload);
// A request frame (for tests that send as the phone would).
std::string requestFrame(const std::string& number, int subsystem, int command, const std::string& payload);

// The locks' PIN scrambling bytes of this world (a test constant, written to the servers file).
inline constexpr const char* kGatewayPinKey = "5A3C96E10F7B";
inline constexpr const char* kLockPin = "123456";

// One device behind the gateway.
struct ZigbeeDevice {
  uint64_t ieee = 0;
  std::vector<uint32_t> endpoints;
  uint32_t profile = 260;
  uint32_t deviceId = 0;
  uint32_t zoneType = 0;               // IAS zone devices only
  uint32_t status = 1;                 // online
  std::string location;                // the name it was given (empty: none)
  std::map<uint32_t, uint32_t> onOff;  // endpoint -> state
};

class GatewaySide {
 public:
  static constexpr const char* kNumber = "R0001";
  static constexpr const char* kName = "Home gateway";
  static constexpr const char* kVersion = "1.2.0";
  static constexpr uint64_t kLock = 0x00124B0001A2B3C4ull;
  static constexpr uint64_t kSwitch = 0x00124B0005D6E7F8ull;
  static constexpr uint64_t kSocket = 0x00158D0000ABCDEFull;
  static constexpr uint64_t kMotion = 0x00124B00119A2B3Cull;
  static constexpr const char* kSwitchName = "Hall lights";
  static constexpr const char* kSocketName = "Desk lamp";
  // The fresh-air device behind it, driven through the third service: on at speed 2 to begin with.
  static constexpr const char* kFreshAir = "NW0001";
  static constexpr const char* kFreshAirName = "Fresh air";

  explicit GatewaySide(FakeAccountServer& account);
  ~GatewaySide();
  GatewaySide(const GatewaySide&) = delete;
  GatewaySide& operator=(const GatewaySide&) = delete;

  // The device-list entries of the gateway and of the fresh-air device.
  Json::Value record() const;
  static Json::Value freshAirRecord();
  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  void install(const Route& third);
  // User settings the phone starts with for the gateway's pages.
  static Json::Value userSettings();

  // Every request the gateway read, in order.
  std::vector<GatewayRequest> requests() const;
  std::vector<ZigbeeDevice> devices() const;
  // The query of every web request of `path` so far.
  std::vector<std::map<std::string, std::string>> webQueries(const std::string& path) const;

  // Replies sent of the phone's own accord (indications), or hostile ones.
  bool sendReply(int subsystem, int command, const std::string& payload);
  bool sendText(const std::string& text);
  enum class Hostile {
    ShortFrame,       // a frame of 3 bytes
    LineBreak,        // a reply text with a line break in it
    BadBase64,        // characters outside the alphabet
    UnknownEnum,      // an on/off answer with state value 5
    WrongLength,      // a device list whose first entry claims more bytes than it has
    UnknownSubsystem  // a frame of subsystem 17
  };
  bool sendHostile(Hostile kind);
  // Whether permit joining announces a new door lock (a device indication) besides the sensor's report.
  std::atomic<bool> announceLockOnJoin{false};
  // No answers at all while true (requests are still read).
  std::atomic<bool> silent{false};

 private:
  void run();
  void handle(const GatewayRequest& request);
  std::string deviceList() const;
  std::string motionReport() const;
  std::string announcement(uint64_t ieee, uint32_t deviceId, uint32_t status) const;
  const ZigbeeDevice* find(uint64_t ieee) const;

  FakeAccountServer& account_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<ZigbeeDevice> devices_;                                           // guarded by mu_
  std::vector<GatewayRequest> requests_;                                        // guarded by mu_
  std::map<std::string, std::vector<std::map<std::string, std::string>>> web_;  // guarded by mu_
  Json::Value lockTime_;                                                        // guarded by mu_
  bool freshAirOn_ = true;                                                      // guarded by mu_
  int freshAirSpeed_ = 2;                                                       // guarded by mu_
  uint32_t sequence_ = 0;                                                       // gateway thread only
  std::thread thread_;
};

}  // namespace tk::world
