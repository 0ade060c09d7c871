#include "QDEC05/QLD05.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/av/av_loader.h"

struct QLD05_Handle {
  AVCodecContext* ctx = nullptr;
  const AVCodec* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  QLD05_Picture picture{};
  // The decoder reads past the end of a packet, so every packet is copied behind a zeroed margin.
  std::vector<uint8_t> input;
  bool draining = false;  // an empty packet was sent; a real one needs the decoder reset first
};

namespace {

constexpr size_t kPadding = 64;

// Opens and closes of decoders are serialised across the process.
std::mutex& openLock() {
  static std::mutex m;
  return m;
}

void logRoute(void* avcl, int level, const char* fmt, va_list args) {
  if (avcl == nullptr) return;
  if (level != AV_LOG_QUIET && level != AV_LOG_ERROR) return;
  char buf[512] = {};
  static constexpr char kPrefix[] = "QDEC05: \t";
  size_t n = sizeof(kPrefix) - 1;
  std::memcpy(buf, kPrefix, n);
  va_list copy;
  va_copy(copy, args);
  vsnprintf(buf + n, sizeof(buf) - n, fmt, copy);
  va_end(copy);
  size_t len = std::strlen(buf);
  buf[len - 1] = '\n';  // the messages end with a newline; one without it loses its last character
  fputs(buf, stdout);
  fflush(stdout);
}

void printLine(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

// Device frames are Annex-B: bytes without a start code are rejected by the decoder. Frame threads would
// report that rejection only calls later, so such a packet is turned away here, on its own call.
bool hasStartCode(const uint8_t* p, size_t n) {
  for (size_t i = 0; i + 2 < n; ++i)
    if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) return true;
  return false;
}

void fillPicture(QLD05_Handle* h, bool fromContext) {
  QLD05_Picture& p = h->picture;
  AVFrame* f = h->frame;
  p.pY = f->data[0];
  p.pU = f->data[1];
  p.pV = f->data[2];
  p.nYPitch = f->linesize[0];
  p.nUPitch = f->linesize[1];
  p.nVPitch = f->linesize[2];
  p.nWidth = fromContext ? h->ctx->width : f->width;
  p.nHeight = fromContext ? h->ctx->height : f->height;
  p.nGotPicture = 1;
}

}  // namespace

