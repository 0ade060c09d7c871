#include "app/devices/UpgradeFollower.h"

#include <cstdint>
#include <utility>

#include "platform/foundation/dispatch.h"

namespace {

dispatch_time_t in(double seconds) { return dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)); }

}  // namespace

bool UpgradeFollower::mayAsk() const {
  auto page = page_.controller.lock();
  return page && page->isVisible() && page_.channelCarriesDevice && page_.channelCarriesDevice();
}

void UpgradeFollower::start() {
  running_ = true;
  ending_ = false;
  held_ = nullptr;
  answered_ = true;
  rolesKept_ = true;
  waiting_ = false;
  ++waits_;
}

void UpgradeFollower::end() {
  if (held_) {
    ending_ = true;
    return;
  }
  finish();
}

void UpgradeFollower::finish() {
  running_ = false;
  ending_ = false;
  held_ = nullptr;
  waiting_ = false;
  ++waits_;
}

void UpgradeFollower::ask(Question question) {
  if (!question) return;
  if (mayAsk()) {
    held_ = nullptr;
    return send(std::move(question));
  }
  if (running_ && !ending_) held_ = std::move(question);
}

void UpgradeFollower::send(Question question) {
  last_ = question;
  answered_ = false;
  question();
}

void UpgradeFollower::tell(std::function<void()> what) {
  auto page = page_.controller.lock();
  if (page && page->isVisible()) {
    if (what) what();
    return;
  }
  told_ = std::move(what);
}

void UpgradeFollower::covered() {
  tellingEnd_ = false;
  if (!running_) return;
  rolesKept_ = true;
  waiting_ = false;
  ++waits_;
}

void UpgradeFollower::uncovered(bool rolesKept) {
  if (auto what = std::exchange(told_, nullptr)) {
    tellingEnd_ = true;
    what();
  }
  if (!running_) return;
  rolesKept_ = rolesKept_ && rolesKept;
  if (waiting_) return;
  waiting_ = true;
  const int wait = ++waits_;
  std::weak_ptr<UpgradeFollower> weak = shared_from_this();
  dispatch_after(in(kSettleSeconds), dispatch_get_main_queue(), [weak, wait] {
    auto s = weak.lock();
    if (!s || !s->waiting_ || s->waits_ != wait) return;
    auto page = s->page_.controller.lock();
    if (!page || !page->isVisible()) {
      s->waiting_ = false;  // covered again: its next return looks again
      return;
    }
    if (s->page_.channelCarriesDevice && s->page_.channelCarriesDevice()) return s->goOnAsking(false);
    auto ready = [weak, wait] {
      if (auto t = weak.lock(); t && t->waiting_ && t->waits_ == wait) t->goOnAsking(true);
    };
    if (!s->page_.connectAgain || !s->page_.connectAgain(ready)) {
      // Nothing beneath the page can connect its device again: nothing of the upgrade can be followed.
      s->finish();
      if (s->page_.channelNeverBack) s->page_.channelNeverBack();
      return;
    }
    dispatch_after(in(kChannelBackBoundSeconds), dispatch_get_main_queue(), [weak, wait] {
      auto t = weak.lock();
      if (!t || !t->waiting_ || t->waits_ != wait || !t->running_) return;
      t->finish();
      t->tell(t->page_.channelNeverBack);  // covered again by then, it says so once back
    });
  });
}

void UpgradeFollower::goOnAsking(bool channelWasLost) {
  waiting_ = false;
  if (!running_) return;
  // The answer to a question sent before the cover went with the lost connection, or to the page that held the
  // roles meanwhile: it is asked again.
  const bool answersLost = channelWasLost || !rolesKept_;
  rolesKept_ = true;
  if (answersLost && page_.takeRolesAgain) page_.takeRolesAgain();
  Question next = std::exchange(held_, nullptr);
  if (!next && answersLost && !answered_) next = last_;
  const bool ending = ending_;
  if (!ending && page_.goOn) page_.goOn();
  if (next) send(std::move(next));
  if (ending) finish();
}

void UpgradeFollower::lost() {
  if (!running_) return;
  finish();
  tell(page_.channelNeverBack);
}

void UpgradeFollower::left() {
  finish();
  told_ = nullptr;
  tellingEnd_ = false;
}
