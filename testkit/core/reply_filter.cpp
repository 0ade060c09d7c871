/*
 * Keeps one process-wide filter behind a mutex, shared by pointer and replaced as a whole. Both
 * setters end in install, the plain kind wrapped so that it sets only the body.
 */
#include "testkit/core/reply_filter.h"

#include <memory>
#include <mutex>

namespace tk {
namespace {

std::mutex& filterLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<const FullReplyFilter>& currentFilter() {
  static std::shared_ptr<const FullReplyFilter> f;  // guarded by filterLock()
  return f;
}

void install(std::shared_ptr<const FullReplyFilter> next) {
  std::lock_guard<std::mutex> lk(filterLock());
  currentFilter() = std::move(next);
}

}  // namespace

void setReplyFilter(ReplyFilter filter) {
  // An empty function wrapped below would look like a set filter and throw when called.
  if (!filter) return install(nullptr);
  install(std::make_shared<const FullReplyFilter>(
      [f = std::move(filter)](const std::string& channel, const std::string& reply) {
        return FilteredReply{f(channel, reply)};
      }));
}

void setReplyFilter(FullReplyFilter filter) {
  install(filter ? std::make_shared<const FullReplyFilter>(std::move(filter)) : nullptr);
}

FilteredReply filterReplyOnItsWay(const std::string& channel, const std::string& reply) {
  std::shared_ptr<const FullReplyFilter> f;
  {
    std::lock_guard<std::mutex> lk(filterLock());
    // The copied pointer keeps this filter alive through the call, even if another is installed
    // meanwhile.
    f = currentFilter();
  }
  return f ? (*f)(channel, reply) : FilteredReply{reply};
}

std::string filterReply(const std::string& channel, const std::string& reply) {
  return filterReplyOnItsWay(channel, reply).body;
}

}  // namespace tk
