#include "connectlib/secondbrand/zr_decoder.h"

#include <libde265/de265.h>

#include <cstdio>

#include "platform/av/av_loader.h"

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
  if (ctx_ != nullptr) de265_free_decoder(static_cast<de265_decoder_context*>(ctx_));
}

bool ZrH265Decoder::open() {
  de265_decoder_context* ctx = de265_new_decoder();
  if (ctx == nullptr) return false;
  de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 0);
  de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_SUPPRESS_FAULTY_PICTURES, 0);
  de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 0);
  de265_set_parameter_bool(ctx, DE265_DECODER_PARAM_DISABLE_SAO, 0);
  de265_disable_logging();
  de265_set_verbosity(0);
  de265_start_worker_threads(ctx, 1);
  de265_set_limit_TID(ctx, 100);
  ctx_ = ctx;
  return true;
}

void ZrH265Decoder::releasePicture() {
  if (held_ && ctx_ != nullptr) de265_release_next_picture(static_cast<de265_decoder_context*>(ctx_));
  held_ = false;
}

bool ZrH265Decoder::decode(const uint8_t* data, int length, ZrPicture* out) {
  auto* ctx = static_cast<de265_decoder_context*>(ctx_);
  if (ctx == nullptr) return false;
  releasePicture();
  if (!de265_isOK(de265_push_data(ctx, data, length, pushed_, reinterpret_cast<void*>(2)))) {
    printf("DE failed");
    return false;
  }
  pushed_ += length;
  for (;;) {
    int more = 0;
    de265_error err = de265_decode(ctx, &more);
    if (!de265_isOK(err)) return false;
    // Peeked, not taken: the decoder's threads may reuse a released picture's memory at once, so it
    // is released only after the caller has copied it (releasePicture).
    const de265_image* img = de265_peek_next_picture(ctx);
    if (img != nullptr) {
      if (de265_get_chroma_format(img) != de265_chroma_420 || de265_get_bits_per_pixel(img, 0) != 8) {
        printf("no yuv420");
        de265_release_next_picture(ctx);
        continue;
      }
      held_ = true;
      out->width = de265_get_image_width(img, 0);
      out->height = de265_get_image_height(img, 0);
      int stride = 0;
      out->plane[0] = de265_get_image_plane(img, 0, &stride);
      out->yStride = stride;
      out->plane[1] = de265_get_image_plane(img, 1, &stride);
      out->plane[2] = de265_get_image_plane(img, 2, &stride);
      out->uvStride = stride;
      return true;
    }
    for (de265_error w = de265_get_warning(ctx); w != DE265_OK; w = de265_get_warning(ctx))
      printf("WARNING: %s\n", de265_get_error_text(w));
    if (!more) return false;
  }
}
