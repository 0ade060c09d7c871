#include "QLKPlayerSDK/HVPlayer.h"

#include <csignal>
#include <cstdarg>
#include <map>
#include <memory>
#include <mutex>

#include "QDEC05/QLD05.h"
#include "QEDC04/QLD04.h"
#include "QLKPlayerSDK/CHVPlayer.h"
#include "QLKPlayerSDK/DevAdapter.h"
#include "QLKPlayerSDK/HVLocalMP4.h"
#include "QLKPlayerSDK/QhlsPlay.h"
#include "QLKPlayerSDK/utils/hvlog.h"
#include "QLKPlayerSDK/utils/putils.h"
#include "Qmp4pkg/qmp4pkg.h"

namespace {
using PlayerPtr = std::shared_ptr<CHVPlayer>;

std::mutex g_mapMutex;
std::map<int, PlayerPtr> g_players;
std::mutex g_cbMutex;
HVConnectCallback g_onConnect = nullptr;
HVNormalDataCallback g_onNormal = nullptr;
HVFrameTextCallback g_onText = nullptr;

// The map lock covers the look-up only: the player is kept alive by the returned reference, so a
// callback raised while it works may call back into the interface.
PlayerPtr find(int id) {
  std::lock_guard<std::mutex> lk(g_mapMutex);
  auto it = g_players.find(id);
  return it == g_players.end() ? nullptr : it->second;
}

PlayerPtr findOrLog(int id, const char* func, int line) {
  PlayerPtr p = find(id);
  if (!p) hvlog::line(true, func, line, "no playerID:%d's map", id);
  return p;
}
#define FIND(id) findOrLog(id, __func__, __LINE__)

void cbConnect(int32_t id, HVConnectInfo* info) {
  HVConnectCallback cb;
  {
    std::lock_guard<std::mutex> lk(g_cbMutex);
    cb = g_onConnect;
  }
  if (cb) cb(id, info);
}
void cbStream(int32_t id, int32_t, HVFrame* frame) {
  HV_INFO("playerID:%d", id);
  if (!frame) return;
  if (PlayerPtr p = find(id)) p->onStream(frame);
}
void cbNormal(int32_t type, int32_t id, int32_t flag, uint8_t* data, int32_t len) {
  HVNormalDataCallback cb;
  {
    std::lock_guard<std::mutex> lk(g_cbMutex);
    cb = g_onNormal;
  }
  if (cb) cb(type, id, flag, data, len);
}
void cbPlay(int32_t id, int32_t playType, HVFrame* frame, const char* progress) {
  if (!frame) return;
  if (PlayerPtr p = find(id)) p->onPlay(playType, frame, progress);
}
void cbDownload(int32_t id, int32_t dlType, int32_t kind, uint8_t* data, int32_t len, int32_t) {
  if (PlayerPtr p = find(id)) p->onDownload(dlType, kind, data, len);
}
void cbText(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len) {
  HVFrameTextCallback cb;
  {
    std::lock_guard<std::mutex> lk(g_cbMutex);
    cb = g_onText;
  }
  if (cb) cb(type, id, param, text, len);
}

int destroy(int id) {
  PlayerPtr p;
  {
    std::lock_guard<std::mutex> lk(g_mapMutex);
    auto it = g_players.find(id);
    if (it == g_players.end()) {
      HV_ERROR("no playerID:%d's map", id);
      return -1;
    }
    p = it->second;
    g_players.erase(it);
  }
  if (id != -1 && id <= HV_CLOUD_PLAYER_ID) DevAdapter_Destory(id);
  // Wake the pull loops and end recording; the object (decoders, queues, threads) goes with its last
  // reference, after every thread still inside it has returned.
  if (p->localMp4) p->localMp4->end();
  if (p->cloud) p->cloud->QhlsPlayDestroy();
  p->shutdown();
  HV_INFO("%d", __LINE__);
  return 0;
}
}  // namespace

