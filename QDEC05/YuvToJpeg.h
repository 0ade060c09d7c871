// Still images: a decoded 4:2:0 picture (three planes with their own pitches) compressed to a baseline
// JPEG in memory with TurboJPEG. A context is used by one thread at a time.
#pragma once

#include <cstdint>

extern "C" {

struct YuvToJpegContext {
  void* hCompressor = nullptr;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  unsigned char* pJpegBuf = nullptr;  // sized for the worst case of nWidth x nHeight, reused while it holds
  int32_t nBufSize = 0;
};

YuvToJpegContext* YuvToJpeg_Create();
void YuvToJpeg_Free(YuvToJpegContext* ctx);
// Returns 1 and the JPEG bytes (owned by the context, valid until the next encode or the free), or -1.
int YuvToJpeg_Encode(YuvToJpegContext* ctx, int quality, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                     int32_t yPitch, int32_t cbPitch, int32_t crPitch, int32_t width, int32_t height, int32_t unused,
                     unsigned char** jpeg, unsigned long* jpegSize);

}  // extern "C"
