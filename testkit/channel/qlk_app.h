// The application's side of the classic library's flat interface: callbacks that record every event in
// the order it arrived, and the settings that keep an engine on loopback and a temporary folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tk {

struct AppEvent {
  std::string kind;  // "connect", "normal", "check", "chat", "text", "download", "play"
  int localChannel = 0;
  int type = 0;
  std::string text;
  bool textNull = true;
  int value = 0;
  std::vector<uint8_t> data;
  int64_t steadyUs = 0;  // real time of arrival
};

class QlkApp {
 public:
  static QlkApp& instance();
  void reset();
  // Registers the recording callbacks with the library (after QLK_InitSDK).
  void registerCallbacks();
  std::vector<AppEvent> events();
  std::vector<AppEvent> events(const std::string& kind);
  int countConnect(int type);
  bool waitFor(const std::function<bool(const std::vector<AppEvent>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
  void record(AppEvent e);
  // Called on the delivering thread for every event, outside the recorder's lock.
  std::function<void(const AppEvent&)> onEvent;
  // Normal-data events are counted, not kept, when false (long streams).
  bool keepNormalData = true;
  uint64_t normalCount = 0;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<AppEvent> events_;
};

// Points the engine's hosts at nothing (no name is resolved, nothing downloaded) or at `listHost`, its card
// at loopback, and leaves the rest as the defaults.
void LoopbackEngineSettings(const std::string& listHost = "", int listPort = 80);

}  // namespace tk
