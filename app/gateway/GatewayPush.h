// The stand-alone gateway is reached only through the account session: a request is one schema message in a
// small frame naming the gateway (its number's length, the number, the payload length little-endian, the
// subsystem and command bytes, the payload), sent as the Base64 text of push type 5; every reply comes back
// as push type 7 holding a frame of two unread bytes, the subsystem, the command and the payload, and reaches
// the one listener of its subsystem (18 network manager, 19 gateway). Replies name no gateway and match no
// request: the page that registered last hears every later reply of that subsystem.
//
// Threads: requests are sent from the main thread; listener methods run on the session's network thread,
// where `deliverOnMain` cuts the frame and hands command and payload to the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"

namespace gateway {

inline constexpr uint8_t kNetworkManager = 18;
inline constexpr uint8_t kGatewaySubsystem = 19;
inline constexpr int kRequestPushType = 5;
// A push carries at most 4096 bytes of Base64 text.
inline constexpr size_t kMaxFrameBytes = 3072;

// One byte: the low 8 bits of `value`.
std::vector<uint8_t> dataByOneInt(int value);
// Two bytes: the low 16 bits of `value`, little-endian.
std::vector<uint8_t> dataBySecondInt(int value);

// The request frame for gateway `number`; empty when it cannot be carried (a number over 255 bytes, or a frame
// over kMaxFrameBytes).
std::vector<uint8_t> requestFrame(const std::string& number, uint8_t subsystem, uint8_t command,
                                  const std::string& payload);

// A reply frame cut into its command id and payload; nothing for a frame of fewer than 4 bytes.
struct GatewayReply {
  int command = 0;
  std::string payload;
};
std::optional<GatewayReply> cutReply(const std::vector<uint8_t>& frame);

// What the pages ask of the account session: the real facade in the application, a recorder in tests.
class GatewayAccount {
 public:
  virtual ~GatewayAccount() = default;
  static std::shared_ptr<GatewayAccount> shared();
  static void install(std::shared_ptr<GatewayAccount> account);  // null: back to the real session

  // 0 when the push was queued on a logged-in session, -1 otherwise.
  virtual int BizAccSendPush(int type, const std::string& text);
  // The listener roles; an empty pointer gives the role back. Neither keeps the listener alive.
  virtual void setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> listener);
  virtual void setSubsystemGatewayDelegate(std::weak_ptr<QLKSubsystemGatewayDelegate> listener);
  virtual void setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> listener);
};

// Frames `payload` (a serialised message whose command id is `command`) for gateway `number` and sends its
// Base64 text as push type 5. Returns the send's result; -1 without sending when the frame cannot be carried.
int sendRequest(const std::string& number, uint8_t subsystem, uint8_t command, const std::string& payload);

template <class Message>
int sendMessage(const std::string& number, uint8_t subsystem, const Message& message) {
  std::string payload;
  message.SerializePartialToString(&payload);
  return sendRequest(number, subsystem, static_cast<uint8_t>(message.cmdid()), payload);
}

// Parses a reply payload; a payload that does not parse gives an empty message (every field absent). Required
// fields a reply leaves out read as their defaults.
template <class Message>
Message parseMessage(const std::string& payload) {
  Message m;
  if (!m.ParsePartialFromString(payload)) m.Clear();
  return m;
}

// A listener method's work: cut the frame here, continue on the main queue with (command, payload). A frame of
// fewer than 4 bytes goes nowhere.
void deliverOnMain(const std::vector<uint8_t>& frame, std::function<void(int command, const std::string& payload)> run);

}  // namespace gateway
