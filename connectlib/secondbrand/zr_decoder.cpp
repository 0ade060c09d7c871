#include "connectlib/secondbrand/zr_decoder.h"

#include <libde265/de265.h>

#include <cstdio>

#include "platform/av/av_loader.h"
#include "platform/loader/lazy_library.h"

namespace {

// libde265, opened when the first H.265 decoder is made rather than linked: a launch that never plays the second
// brand's H.265 stream does not load it. Its ABI name; every function the decoder calls.
#define TV_DE265_FUNCTIONS(X)   \
  X(de265_decode)               \
  X(de265_disable_logging)      \
  X(de265_free_decoder)         \
  X(de265_get_bits_per_pixel)   \
  X(de265_get_chroma_format)    \
  X(de265_get_error_text)       \
  X(de265_get_image_height)     \
  X(de265_get_image_plane)      \
  X(de265_get_image_width)      \
  X(de265_get_warning)          \
  X(de265_isOK)                 \
  X(de265_new_decoder)          \
  X(de265_peek_next_picture)    \
  X(de265_push_data)            \
  X(de265_release_next_picture) \
  X(de265_set_limit_TID)        \
  X(de265_set_parameter_bool)   \
  X(de265_set_verbosity)        \
  X(de265_start_worker_threads)

struct De265Library {
#define TV_DE265_SLOT(name) decltype(&::name) name = nullptr;
  TV_DE265_FUNCTIONS(TV_DE265_SLOT)
#undef TV_DE265_SLOT
};

enum De265Function : size_t {
#define TV_DE265_INDEX(name) f_##name,
  TV_DE265_FUNCTIONS(TV_DE265_INDEX)
#undef TV_DE265_INDEX
};

De265Library g_de265;

std::string fillDe265(const tv::LazyLibrary& l) {
#define TV_DE265_FILL(name) g_de265.name = reinterpret_cast<decltype(&::name)>(l.address(f_##name));
  TV_DE265_FUNCTIONS(TV_DE265_FILL)
#undef TV_DE265_FILL
  return "";
}

tv::LazyLibrary& de265Library() {
  static tv::LazyLibrary l("H.265 decoder library", {"libde265.so.0"},
                           {
#define TV_DE265_SYMBOL(name) {0, #name},
                               TV_DE265_FUNCTIONS(TV_DE265_SYMBOL)
#undef TV_DE265_SYMBOL
                           },
                           fillDe265);
  return l;
}

// Only a decoder that opened holds a context, so the library is open wherever one is used.
const De265Library& D = g_de265;

}  // namespace

ZrH264Decoder::~ZrH264Decoder() {
  if (!tvav::loaded()) return;  // never opened: nothing of the libraries to free
  tvav::av_packet_free(&packet_);
  tvav::av_frame_free(&frame_);
  tvav::avcodec_free_context(&ctx_);
}

bool ZrH264Decoder::open() {
  if (!tvav::load()) return false;
  const AVCodec* codec = tvav::avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) {
    printf("Codec not found");
    return false;
  }
  ctx_ = tvav::avcodec_alloc_context3(codec);
  if (ctx_ == nullptr) {
    printf("cannot allocate video codec context");
    return false;
  }
  // One thread and low delay: each access unit's picture comes out of the call that decodes it.
  ctx_->thread_count = 1;
  ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (tvav::avcodec_open2(ctx_, codec, nullptr) < 0) {
    printf("could not open codec\n");
    tvav::avcodec_free_context(&ctx_);
    return false;
  }
  frame_ = tvav::av_frame_alloc();
  packet_ = tvav::av_packet_alloc();
  if (frame_ == nullptr || packet_ == nullptr) {
    printf("cannot allocate video frame");
    tvav::av_packet_free(&packet_);
    tvav::av_frame_free(&frame_);
    tvav::avcodec_free_context(&ctx_);
    return false;
  }
  return true;
}

