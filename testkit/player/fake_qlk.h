// A stand-in for the classic network library's flat interface: it records every call and lets a test
// raise the library's seven events as the library would, from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tk {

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

  // Events, as the library raises them.
  bool registered();
  void connectChange(int channel, int status, const std::string& text);
  void normalData(int channel, int type, const std::vector<uint8_t>& data);
  void checkResult(int channel, const char* text, int size);
  void chatData(int channel, int chatType, const std::vector<uint8_t>& data);
  void textData(int channel, int dataType, const std::vector<uint8_t>& data);
  void download(int channel, int msgType, const std::vector<uint8_t>& data, int fileLength);
  void playData(int channel, int dataType, const std::vector<uint8_t>& data, int count, int64_t time, int seq);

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
