// The relay-service adapter is not built yet: devices of that kind are refused by the adapter layer.
#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/adapters.h"
#include "QLKPlayerSDK/utils/hvlog.h"

CDevWrapBase* newRelayAdapter() { return nullptr; }

int relayStaticFunc(int code, va_list) {
  HV_INFO("relay static function %d is not available", code);
  return -1;
}
