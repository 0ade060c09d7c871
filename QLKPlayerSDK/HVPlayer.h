// The player interface: one player per device connection or local MP4 file, reached by identifier.
#pragma once

#include <cstdint>

#include "QLKPlayerSDK/HVPlayerTypes.h"

int HVPlayer_Init(HVConnectCallback onConnect, HVNormalDataCallback onNormalData, HVFrameTextCallback onFrameText,
                  int localPort, const char* sdkDir, int reserved, int oemId, int reserved2);
int HVPlayer_ReInit(int localPort, const char* sdkDir, int reserved, int oemId);
int HVPlayer_DeInit();

int HVPlayer_Create(const HVDevInfo* dev);
int HVPlayer_Start(int playerID);
int HVPlayer_End(int playerID);
int HVPlayer_PushNULLFrame(int playerID);
int HVPlayer_Destory(int playerID);
int HVPlayer_CallStaticFun(int code, ...);

int HVPlayer_GetVideoData(int playerID, int mode, HVVideoFrame* video, HVFrameInfo* info);
int HVPlayer_GetAudioData(int playerID, HVAudioFrame* audio);
int HVPlayer_PlayAudio(int playerID, int on);
int HVPlayer_SetCallBackDataSource(int playerID, int source);
void HVPlayer_AudioEncode(int playerID, int on);
int HVPlayer_SendData(int playerID, int msgType, const uint8_t* data, int len, int kind);
int HVPlayer_PlayBack(int playerID, int flag);
void HVPlayer_Pause(int playerID);
void HVPlayer_Resume(int playerID);

int HVPlayer_StartRecord(int playerID, const char* path, int withAudio, int withVideo, int keepAudio, int timeStamped);
int HVPlayer_StopRecord(int playerID);
int HVPlayer_DownloadStart(int playerID, const char* path);
int HVPlayer_DownloadEnd(int playerID);

// Cloud recordings: one cloud player at a time, identifier 1048574.
int HVPlayer_CloudPlayInit(const char* deviceGuid, int type, const char* m3u8Path, const char* url,
                           const char* fileName, const char* cloudUrl);
int HVPlayer_CloudPlaydeInit(int playerID);
int HVPlayer_CLoudPlayRun(int playerID);
int HVPlayer_CLoudPlayPause(int playerID);
int HVPlayer_CLoudPlayResume(int playerID);
int HVPlayer_CLoudPlaySeek(int playerID, int position);
int HVPlayer_CLoudPlaytoMP4(int playerID, const char* path);

// Voice changer of talk audio (pitch in semitones).
int HVPlayer_SoundTouchStart(int playerID, double pitchSemiTones);
void HVPlayer_SoundTouchUpdate(int playerID, double pitchSemiTones);
void HVPlayer_SoundTouchStop(int playerID);

int HVPlayer_LocalMP4Open(const char* path);
int HVPlayer_LocalMP4Play(int playerID);
int HVPlayer_LocalMP4Pause(int playerID);
int HVPlayer_LocalMP4Resume(int playerID);
int HVPlayer_LocalMP4End(int playerID);
int HVPlayer_LocalMP4Seek(int playerID, int frameNumber);
int HVPlayer_LocalMP4Close(int playerID);
