// The older gateway client as the application uses it: one shared client, one listener at a time (held weakly),
// every event on the main thread in the order the gateway sent it. Tests put a stand-in in its place.
//
// Threads: every operation may be called from any thread. remoteLogin blocks its caller until the outcome
// (call it off the main thread); the others only queue and return at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/gateway/client/GatewayRecords.h"

namespace gwclient {

// The listener. Every method is optional; an event for a method left as it is goes nowhere.
class GatewayClientDelegate {
 public:
  virtual ~GatewayClientDelegate() = default;
  virtual void gatewayInfoEvent(const GatewayInfoRecord& info) { (void)info; }
  virtual void newDeviceEvent(const GatewayDeviceRecord& device) { (void)device; }
  virtual void sensorDataUpdatedEvent(uint32_t uid, const GatewaySensorValue& value, uint16_t clusterId,
                                      uint16_t attributeId) {
    (void)uid, (void)value, (void)clusterId, (void)attributeId;
  }
  virtual void lostConnectionEvent() {}
};

enum class ConnectionState { Disconnected, Connected, Lost, Reconnecting };

class GatewayClientIf {
 public:
  virtual ~GatewayClientIf() = default;

  // Logs in at the server with the gateway's user name and password; blocks until the outcome. 1 logged in
  // (the connection stays open and carries every later request); -1 network error or login refused; -2 wrong
  // user name or password; -3 connect or answer time-out. A connection that was open is released first.
  virtual int remoteLogin(const std::string& userName, const std::string& password) = 0;
  // Closes the connection and joins the client's threads. Events not yet delivered are dropped.
  virtual void release() = 0;
  // Makes `delegate` the one listener (replacing the former one); an empty pointer leaves none.
  virtual void setDelegate(std::weak_ptr<GatewayClientDelegate> delegate) = 0;

  // Answered by one gateway information event. Nothing is sent while not connected.
  virtual void requestGatewayInfo() = 0;
  // Answered by one new device event per sub-device. Nothing is sent while not connected.
  virtual void requestAllDevices() = 0;
  // 41 sent, -1 not connected.
  virtual int permitJoining() = 0;
  // 41 sent, -1 not connected.
  virtual int deleteDevice(const std::array<uint8_t, 8>& ieee, uint16_t networkAddress, uint8_t endpoint) = 0;
  // 41 sent, -1 not connected, 0 a name too long for one command.
  virtual int renameDevice(uint16_t networkAddress, uint8_t endpoint, const std::string& name) = 0;
  // 1 queued, 0 not queued (a PIN with no wire form), -1 not connected. The PIN becomes six scrambled bytes
  // except for the lock model that takes it as it is.
  virtual int setDoorLockState(uint32_t uid, uint8_t state, const std::vector<uint8_t>& password,
                               const std::string& serial) = 0;

  virtual ConnectionState state() const = 0;
};

// The process's client. The first of setServer and shared makes it: made by setServer it uses that host and
// port, made by shared the vendor's default server; a later setServer changes nothing. A stand-in installed
// with install() is returned instead while it is installed.
std::shared_ptr<GatewayClientIf> setServer(const std::string& host, uint32_t port);
std::shared_ptr<GatewayClientIf> sharedClient();
// Installs a stand-in (tests); nullptr removes it. resetShared() releases and forgets the real client, so the
// next use makes a new one.
void install(std::shared_ptr<GatewayClientIf> client);
void resetShared();

}  // namespace gwclient
