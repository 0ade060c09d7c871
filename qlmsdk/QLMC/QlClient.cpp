#include "QlClient.h"

#include <cstring>

#include "CCWorker.h"
#include "services/QLM_DBG.h"
#include "services/UdpHook.h"

#if __has_include("qlmsdk/QLUDT/udt.h")
#include "qlmsdk/QLUDT/udt.h"
#endif

namespace {

constexpr const char* kVersion = "v2.0.82.8[private:v2.0.81.82 20190730.1-Release]";

// Starts the transport for as long as it lives.
class CInit {
 public:
  CInit() { UDT::startup(); }
  virtual ~CInit() { UDT::cleanup(); }
};

CCWorker* g_pWorker = nullptr;
CInit* g_pInit = nullptr;

void ConnectError(int loch, const char* text) {
  g_pWorker->NotifyConnectChange(loch, QLMC_CHANGE_FAILED, text, 0, __FILE__, __LINE__, __func__, 0, nullptr);
}

void NoLanDevice(const STLANDEVICE*) {}

}  // namespace

CCWorker* QlkEngine() { return g_pWorker; }

extern "C" {

int QLK_InitSDK(int nLocalPort, const char* pchWorkPath, const char* pchReserved, int nOemId) {
  if (!g_pInit) g_pInit = new CInit;
  SetUDTDatagramHook(0, OnUDPPacket);
  if (g_pWorker) return 1;
  g_pWorker = new CCWorker(nLocalPort < 0 ? 9200 : nLocalPort, pchWorkPath, pchReserved, nOemId);
  g_pWorker->InstallDefaultCallBacks();
  g_pWorker->StartLANSerchServer(0, g_pWorker->Settings().lanDevicePort, NoLanDevice, 0, nullptr);
  g_pWorker->StartHelperLanList();
  return 1;
}

void QLK_ReleaseSDK() {
  int udp = 0;
  if (g_pWorker) {
    // The shared UDP descriptor is closed only after the transport stopped reading it.
    udp = g_pWorker->TakeUdpSocket();
    delete g_pWorker;
    g_pWorker = nullptr;
  }
  if (g_pInit) {
    delete g_pInit;
    g_pInit = nullptr;
  }
  if (udp > 0) g_DbgLog.CloseSocket(&udp, __FILE__, __LINE__);
}

void QLK_RegisterCallBack(qlkConnectCallBack a, qlkNormalDataCallBack b, qlkCheckResultCallBack c,
                          qlkChatDataCallBack d, qlkTextDataCallBack e, qlkDownloadCallBack f, qlkPlayDataCallBack g) {
  if (g_pWorker) g_pWorker->RegisterCallBack(a, b, c, d, e, f, g);
}

void QLK_Connect(int nType, int nLocalChannel, int nChannel, const char* pchServerIP, int nServerPort,
                 const char* pchUser, const char* pchPassword, int nNbrNo, const char* pchGroup, bool bLocalTry,
                 int nPathMode, int nConnectType, bool bReqVedio) {
  if (!g_pWorker) return;
  if ((nLocalChannel < 1 && nChannel != -1) || (nChannel < 1 && nChannel != -1) || nLocalChannel > 65535 ||
      nChannel > 65535) {
    ConnectError(nLocalChannel, "Channel error[1,65535]");
    return;
  }
  auto ipOk = [&] {
    size_t n = pchServerIP ? std::strlen(pchServerIP) : 0;
    return pchServerIP && n >= 7 && n <= 18 && nServerPort >= 1;
  };
  auto nbrOk = [&] { return pchGroup && *pchGroup && nNbrNo >= 1; };
  auto logBefore = [&] {
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "connect LOCH:%d ch:%d type:%d ip:%s port:%d nbr:%d", nLocalChannel,
                 nChannel, nType, (nType == 0 || nType == 3) && pchServerIP ? pchServerIP : "", nServerPort, nNbrNo);
  };
  auto logAfter = [&] {
    g_DbgLog.Log(40, __FILE__, __LINE__, __func__, "connect called LOCH:%d ch:%d type:%d", nLocalChannel, nChannel,
                 nType);
  };
  switch (nType) {
    case 0:
    case 3:
      if (!ipOk()) return ConnectError(nLocalChannel, "IP error");
      logBefore();
      g_pWorker->ConnectServerDirect(nLocalChannel, nChannel, pchServerIP, nServerPort, pchUser, pchPassword, false,
                                     nConnectType, bReqVedio, nType == 3);
      logAfter();
      return;
    case 1:
      if (!nbrOk()) return ConnectError(nLocalChannel, "NBR Error");
      logBefore();
      g_pWorker->ConnectServerByNBR(nLocalChannel, nChannel, nNbrNo, pchGroup, pchUser, pchPassword, bLocalTry,
                                    nPathMode, false, nConnectType, bReqVedio, false);
      logAfter();
      return;
    case 4:
      if (!nbrOk()) return ConnectError(nLocalChannel, "NBR Error");
      if (nServerPort < 1) return ConnectError(nLocalChannel, "Port error");
      logBefore();
      g_pWorker->ConnectServerByNbrAndPort(nLocalChannel, nChannel, nNbrNo, pchGroup, nServerPort, pchUser, pchPassword,
                                           false, nConnectType, bReqVedio, 0, true, false);
      logAfter();
      return;
    default:
      return;  // 2 and unknown types connect nothing
  }
}

