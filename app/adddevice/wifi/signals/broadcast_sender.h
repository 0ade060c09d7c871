// The broadcast length-code sender: the home network in the lengths of zero-filled UDP broadcasts (port 50000),
// a header of three lengths, then data entries in blocks of four, each block followed by its index.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LengthCodeEntry {
  int length;
  double delay;  // seconds after sending
};

// Extra data, "#", the identifier least significant byte first.
std::vector<uint8_t> lengthCodeInfoBlock(const std::vector<uint8_t>& extra, uint32_t identifier);
std::vector<LengthCodeEntry> lengthCodeSendList(const std::vector<uint8_t>& ssid, const std::vector<uint8_t>& password,
                                                const std::vector<uint8_t>& info);

class BroadcastLengthSender {
 public:
  explicit BroadcastLengthSender(std::string broadcastAddress = "255.255.255.255", uint16_t port = 50000)
      : broadcast_(std::move(broadcastAddress)), port_(port) {}
  ~BroadcastLengthSender();
  BroadcastLengthSender(const BroadcastLengthSender&) = delete;
  BroadcastLengthSender& operator=(const BroadcastLengthSender&) = delete;

  // Draws a new identifier (0 when the draw fails) and builds the send list (broadcast length code only).
  void prepare(const std::string& ssid, const std::string& password, const std::vector<uint8_t>& extra);
  // Starts sending the list round after round; a running sender is left as it is.
  void transmit();
  // Ends sending and joins the sending thread.
  void stopTransmitting();

  uint32_t identifier() const;
  std::vector<LengthCodeEntry> sendList() const;

 private:
  void run();

  std::string broadcast_;
  uint16_t port_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  uint32_t identifier_ = 0;            // guarded by mu_
  std::vector<LengthCodeEntry> list_;  // guarded by mu_
  bool sending_ = false;               // guarded by mu_
  std::thread thread_;
};
