// Channel-less commands of the classic network library, numbered 1 to 23, and the three search callbacks
// that report what they find as JSON texts.
#include <json/json.h>

#include <cstring>
#include <string>

#include "QLKPlayerSDK/CCloudSvr.h"
#include "QLKPlayerSDK/adapters.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "platform/foundation/safe_json.h"
#include "qlmsdk/QLMC/QlClient.h"

namespace {

// The empty indentation makes the writer put the whole value on one line; the line feed is added
// here, so an object with size 5 becomes {"size":5} and a line feed.
std::string oneLine(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v) + "\n";
}

// A fixed-size text field of a library record: it ends at its first zero or at the field's end.
template <size_t N>
std::string field(const char (&text)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a zero gives N characters and
  // nothing behind it is read.
  return std::string(text, strnlen(text, N));
}

// These results belong to no player, hence the id -1. The pointer leads into the caller's string,
// which is gone soon after the call, so a receiver that needs the text later must copy it. The
// length counts the line feed but not the terminator.
void raise(HV_CALLBACK_TYPE type, const std::string& text) {
  DevAdapter_OnFrameText(type, -1, 0, reinterpret_cast<const uint8_t*>(text.c_str()), int(text.size()));
}

// Both device searches build the same JSON here and differ only in the callback type. A null
// record raises nothing.
void reportLanDevice(HV_CALLBACK_TYPE type, const STLANDEVICE* d) {
  if (!d) return;
  Json::Value j(Json::objectValue);
  j["ip"] = field(d->chIP);
  j["gid"] = field(d->chGroup);
  j["no"] = d->nNbrNo;
  j["type"] = d->nType;
  j["count"] = d->nChannelCount;
  j["port"] = d->nPort;
  j["variety"] = d->nVariety;
  j["timeout"] = d->nTimeout;
  // Only the lowest bit is reported: a mode of 3 gives 1, a mode of 2 gives 0.
  j["netmod"] = d->nNetMode & 1;
  j["curmod"] = d->nCurMode;
  j["privatesize"] = d->nPrivateSize;
  // The private data is a text the device filled; it never reaches past its field.
  j["privateinfo"] = field(d->chPrivate);
  std::string text = oneLine(j);
  HV_INFO("values:%s", text.c_str());
  raise(type, text);
}

// The library hands each record by pointer, valid during the call.
void onQueryDevice(const STLANDEVICE* d) { reportLanDevice(HV_CB_QUERY_DEVICE, d); }
void onSearchLanServer(const STLANDEVICE* d) { reportLanDevice(HV_CB_SEARCH_LAN, d); }

// The received JSON object is the base of the report, and the four keys below are set after it, so
// they replace keys of the same name in the packet. Data that does not parse as an object leaves a
// report of just those four.
void onBCSelfServer(const unsigned char* data, int size, const char* ip, int port, int type) {
  Json::Value j(Json::objectValue);
  if (data && size > 0) {
    const char* begin = reinterpret_cast<const char*>(data);
    // The text ends at its first zero or at size: 100 bytes with a zero at index 40 are parsed as
    // 40 characters.
    if (auto parsed = safe::parseObject(std::string_view(begin, strnlen(begin, size_t(size))))) j = std::move(*parsed);
  }
  // This is the size as received, not the length of the parsed text.
  j["size"] = size;
  j["ip"] = ip ? ip : "";
  j["port"] = port;
  j["newtype"] = type;
  raise(HV_CB_BC_SELF, oneLine(j));
}

}  // namespace

