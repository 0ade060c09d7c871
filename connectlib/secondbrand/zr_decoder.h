// H.264 (FFmpeg) and H.265 (libde265) decoders that turn one Annex-B access unit into a 4:2:0 picture.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// A decoded picture: plane pointers owned by the decoder, valid until its next call.
struct ZrPicture {
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int yStride = 0, uvStride = 0;
  int width = 0, height = 0;
};

class ZrH264Decoder {
 public:
  ZrH264Decoder() = default;
  ~ZrH264Decoder();
  ZrH264Decoder(const ZrH264Decoder&) = delete;
  ZrH264Decoder& operator=(const ZrH264Decoder&) = delete;
  // Prints what failed and returns false.
  bool open();
  // One decode call; true when it gave a 4:2:0 picture.
  bool decode(const uint8_t* data, int length, ZrPicture* out);

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

class ZrH265Decoder {
 public:
  ZrH265Decoder() = default;
  ~ZrH265Decoder();
  ZrH265Decoder(const ZrH265Decoder&) = delete;
  ZrH265Decoder& operator=(const ZrH265Decoder&) = delete;
  bool open();
  // Pushes the bytes and decodes what it can; true when a 4:2:0 picture came out. The picture stays
  // valid until releasePicture() or the next decode.
  bool decode(const uint8_t* data, int length, ZrPicture* out);
  void releasePicture();

 private:
  void* ctx_ = nullptr;  // de265_decoder_context
  int64_t pushed_ = 0;   // bytes given to the decoder so far, used as the presentation stamp
  bool held_ = false;    // a peeked picture not yet released
};

namespace zr::detail {
// For tests: the H.265 decoder library's file name to open instead of the one the program was built against,
// before the first H.265 decoder is made.
void setH265LibraryForTest(const char* soname);
}  // namespace zr::detail
