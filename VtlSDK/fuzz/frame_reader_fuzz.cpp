// The frame readers of the media, download and talk services over any message: a header that parses
// must describe data inside the message before anyone reads it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "VtlSDK/src/client/vtlc_frames.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "testkit/fuzz/fuzz_driver.h"

// Runs one message through two independent readers: the media frame parser, and the
// length-prefixed split whose head is tried as a download package and as a talk frame. The input
// is copied to a buffer of its exact size, so reads beyond it can be caught. Refused input simply
// returns; a reader that accepts a message but describes bytes outside it causes an abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> msg(data, data + size);
  int len = int(msg.size());
  int headLen = -1;
  if (VtlVtltpStreamFrame* f = vtl_media_parse_frame(msg.data(), len, &headLen)) {
    // The head follows a 4-byte length prefix. The sum is done in 64 bits so that a huge headLen
    // cannot wrap and pass. With 13 bytes and headLen 6, the data starts at 10 and 3 bytes remain.
    if (headLen < 0 || 4 + int64_t(headLen) > len) abort();
    TollivaneFuzzReached("media frame");
    if (vtl_media_frame_fits(f, len, headLen)) {
      // The payload length comes from whichever frame kind is present. For other kinds it is 0 and
      // the loop below reads nothing.
      uint32_t pl = f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_VIDEO   ? f->video->playload
                    : f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_AUDIO ? f->audio->playload
                                                                           : 0;
      uint8_t sum = 0;
      // Touches each byte the frame claims to carry, so a wrong yes from the fit check turns into
      // a read past the buffer.
      for (uint32_t i = 0; i < pl; ++i) sum = uint8_t(sum ^ msg[size_t(4 + headLen) + i]);
      if (pl > 0 && sum == 0 && msg.empty()) abort();  // keeps the reads
    }
    VTL_PB_FREE(vtl_vtltp_stream_frame, f);
  }
  const uint8_t* head = nullptr;
  int h = 0;
  if (vtl_pb_split_framed(msg.data(), len, &head, &h) == 0) {
    if (head < msg.data() || head + h > msg.data() + len) abort();
    // Nothing in the split says which message the head holds, so both types are tried on the same
    // bytes.
    auto* d = VTL_PB_UNPACK(vtl_vtltp_down_package, head, h);
    if (d) TollivaneFuzzReached("download package");
    VTL_PB_FREE(vtl_vtltp_down_package, d);
    auto* c = VTL_PB_UNPACK(vtl_vtltp_chat_frame, head, h);
    if (c) TollivaneFuzzReached("talk frame");
    VTL_PB_FREE(vtl_vtltp_chat_frame, c);
  }
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({0, 0, 0, 6, 0x12, 4, 8, 1, 16, 3, 'a', 'b', 'c'});
  seeds.push_back({0, 0, 0, 4, 0x1A, 2, 8, 2, 'x', 'y'});
  seeds.push_back({0, 0, 0, 4, 0x0A, 2, 8, 1});
  // A download package head {pkg_id 5, playload 3, file_size 16} and its data.
  seeds.push_back({0, 0, 0, 6, 0x08, 5, 0x10, 3, 0x18, 16, 'a', 'b', 'c'});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"media frame", "download package", "talk frame"};
}
