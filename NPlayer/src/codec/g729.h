// G.729 Annex A speech coder (8 kbit/s CS-ACELP, 80-sample frames of 10 bytes) on Debian's bcg729. A coder
// state (G729Coder) holds one encoding or decoding history; each codec handle of the dispatch keeps its own,
// so two channels coding at once never mix their histories. The process-wide functions below keep one
// encoding and one decoding history of their own for callers without a handle.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kG729FrameSamples = 80;
constexpr int kG729FrameBytes = 10;
constexpr int kG729BlockBytes = 960;      // 480 samples of 16-bit PCM, 60 ms
constexpr int kG729BlockFrameBytes = 60;  // six frames

// The eleven parameters of one frame, in the order and widths of the bit allocation:
// 8 (L0 L1), 10 (L2 L3), 8 (P1), 1 (P0), 13 (C1), 4 (S1), 7 (GA1 GB1), 5 (P2), 13 (C2), 4 (S2), 7 (GA2 GB2).
struct G729Params {
  uint16_t p[11] = {};
};
constexpr int kG729ParamBits[11] = {8, 10, 8, 1, 13, 4, 7, 5, 13, 4, 7};

// Packs the parameters most significant bit first into 10 bytes (bits above a parameter's width are dropped).
void g729_pack(const G729Params& params, uint8_t out[kG729FrameBytes]);
// The exact inverse of g729_pack.
G729Params g729_unpack(const uint8_t in[kG729FrameBytes]);
// True when P0 matches the parity of the six most significant bits of P1.
bool g729_parity_ok(const G729Params& params);

// One coding history of its own (an encoder's or a decoder's); null when bcg729 cannot make it.
struct G729Coder;
G729Coder* g729_encoder_open();
G729Coder* g729_decoder_open();
void g729_coder_close(G729Coder* coder);
// As g729_encode_block and g729_decode_block, with `coder`'s own history (an encoder's, or a decoder's).
bool g729_encode_block_with(G729Coder* coder, const void* pcm, size_t bytes, uint8_t* out, int* outLen);
int g729_decode_block_with(G729Coder* coder, const uint8_t* unit, size_t bytes, int16_t* out);

// Clears the process-wide encoding history. False when the coder's state cannot be made.
bool g729_encoder_reset();
// Encodes 80 samples into one 10-byte frame with the process-wide history. False without a reset coder.
bool g729_encode_frame(const int16_t samples[kG729FrameSamples], uint8_t out[kG729FrameBytes]);
// Encodes one 960-byte block into six frames (60 bytes). False, with nothing written, when a buffer is
// missing or `bytes` is not 960; `outLen` (optional) receives 60.
bool g729_encode_block(const void* pcm, size_t bytes, uint8_t* out, int* outLen);

// Clears the process-wide decoding history. False when the coder's state cannot be made.
bool g729_decoder_reset();
// Decodes one 60-byte unit (six frames, each taken as a good frame) into 480 samples. Returns 960, or -1
// when a buffer is missing or `bytes` is not 60 (nothing written).
int g729_decode_block(const uint8_t* unit, size_t bytes, int16_t* out);

// Releases the process-wide coder state (tests use it to leave the process as they found it).
void g729_release();
