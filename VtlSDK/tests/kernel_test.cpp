#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/wall_step_clock.h"

TEST(VtlError, TextsOfTheTableAndSystemNumbers) {
  EXPECT_STREQ(vtl_strerror(0), "");
  EXPECT_STREQ(vtl_strerror(-13), "operation timeout");
  EXPECT_STREQ(vtl_strerror(-40), "conn protocol dev unsupport");
  EXPECT_STREQ(vtl_strerror(-1001), "permission denied");
  EXPECT_STREQ(vtl_strerror(-1002), "service occupied");
  EXPECT_EQ(std::string(vtl_strerror(-41)), std::string(strerror(-41)));
  EXPECT_EQ(std::string(vtl_strerror(-1003)), std::string(strerror(-1003)));
  EXPECT_EQ(std::string(vtl_strerror(2)), std::string(strerror(2)));
}

TEST(VtlClock, IntervalsRearmWhenTheClockGoesBack) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  int64_t mark = vtl_steady_ms() + 5000;  // in the future
  EXPECT_EQ(vtl_time_elapsed(&mark, 1000), -1);
  EXPECT_EQ(mark, vtl_steady_ms());
  EXPECT_EQ(vtl_time_elapsed(&mark, 1000), 0);
  clock.advanceMs(999);
  EXPECT_EQ(vtl_time_elapsed(&mark, 1000), 0);
  clock.advanceMs(1);
  EXPECT_EQ(vtl_time_elapsed(&mark, 1000), 1);

  EXPECT_EQ(vtl_time_since(vtl_steady_ms() - 3LL * 86400 * 1000), 259200000);
  EXPECT_EQ(vtl_time_since(vtl_steady_ms() + 10), 2147483647);
  EXPECT_EQ(vtl_time_since(vtl_steady_ms() - (1LL << 32)), 2147483647);
}

TEST(VtlClock, IntervalsRunOnWhenTheWallClockStepsBack) {
  tk::FakeClock base;
  tk::vtl::WallStepClock clock(base);
  tv::ScopedDefaultClock use(clock);
  int64_t since = 0, every = 0;
  vtl_time_mark(&since);
  vtl_time_mark(&every);
  base.advanceMs(400);
  clock.stepWallMs(-3600LL * 1000);       // an hour back
  EXPECT_EQ(vtl_time_since(since), 400);  // not "forever ago"
  EXPECT_EQ(vtl_time_elapsed(&every, 1000), 0);
  base.advanceMs(600);
  EXPECT_EQ(vtl_time_since(since), 1000);
  EXPECT_EQ(vtl_time_elapsed(&every, 1000), 1);
}

TEST(VtlClock, LocalTimeTakesEveryFieldFromTheZone) {
  // A zone 5:30 ahead: minutes must come from local time, not from the epoch seconds.
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "IST-5:30", 1);
  tzset();
  vtl_datetime t;
  vtl_local_time_at(int64_t(1767225600) * 1000000 + 42000, &t);  // 2026-01-01 00:00:00.042 UTC
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 5);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.millisecond, 42);
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(VtlThread, WaitSeesTheEndAndAStuckThreadIsNeverSignalled) {
  static std::atomic<bool> release{false};
  static std::atomic<int> ran{0};
  auto fn = [](void*) -> void* {
    while (!release.load()) vtl_sleep_ms(1);
    ran++;
    return nullptr;
  };
  vtl_thread* t = vtl_thread_create(fn, nullptr, 0, "vtl_test_worker_long_name");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vtl_thread_wait_exit(t, 0), 0);  // returns at once
  EXPECT_EQ(vtl_thread_wait_exit(t, 100), 0);
  // The stop that times out logs and lets go; the process survives and the thread still ends cleanly.
  vtl_thread_stop(t, 50, "wait work thread timeout");
  release = true;
  for (int i = 0; i < 500 && ran.load() == 0; ++i) vtl_sleep_ms(2);
  EXPECT_EQ(ran.load(), 1);

  release = true;
  vtl_thread* quick = vtl_thread_create(fn, nullptr, 0, "quick");
  ASSERT_NE(quick, nullptr);
  EXPECT_EQ(vtl_thread_wait_exit(quick, 2000), 1);
  vtl_thread_free(quick);
}

