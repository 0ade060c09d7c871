// The start-code search against its definition, position by position: buffers dense with zeros and ones, of
// every length around the sixteen bytes the search takes at a time, from every place.
#include "Qmp4pkg/start_code.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The first j >= i where 00 00 00 01 begins, or 00 00 01 followed by an IDR slice (H.264) or anything (H.265).
size_t firstCodeByDefinition(const std::vector<uint8_t>& d, size_t i, bool hevc) {
  const size_t n = d.size();
  for (size_t j = i; j + 3 <= n; ++j) {
    if (j + 4 <= n && d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 0 && d[j + 3] == 1) return j;
    if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 1 && (hevc || (j + 3 < n && (d[j + 3] & 0x1F) == 5))) return j;
  }
  return n;
}

TEST(StartCodes, TheSearchFindsWhatTheDefinitionFinds) {
  uint32_t s = 12345;
  auto next = [&] {
    s = s * 1103515245u + 12345u;
    return s >> 16;
  };
  const std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 15, 16, 17, 18, 19, 31, 32, 33, 34, 47, 50, 64, 100, 1000};
  int found = 0;
  for (size_t n : lengths)
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> d(n);
      // Mostly zeros and ones, some IDR headers (0x65) and other bytes.
      for (auto& b : d) {
        const uint32_t r = next() % 10;
        b = r < 4 ? 0 : r < 7 ? 1 : r < 8 ? 0x65 : uint8_t(next());
      }
      for (bool hevc : {false, true})
        for (size_t i = 0; i <= n; ++i) {
          const size_t want = firstCodeByDefinition(d, i, hevc);
          ASSERT_EQ(qmp4::nextStartCode(d.data(), n, i, hevc), want)
              << "length " << n << " round " << round << " from " << i << (hevc ? " H.265" : " H.264");
          if (want < n) {
            ++found;
            EXPECT_NE(qmp4::startCodeAt(d.data(), n, want, hevc), 0u);
          }
        }
    }
  EXPECT_GT(found, 1000);
}

}  // namespace
