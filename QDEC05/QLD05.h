// Function interface over libavcodec for the H.264 and H.265 video of devices. One handle owns one decoder,
// one packet and one frame; each call takes one compressed frame as the device sent it and hands out the
// planes of a decoded picture when the decoder has one ready. All calls of one handle run on one thread.
#pragma once

#include <cstdint>

extern "C" {

struct QLD05_Handle;

struct QLD05_Packet {
  int32_t nSize = 0;
  const uint8_t* pData = nullptr;
};

// Filled by every decode call; the planes belong to the decoder's frame and stay valid until the next
// decode call or the close of the handle.
struct QLD05_Picture {
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nYPitch = 0;
  int32_t nUPitch = 0;
  int32_t nVPitch = 0;
  uint8_t* pY = nullptr;
  uint8_t* pU = nullptr;
  uint8_t* pV = nullptr;
  int32_t nGotPicture = 0;
};

// Routes libavcodec's log to standard output (errors only, prefixed "QDEC05: \t"). Returns 1.
int QLD05_DecodeInit();
// Codec 1 opens the HEVC decoder, any other value H.264; the second argument has no effect.
// Returns null when the decoder cannot be found or opened.
QLD05_Handle* QLD05_DecodeOpenEx(int codec, int smallPicture);
// Returns -1 when an argument is null, 0 when the decoder reports an error, otherwise the bytes used.
// A non-zero *flush drains one picture the decoder still holds (the packet is not read).
int QLD05_DecodeOneFrameEx(QLD05_Handle* handle, const QLD05_Packet* packet, QLD05_Picture** picture,
                           const int32_t* flush);
void QLD05_DecodeCloseEx(QLD05_Handle* handle);

}  // extern "C"
