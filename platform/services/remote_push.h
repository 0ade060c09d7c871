// Remote push delivery. The phone's push service has no Linux counterpart, so the host takes payloads on a
// local socket only this user can reach (one JSON object of at most 4 KB per connection) and hands them to
// the application as the phone would: a payload that arrives before launch finishes becomes the launch
// options' notification, later ones reach the delegate on the main thread. The device token is 32 random
// bytes kept in the sandbox, so it stays the same from one start to the next.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Defined by both the application's and the push service's headers, which the host includes together.
#ifndef TV_LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY
#define TV_LAUNCH_OPTIONS_REMOTE_NOTIFICATION_KEY
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey =
    "UIApplicationLaunchOptionsRemoteNotificationKey";
#endif

// The application delegate's push methods; each runs on the main thread.
class RemoteNotificationDelegate {
 public:
  virtual ~RemoteNotificationDelegate() = default;
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) { (void)token; }
  virtual void didFailToRegisterForRemoteNotificationsWithError(const std::string& error) { (void)error; }
  virtual void didReceiveRemoteNotification(const Json::Value& payload) { (void)payload; }
};

namespace tv::services {

class RemotePush {
 public:
  static constexpr size_t kMaxPayloadBytes = 4096;
  static constexpr size_t kTokenBytes = 32;
  // Clients are served side by side, so a slow one never holds another's payload up, and nobody is refused the
  // moment it comes: what a new client has sent is read as soon as it is taken, and a payload that came whole
  // (its sending half closed) is answered then and there, however the others hold the socket (a client about to be
  // ended for its time is read once more, so a push is never refused once it has come whole). A client still
  // sending needs one of kMaxClients places; it is answered "timeout" once it sent nothing for kIdleMs or is still
  // sending after kClientMs (all on the process clock). While every place is taken, a new client waits, read all
  // the while: it gets the place of the client connected longest once that one has been sending for kContendedMs
  // (a payload takes a moment over a local socket: slow clients cannot shut others out), which is answered
  // "timeout"; one still not done after kWaitMs is answered "busy". New connections are taken as they come,
  // whatever the others do: at most kMaxWaiting clients wait (only the owner's clients are let in, so this is the
  // bound of one user), and a new one past them takes the place of the one waiting longest, which is answered
  // "busy". So the socket's queue never stays full: clients that reconnect the moment they are dropped churn
  // among themselves, and a fresh push, whether its sender's connect blocks or not, gets in and is answered.
  static constexpr int64_t kIdleMs = 2000;
  static constexpr int64_t kClientMs = 10000;
  static constexpr int64_t kContendedMs = 1000;
  static constexpr int64_t kWaitMs = 250;
  static constexpr size_t kMaxClients = 16;
  static constexpr size_t kMaxWaiting = 32;

  static RemotePush& shared();
  ~RemotePush();

  // Where the host listens: a setting, by default tmp/push.sock in the sandbox.
  static std::string socketPath();
  static void setSocketPath(const std::string& path);

  // Starts listening (owner-only socket); false when the socket cannot be made. Any thread.
  bool start();
  // Stops listening and joins the listener; payloads already taken are still delivered.
  void stop();
  bool listening() const;

  // The launch options the application starts with: {UIApplicationLaunchOptionsRemoteNotificationKey:
  // payload} when a payload came before launch finished, else null.
  Json::Value launchOptions() const;
  // Launch is over: from now on payloads go to `delegate` on the main thread (held ones first, in order).
  void finishLaunching(const std::weak_ptr<RemoteNotificationDelegate>& delegate);
  // registerForRemoteNotifications: the token (or the failure) reaches the delegate on the main thread.
  void registerForRemoteNotifications();
  // The sandbox's token, made on first use; empty when it can neither be read nor written.
  std::vector<uint8_t> deviceToken();

  // Takes a payload as if it came through the socket (the host's own path); false when it is refused.
  bool deliver(const std::string& json);

  // Stops and forgets the launch state and delegate (a fresh start for each test).
  void reset();

 private:
  RemotePush() = default;
  void listenLoop(int listenFd, int wakeFd);
  void post(const Json::Value& payload);

  mutable std::mutex mu_;
  bool launched_ = false;                               // guarded by mu_
  Json::Value launchPayload_;                           // guarded by mu_
  std::vector<Json::Value> held_;                       // guarded by mu_
  std::weak_ptr<RemoteNotificationDelegate> delegate_;  // guarded by mu_
  int listenFd_ = -1;                                   // guarded by mu_
  int wakePipe_[2] = {-1, -1};                          // guarded by mu_
  std::string boundPath_;                               // guarded by mu_
  std::thread listener_;
  std::mutex startMu_;  // one start or stop at a time
};

}  // namespace tv::services
