#include "app/devsettings/CoveredSettings.h"

#include <cmath>
#include <cstdint>

#include "app/devices/DevSettingsUi.h"
#include "platform/foundation/dispatch.h"

namespace devsettings {

namespace {

constexpr double kLookSeconds = 0.5;

// Follows one toast past the calls that would take it off the window: the shell clears what lies over the pages as a
// call screen comes.
class PastCalls : public std::enable_shared_from_this<PastCalls> {
 public:
  PastCalls(std::weak_ptr<UINavigationController> nav, std::string key) : nav_(std::move(nav)), key_(std::move(key)) {}

  void start() {
    shown_ = !callInFront();
    if (shown_) toastKey(key_);
    look();
  }

 private:
  bool callInFront() const {
    auto nav = nav_.lock();
    return nav && coveredpage::isCallScreen(nav->topViewController());
  }
  void look() {
    // Held by the pending look alone: the chain ends with its last look.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kLookSeconds * 1e9)),
                   dispatch_get_main_queue(), [self = shared_from_this()] { self->next(); });
  }
  void next() {
    if (nav_.expired() || ++looks_ * kLookSeconds > kPastCallsBoundSeconds) return;
    const bool call = callInFront();
    if (shown_) {
      // Read unless a call comes over it within its watch.
      if (call) {
        shown_ = false;
      } else if (looks_ * kLookSeconds >= kPastCallsWatchSeconds) {
        return;
      }
      return look();
    }
    if (call) return look();
    toastKey(key_);
    shown_ = true;
    looks_ = 0;
    look();
  }

  std::weak_ptr<UINavigationController> nav_;
  std::string key_;
  bool shown_ = false;  // shown, and no call has come over it since
  int looks_ = 0;       // since it was last shown, or since the start
};

}  // namespace

void toastPastCalls(const std::shared_ptr<UINavigationController>& nav, const std::string& key) {
  std::make_shared<PastCalls>(nav, key)->start();
}

}  // namespace devsettings