extern "C" {

// The codec libraries open with the first decoder, not here: the init runs with the player's start, and most
// launches decode nothing. Their log goes to ours from that first opening on.
static bool openCodecs() {
  if (!tvav::load()) return false;
  static std::once_flag once;
  std::call_once(once, [] {
    tvav::av_log_set_level(AV_LOG_DEBUG);
    tvav::av_log_set_callback(logRoute);
  });
  return true;
}

int QLD05_DecodeInit() { return 1; }

QLD05_Handle* QLD05_DecodeOpenEx(int codecNumber, int /*smallPicture*/) {
  const bool hevc = codecNumber == 1;
  printLine(hevc ? "QLD05_DecodeOpenEx: HEVC\n" : "QLD05_DecodeOpenEx: H264\n");
  if (!openCodecs()) {
    printLine("codec libraries missing\n");
    return nullptr;
  }
  const AVCodec* codec = tvav::avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
  if (codec == nullptr) {
    printLine("avcodec_find_decoder fail\n");
    QLD05_DecodeCloseEx(nullptr);
    return nullptr;
  }
  AVCodecContext* ctx = tvav::avcodec_alloc_context3(codec);
  AVFrame* frame = tvav::av_frame_alloc();
  AVPacket* packet = tvav::av_packet_alloc();
  auto* handle = (ctx && frame && packet) ? new (std::nothrow) QLD05_Handle : nullptr;
  bool opened = false;
  if (handle != nullptr) {
    AVDictionary* options = nullptr;
    tvav::av_dict_set(&options, "threads", "auto", 0);
    printLine("set  threads decode\n");
    {
      std::lock_guard<std::mutex> lock(openLock());
      opened = tvav::avcodec_open2(ctx, codec, &options) >= 0;
    }
    tvav::av_dict_free(&options);
  }
  if (!opened) {
    delete handle;
    tvav::av_packet_free(&packet);
    tvav::av_frame_free(&frame);
    {
      std::lock_guard<std::mutex> lock(openLock());
      tvav::avcodec_free_context(&ctx);
    }
    QLD05_DecodeCloseEx(nullptr);
    return nullptr;
  }
  handle->ctx = ctx;
  handle->codec = codec;
  handle->packet = packet;
  handle->frame = frame;
  printLine("QLD05_DecodeOpenEx success");
  return handle;
}

int QLD05_DecodeOneFrameEx(QLD05_Handle* h, const QLD05_Packet* in, QLD05_Picture** out, const int32_t* flush) {
  if (h == nullptr || in == nullptr || out == nullptr || flush == nullptr) return -1;
  *out = &h->picture;
  h->picture.nGotPicture = 0;
  const bool flushing = *flush != 0;
  auto fail = [] {
    printLine("QLD05_DecodeOneFrame(Ex) fail\n");
    return 0;
  };

  if (flushing) {
    if (!h->draining) {
      h->draining = true;
      int ret = tvav::avcodec_send_packet(h->ctx, nullptr);
      if (ret < 0 && ret != AVERROR_EOF) return fail();
    }
    int ret = tvav::avcodec_receive_frame(h->ctx, h->frame);
    if (ret == 0)
      fillPicture(h, true);
    else if (ret != AVERROR_EOF && ret != AVERROR(EAGAIN))
      return fail();
    return 0;  // an empty packet uses no bytes
  }

  if (in->nSize < 0 || (in->nSize > 0 && in->pData == nullptr)) return fail();
  if (in->nSize > 0 && !hasStartCode(in->pData, size_t(in->nSize))) return fail();
  if (h->draining) {  // a new stream after a drain: start the decoder afresh
    tvav::avcodec_flush_buffers(h->ctx);
    h->draining = false;
  }
  const size_t size = size_t(in->nSize);
  if (h->input.size() < size + kPadding) h->input.resize(size + kPadding);
  if (size > 0) std::memcpy(h->input.data(), in->pData, size);
  std::memset(h->input.data() + size, 0, kPadding);
  tvav::av_packet_unref(h->packet);
  h->packet->data = h->input.data();
  h->packet->size = int(size);
  if (size == 0) return 0;

  bool got = false;
  int ret = tvav::avcodec_send_packet(h->ctx, h->packet);
  if (ret == AVERROR(EAGAIN)) {
    // A picture waits to be taken before the decoder accepts more input: hand it out now.
    int r = tvav::avcodec_receive_frame(h->ctx, h->frame);
    if (r == 0) {
      got = true;
      fillPicture(h, false);
    } else if (r != AVERROR(EAGAIN)) {
      h->packet->data = nullptr;
      h->packet->size = 0;
      return fail();
    }
    ret = tvav::avcodec_send_packet(h->ctx, h->packet);
  }
  h->packet->data = nullptr;
  h->packet->size = 0;
  if (ret < 0) return fail();
  if (!got) {
    int r = tvav::avcodec_receive_frame(h->ctx, h->frame);
    if (r == 0)
      fillPicture(h, false);
    else if (r != AVERROR(EAGAIN))
      return fail();
  }
  return int(size);
}

void QLD05_DecodeCloseEx(QLD05_Handle* h) {
  if (h == nullptr) {
    printLine("QLD05_DecodeClose(Ex) handle NULL!");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(openLock());
    tvav::avcodec_free_context(&h->ctx);
  }
  tvav::av_frame_free(&h->frame);
  tvav::av_packet_free(&h->packet);
  delete h;
  printLine("QLD05_DecodeClose(Ex) success");
}

}  // extern "C"