int HVPlayer_Init(HVConnectCallback onConnect, HVNormalDataCallback onNormalData, HVFrameTextCallback onFrameText,
                  int localPort, const char* sdkDir, int reserved, int oemId, int reserved2) {
  fputs("Platform is Other.\n", stdout);
  hvlog::level = 120;
  HV_INFO("Log init success");
  {
    std::lock_guard<std::mutex> lk(g_cbMutex);
    g_onConnect = onConnect;
    g_onNormal = onNormalData;
    g_onText = onFrameText;
  }
  signal(SIGPIPE, SIG_IGN);
  QLD04_DecodeInit();
  QLD05_DecodeInit();
  DevAdapterCallbacks cbs;
  cbs.connect = cbConnect;
  cbs.stream = cbStream;
  cbs.normalData = cbNormal;
  cbs.play = cbPlay;
  cbs.download = cbDownload;
  cbs.frameText = cbText;
  int r = DevAdapter_Init(&cbs, localPort, sdkDir, reserved, oemId, reserved2);
  QP_Init(0x20000);
  return r;
}

int HVPlayer_ReInit(int localPort, const char* sdkDir, int reserved, int oemId) {
  return DevAdapter_ReInit(localPort, sdkDir, reserved, oemId);
}

int HVPlayer_DeInit() { return DevAdapter_DeInit(); }

int HVPlayer_Create(const HVDevInfo* dev) {
  int id = DevAdapter_Create(dev);
  if (id == -1 || id == -2 || id == -3) return id;
  if (dev->devType == HV_DEV_VANTREL && id < 4096) return id;
  if (id <= 0) return id;
  auto p = std::make_shared<CHVPlayer>(id);
  std::lock_guard<std::mutex> lk(g_mapMutex);
  g_players[id] = p;
  return id;
}

int HVPlayer_Start(int id) {
  if (!FIND(id) || id == -1) return -1;
  return DevAdapter_Start(id);
}

int HVPlayer_End(int id) {
  HV_INFO("hPlayer:%d", id);
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  p->stopRecord();
  return DevAdapter_End(id);
}

int HVPlayer_PushNULLFrame(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  p->pushNull();
  return 0;
}

int HVPlayer_Destory(int id) { return destroy(id); }

int HVPlayer_CallStaticFun(int code, ...) {
  va_list ap;
  va_start(ap, code);
  int r = DevAdapter_VCallStaticFun(code, ap);
  va_end(ap);
  return r;
}

int HVPlayer_GetVideoData(int id, int mode, HVVideoFrame* video, HVFrameInfo* info) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  return p->getVideo(mode, video, info);
}

int HVPlayer_GetAudioData(int id, HVAudioFrame* audio) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  return p->getAudio(audio);
}

int HVPlayer_PlayAudio(int id, int on) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  p->setPlayAudio(on != 0);
  return 0;
}

int HVPlayer_SetCallBackDataSource(int id, int source) {
  PlayerPtr p = FIND(id);
  if (!p) return 0;
  p->setDataSource(source);
  return 1;
}

void HVPlayer_AudioEncode(int id, int on) {
  if (PlayerPtr p = FIND(id)) p->audioEncode(on == 1);
}

int HVPlayer_SendData(int id, int msgType, const uint8_t* data, int len, int kind) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  switch (kind) {
    case 0:
      return DevAdapter_SendData(id, msgType, data, len);
    case 1:
      return DevAdapter_SendCmd(id, msgType, data, len);
    case 2:
      return p->sendTalk(data, len);
    default:
      return -1;
  }
}

int HVPlayer_PlayBack(int id, int flag) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  p->setPlayBack(flag != 0);
  return 0;
}

void HVPlayer_Pause(int id) {
  if (PlayerPtr p = FIND(id)) p->pause();
}

void HVPlayer_Resume(int id) {
  if (PlayerPtr p = FIND(id)) p->resume();
}

int HVPlayer_StartRecord(int id, const char* path, int withAudio, int withVideo, int keepAudio, int timeStamped) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  return p->startRecord(path, withAudio, withVideo, keepAudio, timeStamped);
}

int HVPlayer_StopRecord(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  return p->stopRecord();
}

int HVPlayer_DownloadStart(int id, const char* path) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  return p->downloadStart(path);
}

int HVPlayer_DownloadEnd(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  return p->downloadEnd();
}

namespace {
void cloudStream(int32_t id, HVFrame* f) { cbStream(id, 0, f); }
}  // namespace

