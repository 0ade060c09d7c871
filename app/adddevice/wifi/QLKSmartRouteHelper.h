// The application's one entry to the smart-connection sender: owns the process's single sender context, turns
// texts into the sender's fields and shows the start and stop on the debug HUD. Callable from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct SmartConnectionContext;

class QLKSmartRouteHelper {
 public:
  static QLKSmartRouteHelper& shareSmartRouteHelp();

  int getSmartRouteProtoVersion() const { return 4; }
  int getSmartRouteLibVersion() const { return 10; }
  // Stops and frees an earlier context, then makes one with the default key, target FF x 6 and the formats
  // chosen by the flags (a: the fixed frame, b: the TLV frame). 0, or -1 when no context could be made.
  int initSmartConnection(int a, int b);
  // Sets the fields and starts sending. -1 without a context. An over-long SSID or password is left out.
  int startSmartConnection(const std::string& ssid, const std::string& password, const std::string& custom,
                           int8_t authMode);
  // Stops and frees the context; 0.
  int stopSmartConnection();

  bool hasContext();

 private:
  QLKSmartRouteHelper() = default;
  static void showDebugHud(const std::string& text);

  // Pages call from the main thread and from the sound-wave workers; the lock keeps one context in use.
  std::mutex mu_;
  SmartConnectionContext* context_ = nullptr;  // guarded by mu_
};
