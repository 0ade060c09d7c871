// The player object: receives an adapter's frames, queues them, records and downloads, and serves the
// application's video and audio pull loops with decoded pictures and sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QLKPlayerSDK/HVPlayerTypes.h"
#include "QLKPlayerSDK/utils/DataBuffer.h"
#include "QLKPlayerSDK/utils/NetRecord.h"

struct QLD05_Handle;
#include "QEDC04/QLD04.h"
struct QAD_Decoder;
struct QAE_Encoder;
class HVLocalMP4;
class QhlsPlay;
struct HVSoundTouch;

class CHVPlayer {
 public:
  explicit CHVPlayer(int32_t id);
  // A player whose queues carry their own name (the cloud player's are named by the time it opened).
  CHVPlayer(int32_t id, const std::string& queueName);
  ~CHVPlayer();
  CHVPlayer(const CHVPlayer&) = delete;
  CHVPlayer& operator=(const CHVPlayer&) = delete;

  // Receiving side, on the producers' threads.
  void onStream(HVFrame* frame);
  void onPlay(int playType, HVFrame* frame, const char* progress);
  void onDownload(int dlType, int kind, uint8_t* data, int len);

  // Pulling side.
  int getVideo(int mode, HVVideoFrame* video, HVFrameInfo* info);
  int getAudio(HVAudioFrame* audio);

  void setPlayAudio(bool on);
  void setDataSource(int source) { dataSource_ = source; }
  void setPlayBack(bool on);
  void audioEncode(bool on);
  int sendTalk(const uint8_t* pcm, int len);
  // The voice changer of talk audio: start (or restart) with a pitch change, change it, stop.
  void soundTouchStart(double semitones);
  void soundTouchUpdate(double semitones);
  void soundTouchStop();
  void pushNull();
  void pause();
  void resume();
  int startRecord(const char* path, int withAudio, int withVideo, int keepAudio, int timeStamped);
  int stopRecord();
  int downloadStart(const char* path);
  int downloadEnd();
  // Ends what the player runs: closes the queues (pull loops return), stops recording and download.
  void shutdown();

  int32_t playerID() const { return playerID_; }
  CDataBuffer& videoQueue() { return video_; }
  CDataBuffer& audioQueue() { return audio_; }
  HVAVInfo av();
  std::shared_ptr<HVLocalMP4> localMp4;
  std::shared_ptr<QhlsPlay> cloud;
  // Time stamp of the last cloud video frame the video pull took; 0 = none yet.
  std::atomic<uint64_t> videoClock{0};

 private:
  // Copies a header frame's record and restarts the playback-recording state; false for a short one.
  bool takeHeader(const HVFrame* f, HVAVInfo* h);
  int decodeVideo(const HVFrame* f, HVVideoFrame* out);
  void openDecoders(const HVAVInfo& av);
  void closeDecoders();
  void writeRecord(const HVFrame* f);
  void recordPlayback(HVFrame* f);

  const int32_t playerID_;
  std::mutex avMutex_;
  HVAVInfo av_{};  // the header the video pull decodes by
  // The last header the stream delivered: a recording starts from the frames that follow it, which the video
  // pull may not have reached yet. The counts tell whether it has (av_ then also holds the decoded size).
  HVAVInfo streamAv_{};
  uint64_t headersSeen_ = 0;
  uint64_t headersTaken_ = 0;
  CDataBuffer video_;
  CDataBuffer audio_;
  // Pull-side state, touched only by the video pull.
  bool waitKeyPull_ = true;
  std::atomic<bool> waitKey_{true};
  // The saved key frame is written by the video pull and read by resume on the application's thread.
  std::mutex keyMutex_;
  HVFrame* savedKeyFrame_ = nullptr;  // guarded by keyMutex_
  bool sawInterFrame_ = false;
  int keyCountdown_ = 8;
  QLD05_Handle* wrapDec_ = nullptr;
  QLD04_DecodeParam* libDec_ = nullptr;
  QLD04_DecodeParam libParam_{};
  uint8_t* libOwnBuf_ = nullptr;
  // Audio pull state.
  static constexpr int kAudioReopen = -2;  // audioCodec_ after a header: the next take reopens the decoder
  std::mutex audioMutex_;
  QAD_Decoder* audioDec_ = nullptr;
  int audioCodec_ = -1;
  uint8_t audioCopy_[1024] = {};
  // Talk encoder, used by senders.
  std::mutex talkMutex_;
  QAE_Encoder* talkEnc_ = nullptr;   // guarded by talkMutex_
  HVSoundTouch* changer_ = nullptr;  // guarded by talkMutex_
  bool changerOn_ = false;           // guarded by talkMutex_
  // Mode flags and recording state, set by the application and the producers.
  std::mutex mutex_;
  bool playBack_ = false;
  bool audioOn_ = false;
  std::atomic<int> dataSource_{0};
  uint8_t isSupportVIFrame_ = 0;
  bool keyToInject_ = true;
  bool beforeFirstKey_ = true;
  std::vector<uint8_t> keptKey_;
  std::mutex recMutex_;
  std::unique_ptr<CNetRecord> recorder_;
  std::unique_ptr<CDownload> download_;
};
