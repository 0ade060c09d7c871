// The facade's delegate roles as the screens' device ports hand them to a page and take them back.
//
// Threads: any; the facade guards its roles with its role lock, as its library threads read them.
#pragma once

#include <memory>

#include "sdk/QLKNimbrelSDK.h"

namespace facaderoles {

// `role` goes to `holder`.
template <typename T>
void take(std::weak_ptr<T>& role, const std::shared_ptr<T>& holder) {
  QLKNimbrelSDK::shareQLKNimbrelSDK()->setRole(role, std::weak_ptr<T>(holder));
}

// `role` is taken back while `holder` (the object behind it, through whichever base it holds the role) still holds
// it; a holder that came later keeps it.
template <typename T>
void dropIf(std::weak_ptr<T>& role, const void* holder) {
  auto s = QLKNimbrelSDK::shareQLKNimbrelSDK();
  auto held = s->role(role);
  if (held && dynamic_cast<const void*>(held.get()) == holder) s->setRole(role, std::weak_ptr<T>());
}

}  // namespace facaderoles
