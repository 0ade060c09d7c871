// The classic network library's flat interface. Every function works on the one engine of the process and
// only checks its arguments and forwards; results of connects arrive through the registered callbacks.
#pragma once

#include <cstdint>

#include "CCWorker.h"
#include "QLMCTypes.h"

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

// The process's engine (null outside QLK_InitSDK .. QLK_ReleaseSDK); for tests and the main job.
CCWorker* QlkEngine();
