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

int QLK_InitSDK(int localPort, const char* sdkDir, void* reserved, int oemId);
void QLK_RegisterCallBack(QLK_ConnectChangeCB connectChange, QLK_NormalDataCB normalData, QLK_CheckResultCB checkResult,
                          QLK_ChatDataCB chatData, QLK_TextDataCB textData, QLK_DownloadCB download,
                          QLK_PlayDataCB playData);
int QLK_Connect(int connectKind, int localChannel, int deviceChannel, const char* ip, int port, const char* user,
                const char* password, int number, const char* group, bool localDetect, int turnType, int connectType,
                bool playDirectly);
int QLK_ConnectIP(int localChannel, int deviceChannel, const char* ip, int port, int requestVideo);
int QLK_ConnectNBR1(int localChannel, int deviceChannel, int number, const char* group, int requestVideo);
int QLK_SetUserConnectData(const uint8_t* data, int length);
int QLK_DisConnect(int localChannel);
void QLK_ReleaseSDK();
int QLK_SendData(int localChannel, int packetType, const uint8_t* data, int length);
int QLK_SendCMD(int localChannel, int commandType, const uint8_t* data, int length);
// Copies the peer's version (int32 at the start) and flag bytes into `record` (at least 16 bytes).
int QLK_GetPeerInfo(int localChannel, uint8_t* record);

}  // extern "C"
