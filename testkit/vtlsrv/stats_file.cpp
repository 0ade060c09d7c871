/*
 * Loads the whole file and walks it record by record, stopping at a bad header or a short body.
 */
#include "testkit/vtlsrv/stats_file.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace tk::vtlsrv {

std::vector<vtlpadk::base::ConnStatistics> readStatsFile(const std::string& path, bool* clean) {
  std::ifstream f(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<vtlpadk::base::ConnStatistics> out;
  size_t off = 0;
  *clean = true;
  while (off < s.size()) {
    if (s.size() - off < 8 || s[off] != 0 || s[off + 1] != 8 || s[off + 2] != 0 || s[off + 3] != 0) {
      *clean = false;
      break;
    }
    // The bytes pass through uint8_t because a signed char of 0x80 or more would sign-extend over
    // the higher bytes.
    uint32_t n = (uint32_t(uint8_t(s[off + 4])) << 24) | (uint32_t(uint8_t(s[off + 5])) << 16) |
                 (uint32_t(uint8_t(s[off + 6])) << 8) | uint8_t(s[off + 7]);
    if (s.size() - off - 8 < n) {
      *clean = false;
      break;
    }
    vtlpadk::base::ConnStatistics m;
    // A body that does not parse is still added, since its length tells where the next record
    // starts.
    if (!m.ParseFromString(s.substr(off + 8, n))) *clean = false;
    out.push_back(m);
    off += 8 + n;
  }
  return out;
}

}  // namespace tk::vtlsrv
