// Local recording of a player's stream into an MP4 file with its index file, and the writer of remote
// file downloads (plain bytes, or frames turned into an MP4).
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "QLKPlayerSDK/HVPlayerTypes.h"

struct QP_Package;
struct QAD_Decoder;
struct QAE_Encoder;

class CNetRecord {
 public:
  virtual ~CNetRecord();
  // 0 when recording started; -1 when already recording, no path, a transcoder or the file cannot open.
  int start(const char* path, int withAudio, int withVideo, int keepAudio, const HVAVInfo* av, int timeStamped);
  int stop();
  int state() const { return state_; }
  void write(const HVFrame* frame);
  void writeRaw(const uint8_t* data, int len, int nType, uint64_t ts);

 private:
  void closeAll();
  std::mutex mutex_;
  int state_ = 1;
  bool waitKey_ = true;
  bool withAudio_ = false, withVideo_ = false;
  int keepAudio_ = -1;
  HVAVInfo av_{};
  QP_Package* package_ = nullptr;
  QAD_Decoder* dec_ = nullptr;
  QAE_Encoder* enc_ = nullptr;
  bool timeStamped_ = false;
};

class CDownload {
 public:
  virtual ~CDownload();
  void open(const char* path);
  // 0 for kinds 0, 1, 2; -1 otherwise.
  int setKind(int kind, const HVAVInfo* av);
  int write(const uint8_t* data, int len);
  // Ends the download: kept under its name only when `complete` (the device said the file came whole), else
  // removed, so a cut or stopped download leaves no file.
  void finish(bool complete = true);
  int state() const { return state_; }
  int totalFrames() const { return totalFrames_; }
  int curFrame() const { return curFrame_; }
  int kind() const { return kind_; }

 private:
  void writeClassic(const uint8_t* data, int len);
  void writeRelay(const uint8_t* data, int len);
  std::mutex mutex_;
  std::string path_;
  bool hasPath_ = false;
  int kind_ = -1;
  CNetRecord* recorder_ = nullptr;
  int state_ = 2;
  FILE* file_ = nullptr;
  int curFrame_ = 0, totalFrames_ = 0;
};

// Player frame type of a download layout's frame type (1 key, 2/3 inter, 4 audio, 22 VI); others as given.
int downloadFrameType(int layoutType);
