// The SDK started as the player adapter starts it, with callbacks that record what arrives, and helpers
// to wait (real time, bounded) for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "testkit/core/temp_dir.h"

namespace tk::vtlrig {

struct ConnEvent {
  int conn, type, ctype, error;
  std::string text, peer;
  bool hasInfo;
  std::string eid, name;
  uint32_t devType, channels;
};
struct ServiceEvent {
  int conn, stream, event, error;
  bool textNull;
};
struct FrameRec {
  int conn, stream, type;
  uint32_t videoType;
  std::string data;
  uint64_t ts;
  uint32_t vcodec;
  bool userDefinedNull;
};
struct ChatRec {
  int stream;
  std::string data;
  uint64_t ts;
  bool nullData;
};
struct DownRec {
  int stream;
  bool null;
  uint32_t id;
  std::string data;
  uint64_t fileSize, pos;
};

// What the SDK's callbacks recorded. Readers hold `mu` (waitUntil holds it while its predicate runs, and a
// predicate may call into the SDK); the callbacks run on SDK threads, possibly under SDK locks, so they
// never wait on `mu`: they post to an inbox under `inMu`, which is never held while calling the SDK, and
// whoever holds `mu` moves the inbox in (drainLocked) before reading.
struct Record {
  std::mutex mu;
  std::vector<ConnEvent> conns;
  std::vector<ServiceEvent> services;
  std::vector<FrameRec> frames;
  std::vector<ChatRec> chats;
  std::vector<ServiceEvent> chatEvents;
  std::vector<DownRec> downs;
  std::vector<std::pair<int, std::string>> cmds;
  std::function<void(const DownRec&)> onDown;  // guarded by inMu

  std::mutex inMu;
  std::vector<std::function<void(Record&)>> inbox;  // guarded by inMu

  void post(std::function<void(Record&)> f) {
    std::lock_guard<std::mutex> g(inMu);
    inbox.push_back(std::move(f));
  }
  // The caller holds `mu`.
  void drainLocked() {
    std::vector<std::function<void(Record&)>> take;
    {
      std::lock_guard<std::mutex> g(inMu);
      take.swap(inbox);
    }
    for (auto& f : take) f(*this);
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu);
    std::lock_guard<std::mutex> i(inMu);
    inbox.clear();
    conns.clear();
    services.clear();
    frames.clear();
    chats.clear();
    chatEvents.clear();
    downs.clear();
    cmds.clear();
    onDown = nullptr;
  }
};

Record& rec();
// vtlc_init_sdk, crypt callbacks, log, and the six service modules, in the adapter's order.
int startSdk(const std::string& dir);
bool waitUntil(const std::function<bool()>& pred, int ms = 8000);
// The connection events recorded for `conn`, in order.
std::vector<ConnEvent> eventsOf(int conn);
// Waits (real time, bounded) for an event of `type` on `conn`.
bool waitEvent(int conn, int type = 1, int ms = 20000);
// A well-formed device id whose region code is 0, so a connect to it asks every region.
std::string eidWithoutRegion();

template <class T>
std::vector<T> copyOf(std::vector<T>& v) {
  std::lock_guard<std::mutex> g(rec().mu);
  rec().drainLocked();
  return v;
}

}  // namespace tk::vtlrig
