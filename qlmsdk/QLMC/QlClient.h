// The classic network library's public interface: the flat QLK_ functions, the records they fill and the
// callbacks they take. Callers (the player adapter, tests, stand-ins) include this header and nothing else
// of the library, so a declaration that disagrees with the library's is a compile error. Every function
// works on the one engine of the process and only checks its arguments and forwards; results of connects
// arrive through the registered callbacks, on the library's threads.
#pragma once

#include <cstdint>

// Peer information handed to the application.
struct STPEERINFO {
  int32_t nVer = 0;  // the protocol version the device reported (a date number)
  uint8_t uchPeerFlagA = 0;
  uint8_t uchPeerFlagB = 0;
};

// One device found on the LAN, or (time-out field 1, all else zero) the record that closes a search.
struct STLANDEVICE {
  char chGroup[4];  // not terminated when all four letters are used
  int32_t nNbrNo;
  int32_t nType;
  int32_t nChannelCount;
  char chIP[16];
  int32_t nPort;
  int32_t nVariety;
  char chName[100];
  int32_t nTimeout;
  int32_t nNetMode;
  int32_t nCurMode;
  char chNbrText[36];
  int32_t nPrivateSize;
  char chPrivate[500];
};

// The application's callbacks (plain function pointers). The record handed to the LAN search and device
// query callbacks is valid only during the call.
typedef void (*qlkConnectCallBack)(int nLocalChannel, unsigned char uchType, char* pMsg, int nInfo, int nUserDataLen,
                                   char* pUserData);
typedef void (*qlkNormalDataCallBack)(int nLocalChannel, unsigned char uchType, unsigned char* pBuffer, int nSize,
                                      int nValue1, int nValue2);
typedef void (*qlkCheckResultCallBack)(int nLocalChannel, unsigned char* pBuffer, int nSize);
typedef void (*qlkChatDataCallBack)(int nLocalChannel, unsigned char uchType, unsigned char* pBuffer, int nSize);
typedef void (*qlkTextDataCallBack)(int nLocalChannel, unsigned char uchType, unsigned char* pBuffer, int nSize);
typedef void (*qlkDownloadCallBack)(int nLocalChannel, unsigned char uchType, unsigned char* pBuffer, int nSize,
                                    int nFileLen);
typedef void (*qlkPlayDataCallBack)(int nLocalChannel, unsigned char uchType, unsigned char* pBuffer, int nSize,
                                    int nValue1, int nValue2, int nCount, uint64_t ulTime, int nFrameSeq);
typedef void (*qlkBufRateCallBack)(int nLocalChannel, unsigned char uchType, unsigned char* pBuffer, int nSize,
                                   int nRatePlusOne, int nRate);
typedef void (*qlkLANSerchCallBack)(const STLANDEVICE* device);
typedef void (*qlkBroadcastCallBack)(const unsigned char* data, int size, const char* ip, int port, int type);
// The device query reports like the LAN search: one record per device, then the closing record.
typedef qlkLANSerchCallBack qlkQueryDeviceCallBack;

extern "C" {
int QLK_InitSDK(int nLocalPort, const char* pchWorkPath, const char* pchReserved, int nOemId);
void QLK_ReleaseSDK();
void QLK_RegisterCallBack(qlkConnectCallBack connectChange, qlkNormalDataCallBack normalData,
                          qlkCheckResultCallBack checkResult, qlkChatDataCallBack chatData,
                          qlkTextDataCallBack textData, qlkDownloadCallBack download, qlkPlayDataCallBack playData);
void QLK_Connect(int nType, int nLocalChannel, int nChannel, const char* pchServerIP, int nServerPort,
                 const char* pchUser, const char* pchPassword, int nNbrNo, const char* pchGroup, bool bLocalTry,
                 int nPathMode, int nConnectType, bool bReqVedio);
void QLK_DisConnect(int nLocalChannel);
void QLK_SendData(int nLocalChannel, unsigned char uchType, const unsigned char* pBuffer, int nSize);
int QLK_GetPeerInfo(int nLocalChannel, STPEERINFO* pInfo);
void QLK_EnableLog(bool bEnable);
bool QLK_StartLANSerchServer(int nLocalPort, int nDevicePort, qlkLANSerchCallBack callback, const char* pchLocalIP,
                             int nMode);
void QLK_StopLANSerchServer();
int QLK_WANGetChannelCount(const char* pchGroup, int nNbrNo, int nTimeoutSec);
bool QLK_EnableHelp(bool bEnable, int nType, int nExtra);
bool QLK_SetHelpNBRNO(const void* pInfo, int nSize);
int QLK_GetHelpNBRNO(void* pInfo, int* pnSize);
int QLK_WANGetChannelCountAll(const char* pchGroup, int nNbrNo, int nTimeoutSec);
int QLK_SendCMD(int nLocalChannel, unsigned char uchType, const unsigned char* pBuffer, int nSize);
bool QLK_LANSerchDevice(const char* pchGroup, int nNbrNo, int nCardType, int nVariety, const char* pchName,
                        int nTimeout, unsigned int nFrequency);
void QLK_DelHelpNBRNO(const char* pchGroup, int nNbrNo);
int QLK_QueryDevice(const char* pchText, int nValue, int nTimeout, qlkQueryDeviceCallBack callback);
void QLK_NoOp(int);
const char* QLK_GetSDKVersion();
void QLK_ClearCache();
int QLK_SetMTU(int nMtu);
int QLK_StopHelp();
bool QLK_StartBroadcastServer(int nLocalPort, int nDevicePort, qlkBroadcastCallBack callback);
void QLK_StopBroadcastServer();
bool QLK_SendBroadcast(const unsigned char* pBuffer, int nSize, const char* pchIP, int nPort);
int QLK_SetLocalNetCard(const char* pchLocalIP);
bool QLK_SetNewNbr(const void* pList, int nSize);
void QLK_ConnectIP(int nLocalChannel, int nChannel, const char* pchIP, int nPort, bool bReqVedio);
void QLK_ConnectNBR1(int nLocalChannel, int nChannel, int nNbrNo, const char* pchGroup, bool bReqVedio);
bool QLK_SetUserConnectData(const void* pData, int nLen);
}

// The process's engine (null outside QLK_InitSDK .. QLK_ReleaseSDK); for the library's own tests and the
// main job, which include CCWorker.h to use it.
class CCWorker;
CCWorker* QlkEngine();