TEST(VtlThread, CleanupLeftToALateThreadRunsOnlyAfterItsFunctionReturned) {
  static std::atomic<bool> release{false};
  static std::atomic<bool> returned{false};
  static std::atomic<int> cleanedAfterReturn{-1};
  auto fn = [](void*) -> void* {
    while (!release.load()) vtl_sleep_ms(1);
    returned = true;
    return nullptr;
  };
  auto cleanup = [](void*) { cleanedAfterReturn = returned.load() ? 1 : 0; };
  vtl_thread* t = vtl_thread_create(fn, nullptr, 0, "late");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vtl_thread_wait_exit(t, 20), 0);
  vtl_thread_free_after(t, cleanup, nullptr);
  EXPECT_EQ(cleanedAfterReturn.load(), -1);  // not under the running thread
  release = true;
  for (int i = 0; i < 1000 && cleanedAfterReturn.load() == -1; ++i) vtl_sleep_ms(2);
  EXPECT_EQ(cleanedAfterReturn.load(), 1);

  static std::atomic<int> now{0};
  vtl_thread* quick = vtl_thread_create([](void*) -> void* { return nullptr; }, nullptr, 0, "quick");
  ASSERT_NE(quick, nullptr);
  ASSERT_EQ(vtl_thread_wait_exit(quick, 2000), 1);
  vtl_thread_free_after(
      quick, [](void*) { now = 1; }, nullptr);
  EXPECT_EQ(now.load(), 1);  // an ended thread: at once, on the caller
}

TEST(VtlFiles, MkdirRecursiveWithEitherSlashAndBoundedAppend) {
  tk::TempDir dir;
  std::string a = dir.path() + "/one/two/three";
  EXPECT_EQ(vtl_mkdir(a.c_str(), 1), 0);
  struct stat st;
  EXPECT_EQ(stat(a.c_str(), &st), 0);
  std::string b = dir.path() + "\\uno\\dos\\tres";
  EXPECT_EQ(vtl_mkdir(b.c_str(), 1), 0);
  EXPECT_EQ(stat((dir.path() + "/uno/dos/tres").c_str(), &st), 0);
  EXPECT_EQ(vtl_mkdir(a.c_str(), 1), 0);  // existing is no error

  char s[16] = "12345";
  EXPECT_EQ(vtl_strcat_safe(s, 8, "abc"), -1);
  EXPECT_STREQ(s, "12345");
  EXPECT_EQ(vtl_strcat_safe(s, 9, "abc"), 0);
  EXPECT_STREQ(s, "12345abc");

  std::string f = dir.path() + "/data.bin";
  EXPECT_EQ(vtl_file_write(f.c_str(), "wb", "hello", 5), 0);
  char* buf = nullptr;
  int len = 0;
  ASSERT_EQ(vtl_file_read_all(f.c_str(), &buf, &len, 1), 0);
  EXPECT_EQ(len, 6);
  EXPECT_STREQ(buf, "hello");
  VTL_FREE(buf);
  EXPECT_EQ(vtl_file_read_all((dir.path() + "/none").c_str(), &buf, &len, 1), -1);
}

// ---- memory pools

class VtlMemPool : public ::testing::Test {
 protected:
  vtl_mem_pool* pool = vtl_mem_pool_create(1, 0);
  void* alloc(size_t n, int family = 0) { return vtl_mem_pool_alloc(pool, n, family, __FILE__, __LINE__); }
};