bool ZrH264Decoder::decode(const uint8_t* data, int length, ZrPicture* out) {
  if (ctx_ == nullptr || length <= 0) return false;
  packet_->data = const_cast<uint8_t*>(data);
  packet_->size = length;
  int rc = tvav::avcodec_send_packet(ctx_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (rc < 0 && rc != AVERROR(EAGAIN)) {
    printf("Error while decoding frame\n");
    return false;
  }
  bool got = false;
  // Drain: with low delay there is at most one picture; keep the newest if the decoder had more.
  while (tvav::avcodec_receive_frame(ctx_, frame_) == 0) {
    if (frame_->format != AV_PIX_FMT_YUV420P && frame_->format != AV_PIX_FMT_YUVJ420P) continue;
    got = true;
    out->plane[0] = frame_->data[0];
    out->plane[1] = frame_->data[1];
    out->plane[2] = frame_->data[2];
    out->yStride = frame_->linesize[0];
    out->uvStride = frame_->linesize[2];
    out->width = ctx_->width;
    out->height = ctx_->height;
    break;
  }
  return got;
}

ZrH265Decoder::~ZrH265Decoder() {
  if (ctx_ != nullptr) D.de265_free_decoder(static_cast<de265_decoder_context*>(ctx_));
}

bool ZrH265Decoder::open() {
  if (!de265Library().load()) return false;
  de265_decoder_context* ctx = D.de265_new_decoder();
  if (ctx == nullptr) return false;
  D.de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 0);
  D.de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 0);
  D.de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 0);
  D.de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_DISABLE_SAO, 0);
  D.de265_disable_logging();
  D.de265_set_verbosity(0);
  D.de265_start_worker_threads(ctx, 1);
  D.de265_set_limit_TID(ctx, 100);
  ctx_ = ctx;
  return true;
}

void ZrH265Decoder::releasePicture() {
  if (held_ && ctx_ != nullptr) D.de265_release_next_picture(static_cast<de265_decoder_context*>(ctx_));
  held_ = false;
}

bool ZrH265Decoder::decode(const uint8_t* data, int length, ZrPicture* out) {
  auto* ctx = static_cast<de265_decoder_context*>(ctx_);
  if (ctx == nullptr) return false;
  releasePicture();
  if (!D.de265_isOK(D.de265_push_data(ctx, data, length, pushed_, reinterpret_cast<void*>(2)))) {
    printf("DE failed");
    return false;
  }
  pushed_ += length;
  for (;;) {
    int more = 0;
    de265_error err = D.de265_decode(ctx, &more);
    if (!D.de265_isOK(err)) return false;
    // Peeked, not taken: the decoder's threads may reuse a released picture's memory at once, so it
    // is released only after the caller has copied it (releasePicture).
    const de265_image* img = D.de265_peek_next_picture(ctx);
    if (img != nullptr) {
      if (D.de265_get_chroma_format(img) != de265_chroma_420 || D.de265_get_bits_per_pixel(img, 0) != 8) {
        printf("no yuv420");
        D.de265_release_next_picture(ctx);
        continue;
      }
      held_ = true;
      out->width = D.de265_get_image_width(img, 0);
      out->height = D.de265_get_image_height(img, 0);
      int stride = 0;
      out->plane[0] = D.de265_get_image_plane(img, 0, &stride);
      out->yStride = stride;
      out->plane[1] = D.de265_get_image_plane(img, 1, &stride);
      out->plane[2] = D.de265_get_image_plane(img, 2, &stride);
      out->uvStride = stride;
      return true;
    }
    for (de265_error w = D.de265_get_warning(ctx); w != DE265_OK; w = D.de265_get_warning(ctx))
      printf("WARNING: %s\n", D.de265_get_error_text(w));
    if (!more) return false;
  }
}

namespace zr::detail {
void setH265LibraryForTest(const char* soname) { de265Library().setFileForTest(0, soname); }
}  // namespace zr::detail
