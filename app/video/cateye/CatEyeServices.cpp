/*
 * Keeps the replaceable account and lock services, each made on first use, and supplies their
 * defaults. Account calls go straight to the account session, except that the push-switch receiver
 * is wrapped so that the session does not own it. The default lock operations contact no gateway:
 * they show a toast, and a login also reports 0 to the delegate set before it.
 */
#include "app/video/cateye/CatEyeServices.h"

#include <mutex>

#include "BizAccSDK/BizAccApi.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"

namespace cateye {

namespace {

// One mutex guards both slots below; shared() and install() of either service take it.
std::mutex& slotMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<CatEyeAccount>& accountSlot() {
  static std::shared_ptr<CatEyeAccount> s;
  return s;
}
std::shared_ptr<CatEyeLocks>& locksSlot() {
  static std::shared_ptr<CatEyeLocks> s;
  return s;
}

// The account keeps its push-switch receiver strongly; this hands the result on to a page it does not own.
class PushSwitchRelay : public QLKPushSwitchDelegate {
 public:
  explicit PushSwitchRelay(std::weak_ptr<QLKPushSwitchDelegate> to) : to_(std::move(to)) {}
  void pushSDKCallBack(int result) override {
    // The receiver is locked for the length of the call; if it is already gone, the result is
    // dropped.
    if (auto d = to_.lock()) d->pushSDKCallBack(result);
  }

 private:
  std::weak_ptr<QLKPushSwitchDelegate> to_;
};

}  // namespace

std::shared_ptr<CatEyeAccount> CatEyeAccount::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  if (!accountSlot()) accountSlot() = std::make_shared<CatEyeAccount>();
  return accountSlot();
}

void CatEyeAccount::install(std::shared_ptr<CatEyeAccount> account) {
  std::lock_guard<std::mutex> lk(slotMutex());
  accountSlot() = std::move(account);
}

void CatEyeAccount::setPushSwitchDelegate(std::weak_ptr<QLKPushSwitchDelegate> d) {
  // Passing the page itself would keep it alive for as long as the account holds its receiver. The
  // account owns the relay instead, and the relay only watches the page.
  Account::sharedAccountHelper().setPushSwitchDelegate(std::make_shared<PushSwitchRelay>(std::move(d)));
}
int CatEyeAccount::updateAlarmPushOn(bool on) { return Account::sharedAccountHelper().updateAlarmPushOn(on); }
void CatEyeAccount::setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> d) {
  Account::sharedAccountHelper().setOnPushRespDelegate(std::move(d));
}
void CatEyeAccount::setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> d) {
  Account::sharedAccountHelper().setGatewayDelegate(std::move(d));
}
int CatEyeAccount::sendPush(int type, const std::string& text) {
  // The length goes with the pointer and counts bytes, not characters: a text of two three-byte
  // UTF-8 characters is sent as 6.
  return ::BizAccSendPush(type, static_cast<uint32_t>(text.size()), text.data());
}

std::shared_ptr<CatEyeLocks> CatEyeLocks::shared() {
  std::lock_guard<std::mutex> lk(slotMutex());
  if (!locksSlot()) locksSlot() = std::make_shared<CatEyeLocks>();
  return locksSlot();
}

void CatEyeLocks::install(std::shared_ptr<CatEyeLocks> locks) {
  std::lock_guard<std::mutex> lk(slotMutex());
  locksSlot() = std::move(locks);
}

void CatEyeLocks::setDelegate(std::weak_ptr<HVGateWayOperationDelegate> d) { delegate_ = std::move(d); }

void CatEyeLocks::loginGateWay(const std::shared_ptr<DeviceInfoModel>&) {
  // No older-gateway client in this build: the login fails as an unreachable gateway does.
  auto d = delegate_.lock();
  // A delegate serves one login: it is cleared before the result is posted, so setDelegate has to
  // come before each login that wants an answer.
  delegate_.reset();
  toast("connectResultInfo_4");
  // The result is queued, so it arrives after this call has returned. The block holds the delegate
  // strongly, which keeps it alive until it has been told.
  onMain([d] {
    if (d) d->loginGateWay(0);
  });
}

void CatEyeLocks::remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>&) { toast("connectResultInfo_4"); }

void CatEyeLocks::remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>&,
                                                const std::shared_ptr<DeviceInfoModel>&) {
  toast("connectResultInfo_4");
}

}  // namespace cateye