TEST_F(VtlMemPool, SizeClasses) {
  // Descriptor pages stay mapped once made; slabs and large blocks must not.
  for (size_t n : {10, 3000}) vtl_mem_pool_free(pool, alloc(n), 0);
  const uint64_t descriptors = vtl_mem_pool_get_info(pool).mapped;
  struct Case {
    size_t request;
    size_t capacity;
  } cases[] = {{1, 64}, {16, 64}, {17, 128}, {2000, 2048}, {2001, 4096}, {32720, 32768}, {32721, 65536}};
  for (const Case& c : cases) {
    void* p = alloc(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vtl_mem_block_capacity(p), c.capacity) << c.request;
    memset(p, 0xA5, c.request);
    EXPECT_EQ(vtl_mem_pool_free(pool, p, 0), 0);
  }
  EXPECT_EQ(vtl_mem_pool_get_info(pool).mapped, descriptors);  // every slab and large block went back
  EXPECT_EQ(vtl_mem_pool_get_info(pool).allocated, 0u);
}

TEST_F(VtlMemPool, EmptySlabIsUnmappedAndSlotsAreReused) {
  void* a = alloc(100);
  void* b = alloc(100);
  uint64_t withSlab = vtl_mem_pool_get_info(pool).mapped;
  EXPECT_GT(withSlab, 0u);
  EXPECT_EQ(vtl_mem_pool_free(pool, a, 0), 0);
  EXPECT_EQ(vtl_mem_pool_get_info(pool).mapped, withSlab);
  void* c = alloc(100);
  EXPECT_EQ(c, a);  // the released slot comes back first
  EXPECT_EQ(vtl_mem_pool_free(pool, b, 0), 0);
  EXPECT_EQ(vtl_mem_pool_free(pool, c, 0), 0);
  EXPECT_LT(vtl_mem_pool_get_info(pool).mapped, withSlab);

  // 65 blocks of one class need a second slab; all come back.
  std::vector<void*> many;
  for (int i = 0; i < 65; ++i) many.push_back(alloc(10));
  for (void* p : many) EXPECT_EQ(vtl_mem_pool_free(pool, p, 0), 0);
  EXPECT_EQ(vtl_mem_pool_get_info(pool).allocated, 0u);
}

TEST_F(VtlMemPool, CheckerRefusesDoubleFreeAndReportsFamilyMismatch) {
  void* keep = alloc(40);
  void* p = alloc(40);
  ASSERT_EQ(vtl_mem_pool_free(pool, p, 0), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vtl_mem_pool_free(pool, p, 0), -1);
  void* q = alloc(40);  // re-uses the slot and the checker entry with a new key
  EXPECT_EQ(q, p);
  EXPECT_EQ(vtl_mem_pool_free(pool, q, 0), 0);
  void* r = alloc(24, 0);
  EXPECT_EQ(vtl_mem_pool_free(pool, r, 1), 0);  // still released
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("free failed, access failed"), std::string::npos) << out;
  EXPECT_NE(out.find("alloc by vtl_malloc/vtl_calloc/vtl_realloc but free by free"), std::string::npos) << out;
  EXPECT_EQ(vtl_mem_pool_get_info(pool).errors, 2u);
  EXPECT_EQ(vtl_mem_pool_free(pool, keep, 0), 0);
}

