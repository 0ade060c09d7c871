// The classic network library's flat interface, as far as the classic adapter calls it. The library
// provides these functions; tests link a recording stand-in.
#pragma once

#include <cstdint>

extern "C" {

using QLK_ConnectChangeCB = void (*)(int localChannel, int statusType, const char* data, int unused, int dataLen,
                                     void* userData);
using QLK_NormalDataCB = void (*)(int localChannel, int dataType, const uint8_t* data, int size);
using QLK_CheckResultCB = void (*)(int localChannel, const char* text, int size);
using QLK_ChatDataCB = void (*)(int localChannel, int chatType, const uint8_t* data, int size);
using QLK_TextDataCB = void (*)(int localChannel, int dataType, const uint8_t* data, int size);
using QLK_DownloadCB = void (*)(int localChannel, int msgType, const uint8_t* data, int size, int fileLength);
using QLK_PlayDataCB = void (*)(int localChannel, int dataType, const uint8_t* data, int size, int unused1, int unused2,
                                int count, int64_t time, int frameSeq);

// The adapter takes an answer of 0 as failure: HVPlayer_ReInit then returns -2.
int QLK_InitSDK(int localPort, const char* sdkDir, void* reserved, int oemId);
// The seven callbacks are set in one call, and HVPlayer_ReInit registers them again along with
// QLK_InitSDK. Results of connections and searches come back through such callbacks, keyed by
// localChannel where a connection is concerned.
void QLK_RegisterCallBack(QLK_ConnectChangeCB connectChange, QLK_NormalDataCB normalData, QLK_CheckResultCB checkResult,
                          QLK_ChatDataCB chatData, QLK_TextDataCB textData, QLK_DownloadCB download,
                          QLK_PlayDataCB playData);
// Used for a device's own access point, where the adapter passes a fixed address and port, group
// "A" and device channel 1, whatever the device record holds.
int QLK_Connect(int connectKind, int localChannel, int deviceChannel, const char* ip, int port, const char* user,
                const char* password, int number, const char* group, bool localDetect, int turnType, int connectType,
                bool playDirectly);
int QLK_ConnectIP(int localChannel, int deviceChannel, const char* ip, int port, int requestVideo);
// Connects by group and number instead of by address. The adapter passes at most four characters
// of the group, so "ABCDEFG" arrives as "ABCD".
int QLK_ConnectNBR1(int localChannel, int deviceChannel, int number, const char* group, int requestVideo);
// The adapter hands over a 64-byte record once when it starts a connection by number.
int QLK_SetUserConnectData(const uint8_t* data, int length);
int QLK_DisConnect(int localChannel);
void QLK_ReleaseSDK();
// Talk audio goes through here with packetType 65. The adapter drops this function's answer, while
// it passes on that of QLK_SendCMD.
int QLK_SendData(int localChannel, int packetType, const uint8_t* data, int length);
int QLK_SendCMD(int localChannel, int commandType, const uint8_t* data, int length);
// Copies the peer's version (int32 at the start) and flag bytes into `record` (at least 16 bytes).
int QLK_GetPeerInfo(int localChannel, uint8_t* record);

// One device found by a LAN search or device query; a search ends with a record whose timeout is 1.
struct STLANDEVICE {
  // QLK_LANSearchCB receives this record by value, so field order and sizes belong to the binary
  // interface. They add up to 692 bytes, and each int32_t falls on a multiple of 4, so there is no
  // padding.
  char group[4];  // not terminated when all four are used
  int32_t number;
  int32_t type;
  int32_t channelCount;
  char ip[16];
  int32_t port;
  int32_t variety;
  char name[100];
  int32_t timeout;
  // Only bit 0 reaches the application's JSON text: 6 is reported as 0 and 3 as 1.
  int32_t netMode;
  int32_t curMode;
  char numberText[36];
  int32_t privateSize;
  // May be filled to the last byte without a terminator, so a reader must stop at the field's end.
  char privateData[500];
};

using QLK_LANSearchCB = void (*)(STLANDEVICE device);
using QLK_BroadcastCB = void (*)(const uint8_t* data, int size, const char* ip, int port, int type);

void QLK_EnableLog(bool on);
int QLK_QueryDevice(const char* list, int count, int timeout, QLK_LANSearchCB callback);
bool QLK_StartLANSerchServer(int localPort, int devicePort, QLK_LANSearchCB callback, const char* localIp, int mode);
void QLK_StopLANSerchServer();
bool QLK_StartBroadcastServer(int localPort, int devicePort, QLK_BroadcastCB callback);
void QLK_StopBroadcastServer();
// The size bounds the data, which may hold zero bytes and is not treated as text.
bool QLK_SendBroadcast(const uint8_t* data, int size, const char* ip, int port);
bool QLK_LANSerchDevice(const char* group, int number, int cardType, int variety, const char* name, int timeout,
                        unsigned frequency);
void QLK_ClearCache();
bool QLK_EnableHelp(bool on, int type, int extra);
bool QLK_SetHelpNBRNO(const void* list, int size);
bool QLK_SetNewNbr(const void* list, int size);
int QLK_GetHelpNBRNO(void* buffer, int* size);
int QLK_WANGetChannelCountAll(const char* group, int number, int timeoutSec);
int QLK_WANGetChannelCount(const char* group, int number, int timeoutSec);
int QLK_SetLocalNetCard(const char* name);
int QLK_StopHelp();
void QLK_DelHelpNBRNO(const char* group, int number);
int QLK_SetMTU(int mtu);
const char* QLK_GetSDKVersion();

}  // extern "C"
