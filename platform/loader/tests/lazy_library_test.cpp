// A set of libraries opened at its first use: every function found once for every thread, and a missing file or
// function (or a start that fails) the caller's answer with its reason, leaving nothing of the set behind.
#include "platform/loader/lazy_library.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testkit/core/process_stats.h"

namespace {

// A library the test program does not link, so whether a failed set left it mapped can be seen.
constexpr const char* kUnlinked = "libbz2.so.1";
constexpr const char* kMissing = "libtollivane-missing.so.1";

// A plain int is enough: load runs the ready function once per set, and every returning load is
// ordered after it.
int g_readies = 0;
std::string readyOnce(const tv::LazyLibrary& l) {
  ++g_readies;
  // The addresses must already answer here, while loaded() is still false.
  return l.address(0) && l.address(1) ? "" : "no addresses while ready";
}
std::string readyFails(const tv::LazyLibrary&) { return "would not start"; }

TEST(LazyLibrary, EveryFunctionIsFoundOnceForEveryThread) {
  using Cos = double (*)(double);
  tv::LazyLibrary m("maths", {"libm.so.6"}, {{0, "cos"}, {0, "sqrt"}}, readyOnce);
  EXPECT_FALSE(m.loaded());
  EXPECT_EQ(m.address(0), nullptr);
  std::vector<std::thread> threads;
  // One int per thread: elements of a vector<bool> share bytes, so writes from several threads
  // would race.
  std::vector<int> ok(4, 0);
  for (int i = 0; i < 4; ++i) threads.emplace_back([&m, &ok, i] { ok[i] = m.load() ? 1 : 0; });
  for (auto& t : threads) t.join();
  for (int v : ok) EXPECT_EQ(v, 1);
  EXPECT_EQ(g_readies, 1);
  std::string why;
  ASSERT_TRUE(m.load(&why)) << why;
  EXPECT_TRUE(m.loaded());
  EXPECT_EQ(reinterpret_cast<Cos>(m.address(0))(0.0), 1.0);
  EXPECT_EQ(reinterpret_cast<Cos>(m.address(1))(9.0), 3.0);
  // Two symbols fill indices 0 and 1, so 2 is past the end and gives null.
  EXPECT_EQ(m.address(2), nullptr);
}

TEST(LazyLibrary, AMissingFileOrFunctionOrAFailedStartIsTheCallersFailure) {
  ASSERT_FALSE(tk::libraryMapped(kUnlinked)) << "this program must not link " << kUnlinked;
  struct Case {
    const char* name;
    std::vector<const char*> files;
    std::vector<tv::LazyLibrary::Symbol> symbols;
    tv::LazyLibrary::Ready ready;
    std::string why;
  };
  // The rows fail at successive stages: opening the first or second file, finding a symbol, an
  // index beyond the files, and the ready function after every symbol was found.
  const std::vector<Case> cases = {
      {"missing file", {kMissing}, {{0, "f"}}, nullptr, std::string("cannot open ") + kMissing},
      {"second file missing",
       {kUnlinked, kMissing},
       {{0, "BZ2_bzlibVersion"}},
       nullptr,
       std::string("cannot open ") + kMissing},
      {"missing function",
       {kUnlinked},
       {{0, "BZ2_bzlibVersion"}, {0, "tollivane_no_such_function"}},
       nullptr,
       std::string(kUnlinked) + " has no tollivane_no_such_function"},
      {"function of a file not listed", {kUnlinked}, {{1, "BZ2_bzlibVersion"}}, nullptr, "no library has no"},
      {"failed start", {kUnlinked}, {{0, "BZ2_bzlibVersion"}}, readyFails, "would not start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tv::LazyLibrary l("test set", c.files, c.symbols, c.ready);
    std::string why, again;
    EXPECT_FALSE(l.load(&why));
    // Not a second attempt: the once-flag has been used, so this returns the stored reason.
    EXPECT_FALSE(l.load(&again));
    // Only the start is compared, since dlerror's own text follows the file name.
    EXPECT_EQ(why.rfind(c.why, 0), 0U) << why;
    EXPECT_EQ(again, why);
    EXPECT_FALSE(l.loaded());
    EXPECT_EQ(l.address(0), nullptr);
    // In each row but the first this file was opened before the failure, so the check covers the
    // closing in open().
    EXPECT_FALSE(tk::libraryMapped(kUnlinked)) << "a failed set left its file mapped";
  }
}

TEST(LazyLibraryDeathTest, ACallThatCannotReportAFailureEndsTheProgramWithTheReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tv::LazyLibrary l("test set", {"libm.so.6"}, {{0, "cos"}});
  // Must come before require(), which reads the file list in its one opening.
  l.setFileForTest(0, kMissing);
  EXPECT_DEATH(l.require(), std::string("test set: cannot open ") + kMissing);
}

}  // namespace
