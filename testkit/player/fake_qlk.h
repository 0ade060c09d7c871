// A stand-in for the classic network library's flat interface: it defines the functions of the library's
// own header (so its signatures are the library's), records every call and lets a test raise the
// library's seven events as the library would, from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qlmsdk/QLMC/QlClient.h"
#include "testkit/player/classic_layouts.h"

namespace tk {

// The library's LAN device record, handed to the search callbacks by pointer as the library does.
using LanDevice = STLANDEVICE;

struct QlkCall {
  std::string name;
  std::vector<long long> ints;     // integer arguments in order
  std::vector<std::string> texts;  // text arguments in order ("<null>" for a null text)
  std::vector<uint8_t> bytes;      // a data argument
};

class FakeQlk {
 public:
  static FakeQlk& instance();
  void reset();
  std::vector<QlkCall> calls();
  std::vector<QlkCall> callsNamed(const std::string& name);
  int initResult = 1;
  int sendCmdResult = 0;
  int32_t peerVersion = 0;
  uint8_t peerFlag5 = 0;  // the second peer flag (byte 5 of the record)
  // Answers of the channel-less calls by function name (absent: 1).
  std::map<std::string, int> results;
  // What QLK_GetHelpNBRNO copies out (at most the caller's size).
  std::vector<uint8_t> helpList;
  static constexpr const char* kVersion = "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]";
  // Run inside each connect call (QLK_Connect, QLK_ConnectIP, QLK_ConnectNBR1) with its channel, on the caller's
  // thread and outside the stand-in's lock, before the call returns: a test acts while a connect is under way.
  std::function<void(int channel)> onConnect;

  // Events, as the library raises them.
  bool registered();
  void connectChange(int channel, int status, const std::string& text);
  void normalData(int channel, int type, const std::vector<uint8_t>& data);
  void checkResult(int channel, const char* text, int size);
  void chatData(int channel, int chatType, const std::vector<uint8_t>& data);
  void textData(int channel, int dataType, const std::vector<uint8_t>& data);
  void download(int channel, int msgType, const std::vector<uint8_t>& data, int fileLength);
  void playData(int channel, int dataType, const std::vector<uint8_t>& data, int count, int64_t time, int seq);
  // Raised through the callbacks that the query, LAN search and broadcast server calls installed.
  bool queryDevice(const LanDevice& d);
  bool lanDevice(const LanDevice& d);
  bool broadcast(const std::vector<uint8_t>& data, const char* ip, int port, int type);
  int result(const std::string& name);
  void* queryCb = nullptr;
  void* lanCb = nullptr;
  void* broadcastCb = nullptr;

  // Used by the interface functions.
  void record(QlkCall c);
  std::mutex mu;
  void* cbs[7] = {};

 private:
  std::vector<QlkCall> calls_;
};

}  // namespace tk
