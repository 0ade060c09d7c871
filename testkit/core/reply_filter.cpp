#include "testkit/core/reply_filter.h"

#include <memory>
#include <mutex>

namespace tk {
namespace {

std::mutex& filterLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const ReplyFilter>& currentFilter() {
  static std::shared_ptr<const ReplyFilter> f;  // guarded by filterLock()
  return f;
}

}  // namespace

void setReplyFilter(ReplyFilter filter) {
  auto next = filter ? std::make_shared<const ReplyFilter>(std::move(filter)) : nullptr;
  std::lock_guard<std::mutex> lk(filterLock());
  currentFilter() = std::move(next);
}

std::string filterReply(const std::string& channel, const std::string& reply) {
  std::shared_ptr<const ReplyFilter> f;
  {
    std::lock_guard<std::mutex> lk(filterLock());
    f = currentFilter();
  }
  return f ? (*f)(channel, reply) : reply;
}

}  // namespace tk
