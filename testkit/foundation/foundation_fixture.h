// A clean foundation layer for each test: a fresh sandbox folder, fresh user defaults, notification centre
// and pasteboard, pinned language, time zone and locale, the bundle pinned to the source tree's resources/,
// and the main run loop on a virtual clock (also installed as the process's default clock) with nothing
// pending. Use FoundationTest as a gtest fixture, or FoundationScope where a fixture does not fit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/run_loop.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

namespace tk {

// The source tree's resources/ by its absolute path: a path built from __FILE__ is relative to the build folder,
// so it finds nothing from a run started anywhere else.
std::string sourceResources();

class FoundationScope {
 public:
  // Pinned settings a test starts with.
  static constexpr const char* kLanguage = "en";
  static constexpr const char* kTimeZone = "Asia/Shanghai";
  static constexpr const char* kLocale = "en_US";

  FoundationScope();
  ~FoundationScope();
  FoundationScope(const FoundationScope&) = delete;
  FoundationScope& operator=(const FoundationScope&) = delete;

  FakeClock& clock() { return clock_; }
  tv::RunLoop& loop() { return tv::RunLoop::main(); }
  // The sandbox root of this test (TOLLIVANE_HOME for the code under test).
  const std::string& home() const { return home_; }
  // A scratch folder outside the sandbox (for bundles and other fixtures).
  std::string scratch(const std::string& name) const;
  // Makes an empty scratch folder the application's bundle and returns its path; writeBundleFile fills it.
  std::string useScratchBundle();
  void writeBundleFile(const std::string& relativePath, const std::string& contents);

  void setLanguage(const std::string& language);
  // The phone set to `language` ("en", "zh-Hans", "zh-Hant") as the application sees it: its string tables,
  // a locale of that language, and the user setting "languages" the shell stores at launch.
  void usePhoneLanguage(const std::string& language);
  void setTimeZone(const std::string& name);
  void setLocale(const std::string& identifier);

  // Drivers of the main loop (see RunLoop).
  size_t runUntilIdle() { return loop().runUntilIdle(); }
  void runForMs(int64_t ms) { loop().runFor(ms * 1000); }
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) {
    return loop().runUntil(done, limitMs * 1000);
  }
  // Simulates a restart of the process for the layer's singletons: pending user defaults are written, and
  // what is held in memory (defaults, bundle tables, observers, pasteboard) is dropped and read again from
  // the sandbox and the bundle.
  void restart();

 private:
  FakeClock clock_;
  TempDir dir_;
  std::string home_;
  std::string bundle_;
};

class FoundationTest : public ::testing::Test {
 protected:
  FoundationScope& foundation() { return scope_; }
  FakeClock& clock() { return scope_.clock(); }
  tv::RunLoop& loop() { return scope_.loop(); }
  size_t runUntilIdle() { return scope_.runUntilIdle(); }
  void runForMs(int64_t ms) { scope_.runForMs(ms); }
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) { return scope_.runUntil(done, limitMs); }

 private:
  FoundationScope scope_;
};

}  // namespace tk
