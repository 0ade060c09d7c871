// Plays one cloud recording as if it were a device's live stream: the downloader brings its playlist and
// segments onto the phone, the parser keeps every frame in memory, and two pacing threads hand the frames
// to the player's stream path. Playback can pause, resume and seek; the frames can be written to an MP4.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/HVPlayerTypes.h"
#include "QLKPlayerSDK/cloud/qhls_download.h"
#include "QLKPlayerSDK/cloud/qhls_parser.h"

class CNetRecord;

// Frames by index, each with its own copy of the payload; kept for the player's whole life so a seek can
// go back. Stored frames never change, so a frame handed out is read without the lock.
class QhlsDataBuffer {
 public:
  virtual ~QhlsDataBuffer() = default;
  void pushData(int index, const HVFrame& frame);
  // The stored frame, or null.
  const HVFrame* getData(int index);
  size_t bytes();

 private:
  struct Stored {
    HVFrame frame{};
    std::vector<uint8_t> data;
  };
  std::mutex mutex_;
  std::map<int, std::unique_ptr<Stored>> frames_;  // guarded by mutex_
  size_t bytes_ = 0;                               // guarded by mutex_
};

class QhlsParse : public qhls::CTSParser {
 public:
  explicit QhlsParse(int videoBufferSize);
  void OnStreamType(int videoKind, int audioKind) override;
  void OnFrameData(int frameKind, int64_t time, const uint8_t* data, int length) override;
  // The I frame to start from for a seek to `index`: the nearer of the I frames around it (the earlier
  // one at an equal distance), the last one beyond the end, 0 without any.
  int getLatelyIFramePosition(int index) const;

  bool m_hadSetOFrame = false;
  bool m_hasStart = false;  // m_startTs holds the first frame's time
  int64_t m_startTs = 0;
  int64_t m_endTs = 0;
  int32_t m_totalVideoFrame = 0;
  int32_t m_totalAudioFrame = 0;
  HVAVInfo m_GAVInfo{};
  QhlsDataBuffer m_videoBuffer;
  QhlsDataBuffer m_audioBuffer;
  // The video index of every I frame, in order of arrival.
  std::vector<int32_t> m_IFramePosiotion;
};

class QhlsPlay : public std::enable_shared_from_this<QhlsPlay> {
 public:
  using StreamFn = void (*)(int32_t id, HVFrame* frame);
  using TextFn = void (*)(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len);
  using ConnectFn = void (*)(int32_t id, HVConnectInfo* info);

  // Made with make_shared: the pacing and conversion threads keep the object alive while they run.
  QhlsPlay(const char* m3u8Path, const char* url, const char* fileName, StreamFn stream, TextFn text,
           ConnectFn connect);
  virtual ~QhlsPlay();
  QhlsPlay(const QhlsPlay&) = delete;
  QhlsPlay& operator=(const QhlsPlay&) = delete;

  // 1 when every file is present, a negative download failure, 0 when the endpoint query failed.
  int QhlsDownloadFile(const char* deviceGuid, int type, const char* cloudUrl);
  // Parses every segment in playlist order, then raises the connect event. 1.
  int QhlsParsing();
  // Starts (or restarts) playback from the first frame; the total of video frames.
  int QhlsPlayData();
  void QhlsPlayPause();
  void QhlsPlayResume();
  void QhlsPlaySeek(int index);
  // Writes every stored frame into an MP4 on a thread of its own; the recorder's start result, -1 while an
  // earlier conversion still writes.
  int QhlsPlaytoMp4(const char* path, const HVAVInfo& playerHeader);
  // Stops playback and conversion and waits for their threads.
  void QhlsPlayDestroy();

  // Milliseconds between video frames at play start.
  uint32_t perFrameTime() const { return m_perFrameTime; }
  QhlsParse& parse() { return *m_parse; }
  QhlsDownload& download() { return *m_download; }

 private:
  void playerRunVideo_priv();
  void playerRunAudio_priv();
  void toMp4_priv(std::shared_ptr<CNetRecord> recorder);
  // Waits up to `ms` on the process clock; false when the player stops meanwhile.
  bool pause_ms(std::unique_lock<std::mutex>& lk, int64_t ms);
  void stopThreads();

  std::string m_M3U8Path;
  std::unique_ptr<QhlsDownload> m_download;
  std::unique_ptr<QhlsParse> m_parse;
  StreamFn stream_;
  TextFn text_;
  ConnectFn connect_;

  std::mutex mutex_;
  std::condition_variable cv_;
  int32_t m_videoPosition = 0;   // guarded by mutex_
  int32_t m_audioPosition = 0;   // guarded by mutex_
  bool m_isCalculating = false;  // guarded by mutex_
  bool m_isPausing = false;      // guarded by mutex_
  bool m_isRunning = true;       // guarded by mutex_
  bool playing_ = false;         // guarded by mutex_: the pacing threads run
  uint32_t m_perFrameTime = 40;
  uint64_t m_videottl = 0;  // guarded by mutex_
  uint64_t m_audiottl = 0;  // guarded by mutex_
  std::thread video_, audio_;

  std::mutex recMutex_;
  std::shared_ptr<CNetRecord> m_recorder;  // guarded by recMutex_
  std::vector<std::thread> converters_;    // guarded by recMutex_
};
