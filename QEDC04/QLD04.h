// Decoder for the video of devices whose stream header names codec 0: H.264-style I and P pictures
// (8-bit 4:2:0, CAVLC, one reference picture) in a compact frame format without start codes, NAL
// headers, parameter sets or slice headers. One decoder is driven by one thread at a time; decoders
// of different streams run side by side once QLD04_DecodeInit has built the shared tables.
#pragma once

#include <cstdint>

extern "C" {

// Filled by the caller before QLD04_DecodeOpen and the head of every decoder: between calls the caller
// reads and writes these fields on the decoder itself.
struct QLD04_DecodeParam {
  int32_t nWidth;      // in, at open
  int32_t nHeight;     // in, at open
  int32_t nYPitch;     // out: nWidth + 32
  int32_t nUVPitch;    // out: nWidth + 32 (chroma rows use the luma pitch)
  int32_t nFrameType;  // in, before each decode: 1 intra, 3 skip, 4 P not kept as reference, else P
  int32_t nBufSize;    // out: nWidth x nHeight
  int32_t nDataLen;    // in, before each decode: bytes of the coded frame
  uint8_t* pData;      // out at open (the decoder's input buffer), in before each decode
  uint8_t* pY;         // out, after each decode
  uint8_t* pU;         // Cb
  uint8_t* pV;         // Cr
};

// Builds the code tables shared by every decoder. Returns 0, or -1 when memory cannot be had.
int QLD04_DecodeInit();
// Returns the decoder (its head a copy of the filled record), or null.
QLD04_DecodeParam* QLD04_DecodeOpen(QLD04_DecodeParam* param);
// Decodes the frame given by pData and nDataLen as nFrameType says; sets pY, pU, pV. Always 0.
int QLD04_DecodeOneFrame(QLD04_DecodeParam* decoder);
// Releases the decoder and the buffer pData points to at that moment.
void QLD04_DecodeClose(QLD04_DecodeParam* decoder);

}  // extern "C"
