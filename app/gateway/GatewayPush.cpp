#include "app/gateway/GatewayPush.h"

#include <mutex>

#include "BizAccSDK/BizAccApi.h"
#include "platform/base/crypto.h"
#include "platform/foundation/dispatch.h"

namespace gateway {

namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<GatewayAccount>& installed() {
  static std::shared_ptr<GatewayAccount> a;  // guarded by lock()
  return a;
}

// The session facade owns the gateway-subsystem listener it is given; this stand-in is what it owns, so a page
// that goes away is not kept alive by the role and its replies find nobody.
class WeakSubsystemListener : public QLKSubsystemGatewayDelegate {
 public:
  explicit WeakSubsystemListener(std::weak_ptr<QLKSubsystemGatewayDelegate> target) : target_(std::move(target)) {}
  void subsystemGatewayCallBack(int type, const std::vector<uint8_t>& frame) override {
    if (auto t = target_.lock()) t->subsystemGatewayCallBack(type, frame);
  }

 private:
  std::weak_ptr<QLKSubsystemGatewayDelegate> target_;
};

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> dataByOneInt(int value) { return {static_cast<uint8_t>(value & 0xFF)}; }

std::vector<uint8_t> dataBySecondInt(int value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
}

std::vector<uint8_t> requestFrame(const std::string& number, uint8_t subsystem, uint8_t command,
                                  const std::string& payload) {
  // A longer number would not fit its length byte, a longer frame not the push: neither is sent cut short.
  if (number.size() > 255 || 5 + number.size() + payload.size() > kMaxFrameBytes) return {};
  std::vector<uint8_t> frame;
  frame.reserve(5 + number.size() + payload.size());
  append(frame, dataByOneInt(static_cast<int>(number.size())));
  frame.insert(frame.end(), number.begin(), number.end());
  append(frame, dataBySecondInt(static_cast<int>(payload.size())));
  append(frame, dataByOneInt(subsystem));
  append(frame, dataByOneInt(command));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

std::optional<GatewayReply> cutReply(const std::vector<uint8_t>& frame) {
  if (frame.size() < 4) return std::nullopt;
  return GatewayReply{frame[3], std::string(frame.begin() + 4, frame.end())};
}

std::shared_ptr<GatewayAccount> GatewayAccount::shared() {
  std::lock_guard<std::mutex> g(lock());
  if (!installed()) installed() = std::make_shared<GatewayAccount>();
  return installed();
}

void GatewayAccount::install(std::shared_ptr<GatewayAccount> account) {
  std::lock_guard<std::mutex> g(lock());
  installed() = std::move(account);
}

int GatewayAccount::BizAccSendPush(int type, const std::string& text) {
  return ::BizAccSendPush(type, static_cast<uint32_t>(text.size()), text.data());
}

void GatewayAccount::setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> listener) {
  Account::sharedAccountHelper().setGatewayDelegate(std::move(listener));
}

void GatewayAccount::setSubsystemGatewayDelegate(std::weak_ptr<QLKSubsystemGatewayDelegate> listener) {
  Account::sharedAccountHelper().setSubsystemGatewayDelegate(
      listener.expired() ? nullptr : std::make_shared<WeakSubsystemListener>(std::move(listener)));
}

void GatewayAccount::setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> listener) {
  Account::sharedAccountHelper().setOnPushRespDelegate(std::move(listener));
}

int sendRequest(const std::string& number, uint8_t subsystem, uint8_t command, const std::string& payload) {
  const std::vector<uint8_t> frame = requestFrame(number, subsystem, command, payload);
  if (frame.empty()) return -1;
  return GatewayAccount::shared()->BizAccSendPush(kRequestPushType, tv::base64Encode(frame.data(), frame.size()));
}

void deliverOnMain(const std::vector<uint8_t>& frame,
                   std::function<void(int command, const std::string& payload)> run) {
  auto reply = cutReply(frame);
  if (!reply || !run) return;
  dispatch_async(dispatch_get_main_queue(),
                 [run = std::move(run), reply = std::move(*reply)] { run(reply.command, reply.payload); });
}

}  // namespace gateway
