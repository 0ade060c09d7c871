// The scriptable fake device over the transport: the transport responder answers the handshake and runs the
// real data path; this device reads the client's messages from it and answers them as scripted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testkit/channel/fake_device.h"

namespace tk {

class UdtResponder;

class FakeUdtDevice : public DeviceLog {
 public:
  // version: the protocol version the device announces in its handshake answer.
  // host: the loopback address it listens on.
  explicit FakeUdtDevice(DeviceScript script, int version = 20170518, uint8_t flag = 1, const char* host = "127.0.0.1");
  ~FakeUdtDevice();
  FakeUdtDevice(const FakeUdtDevice&) = delete;
  FakeUdtDevice& operator=(const FakeUdtDevice&) = delete;

  int port() const;
  // Every message as it arrived (one transport message each).
  std::vector<std::vector<uint8_t>> raw();
  bool send(const std::vector<uint8_t>& bytes);
  // Sends on an earlier connection (a DeviceMsg's `connection`): a device serves every open link, and `send`
  // answers on the one the client spoke on last. False when there is no such connection or it is broken.
  bool sendTo(int connection, const std::vector<uint8_t>& bytes);
  // Whether connection `connection` (a DeviceMsg's) is still open: not ended by the client nor broken.
  bool isOpen(int connection);
  // True once the client ended the current connection (its shutdown arrived or the link broke).
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(8000));
  // Stops answering anything, as a device that vanished.
  void goSilent();
  // Off the network and back (UdtResponder::setAway): its links end, it answers nothing, then serves new links.
  void setAway(bool away);
  // Links accepted and not yet freed (links the client ended are let go within a second or so).
  int openLinks();

 private:
  void serve();
  // Reads one transport message of link `conn` (a UdtResponder::Conn), which becomes the current link.
  void take(int conn, void* link, const uint8_t* p, size_t len);
  // Releases the links that ended (on the serving thread only).
  void releaseEnded();

  DeviceScript script_;
  std::unique_ptr<UdtResponder> resp_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::vector<uint8_t>> raw_;
  void* conn_ = nullptr;  // guarded by mu_: the link the client spoke on last, null once it ended and was released
  bool currentClosed_ = false;  // guarded by mu_: the current link ended and was released
  std::vector<void*> byId_;     // guarded by mu_: connection n at n - 1 (null once released); the responder owns them
  std::mutex sendMu_;           // held by a send while it uses a link, and by the release of links
};

}  // namespace tk
