// The older gateway client over TCP: a login at the gateway server, then a writer thread that sends the queued
// commands in order and a receiver thread that reads the gateway's messages, keeps the connection alive and
// reconnects when it is lost. Events go to the listener through `deliver` (the main queue by default).
//
// Locks, outermost first: loginMu_ (one login at a time), threadsMu_ (the thread objects), sendMu_ (the socket:
// writes and its replacement), mu_ (everything else), then the listener slot's own lock. No callback runs under any of
// them. Every wait is bounded and ends early on release; release and the destructor join both threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/gateway/client/GatewayClientIf.h"
#include "app/gateway/client/GatewaySettings.h"
#include "app/gateway/client/GatewayWire.h"
#include "platform/base/thread.h"

namespace gwclient {

class GatewayClient final : public GatewayClientIf {
 public:
  using Deliver = std::function<void(std::function<void()>)>;

  // A client of the server `host`:`port`. `deliver` runs each event's call (empty: on the main queue); a call
  // that runs after a release, or after the client is gone, reaches nobody.
  GatewayClient(std::string host, uint32_t port, ClientSettings settings = clientSettings(), Deliver deliver = {});
  ~GatewayClient() override;
  GatewayClient(const GatewayClient&) = delete;
  GatewayClient& operator=(const GatewayClient&) = delete;

  int remoteLogin(const std::string& userName, const std::string& password) override;
  void release() override;
  void setDelegate(std::weak_ptr<GatewayClientDelegate> delegate) override;
  void requestGatewayInfo() override;
  void requestAllDevices() override;
  int permitJoining() override;
  int deleteDevice(const std::array<uint8_t, 8>& ieee, uint16_t networkAddress, uint8_t endpoint) override;
  int renameDevice(uint16_t networkAddress, uint8_t endpoint, const std::string& name) override;
  int setDoorLockState(uint32_t uid, uint8_t state, const std::vector<uint8_t>& password,
                       const std::string& serial) override;
  ConnectionState state() const override;

  // The server of the last login, and the reconnect attempts counted so far.
  std::string currentHost() const;
  uint32_t currentPort() const;
  int reconnectAttempts() const;

 private:
  struct Opened {
    int fd = -1;
    RecordReader rest;  // what came after the status that logged in
  };
  static constexpr int kNoAddress = -100;  // the host has no address of that family

  bool alive(uint64_t epoch);
  // Sleeps up to `ms` on the process clock; false when the epoch moved on meanwhile.
  bool pause(uint64_t epoch, int ms);
  int openAndLogin(int family, const std::string& host, uint32_t port, const std::string& text, uint64_t epoch,
                   Opened& out);
  bool writeAll(int fd, const std::vector<uint8_t>& bytes, uint64_t epoch);
  int enqueue(const std::vector<uint8_t>& command);
  void writerLoop(uint64_t epoch);
  void receiverLoop(uint64_t epoch, RecordReader reader);
  bool reconnect(uint64_t epoch, RecordReader& reader);
  void markLost(uint64_t epoch, int fd);
  void drain(uint64_t epoch, RecordReader& reader);
  void post(uint64_t epoch, std::function<void(GatewayClientDelegate&)> call);
  // Moves the epoch on (mu_ held) and tells the listener slot; returns the new epoch.
  uint64_t bumpEpoch();

  // What a delivery needs, shared with the calls on their way so that they never hold the client.
  struct ListenerSlot {
    std::mutex mu;
    uint64_t epoch = 0;                             // guarded by mu: the client's epoch
    std::weak_ptr<GatewayClientDelegate> delegate;  // guarded by mu
  };

  const ClientSettings settings_;
  const Deliver deliver_;
  const std::string setHost_;
  const uint32_t setPort_;

  std::mutex loginMu_;
  std::mutex threadsMu_;
  tv::Thread writer_;    // guarded by threadsMu_
  tv::Thread receiver_;  // guarded by threadsMu_
  std::mutex sendMu_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int fd_ = -1;                                            // guarded by sendMu_ and mu_ (both to change it)
  ConnectionState state_ = ConnectionState::Disconnected;  // guarded by mu_
  std::deque<std::vector<uint8_t>> queue_;                 // guarded by mu_
  std::string loginText_;                                  // guarded by mu_; never logged
  std::string host_;                                       // guarded by mu_
  uint32_t port_ = 0;                                      // guarded by mu_
  uint64_t epoch_ = 0;                                     // guarded by mu_; moves on with every login and release
  int attempts_ = 0;                                       // guarded by mu_
  const std::shared_ptr<ListenerSlot> slot_ = std::make_shared<ListenerSlot>();
  std::atomic<int> idle_{0};  // receiver waits without data since the last command sent
};

}  // namespace gwclient
