// A stand-in for the classic network library's flat interface: it records every call and lets a test
// raise the library's seven events as the library would, from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tk {

// The library's LAN device record, field by field as the library lays it out (handed over by value).
struct LanDevice {
  char group[4];
  int32_t number;
  int32_t type;
  int32_t channelCount;
  char ip[16];
  int32_t port;
  int32_t variety;
  char name[100];
  int32_t timeout;
  int32_t netMode;
  int32_t curMode;
  char numberText[36];
  int32_t privateSize;
  char privateData[500];
};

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
  uint8_t peerFlag5 = 0;
  // Answers of the channel-less calls by function name (absent: 1).
  std::map<std::string, int> results;
  // What QLK_GetHelpNBRNO copies out (at most the caller's size).
  std::vector<uint8_t> helpList;
  static constexpr const char* kVersion = "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]";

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

// Byte layouts of classic devices, written from the device side.
// A stream header ("O frame") of the given family with width and height; `vuz` adds the extended header
// with the given video codec, frame rate, device audio type (1 AMR, 2 A-law, 3 mu-law, 4 G.729).
std::vector<uint8_t> classicStreamHeader(uint8_t family, uint32_t width, uint32_t height, bool vuz,
                                         uint16_t videoCodec = 1, uint16_t fpsNum = 25, uint16_t fpsDen = 1,
                                         uint16_t audioType = 2, uint16_t sampleRate = 8000, bool viFrames = false);
// Prefixes a frame with the 8-byte "QLS" tag: kind in bits 0-3, payload length in bits 4-23.
std::vector<uint8_t> qlsPrefixed(const std::vector<uint8_t>& payload, int kind, int lengthField = -1);
// A text packet (type 81): packed header word, four extension words, then the data text.
std::vector<uint8_t> textPacket(int type, int count, int id, int32_t et, int32_t e1, int32_t e2, int32_t e3,
                                const std::vector<uint8_t>& text);

}  // namespace tk
