// Makers and static-function handlers of the three device adapters, for the adapter layer.
#pragma once

#include <cstdarg>

class CDevWrapBase;

CDevWrapBase* newClassicAdapter();
CDevWrapBase* newConnectAdapter();
CDevWrapBase* newRelayAdapter();

int classicStaticFunc(int code, va_list ap);
int connectStaticFunc(int code, va_list ap);
int relayStaticFunc(int code, va_list ap);
