#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/adapters.h"

CDevWrapBase* newConnectAdapter() { return nullptr; }
int connectStaticFunc(int, va_list) { return -1; }
