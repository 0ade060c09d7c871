// RTMP pull of one stream: a detached reader thread connects (following redirects), plays, and turns
// FLV video tags into Annex-B H.264 units stored in a ring; Fetch decodes one due unit on the caller's
// thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "connectlib/secondbrand/zr_decoder.h"

class IRtmpCb {
 public:
  virtual ~IRtmpCb() = default;
  virtual void OnVideoData(int kind, const uint8_t* data, uint32_t length, uint32_t stamp) = 0;
  virtual bool IsClosed() = 0;
  virtual bool IsClosedNoLock() = 0;
  virtual void OnRedirect() = 0;
};

class CRtmp {
 public:
  explicit CRtmp(IRtmpCb* cb);
  ~CRtmp();
  bool Start(const std::string& url, const std::string& phone, const std::string& version);
  // How a URL splits: stream = after the last '/', base = up to the one before it, port = the number
  // after base's last ':' (1935 without one).
  static void SplitUrl(const std::string& url, std::string* base, std::string* stream, int* port);
  // The application URL a stream is first connected to.
  static std::string AppUrl(const std::string& base, const std::string& stream, int port);
  // The video tag parser: hands complete units to the callback.
  void OnVideoTag(const uint8_t* p, int size, uint32_t stamp);

  std::string base_url, stream;
  int port = 1935;
  std::atomic<int> state{4};

 private:
  static void* ThreadMain(void* self);
  void Run();
  bool Connect(std::string* appUrl);

  IRtmpCb* callback_;
  void* client_ = nullptr;
  std::string phone_, version_;
  std::vector<uint8_t> avc_buf_;
  uint32_t avc_used_ = 0;
};

class CVideoData : public IRtmpCb {
 public:
  CVideoData();
  ~CVideoData() override;

  void OnVideoData(int kind, const uint8_t* data, uint32_t length, uint32_t stamp) override;
  bool IsClosed() override;
  bool IsClosedNoLock() override { return closed_.load(); }
  void OnRedirect() override;

  bool Fetch(uint8_t* buffer, int* length, int* ySize, int* uSize, int* vSize, int* width, int* height, int* yStride,
             int* uvStride, int* error);

  // Marks the reader closed. True when its thread has already ended (or never ran) without freeing it:
  // the caller frees it then.
  bool Close();
  // The reader thread ends without freeing: true when the reader was closed meanwhile, and the thread
  // frees it.
  bool Abandon();

  CRtmp* rtmp() { return rtmp_.get(); }
  // Now in 100-ns units since the epoch.
  static int64_t Now100ns();

  // Pacing fields, exposed for tests.
  int64_t next_due = 0;
  uint32_t last_stamp_out = 0;
  uint64_t count() const { return count_; }

 private:
  struct Unit {
    uint32_t offset, length, stamp;
    bool is_key;
  };
  std::list<Unit> units_;  // guarded by queue_lock_
  uint64_t count_ = 0;     // guarded by queue_lock_
  pthread_mutex_t queue_lock_;
  pthread_mutex_t close_lock_;
  std::atomic<bool> closed_{false};  // written under close_lock_
  bool orphan_ = false;              // guarded by close_lock_
  std::vector<uint8_t> ring_;
  uint32_t write_pos_ = 0;
  uint32_t free_bytes_;
  std::vector<uint8_t> decode_buf_;
  ZrH264Decoder decoder_;
  bool decoder_ok_ = false;
  uint32_t stamp_offset_ = 0;
  int64_t last_stamp_in_ = 0;
  bool wait_key_ = true;
  std::unique_ptr<CRtmp> rtmp_;
};
