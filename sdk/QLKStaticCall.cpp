#include "sdk/QLKStaticCall.h"

#include <mutex>

namespace {
std::mutex gObserverLock;
QLKStaticObserver gObserver;  // guarded by gObserverLock
}  // namespace

void qlkSetStaticObserver(QLKStaticObserver observer) {
  std::lock_guard<std::mutex> lk(gObserverLock);
  gObserver = std::move(observer);
}

bool qlkObserveStatic(int code, const std::vector<QLKStaticArg>& args, int* answer) {
  decltype(gObserver.onCall) call;
  {
    std::lock_guard<std::mutex> lk(gObserverLock);
    call = gObserver.onCall;
  }
  return call && call(code, args, answer);
}
