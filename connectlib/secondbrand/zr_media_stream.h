// One stream of the stream-media client as the network thread, the decode worker and the caller share
// it, and the decode worker itself. Internal to the second-brand player (tests include it too).
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "connectlib/secondbrand/zr_decoder.h"

struct CMediaDataFrame {
  uint32_t sequence = 0;
  uint64_t stamp = 0;  // low 56 bits are milliseconds
  bool is_header = false;
  bool is_key = false;
  std::vector<uint8_t> data;
  int length() const { return static_cast<int>(data.size()); }
};

class CDataLink;
class CDecodeWorker;

inline constexpr int kZrAssemblySize = 512000;
inline constexpr uint64_t kZrStampMask = (uint64_t(1) << 56) - 1;

class CMediaStream {
 public:
  CMediaStream();
  ~CMediaStream();
  CMediaStream(const CMediaStream&) = delete;
  CMediaStream& operator=(const CMediaStream&) = delete;

  // Network side (owned by the network thread unless noted).
  uint32_t handle = 0;
  std::string name;
  std::vector<std::string> servers;
  std::vector<int> server_flags;
  int port = 0;
  int next_link_id = 1;
  std::set<int> pending;
  std::atomic<int> state{3};  // read by the caller's thread under the context lock
  CDataLink* data_link = nullptr;
  uint32_t last_seq = 0;
  int p_count = 0;
  std::atomic<bool> closing{false};

  pthread_mutex_t* lock = nullptr;  // guards received, the slots, the sizes and status
  std::string status = "init";      // guarded by lock

  // Decoding side.
  std::list<std::unique_ptr<CMediaDataFrame>> received;  // guarded by lock
  std::list<std::unique_ptr<CMediaDataFrame>> decoding;  // decode worker only
  std::atomic<int> decoding_count{0};                    // its length, for the caller's backlog
  int header_len = 0;
  bool need_key = true;
  std::vector<uint8_t> assembly;
  int codec = -1;
  std::unique_ptr<ZrH264Decoder> h264;
  std::unique_ptr<ZrH265Decoder> h265;
  std::vector<uint8_t> pictures;  // guarded by lock (2 x picture_size)
  uint8_t* slot_a = nullptr;      // guarded by lock
  uint8_t* slot_b = nullptr;      // guarded by lock
  uint64_t stamp_a = 0, stamp_b = 0;
  int width = 0, height = 0, y_stride = 0, uv_stride = 0;
  int y_size = 0, u_size = 0, v_size = 0, picture_size = 0;
  uint64_t last_out = 0;
  uint64_t ref_stamp = 0;
  bool queued = false;  // guarded by the worker's lock
  CDecodeWorker* worker = nullptr;
};

class CDecodeWorker {
 public:
  CDecodeWorker();
  ~CDecodeWorker();  // stops and joins the thread
  bool start();
  // Puts the stream in the pending set unless it is queued already or both its slots are full.
  void schedule(CMediaStream* s);
  // True while the worker still holds the stream (pending or being decoded).
  bool isQueued(CMediaStream* s);
  // The worker lets go of the stream (queued := false); the last thing a step does with it.
  void release(CMediaStream* s);

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::set<CMediaStream*> pending_;  // guarded by mu_
  bool stop_ = false;                // guarded by mu_
  struct wthread_t* thread_ = nullptr;
};

// Reads a header (107), key-frame (108) or other-frame (109) payload; false for other types and for a
// payload that breaks its own length or the limits.
bool zr_parse_frame_message(uint8_t type, const uint8_t* payload, int length, CMediaDataFrame* out);
// One decode step for one stream: 1 = nothing more to do for now, 0 = go on, -1 = unknown codec.
int zr_decode_step(CDecodeWorker* w, CMediaStream* s);
// Test seam: called on the decode thread right before the H.265 decoder lets go of a decoded picture.
extern void (*zr_picture_release_hook)(CMediaStream* s);
// Appends a received frame under the stream lock, updates the status text and schedules the stream.
void zr_stream_on_frame(CMediaStream* s, std::unique_ptr<CMediaDataFrame> f);
// The get-frame algorithm under the stream lock, at `nowMs`.
bool zr_stream_take_frame(CMediaStream* s, uint64_t nowMs, uint8_t* buffer, int* length, int* ySize, int* uSize,
                          int* vSize, int* width, int* height, int* yStride, int* uvStride, int* error);