int HVPlayer_CloudPlayInit(const char* deviceGuid, int type, const char* m3u8Path, const char* url,
                           const char* fileName, const char* cloudUrl) {
  if (find(HV_CLOUD_PLAYER_ID)) {
    // One cloud player at a time: its identifier is fixed.
    HV_ERROR("cloud player %d is open", HV_CLOUD_PLAYER_ID);
    return -1;
  }
  auto cloud = std::make_shared<QhlsPlay>(m3u8Path, url, fileName, cloudStream, cbText, cbConnect);
  int r = cloud->QhlsDownloadFile(deviceGuid, type, cloudUrl);
  HV_INFO("QhlsDownloadFile:%d", r);
  if (r <= 0) return -1;
  cloud->QhlsParsing();
  auto p = std::make_shared<CHVPlayer>(HV_CLOUD_PLAYER_ID, std::to_string(now_ms()));
  p->cloud = std::move(cloud);
  std::lock_guard<std::mutex> lk(g_mapMutex);
  if (g_players.count(HV_CLOUD_PLAYER_ID)) return -1;
  g_players[HV_CLOUD_PLAYER_ID] = p;
  return HV_CLOUD_PLAYER_ID;
}

int HVPlayer_CloudPlaydeInit(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  if (p->cloud) p->cloud->QhlsPlayDestroy();
  return destroy(id);
}

int HVPlayer_CLoudPlayRun(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  p->audioQueue().clear();
  p->videoClock = 0;
  if (p->cloud) p->cloud->QhlsPlayData();
  return 0;
}

int HVPlayer_CLoudPlayPause(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  if (p->cloud) p->cloud->QhlsPlayPause();
  return 0;
}

int HVPlayer_CLoudPlayResume(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  if (p->cloud) p->cloud->QhlsPlayResume();
  return 0;
}

int HVPlayer_CLoudPlaySeek(int id, int position) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  if (p->cloud) p->cloud->QhlsPlaySeek(position);
  return 0;
}

int HVPlayer_CLoudPlaytoMP4(int id, const char* path) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  if (p->cloud) p->cloud->QhlsPlaytoMp4(path, p->av());
  return 0;
}

int HVPlayer_SoundTouchStart(int id, double pitchSemiTones) {
  HV_INFO(" pitchSemiTones:%f", pitchSemiTones);
  PlayerPtr p = find(id);
  if (!p) {
    HV_ERROR(" no playerID:%d's map", id);
    return -1;
  }
  p->soundTouchStart(pitchSemiTones);
  return 0;
}

void HVPlayer_SoundTouchUpdate(int id, double pitchSemiTones) {
  if (PlayerPtr p = FIND(id)) p->soundTouchUpdate(pitchSemiTones);
}

void HVPlayer_SoundTouchStop(int id) {
  PlayerPtr p = find(id);
  if (!p) {
    HV_ERROR("soundTouchStop no playerID:%d's map", id);
    return;
  }
  p->soundTouchStop();
}

namespace {
void localStream(int32_t id, HVFrame* f) { cbStream(id, 0, f); }
}  // namespace

int HVPlayer_LocalMP4Open(const char* path) {
  HV_INFO("LocoalMP4Open");
  auto mp4 = std::make_shared<HVLocalMP4>();
  int id = mp4->open(path, localStream, cbText);
  if (id < 0) return -1;
  auto p = std::make_shared<CHVPlayer>(id);
  p->setPlayAudio(true);
  p->localMp4 = std::move(mp4);
  std::lock_guard<std::mutex> lk(g_mapMutex);
  g_players[id] = p;
  return id;
}

int HVPlayer_LocalMP4Play(int id) {
  PlayerPtr p = FIND(id);
  if (!p) return -1;
  HV_INFO("LocoalMP4Play");
  p->audioQueue().clear();
  if (!p->localMp4) return -1;
  p->localMp4->play();
  return 0;
}

int HVPlayer_LocalMP4Pause(int id) {
  PlayerPtr p = FIND(id);
  if (!p || !p->localMp4) return -1;
  p->localMp4->pause();
  return 0;
}

int HVPlayer_LocalMP4Resume(int id) {
  PlayerPtr p = FIND(id);
  if (!p || !p->localMp4) return -1;
  p->localMp4->resume();
  return 0;
}

int HVPlayer_LocalMP4End(int id) {
  PlayerPtr p = FIND(id);
  if (!p || !p->localMp4) return -1;
  p->localMp4->end();
  return 0;
}

int HVPlayer_LocalMP4Seek(int id, int frameNumber) {
  PlayerPtr p = FIND(id);
  if (!p || !p->localMp4) return -1;
  p->localMp4->seek(frameNumber);
  return 0;
}

int HVPlayer_LocalMP4Close(int id) { return destroy(id); }