void QLK_DisConnect(int nLocalChannel) {
  if (g_pWorker) g_pWorker->DisConnect(nLocalChannel, false);
}

void QLK_SendData(int nLocalChannel, unsigned char uchType, const unsigned char* pBuffer, int nSize) {
  if (g_pWorker) g_pWorker->SendData(nLocalChannel, uchType, pBuffer, nSize);
}

int QLK_GetPeerInfo(int nLocalChannel, STPEERINFO* pInfo) {
  return g_pWorker ? g_pWorker->GetPeerInfo(nLocalChannel, pInfo) : 0;
}

void QLK_EnableLog(bool bEnable) { g_DbgLog.Enable(bEnable); }

bool QLK_StartLANSerchServer(int nLocalPort, int nDevicePort, qlkLANSerchCallBack callback, const char* pchLocalIP,
                             int nMode) {
  if (!g_pWorker) return false;
  return g_pWorker->StartLANSerchServer(nLocalPort, nDevicePort, callback, nMode,
                                        pchLocalIP && *pchLocalIP ? pchLocalIP : nullptr) == 1;
}

void QLK_StopLANSerchServer() {
  if (g_pWorker) g_pWorker->StopLANSerchServer();
}

int QLK_WANGetChannelCount(const char* pchGroup, int nNbrNo, int nTimeoutSec) {
  if (!pchGroup || !*pchGroup || nNbrNo < 1 || nTimeoutSec < 1) return 0;
  if (!g_pWorker) return -3;
  return g_pWorker->WANGetChannelCount(pchGroup, nNbrNo, nTimeoutSec);
}

bool QLK_EnableHelp(bool bEnable, int nType, int nExtra) {
  return g_pWorker ? g_pWorker->EnableHelp(bEnable, nType, nExtra) : false;
}

bool QLK_SetHelpNBRNO(const void* pInfo, int nSize) {
  if (!g_pWorker) return false;
  g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "......nsize:%d", nSize);
  return g_pWorker->SetHelpNBRNO(pInfo, nSize);
}

int QLK_GetHelpNBRNO(void* pInfo, int* pnSize) { return g_pWorker ? g_pWorker->GetHelpNBRNO(pInfo, pnSize) : 0; }

