/*
 * Compresses planar 4:2:0 pictures to JPEG with a TurboJPEG compressor and an output buffer, both
 * held in a context from creation to free. Encoding reuses the buffer while the picture size stays
 * the same, so each result must be used or copied before the next encode.
 */
#include "QDEC05/YuvToJpeg.h"

#include <turbojpeg.h>

#include <new>

extern "C" {

YuvToJpegContext* YuvToJpeg_Create() {
  auto* ctx = new (std::nothrow) YuvToJpegContext;
  if (ctx == nullptr) return nullptr;
  ctx->hCompressor = tjInitCompress();
  if (ctx->hCompressor == nullptr) {
    delete ctx;
    return nullptr;
  }
  return ctx;
}

void YuvToJpeg_Free(YuvToJpegContext* ctx) {
  if (ctx == nullptr) return;
  if (ctx->pJpegBuf != nullptr) tjFree(ctx->pJpegBuf);
  tjDestroy(ctx->hCompressor);
  delete ctx;
}

int YuvToJpeg_Encode(YuvToJpegContext* ctx, int quality, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                     int32_t yPitch, int32_t cbPitch, int32_t crPitch, int32_t width, int32_t height,
                     int32_t /*unused*/, unsigned char** jpeg, unsigned long* jpegSize) {
  if (ctx == nullptr || jpeg == nullptr || jpegSize == nullptr) return -1;
  // A new size drops the old buffer and zeroes the recorded size first, so after a failure below
  // the next call allocates afresh.
  if (width != ctx->nWidth || height != ctx->nHeight || ctx->pJpegBuf == nullptr) {
    if (ctx->pJpegBuf != nullptr) tjFree(ctx->pJpegBuf);
    ctx->pJpegBuf = nullptr;
    ctx->nBufSize = 0;
    ctx->nWidth = 0;
    ctx->nHeight = 0;
    if (width <= 0 || height <= 0) return -1;
    unsigned long size = tjBufSize(width, height, TJSAMP_420);
    // tjBufSize reports failure as -1; the upper limit keeps the size within the int that tjAlloc
    // and nBufSize take.
    if (size == (unsigned long)-1 || size == 0 || size > 0x7FFFFFFFul) return -1;
    unsigned char* buf = tjAlloc(int(size));
    if (buf == nullptr) return -1;
    ctx->nWidth = width;
    ctx->nHeight = height;
    ctx->pJpegBuf = buf;
    ctx->nBufSize = int32_t(size);
  }
  // Checked after the resize, so a null plane with a new size still frees the previous JPEG.
  if (y == nullptr || cb == nullptr || cr == nullptr) return -1;
  *jpegSize = (unsigned long)ctx->nBufSize;
  const unsigned char* planes[3] = {y, cb, cr};
  int strides[3] = {yPitch, cbPitch, crPitch};
  // The compressor may replace the buffer by a larger one of its own; the context then owns that one.
  if (tjCompressFromYUVPlanes(ctx->hCompressor, planes, width, strides, height, TJSAMP_420, &ctx->pJpegBuf, jpegSize,
                              quality, TJFLAG_BOTTOMUP | TJFLAG_FASTUPSAMPLE) < 0)
    return -1;
  *jpeg = ctx->pJpegBuf;
  return 1;
}

}  // extern "C"
