#include "app/video/MultiScreenKeys.h"

#include <mutex>

namespace multiscreen {
namespace {
std::mutex g_mu;
AccessPoint g_accessPoint;  // guarded by g_mu
}  // namespace

AccessPoint accessPoint() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_accessPoint;
}

void setAccessPoint(const AccessPoint& where) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_accessPoint = where;
}

}  // namespace multiscreen
