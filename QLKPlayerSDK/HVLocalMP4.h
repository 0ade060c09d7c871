// Plays an MP4 file through the player pipeline: two pacing threads hand its samples to the player's
// stream path in real time, the audio following the video clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "QLKPlayerSDK/HVPlayerTypes.h"
#include "Qmp4pkg/qmp4pkg.h"

class HVLocalMP4 : public std::enable_shared_from_this<HVLocalMP4> {
 public:
  using StreamFn = void (*)(int32_t id, HVFrame* frame);
  using TextFn = void (*)(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len);

  HVLocalMP4() = default;
  ~HVLocalMP4();
  HVLocalMP4(const HVLocalMP4&) = delete;
  HVLocalMP4& operator=(const HVLocalMP4&) = delete;

  // The new identifier, or -1 when the file cannot be read.
  int open(const char* path, StreamFn stream, TextFn text);
  int seek(int frameNumber);
  // Starts the pacing threads; each keeps the object alive until it ends. Made with make_shared.
  int play();
  void pause();
  void resume();
  // Stops both threads and waits for them.
  void end();
  int id() const { return m_adapterD; }
  const HVAVInfo& header() const { return header_; }
  int videoSamples() const { return int(info_.videoSampleCount); }

 private:
  void videoThread();
  void audioThread();
  // Waits `ms` on the process clock, or less when ended.
  void pace(int64_t ms);

  QP_Unpkg* reader_ = nullptr;
  QP_UnpkgInfo info_{};
  HVAVInfo header_{};
  double m_timeBetweenFrames = 0;
  int32_t m_keyFrameNo = 1;
  int32_t m_audioFrameNo = 1;
  uint64_t m_videoPts = 0;
  uint64_t m_audioPts = 0;
  bool paused_ = false;
  bool running_ = true;
  bool audioDone_ = true;
  bool ending_ = false;
  StreamFn stream_ = nullptr;
  TextFn text_ = nullptr;
  int32_t m_adapterD = -1;
  std::mutex mutex_;
  // The reader is used by one thread at a time.
  std::mutex readMutex_;
  std::condition_variable cv_;
  std::thread video_, audio_;
};
