/*
 * Pulls one RTMP stream on a detached thread and gives its pictures to the caller's thread. Run
 * connects and reads tags, OnVideoTag turns a video tag into a start-code unit, and OnVideoData
 * queues that unit in a ring under the queue lock. Fetch, on the caller's side, waits until the
 * front unit is due, copies it out and decodes it. The reader owns the link whose thread runs in
 * it, so the closed and orphan flags under the close lock decide which thread deletes both.
 */
#include "connectlib/secondbrand/zr_rtmp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "connectlib/secondbrand/zr_player.h"
#include "connectlib/secondbrand/zr_stream.h"
#include "platform/base/clock.h"
#include "platform/rtmp/rtmp_client.h"

namespace {
constexpr uint32_t kRing = 10485760;
// 1048576 bytes more than the ring, so a unit that starts just before the ring's end can be
// written in one piece. That surplus is also the largest unit OnVideoData accepts.
constexpr uint32_t kRingAlloc = 11534336;
constexpr uint32_t kDecodeBuf = 4915200;
constexpr uint32_t kAvcBuf = 1048576;
std::atomic<int> g_threads{0};

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
}  // namespace

int zr_rtmp_threads_running() { return g_threads.load(); }

// ---- CRtmp -----------------------------------------------------------------------------------------

CRtmp::CRtmp(IRtmpCb* cb) : callback_(cb), avc_buf_(kAvcBuf) {}

CRtmp::~CRtmp() {
  if (client_ != nullptr) rtmp_destroy(client_);
}

void CRtmp::SplitUrl(const std::string& url, std::string* base, std::string* stream, int* port) {
  size_t slash = url.rfind('/');
  *stream = slash == std::string::npos ? url : url.substr(slash + 1);
  std::string b = slash == std::string::npos ? url : url.substr(0, slash);
  slash = b.rfind('/');
  *base = slash == std::string::npos ? b : b.substr(0, slash);
  size_t colon = base->rfind(':');
  *port = colon == std::string::npos ? 1935 : atoi(base->c_str() + colon + 1);
}

// With port 22001 and stream abc the result ends in /abc, and Connect then asks for /abc/abc; with
// port 1935 it asks for /live/abc.
std::string CRtmp::AppUrl(const std::string& base, const std::string& stream, int port) {
  // The brand's own servers (ports 22000 to 22999) name the application after the stream.
  return (port > 10000 && port >= 22000 && port <= 22999) ? base + "/" + stream : base + "/live";
}

bool CRtmp::Start(const std::string& url, const std::string& phone, const std::string& version) {
  SplitUrl(url, &base_url, &stream, &port);
  phone_ = phone;
  version_ = version;
  if (stream.empty() || base_url.empty()) return false;
  // Set before the thread exists, because the thread writes its own states and a later store here
  // could overwrite them.
  state = 3;
  pthread_t t;
  ++g_threads;
  if (!zr_thread_start(&t, &CRtmp::ThreadMain, this)) {
    --g_threads;
    state = 4;
    return false;
  }
  return true;
}

void* CRtmp::ThreadMain(void* self) {
  static_cast<CRtmp*>(self)->Run();
  // Run may have deleted the reader and this object with it, so only the global counter is touched
  // from here on.
  --g_threads;
  return nullptr;
}

// On true client_ is playing; on false it is null again. A redirect at connect time replaces
// *appUrl and starts another round, eight at most, with the same stream name appended.
bool CRtmp::Connect(std::string* appUrl) {
  printf("=============connectUrl=%s\n", zr_loggable(*appUrl).c_str());
  for (int hops = 0; hops < 8; ++hops) {
    std::string full = *appUrl + "/" + stream;
    if (full.size() > 127) full.resize(127);
    printf("=============url=%s\n", zr_loggable(full).c_str());
    client_ = rtmp_create(full.c_str());
    if (client_ == nullptr) {
      printf("=============rtmp create failed");
      return false;
    }
    if (rtmp_handshake(client_) != 0) {
      printf("=============rtmp handshake failed");
      rtmp_destroy(client_);
      client_ = nullptr;
      return false;
    }
    char redirect[kRtmpRedirectSize] = {0};
    int ret = rtmp_connect_app(client_, redirect, phone_.c_str(), version_.c_str());
    if (ret == 0) {
      ret = rtmp_play_stream(client_);
      if (ret == 0) return true;
      printf("=============rtmp play failed, ret=%d\n", ret);
      rtmp_destroy(client_);
      client_ = nullptr;
      return false;
    }
    printf("=============rtmp connect failed, ret=%d\n", ret);
    rtmp_destroy(client_);
    client_ = nullptr;
    if (ret != kRtmpRedirect) return false;
    printf("=============recv redirect directive : redirect=%s\n", zr_loggable(redirect).c_str());
    *appUrl = redirect;
  }
  return false;  // a server that redirects for ever
}

