// Both loss lists against a plain set of sequence numbers: random inserts, removals and takes, across the
// sequence-number wrap, must leave the lists holding exactly the model's numbers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "qlmsdk/QLUDT/common.h"
#include "qlmsdk/QLUDT/list.h"
#include "testkit/fuzz/fuzz_driver.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  size_t i = 0;
  bool more() const { return i < n; }
  uint32_t byte() { return i < n ? p[i++] : 0; }
  uint32_t u16() { return byte() | (byte() << 8); }
};

// Sequence numbers as offsets from a base near the wrap, ordered by offset.
struct SeqModel {
  int32_t base;
  std::set<int> offs;
  int32_t seq(int off) const { return CSeqNo::incseq(base, off); }
};

void check(bool ok) {
  if (!ok) abort();
}

void sender(Reader& r, int32_t base) {
  const int size = 512;
  const int window = size / 2;
  CSndLossList list(size);
  SeqModel m{base, {}};
  while (r.more()) {
    uint32_t op = r.byte() % 4;
    if (op <= 1) {
      int a = int(r.u16() % uint32_t(window - 20));
      int len = int(r.byte() % 16);
      int got = list.insert(m.seq(a), m.seq(a + len));
      if (got > 0) TollivaneFuzzReached("sender loss list");
      int fresh = 0;
      for (int k = a; k <= a + len; ++k) fresh += m.offs.insert(k).second ? 1 : 0;
      check(got == fresh);
    } else if (op == 2) {
      int n = int(r.u16() % uint32_t(window)) - 8;
      list.remove(m.seq(n));
      m.offs.erase(m.offs.begin(), m.offs.upper_bound(n));
    } else {
      int32_t s = list.getLostSeq();
      if (m.offs.empty()) {
        check(s == -1);
      } else {
        check(s == m.seq(*m.offs.begin()));
        m.offs.erase(m.offs.begin());
      }
    }
    check(list.getLossLength() == int(m.offs.size()));
  }
  while (!m.offs.empty()) {
    check(list.getLostSeq() == m.seq(*m.offs.begin()));
    m.offs.erase(m.offs.begin());
  }
  check(list.getLostSeq() == -1);
}

void receiver(Reader& r, int32_t base) {
  const int size = 512;
  CRcvLossList list(size);
  SeqModel m{base, {}};
  int next = 0;  // gaps are found in ascending order
  while (r.more()) {
    uint32_t op = r.byte() % 4;
    if (op == 0) {
      int a = next + int(r.byte() % 8);
      int len = int(r.byte() % 12);
      int lowest = m.offs.empty() ? a : *m.offs.begin();
      if (a + len - lowest >= size - 1) continue;  // the owner keeps every number within the list's size
      list.insert(m.seq(a), m.seq(a + len));
      TollivaneFuzzReached("receiver loss list");
      for (int k = a; k <= a + len; ++k) m.offs.insert(k);
      next = a + len + 2;
    } else if (op == 1) {
      int n = next > 0 ? int(r.u16() % uint32_t(next + 4)) : 0;
      bool had = m.offs.erase(n) > 0;
      bool got = list.remove(m.seq(n));
      check(got == had);
    } else if (op == 2) {
      int f = next > 0 ? int(r.u16() % uint32_t(next + 4)) : 0;
      int l = f + int(r.byte() % 20);
      list.remove(m.seq(f), m.seq(l));
      for (int k = f; k <= l; ++k) m.offs.erase(k);
    } else {
      int32_t arr[64];
      int len = 0;
      list.getLossArray(arr, len, 64, 0);
      if (len > 0) TollivaneFuzzReached("loss report");
      // The report lists ranges from the head; decode and compare with the model's first numbers.
      std::vector<int32_t> decoded;
      for (int i = 0; i < len; ++i) {
        if (uint32_t(arr[i]) & 0x80000000u) {
          check(i + 1 < len);
          int32_t a = int32_t(uint32_t(arr[i]) & 0x7FFFFFFFu), b = arr[i + 1];
          check(CSeqNo::seqcmp(a, b) < 0);
          for (int32_t s = a;; s = CSeqNo::incseq(s)) {
            decoded.push_back(s);
            if (s == b) break;
          }
          ++i;
        } else {
          decoded.push_back(arr[i]);
        }
      }
      auto it = m.offs.begin();
      for (int32_t s : decoded) {
        check(it != m.offs.end() && s == m.seq(*it));
        ++it;
      }
      if (len < 63) check(it == m.offs.end());
    }
    check(list.getLossLength() == int(m.offs.size()));
    check(list.getFirstLostSeq() == (m.offs.empty() ? -1 : m.seq(*m.offs.begin())));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each new list announces its first allocation on standard output; a million of those lines would only
  // bury the run's log.
  static const bool quiet = [] {
    fflush(stdout);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  Reader r{data + 2, size - 2};
  // Bases right before the wrap and in the middle of the range.
  int32_t base = (data[1] & 1) ? int32_t(0x7FFFFFFF - (data[1] >> 1)) : int32_t(1000 + data[1]);
  if (data[0] & 1)
    sender(r, base);
  else
    receiver(r, base);
  return 0;
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  seeds.push_back({1, 3, 0, 10, 0, 5, 0, 20, 0, 3, 3, 3, 2, 15, 0, 3});
  seeds.push_back({0, 5, 0, 1, 4, 0, 2, 6, 1, 3, 0, 1, 2, 3, 2, 0, 0, 4, 3});
  seeds.push_back({1, 200, 0, 250, 0, 15, 1, 240, 0, 9, 2, 245, 0, 3, 3});
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"sender loss list", "receiver loss list", "loss report"};
}