int QLK_WANGetChannelCountAll(const char* pchGroup, int nNbrNo, int nTimeoutSec) {
  return g_pWorker ? g_pWorker->WANGetChannelCountAll(pchGroup, nNbrNo, nTimeoutSec) : -1;
}

int QLK_SendCMD(int nLocalChannel, unsigned char uchType, const unsigned char* pBuffer, int nSize) {
  return g_pWorker ? g_pWorker->SendCMD(nLocalChannel, uchType, pBuffer, nSize) : 0;
}

bool QLK_LANSerchDevice(const char* pchGroup, int nNbrNo, int nCardType, int nVariety, const char* pchName,
                        int nTimeout, unsigned int nFrequency) {
  if (!g_pWorker) return false;
  return g_pWorker->LANSerchDevice(pchGroup, nNbrNo, nCardType, nVariety, pchName, nTimeout, 1, nFrequency, true, true);
}

void QLK_DelHelpNBRNO(const char* pchGroup, int nNbrNo) {
  if (g_pWorker) g_pWorker->DelHelpNBRNO(pchGroup, nNbrNo);
}

int QLK_QueryDevice(const char* pchText, int nValue, int nTimeout, qlkQueryDeviceCallBack callback) {
  if (!g_pWorker) return -1;
  if (nTimeout < 1) return 0;
  g_pWorker->QueryDevice(pchText, nValue, nTimeout, callback);
  return 1;
}

void QLK_NoOp(int) {}

const char* QLK_GetSDKVersion() { return kVersion; }

void QLK_ClearCache() {
  if (g_pWorker) g_pWorker->ClearCache();
}

int QLK_SetMTU(int nMtu) {
  if (nMtu < 0) return -1;
  g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "........***...........set MTU:%d", nMtu);
  CCWorker::s_nMTU = nMtu;
  return 0;
}

int QLK_StopHelp() {
  if (!g_pWorker) return 0;
  g_pWorker->StopHelp();
  return 1;
}

bool QLK_StartBroadcastServer(int nLocalPort, int nDevicePort, qlkBroadcastCallBack callback) {
  return g_pWorker ? g_pWorker->StartBroadcastServer(nLocalPort, nDevicePort, callback) == 1 : false;
}

void QLK_StopBroadcastServer() {
  if (g_pWorker) g_pWorker->StopBroadcastServer();
}

bool QLK_SendBroadcast(const unsigned char* pBuffer, int nSize, const char* pchIP, int nPort) {
  return g_pWorker ? g_pWorker->SendBroadcast(pBuffer, nSize, pchIP, nPort) : false;
}

int QLK_SetLocalNetCard(const char* pchLocalIP) { return g_pWorker ? g_pWorker->SetLocalNetCard(pchLocalIP) : -2; }

bool QLK_SetNewNbr(const void* pList, int nSize) {
  if (!g_pWorker) return false;
  g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "Set new nbr, nsize:%d", nSize);
  return g_pWorker->SetNewNbr(pList, nSize);
}

void QLK_ConnectIP(int nLocalChannel, int nChannel, const char* pchIP, int nPort, bool bReqVedio) {
  if (g_pWorker) g_pWorker->ConnectIP(nLocalChannel, nChannel, pchIP, nPort, bReqVedio);
}

void QLK_ConnectNBR1(int nLocalChannel, int nChannel, int nNbrNo, const char* pchGroup, bool bReqVedio) {
  if (!g_pWorker) return;
  g_DbgLog.Log(0, __FILE__, __LINE__, __func__, "...ch:%d,LOCH:%d,nbr:%s%d", nChannel, nLocalChannel,
               pchGroup ? pchGroup : "", nNbrNo);
  g_pWorker->ConnectNBR(nLocalChannel, nChannel, nNbrNo, pchGroup, bReqVedio);
}

bool QLK_SetUserConnectData(const void* pData, int nLen) {
  return g_pWorker ? g_pWorker->SetUserConnectData(pData, nLen) : false;
}

}  // extern "C"
