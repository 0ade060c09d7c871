// Audio encoder and decoder dispatch for talk audio and device sound: AMR-NB (7.95 kbit/s), G.711 A-law
// and mu-law, G.729 Annex A, 16-bit PCM at 8000 Hz. Every handle keeps its own coding history.
#pragma once

#include <cstdint>

struct QAE_AudioParam {
  uint32_t codec = 0;  // 0 AMR-NB, 1 G.711 A-law, 2 G.711 mu-law, 3 G.729
  uint32_t sampleRate = 8000;
  uint32_t bitsPerSample = 16;  // 8 or 16; read by AMR-NB only
  uint32_t channels = 1;
  int32_t frameBytes = 640;  // sizes the G.711 output buffer
};

struct QAE_Encoder;
struct QAD_Decoder;

// Null for an unknown codec or when the codec's state cannot be made.
QAE_Encoder* QAE_EncodeOpenEx(const QAE_AudioParam* param);
// Encodes one block: 640 bytes (two halves of 160 samples) for codecs 0 to 2, 960 bytes (480 samples) for
// G.729; `out` points into the encoder's buffer until the next call. Returns the bytes written (42 AMR-NB,
// 320 G.711, 60 G.729) or -1.
int QAE_EncodeOneFrameEx(QAE_Encoder* encoder, const void* pcm, uint8_t** out);
void QAE_EncodeCloseEx(QAE_Encoder* encoder);
// Size of the encoder's output buffer (tests).
int QAE_EncodeBufferBytes(const QAE_Encoder* encoder);

// Null for an unknown codec; a handle whose codec failed to open answers -1 to every decode.
QAD_Decoder* QAD_DecodeOpenEx(int codec);
// Decodes one unit (42 bytes AMR-NB, 320 bytes G.711, 60 bytes G.729) into the handle's buffer; returns
// the PCM bytes (640, or 960 for G.729) or -1, and points `pcm` at the buffer (valid until the next decode or the
// close).
int QAD_DecodeOneFrameEx(QAD_Decoder* decoder, const uint8_t* unit, int16_t** pcm);
void QAD_DecodeCloseEx(QAD_Decoder* decoder);