void CRtmp::Run() {
  // A disconnect can come before the thread gets to run. Close then returned false, so freeing the
  // reader falls to this thread.
  if (callback_->IsClosed()) {
    delete callback_;
    return;
  }
  std::string appUrl = AppUrl(base_url, stream, port);
  for (;;) {
    printf("connectrtmp: %s\n", zr_loggable(appUrl).c_str());
    if (!Connect(&appUrl)) {
      // Stored before Abandon: once the orphan flag is up, a disconnect may delete the reader, and
      // this object with it.
      state = 1;
      // Nobody else frees the reader once it is disconnected: the one who comes second does.
      if (static_cast<CVideoData*>(callback_)->Abandon()) delete callback_;
      return;
    }
    state = 0;
    int ret = 0;
    char redirect[kRtmpRedirectSize] = {0};
    for (;;) {
      char type = 0;
      uint32_t stamp = 0;
      char* data = nullptr;
      int size = 0;
      ret = rtmp_read_packet(client_, redirect, &type, &stamp, &data, &size);
      if (ret != 0) break;
      // FLV tag types: 9 is video, 8 audio and 18 script data. The latter two are skipped, and
      // another type ends the reading with -1.
      if (type == 9) {
        OnVideoTag(reinterpret_cast<uint8_t*>(data), size, stamp);
      } else if (type != 8 && type != 18) {
        ret = -1;
      }
      delete[] data;
      if (callback_->IsClosedNoLock()) {
        // Taking the close lock once waits until the disconnecting thread has let go of it.
        callback_->IsClosed();
        state = 2;
        rtmp_destroy(client_);
        client_ = nullptr;
        delete callback_;
        return;
      }
      if (ret != 0) break;
    }
    printf("read ret=%d\n", ret);
    // A redirect while playing goes back to the outer loop for a new connection. OnRedirect must
    // run before the new server's first unit, whose stamps would otherwise look old.
    if (ret == kRtmpRedirect) {
      rtmp_destroy(client_);
      client_ = nullptr;
      callback_->OnRedirect();
      appUrl = redirect;
      continue;
    }
    // The thread stays until the reader is closed, so the caller can still fetch what is queued;
    // Fetch reports 2 once the queue is empty.
    state = 2;
    while (!callback_->IsClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    rtmp_destroy(client_);
    client_ = nullptr;
    delete callback_;
    return;
  }
}

void CRtmp::OnVideoTag(const uint8_t* p, int size, uint32_t stamp) {
  if (size <= 5) {
    printf("video data is too smaller. %d\n", size);
    return;
  }
  if (uint64_t(avc_used_) + uint64_t(size) > avc_buf_.size()) {
    printf("video data is too bigger. %d\n", size);
    return;
  }
  static const uint8_t kStart[4] = {0, 0, 0, 1};
  if (p[1] == 0) {
    // AVC sequence header: one SPS, then the PPS list, each checked against the tag's length.
    if (size < 13) return;
    uint32_t spsLen = be16(p + 11);
    // The extra 1 is the PPS count byte. With an SPS of 20 bytes it sits at offset 33, so the tag
    // needs at least 34.
    if (13u + spsLen + 1 > uint32_t(size)) return;
    std::vector<uint8_t> out(kStart, kStart + 4);
    out.insert(out.end(), p + 13, p + 13 + spsLen);
    uint32_t at = 13 + spsLen;
    int ppsCount = p[at++];
    for (int i = 0; i < ppsCount; ++i) {
      if (at + 2 > uint32_t(size)) return;
      uint32_t len = be16(p + at);
      at += 2;
      if (at + len > uint32_t(size)) return;
      out.insert(out.end(), kStart, kStart + 4);
      out.insert(out.end(), p + at, p + at + len);
      at += len;
    }
    // The stored sets end in a bare start code, so a picture unit can be copied straight behind
    // them. An SPS of 20 and one PPS of 4 bytes make avc_used_ 4+20+4+4+4 = 36.
    out.insert(out.end(), kStart, kStart + 4);
    if (out.size() > avc_buf_.size()) return;
    memcpy(avc_buf_.data(), out.data(), out.size());
    avc_used_ = uint32_t(out.size());
    return;
  }
  // Without parameter sets there is no start code to put in front of the unit.
  if (avc_used_ < 4) return;
  // The first picture NAL unit of the tag. SEI, and also the access-unit delimiter and in-band parameter
  // sets that many encoders put before each IDR, are stepped over: taking one of those instead would
  // drop the key frame and leave the stream waiting for a key unit for ever.
  uint32_t at = 5, len = 0;
  for (;;) {
    if (at + 4 > uint32_t(size)) return;
    // Each unit carries a four-byte big-endian length. The check above keeps the subtraction below
    // from wrapping; a zero length or one past the tag's end drops the tag.
    len = be32(p + at);
    if (len == 0 || len > uint32_t(size) - at - 4) return;
    const int type = p[at + 4] & 0x1F;
    if (type != 6 && type != 7 && type != 8 && type != 9) break;
    at += 4 + len;
  }
  const uint8_t* nal = p + at + 4;
  if (uint64_t(avc_used_) + len > avc_buf_.size()) return;
  // avc_used_ does not move, so the next unit overwrites this one. That works because OnVideoData
  // copies the bytes before it returns.
  memcpy(avc_buf_.data() + avc_used_, nal, len);
  // A key unit goes out with the parameter sets in front, others with just the start code. With
  // avc_used_ 36 and a unit of 1000 bytes that is 1036 bytes from offset 0, or 1004 from offset
  // 32.
  if ((nal[0] & 0x1F) == 5)
    callback_->OnVideoData(1, avc_buf_.data(), avc_used_ + len, stamp);
  else
    callback_->OnVideoData(2, avc_buf_.data() + avc_used_ - 4, len + 4, stamp);
}

// ---- CVideoData ------------------------------------------------------------------------------------

CVideoData::CVideoData()
    : ring_(kRingAlloc), free_bytes_(kRing), decode_buf_(kDecodeBuf), rtmp_(std::make_unique<CRtmp>(this)) {
  zr_recursive_mutex_init(&queue_lock_);
  zr_recursive_mutex_init(&close_lock_);
  decoder_ok_ = decoder_.open();
}

CVideoData::~CVideoData() {
  // The link goes first, while the locks and buffers its callbacks use still exist.
  rtmp_.reset();
  zr_mutex_destroy(&queue_lock_);
  zr_mutex_destroy(&close_lock_);
}

int64_t CVideoData::Now100ns() { return tv::defaultClock().nowUs() * 10; }

bool CVideoData::IsClosed() {
  zr_scoped_lock g(&close_lock_);
  return closed_;
}

// Close and Abandon each set their own flag and return the other's under one lock, so whichever
// runs second gets true and must delete the reader.
bool CVideoData::Close() {
  zr_scoped_lock g(&close_lock_);
  closed_ = true;
  return orphan_;
}

bool CVideoData::Abandon() {
  zr_scoped_lock g(&close_lock_);
  orphan_ = true;
  return closed_;
}

void CVideoData::OnRedirect() {
  zr_scoped_lock g(&queue_lock_);
  // Stamps of the new connection continue from the last one accepted: after 60000, a stamp of 40
  // becomes 60040. The last stamp already includes earlier offsets, so the offset is replaced, not
  // added to.
  stamp_offset_ = last_stamp_in_ > 0 ? uint32_t(last_stamp_in_) : 0;
}

void CVideoData::OnVideoData(int kind, const uint8_t* data, uint32_t length, uint32_t stamp) {
  zr_scoped_lock g(&queue_lock_);
  if (wait_key_) {
    if (kind != 1) return;
    // Gives the first unit an interval of 10 ms. For stamp 0 this wraps, but the unsigned 32-bit
    // difference in Fetch is still 10.
    last_stamp_out = stamp - 10;
    next_due = Now100ns() - 10;
    // Signed, so a first key unit stamped 0 (streams usually start there) is not taken as the largest
    // stamp and everything after it dropped.
    last_stamp_in_ = int64_t(stamp) - 1;
    wait_key_ = false;
  }
  stamp += stamp_offset_;
  // Repeated or older stamps are dropped, so the queue's stamps strictly rise.
  if (int64_t(stamp) <= last_stamp_in_) return;
  last_stamp_in_ = stamp;
  if (kind != 1 && kind != 2) return;
  if (free_bytes_ < length || length > kRingAlloc - kRing) return;
  units_.push_back(Unit{write_pos_, length, stamp, kind == 1});
  ++count_;
  memcpy(ring_.data() + write_pos_, data, length);
  // The wrap is decided after the write. At 10485000 there are 760 bytes left, so a unit of 1000
  // runs 240 into the surplus and the next one starts at 0.
  write_pos_ = (kRing - write_pos_ < length) ? 0 : write_pos_ + length;
  free_bytes_ -= length;
}

// Takes at most one unit per call. False with *error 0 means no picture this time; 1 means the
// buffer is too small, with the needed size in *length; 2 means the stream has ended.
bool CVideoData::Fetch(uint8_t* buffer, int* length, int* ySize, int* uSize, int* vSize, int* width, int* height,
                       int* yStride, int* uvStride, int* error) {
  *error = 0;
  uint32_t unitLen = 0;
  {
    zr_scoped_lock g(&queue_lock_);
    if (units_.empty()) {
      if (rtmp_->state == 2) *error = 2;
      return false;
    }
    const Unit u = units_.front();
    const double interval = double(uint32_t(u.stamp - last_stamp_out));
    // Units far apart would give 0 frames per second; one is the least.
    const double fps = std::max(std::floor(1000.0 / std::max(interval, 1e-9) + 0.5), 1.0);
    // The backlog in seconds. At 40 ms per unit fps is 25, so 10 queued units give 0.4 and a 56 ms
    // wait, while 80 give 3.2 and 36 ms. A short queue is played slower and a long one faster.
    const double ratio = double(count_) / fps;
    const double factor = ratio < 1   ? 1.4
                          : ratio < 2 ? 1.2
                          : ratio < 3 ? 1.0
                          : ratio < 4 ? 0.9
                          : ratio < 5 ? 0.8
                          : ratio < 6 ? 0.7
                          : ratio < 7 ? 0.6
                                      : 0.5;
    const double scaled = interval * factor;
    const int64_t now = Now100ns();
    // Both sides are in microseconds: scaled is in milliseconds, the clock in 100-ns ticks.
    if (now <= next_due || scaled * 1000.0 > double(now - next_due) / 10.0) return false;
    // Moves on by the interval and not to the present, so a late call does not shift the schedule.
    next_due += int64_t(scaled * 10000.0);
    last_stamp_out = u.stamp;
    free_bytes_ += u.length;
    units_.pop_front();
    --count_;
    // Copied under the lock, since the space just given back may be overwritten once it is
    // released. Decoding runs outside it and does not hold up the reader thread.
    memcpy(decode_buf_.data(), ring_.data() + u.offset, u.length);
    unitLen = u.length;
  }
  ZrPicture pic;
  if (!decoder_ok_ || !decoder_.decode(decode_buf_.data(), int(unitLen), &pic)) {
    if (rtmp_->state == 2) *error = 2;
    return false;
  }
  // Strides are kept, not cropped to the width. Strides of 1280 and 640 at height 720 give 921600
  // + 2 * 230400 = 1382400 bytes.
  const int ys = pic.yStride * pic.height, us = pic.uvStride * pic.height / 2;
  if (ys + 2 * us > *length) {
    *error = 1;
    *length = ys + 2 * us;
    return false;
  }
  memcpy(buffer, pic.plane[0], size_t(ys));
  memcpy(buffer + ys, pic.plane[1], size_t(us));
  memcpy(buffer + ys + us, pic.plane[2], size_t(us));
  *length = ys + 2 * us;
  *ySize = ys;
  *uSize = *vSize = us;
  *width = pic.width;
  *height = pic.height;
  *yStride = pic.yStride;
  *uvStride = pic.uvStride;
  return true;
}
