#include "NPlayer/src/util/handler.h"

#include <pthread.h>

namespace utils {

Handler::Handler() : slots_(5) {
  for (int i = 0; i < kSlots; ++i) messages_[i].slot = i;
  thread_ = std::thread([this] { run(); });
}

Handler::~Handler() { stopDispatch(); }

int32_t Handler::handle(uint32_t, uint32_t, uint32_t, uint64_t) { return 0; }

void Handler::run() {
  // Named, so a dispatcher left running shows as itself rather than under the name of the thread that made it.
  pthread_setname_np(pthread_self(), "np-handler");
  {
    std::lock_guard lock(mu_);
    queue_ = std::make_unique<BlockedQueue<Message>>();
  }
  running_ = !stopping_.load();
  while (running_) {
    Message* m = queue_->poll();
    if (!m) break;
    const Message copy = *m;
    handle(copy.id, copy.event, copy.code, copy.arg);
    slots_.free(copy.slot);
    if (!running_) break;
  }
  running_ = false;
}

bool Handler::post(uint32_t id, uint32_t event, uint32_t code, uint64_t arg) {
  std::lock_guard lock(mu_);
  if (!running_ || !queue_) return false;
  const int32_t slot = slots_.alloc(1);
  if (slot < 0) return false;
  Message& m = messages_[slot];
  m.id = id;
  m.event = event;
  m.code = code;
  m.arg = arg;
  queue_->push(&m);
  return true;
}

void Handler::stopDispatch() {
  stopping_ = true;
  {
    std::lock_guard lock(mu_);
    running_ = false;
    if (queue_) queue_->post();
  }
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id())
      thread_.detach();  // a handler deleted from its own handle(): the loop ends on return
    else
      thread_.join();
  }
  std::lock_guard lock(mu_);
  queue_.reset();
}

}  // namespace utils
