#include "app/devices/HVLiveLockPort.h"

#include <mutex>

namespace {

std::mutex gLockPortMu;
std::shared_ptr<HVLiveLockPort> gLockPort;  // guarded by gLockPortMu

}  // namespace

std::shared_ptr<HVLiveLockPort> HVLiveLockPort::current() {
  std::lock_guard<std::mutex> g(gLockPortMu);
  if (!gLockPort) gLockPort = std::make_shared<HVLiveLockPort>();
  return gLockPort;
}

void HVLiveLockPort::install(std::shared_ptr<HVLiveLockPort> port) {
  std::lock_guard<std::mutex> g(gLockPortMu);
  gLockPort = std::move(port);
}
