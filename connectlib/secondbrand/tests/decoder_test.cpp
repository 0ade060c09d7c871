// The H.265 decoder library stays out of a process until the first H.265 decoder is made; a library that cannot be
// opened is a decoder that cannot open.
#include <gtest/gtest.h>

#include <cstdlib>

#include "connectlib/secondbrand/zr_decoder.h"
#include "testkit/core/process_stats.h"

namespace {

// In the child: whether the library opens with the first H.265 decoder, and only then.
bool firstDecoderOpensTheLibrary(const char* library, bool opens) {
  if (library) zr::detail::setH265LibraryForTest(library);
  const bool before = !tk::libraryMapped("libde265");
  ZrH264Decoder h264;  // the other brand's codec does not bring it
  const bool other = h264.open() && !tk::libraryMapped("libde265");
  ZrH265Decoder d;
  const bool opened = d.open() == opens && tk::libraryMapped("libde265") == opens;
  // A decoder that did not open takes nothing.
  const uint8_t bytes[] = {0, 0, 0, 1, 0x40, 0x01, 0x0c};
  ZrPicture picture;
  const bool quiet = opens || !d.decode(bytes, int(sizeof bytes), &picture);
  return before && other && opened && quiet;
}

// Each in a fresh process of its own: the library opens once for the process.
TEST(ZrH265DecoderDeathTest, TheLibraryOpensWithTheFirstDecoder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_FALSE(tk::libraryMapped("libde265")) << "this program must not link the H.265 decoder library";
  struct Case {
    const char* name;
    const char* library;  // in place of the real one, or null
    bool opens;
  } cases[] = {
      {"the library", nullptr, true},
      {"no library", "libde265-tollivane-missing.so.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(std::_Exit(firstDecoderOpensTheLibrary(c.library, c.opens) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
