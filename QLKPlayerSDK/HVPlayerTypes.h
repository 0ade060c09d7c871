// Records, callback signatures and numbers that cross the player adapter's boundaries: the device
// description, connect status, compressed frames, stream header, decoded pictures and sound.
#pragma once

#include <cstdint>

// Device kinds of HVDevInfo::devType.
enum { HV_DEV_CLASSIC = 1, HV_DEV_VANTREL = 2, HV_DEV_CONNECTLIB = 3 };

struct HVDevInfo {
  int32_t devType = 0;
  struct {
    int32_t isWithoutIp = 0;
    int32_t nRemoteChannel = 0;
    const char* ip = nullptr;
    int32_t port = 0;
    const char* user = nullptr;
    const char* password = nullptr;
    int32_t nNbrNumber = -1;
    const char* group = nullptr;
    int32_t isLocalDetect = 0;
    int32_t turnType = 0;
    int32_t connectType = 0;
    int32_t isAp = 0;
    int32_t netLibType = 0;
    int32_t isPlayDirectly = 0;
    uint8_t isSupportVIFrame = 0;
  } CLASSIC;
  struct {
    int32_t port = 0;
    int32_t flags = 0;
    const char* host = nullptr;
    const char* user = nullptr;
    const char* pwd = nullptr;
    const char* eid = nullptr;
    int32_t channel = 0;
    int32_t sub_stream = 0;
  } VANTREL;
  struct {
    const char* devID = nullptr;
    const char* name = nullptr;
    const char* pwd = nullptr;
    uint8_t isPlayDirectly = 0;
    uint8_t isAp = 0;
  } CONNECTLIB;
};

// Library kinds of HVConnectInfo::libKind.
enum { HV_LIB_CONNECTLIB = 0, HV_LIB_CLASSIC = 1, HV_LIB_VANTREL = 2 };

struct HVConnectInfo {
  int32_t id = 0;
  int32_t status = 0;
  int32_t libKind = 0;
  const char* pMsg = nullptr;
  int32_t nMsgLen = 0;
  int32_t connType = 0;
};
using tagDevConnectStatus = HVConnectInfo;

// HVFrame::nType values.
enum {
  HV_FRAME_EMPTY = 0,
  HV_FRAME_RESUME = 1,
  HV_FRAME_RESERVED = 2,
  HV_FRAME_HEADER = 3,
  HV_FRAME_I = 4,
  HV_FRAME_P = 5,
  HV_FRAME_P2 = 6,
  HV_FRAME_AUDIO = 7,
  HV_FRAME_VI = 8,
  HV_FRAME_CLOUD_END = 9,
  HV_FRAME_LOCAL_END = 10,
};

struct HVFrame {
  int32_t nType = 0;
  int32_t nSize = 0;
  uint64_t ullTs = 0;
  int32_t nFrameSeq = 0;
  uint8_t* pBuf = nullptr;
  uint8_t bPlayBack = 0;
  uint8_t nSource = 0;
  uint8_t bClock = 0;
};

struct HVAVInfo {
  int32_t nDeviceType = 0;
  int32_t eVencType = -1;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  float fFrameRate = 0;
  int32_t eAencType = -1;
  int32_t nAudioSampleRate = 0;
  int32_t nAudioChannels = 0;
  int32_t nAudioBits = 0;
  int32_t nAudioType = -1;
  int32_t nRecordTotalFrames = 0;
  uint8_t is05 = 0;
  uint32_t nStartCode = 0xFFFFFFFFu;
  uint32_t nReserved = 0xFFFFFFFFu;
  uint8_t is_vuz = 0;
  uint8_t isSupportVIFrame = 0;
};

struct HVVideoFrame {
  uint8_t* pY = nullptr;
  int32_t nYPitch = 0;
  uint8_t* pU = nullptr;  // Cr
  int32_t nUPitch = 0;
  uint8_t* pV = nullptr;  // Cb
  int32_t nVPitch = 0;
  int32_t nRound = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
};

struct HVFrameInfo {
  int32_t nType = 0;
  int32_t nSize = 0;
  uint64_t ullTs = 0;
  int32_t nFrameSeq = 0;
  int32_t is_play_back = 0;
};

struct HVAudioFrame {
  uint64_t ullTs = 0;
  uint8_t* pPcm = nullptr;
};

enum HV_CALLBACK_TYPE : int32_t {
  HV_CB_QUERY_DEVICE = 3,
  HV_CB_SEARCH_LAN = 4,
  HV_CB_BC_SELF = 5,
  HV_CB_CHECK_RESULT = 6,
  HV_CB_CHAT = 7,
  HV_CB_TEXT = 8,
  HV_CB_DOWNLOAD = 9,
  HV_CB_CATEYE_SEARCH = 10,
  HV_CB_STREAM_HEADER = 12,
  HV_CB_PLAYBACK = 13,
  HV_CB_TO_MP4_END = 14,
  HV_CB_AP_WIFI = 15,
  HV_CB_NORMAL_TEXT = 17,
  HV_CB_DIRECT_TRANSMIT = 18,
  HV_CB_CHECK_RESULT_DATE = 19,
  HV_CB_KEY_FRAME = 31,
  HV_CB_LOCAL_POS = 33,
  HV_CB_LOCAL_TOTAL = 34,
};

// Play types of the play slot.
enum { HV_PLAY_FRAME = 17, HV_PLAY_STATE_50 = 18, HV_PLAY_STATE_57 = 19, HV_PLAY_STATE_119 = 20 };
// Download types of the download slot.
enum { HV_DL_HEAD = 1, HV_DL_DATA = 2, HV_DL_END = 3, HV_DL_FAILED = 4 };

using HVConnectCallback = void (*)(int32_t playerID, const HVConnectInfo* info);
using HVNormalDataCallback = void (*)(int32_t type, int32_t playerID, int32_t flag, const uint8_t* data,
                                      int32_t length);
using HVFrameTextCallback = void (*)(HV_CALLBACK_TYPE type, int32_t playerID, int32_t param, const uint8_t* text,
                                     int32_t length);

struct DevAdapterCallbacks {
  void (*connect)(int32_t id, HVConnectInfo* info) = nullptr;
  void (*stream)(int32_t id, int32_t zero, HVFrame* frame) = nullptr;
  void (*normalData)(int32_t type, int32_t id, int32_t flag, uint8_t* data, int32_t length) = nullptr;
  void (*play)(int32_t id, int32_t playType, HVFrame* frame, const char* progress) = nullptr;
  void (*download)(int32_t id, int32_t dlType, int32_t kind, uint8_t* data, int32_t length, int32_t extra) = nullptr;
  void (*frameText)(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t length) = nullptr;
};

// First identifiers of the player kinds.
constexpr int32_t HV_CLOUD_PLAYER_ID = 0xFFFFE;
constexpr int32_t HV_LOCAL_MP4_FIRST_ID = 0x100000;

// Each device library's adapter hands out player identifiers from a range of its own, so two libraries never
// give the same identifier; the classic library also takes its identifier as a local channel (1 to 65535).
struct HVIdRange {
  int32_t first, last;
};
constexpr HVIdRange HV_CLASSIC_IDS{1, 1791};
constexpr HVIdRange HV_CONNECTLIB_IDS{1792, 4095};
constexpr HVIdRange HV_VANTREL_IDS{4096, HV_CLOUD_PLAYER_ID - 1};