// Arguments are read into locals one statement at a time, because C++ does not fix the order in
// which call arguments are evaluated and two va_arg in one call could swap. Commands whose library
// call returns nothing leave r at 0, so 0 can mean either done or refused, depending on the code.
int CCloudSvr::callStaticFunc(int code, va_list ap) {
  HV_INFO("callStaticFunc code:%d", code);
  int r = 0;
  switch (code) {
    case 1:
      // A bool passed through variable arguments arrives as an int, so it is read as one.
      QLK_EnableLog(va_arg(ap, int) != 0);
      break;
    case 2:
      break;
    case 3: {
      int timeout = va_arg(ap, int);
      // The return value is only the library's result; the devices themselves arrive through
      // onQueryDevice.
      r = QLK_QueryDevice("", 0, timeout, onQueryDevice);
      break;
    }
    case 4: {
      int localPort = va_arg(ap, int);
      int devicePort = va_arg(ap, int);
      const char* address = va_arg(ap, const char*);
      int mode = va_arg(ap, int);
      r = QLK_StartLANSerchServer(localPort, devicePort, onSearchLanServer, address, mode) ? 1 : 0;
      break;
    }
    case 5:
    // Both codes stop the broadcast server that 19 starts. The LAN search server of code 4 has its
    // own stop, code 23.
    case 20:
      QLK_StopBroadcastServer();
      break;
    case 6: {
      const uint8_t* data = va_arg(ap, const uint8_t*);
      int len = va_arg(ap, int);
      const char* ip = va_arg(ap, const char*);
      int port = va_arg(ap, int);
      r = QLK_SendBroadcast(data, len, ip, port) ? 1 : 0;
      break;
    }
    case 7: {
      const char* group = va_arg(ap, const char*);
      int number = va_arg(ap, int);
      int cardType = va_arg(ap, int);
      int variety = va_arg(ap, int);
      const char* name = va_arg(ap, const char*);
      int timeout = va_arg(ap, int);
      int frequency = va_arg(ap, int);
      // The frequency travels as an int and is converted here, so -1 would become 4294967295.
      r = QLK_LANSerchDevice(group, number, cardType, variety, name, timeout, unsigned(frequency)) ? 1 : 0;
      break;
    }
    case 8:
      QLK_ClearCache();
      break;
    case 9: {
      int on = va_arg(ap, int);
      int type = va_arg(ap, int);
      int extra = va_arg(ap, int);
      r = QLK_EnableHelp(on != 0, type, extra) ? 1 : 0;
      break;
    }
    case 10: {
      const void* list = va_arg(ap, const void*);
      int size = va_arg(ap, int);
      r = QLK_SetHelpNBRNO(list, size) ? 1 : 0;
      HV_INFO("ret:%d", r);
      break;
    }
    case 11: {
      const void* list = va_arg(ap, const void*);
      int size = va_arg(ap, int);
      r = QLK_SetNewNbr(list, size) ? 1 : 0;
      break;
    }
    case 12: {
      void* buffer = va_arg(ap, void*);
      int size = va_arg(ap, int);
      r = QLK_GetHelpNBRNO(buffer, &size);
      break;
    }
    case 13:
    // Both codes take the same three arguments, so they are read once and only the library call
    // differs.
    case 21: {
      const char* group = va_arg(ap, const char*);
      int number = va_arg(ap, int);
      int timeout = va_arg(ap, int);
      r = code == 13 ? QLK_WANGetChannelCountAll(group, number, timeout)
                     : QLK_WANGetChannelCount(group, number, timeout);
      break;
    }
    case 14:
      r = QLK_SetLocalNetCard(va_arg(ap, const char*));
      break;
    case 15:
      r = QLK_StopHelp();
      break;
    case 16: {
      const char* number = va_arg(ap, const char*);
      int value = va_arg(ap, int);
      QLK_DelHelpNBRNO(number, value);
      break;
    }
    case 17: {
      int mtu = va_arg(ap, int);
      r = QLK_SetMTU(mtu);
      HV_INFO("mtu:%d ret:%d", mtu, r);
      break;
    }
    case 18: {
      char* out = va_arg(ap, char*);
      const char* version = QLK_GetSDKVersion();
      // The caller's buffer holds the library's version text (48 characters and its terminator).
      if (out) strcpy(out, version ? version : "");
      break;
    }
    case 19: {
      int localPort = va_arg(ap, int);
      int devicePort = va_arg(ap, int);
      r = QLK_StartBroadcastServer(localPort, devicePort, onBCSelfServer) ? 1 : 0;
      break;
    }
    case 23:
      QLK_StopLANSerchServer();
      break;
    default:  // 22 and every code outside 1 to 23
      r = -1;
      break;
  }
  HV_INFO("callStaticFunc code:%d ret:%d", code, r);
  return r;
}

// The call consumes ap; the caller may only va_end it afterwards, not read on from it.
int classicStaticFunc(int code, va_list ap) { return CCloudSvr::callStaticFunc(code, ap); }
