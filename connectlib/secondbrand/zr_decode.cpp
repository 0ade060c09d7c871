// Decoding and pacing of stream-media frames: one worker decodes a frame per stream per pass into two
// output slots; the caller takes a picture when its stamp says it is due, faster when a backlog builds.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/secondbrand/zr_media_stream.h"
#include "platform/base/clock.h"

CMediaStream::CMediaStream() : lock(create_thread_mutex()) {}

CMediaStream::~CMediaStream() { destroy_thread_mutex(lock); }

CDecodeWorker::CDecodeWorker() = default;

CDecodeWorker::~CDecodeWorker() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_ != nullptr) {
    pthread_join(thread_->handle, nullptr);
    delete thread_;
  }
}

bool CDecodeWorker::start() {
  thread_ = create_thread(
      [](void* self) -> void* {
        static_cast<CDecodeWorker*>(self)->run();
        return nullptr;
      },
      this, 1 << 20);
  return thread_ != nullptr;
}

void CDecodeWorker::schedule(CMediaStream* s) {
  // The caller holds the stream lock, so the slots cannot change under this look.
  if (s->slot_a != nullptr && s->slot_b != nullptr) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    if (s->queued) return;
    s->queued = true;
    pending_.insert(s);
  }
  cv_.notify_one();
}

void CDecodeWorker::release(CMediaStream* s) {
  std::lock_guard<std::mutex> g(mu_);
  s->queued = false;
}

bool CDecodeWorker::isQueued(CMediaStream* s) {
  std::lock_guard<std::mutex> g(mu_);
  return s->queued;
}

void CDecodeWorker::run() {
  std::set<CMediaStream*> working;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(mu_);
      if (stop_) return;
      working.insert(pending_.begin(), pending_.end());
      pending_.clear();
      if (working.empty()) {
        // Idle: wake on the next schedule, or look again after 10 ms.
        cv_.wait_for(g, std::chrono::milliseconds(10));
        continue;
      }
    }
    for (auto it = working.begin(); it != working.end();) {
      if (zr_decode_step(this, *it) == 1)
        it = working.erase(it);
      else
        ++it;
    }
    {
      std::lock_guard<std::mutex> g(mu_);
      pending_.insert(working.begin(), working.end());
    }
    working.clear();
  }
}

namespace {

void copyPicture(CMediaStream* s, uint8_t* to, const ZrPicture& p) {
  memcpy(to, p.plane[0], size_t(s->y_size));
  memcpy(to + s->y_size, p.plane[1], size_t(s->u_size));
  memcpy(to + s->y_size + s->u_size, p.plane[2], size_t(s->v_size));
}

bool decodeAssembly(CMediaStream* s, int total, bool key, ZrPicture* pic) {
  if (s->codec == 1) return s->h264 && s->h264->decode(s->assembly.data(), total, pic);
  if (!s->h265) return false;
  // libde265 takes parameter sets that arrive again in front of a picture that is not a random-access
  // point as a new sequence and loses that picture's references, so between key frames it gets the
  // frame alone (its start code included); key frames still carry the parameter sets in front.
  if (key) return s->h265->decode(s->assembly.data(), total, pic);
  return s->h265->decode(s->assembly.data() + s->header_len - 4, total - s->header_len + 4, pic);
}

}  // namespace

void (*zr_picture_release_hook)(CMediaStream* s) = nullptr;

