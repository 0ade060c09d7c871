#include "platform/foundation/user_defaults.h"
#include "sdk/QLKNimbrelManagerHelper.h"
#include "sdk/QLKNimbrelSDK.h"

void QLKNimbrelSDK::clearChannelTable() {
  disconnectAll();
  std::array<std::shared_ptr<QLKNimbrelManagerHelper>, kQLKNimbrelSDKWithConnectMaxNumber> old;
  {
    std::lock_guard<std::mutex> lk(tableLock_);
    old.swap(table_);
  }
  // Ended and released outside the lock, whatever their status said (endReleased).
  for (auto& h : old) endReleased(h);
  // A loop a disconnect left to destroy its player is done and joined before the channels count as released.
  QLKNimbrelManagerHelper::endLoopsLeftToFinish();
}