TEST_F(VtlMemPool, LimitReallocAndReferenceCounts) {
  vtl_mem_pool* limited = vtl_mem_pool_create(1, 100);
  void* a = vtl_mem_pool_alloc(limited, 80, 0, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(vtl_mem_pool_alloc(limited, 30, 0, __FILE__, __LINE__), nullptr);
  void* b = vtl_mem_pool_alloc(limited, 30, 2, __FILE__, __LINE__);  // family 2 is never limited
  EXPECT_NE(b, nullptr);
  vtl_mem_pool_free(limited, a, 0);
  vtl_mem_pool_free(limited, b, 2);

  char* s = static_cast<char*>(vtl_mem_pool_realloc(pool, nullptr, 10, __FILE__, __LINE__));
  memcpy(s, "abcdefghij", 10);
  char* t = static_cast<char*>(vtl_mem_pool_realloc(pool, s, 4, __FILE__, __LINE__));
  EXPECT_EQ(std::string(t, 4), "abcd");
  char* u = static_cast<char*>(vtl_mem_pool_realloc(pool, t, 5000, __FILE__, __LINE__));
  EXPECT_EQ(std::string(u, 4), "abcd");
  vtl_mem_pool_free(pool, u, 0);

  static int destroyed = 0;
  destroyed = 0;
  void* ref = vtl_mem_ref_calloc(
      32, [](void*) { destroyed++; }, __FILE__, __LINE__);
  EXPECT_EQ(vtl_mem_ref_get(ref, __FILE__, __LINE__), ref);
  vtl_mem_ref_put(ref, __FILE__, __LINE__);
  EXPECT_EQ(destroyed, 0);
  vtl_mem_ref_put(ref, __FILE__, __LINE__);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(vtl_mem_pool_get_info(pool).allocated, 0u);
}

TEST(VtlMemGlobal, StatisticsLineAndMonitor) {
  void* p = VTL_MALLOC(100);
  char line[4096];
  vtl_mem_stats(line, sizeof line);
  EXPECT_EQ(std::string(line).rfind("sys_alc=", 0), 0u);
  EXPECT_NE(std::string(line).find("l_alc/s="), std::string::npos);
  char tiny[10];
  vtl_mem_stats(tiny, sizeof tiny);
  EXPECT_EQ(strlen(tiny), 9u);
  VTL_FREE(p);
  vtl_mem_monitor_start();
  vtl_mem_monitor_stop();
}

// ---- logger

class VtlLog : public ::testing::Test {
 protected:
  tk::TempDir dir;
  void TearDown() override { vtl_log_disable_side(1); }
  static int count(const std::string& path) {
    std::ifstream f(path);
    std::string l;
    int n = 0;
    while (std::getline(f, l)) ++n;
    return n;
  }
};

TEST_F(VtlLog, ThresholdsSinksAndHead) {
  tk::FakeClock clock(int64_t(1767225600) * 1000000);
  tv::ScopedDefaultClock use(clock);
  setenv("TZ", "UTC0", 1);
  tzset();
  vtl_log_init_side(1, VTL_LOG_NONE, nullptr, VTL_LOG_INFO);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vtl_log_write(1, VTL_LOG_DEBUG, "a/b.cpp", 1, "dropped"), 0);
  EXPECT_GT(vtl_log_write(1, VTL_LOG_INFO, "src\\dir\\worker", 88, "x=%d", 5), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ADK: 00:00:00.000 info: worker(88): x=5\n");

  static std::string seen;
  seen.clear();
  vtl_log_set_output(1, VTL_LOG_DEBUG, dir.path().c_str(), VTL_LOG_NONE);
  vtl_log_set_callback(1, VTL_LOG_WARNING, [](int, const char* l, int n) {
    seen.assign(l, size_t(n));
    return 77;
  });
  EXPECT_EQ(vtl_log_write(1, VTL_LOG_ERROR, "plain", 3, "late"), 77);
  EXPECT_EQ(seen, "ADK: 00:00:00.000 error: plain(3): late\n");
  clock.advanceMs(86400000 - 1);
  vtl_log_write(1, VTL_LOG_DEBUG, "plain", 4, "last of day");
  clock.advanceMs(1);
  vtl_log_write(1, VTL_LOG_DEBUG, "plain", 5, "first of day");
  EXPECT_EQ(count(dir.path() + "/2026-01-01.txt"), 2);
  EXPECT_EQ(count(dir.path() + "/2026-01-02.txt"), 1);

  vtl_log_set_callback(1, VTL_LOG_WARNING, nullptr);
  seen.clear();
  EXPECT_NE(vtl_log_write(1, VTL_LOG_ERROR, "plain", 6, "no callback"), 77);
  EXPECT_TRUE(seen.empty());

  std::string big(10000, 'x');
  vtl_log_set_callback(1, VTL_LOG_ALL, [](int, const char* l, int n) {
    seen.assign(l, size_t(n));
    return n;
  });
  EXPECT_EQ(vtl_log_write(1, VTL_LOG_ERROR, "plain", 7, "%s", big.c_str()), 4095);
  EXPECT_EQ(seen.back(), '\n');
  unsetenv("TZ");
  tzset();
}