int zr_decode_step(CDecodeWorker* w, CMediaStream* s) {
  if (s->closing) {
    w->release(s);
    return 1;
  }
  if (s->decoding.empty()) {
    wmutex_guard g(s->lock);
    s->decoding.splice(s->decoding.end(), s->received);
    s->decoding_count = int(s->decoding.size());
    if (s->decoding.empty()) {
      // Under the stream lock, so a frame that arrives now schedules the stream again.
      w->release(s);
      return 1;
    }
  }
  std::unique_ptr<CMediaDataFrame> f = std::move(s->decoding.front());
  s->decoding.pop_front();
  s->decoding_count -= 1;

  if (f->is_header && f->length() >= 1) s->codec = f->data[0];
  if (s->codec == 1) {
    if (!s->h264) {
      auto d = std::make_unique<ZrH264Decoder>();
      if (!d->open()) return 0;  // dropped while the decoder cannot be opened
      s->h264 = std::move(d);
    }
  } else if (s->codec == 2) {
    if (!s->h265) {
      auto d = std::make_unique<ZrH265Decoder>();
      if (!d->open()) return 0;
      s->h265 = std::move(d);
    }
  } else {
    return -1;
  }

  static const uint8_t kStartCode[4] = {0, 0, 0, 1};
  if (s->assembly.size() != size_t(kZrAssemblySize)) s->assembly.assign(kZrAssemblySize, 0);
  if (f->is_header) {
    const int need = s->codec == 1 ? 2 : 1;
    if (f->length() >= need && f->length() + 3 <= kZrAssemblySize) {
      memcpy(s->assembly.data(), f->data.data() + 1, size_t(f->length() - 1));
      memcpy(s->assembly.data() + f->length() - 1, kStartCode, 4);
      s->header_len = f->length() + 3;
    }
    return 0;
  }
  if (s->header_len == 0) return 0;
  if (s->need_key) {
    if (!f->is_key) return 0;
    s->need_key = false;
    s->ref_stamp = (f->stamp & kZrStampMask) - 40;
    s->last_out = uint64_t(tv::defaultClock().nowMs()) - 1000;
  }
  const uint64_t stamp = f->stamp & kZrStampMask;
  if (int64_t(s->header_len) + f->length() > kZrAssemblySize) return 0;
  memcpy(s->assembly.data() + s->header_len, f->data.data(), size_t(f->length()));
  ZrPicture pic;
  if (!decodeAssembly(s, s->header_len + f->length(), f->is_key, &pic)) return 0;
  // The stream lock is taken before the picture guard, so the guard runs while the stream is still held:
  // once this step has let go of the stream (released below), the network thread may free a closing one.
  wmutex_guard g(s->lock);
  // The H.265 decoder keeps the picture until it has been copied into a slot.
  struct Release {
    CMediaStream* s;
    ~Release() {
      if (s->h265) {
        if (zr_picture_release_hook != nullptr) zr_picture_release_hook(s);
        s->h265->releasePicture();
      }
    }
  } release{s};
  if (pic.width <= 0 || pic.height <= 0 || pic.yStride < pic.width || pic.uvStride < (pic.width + 1) / 2) return 0;

  const int ySize = pic.yStride * pic.height;
  const int uSize = (pic.uvStride * pic.height) / 2;
  const int size = ySize + 2 * uSize;
  if (size != s->picture_size) {
    s->slot_a = s->slot_b = nullptr;
    s->pictures.assign(size_t(size) * 2, 0);
    s->picture_size = size;
    s->y_size = ySize;
    s->u_size = s->v_size = uSize;
    s->y_stride = pic.yStride;
    s->uv_stride = pic.uvStride;
    s->width = pic.width;
    s->height = pic.height;
  }
  if (s->slot_a != nullptr) {
    // B takes whichever half A does not hold (A moves to the second half once B has been taken).
    s->slot_b = s->slot_a == s->pictures.data() ? s->pictures.data() + s->picture_size : s->pictures.data();
    copyPicture(s, s->slot_b, pic);
    s->stamp_b = stamp;
    w->release(s);
    return 1;
  }
  s->slot_a = s->pictures.data();
  copyPicture(s, s->slot_a, pic);
  s->stamp_a = stamp;
  return 0;
}

void zr_stream_on_frame(CMediaStream* s, std::unique_ptr<CMediaDataFrame> f) {
  wmutex_guard g(s->lock);
  if (f->is_header) {
    s->status += "H";
  } else if (f->is_key) {
    s->status += std::to_string(s->p_count) + "I";
    s->p_count = 0;
  } else {
    s->p_count += 1;
  }
  s->received.push_back(std::move(f));
  if (s->worker != nullptr) s->worker->schedule(s);
}

bool zr_stream_take_frame(CMediaStream* s, uint64_t nowMs, uint8_t* buffer, int* length, int* ySize, int* uSize,
                          int* vSize, int* width, int* height, int* yStride, int* uvStride, int* error) {
  *error = 0;
  wmutex_guard g(s->lock);
  if (s->slot_a == nullptr) {
    if (s->state == 2) *error = 2;
    return false;
  }
  const double backlog = double(s->received.size()) + double(s->decoding_count.load()) + 1;
  const uint64_t candidate = s->stamp_a > s->ref_stamp ? s->ref_stamp : s->stamp_a - 40;
  const uint64_t d = s->stamp_a - candidate;
  double interval;
  if (double(d) + 0.5 < 10 || d > 299 || s->stamp_a <= s->ref_stamp) {
    s->ref_stamp = s->stamp_a - 40;
    interval = 40;
  } else {
    interval = double(d);
  }
  const double fps = std::max(std::floor(1000.0 / interval + 0.5), 15.0);
  const double ratio = backlog / fps;
  const double factor = ratio < 1 ? 1.4 : ratio < 2 ? 1.2 : ratio < 3 ? 1.0 : ratio < 4 ? 0.9 : ratio < 5 ? 0.8 : 0.7;
  if (interval * factor > double(int64_t(nowMs - s->last_out))) return false;
  s->last_out = nowMs;
  s->ref_stamp = s->stamp_a;
  if (s->picture_size > *length) {
    *error = 1;
    *length = s->picture_size;
    printf("dataLen is too longer, user buffer need to be");
    return false;
  }
  memcpy(buffer, s->slot_a, size_t(s->picture_size));
  *length = s->picture_size;
  *ySize = s->y_size;
  *uSize = s->u_size;
  *vSize = s->v_size;
  *width = s->width;
  *height = s->height;
  *yStride = s->y_stride;
  *uvStride = s->uv_stride;
  if (s->slot_b != nullptr) {
    s->slot_a = s->slot_b;
    s->stamp_a = s->stamp_b;
    s->slot_b = nullptr;
  } else {
    s->slot_a = nullptr;
  }
  if (s->worker != nullptr) s->worker->schedule(s);
  return true;
}
