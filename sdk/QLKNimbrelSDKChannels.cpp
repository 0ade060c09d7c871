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
  // Released outside the lock: a helper's destructor joins its loops.
  for (auto& h : old) h.reset();
  // A loop a disconnect left to destroy its player is done and joined before the channels count as released.
  QLKNimbrelManagerHelper::endLoopsLeftToFinish();
}
