#include "platform/foundation/user_defaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

class UserDefaultsTest : public tk::FoundationTest {
 protected:
  NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
  std::string file() { return tv::sandbox::preferences() + "/user-defaults.json"; }
  void writeRaw(const std::string& text) { std::ofstream(file(), std::ios::binary | std::ios::trunc) << text; }
};

TEST_F(UserDefaultsTest, AbsentValuesReadAsThePlatformDefaults) {
  EXPECT_TRUE(defaults().objectForKey("netCon").isNull());
  EXPECT_FALSE(defaults().boolForKey("netCon"));
  EXPECT_EQ(defaults().integerForKey("kMtuValue"), 0);
  EXPECT_EQ(defaults().doubleForKey("x"), 0.0);
  EXPECT_EQ(defaults().stringForKey("languages"), "");
  EXPECT_TRUE(defaults().arrayForKey("list").isNull());
  EXPECT_TRUE(defaults().dictionaryForKey("DeviceParamInfo-0-A1").isNull());
  defaults().registerDefaults([] {
    Json::Value d;
    d["kMtuValue"] = 1400;
    return d;
  }());
  EXPECT_EQ(defaults().integerForKey("kMtuValue"), 1400);
  defaults().setInteger(1200, "kMtuValue");
  EXPECT_EQ(defaults().integerForKey("kMtuValue"), 1200);
  defaults().removeObjectForKey("kMtuValue");
  EXPECT_EQ(defaults().integerForKey("kMtuValue"), 1400) << "the registered default shows again";
}

TEST_F(UserDefaultsTest, TypedGettersConvertAsThePlatformDoes) {
  struct Case {
    Json::Value stored;
    bool asBool;
    long asInteger;
    double asDouble;
    std::string asString;
  };
  const Case cases[] = {
      {Json::Value(true), true, 1, 1.0, "1"},
      {Json::Value(false), false, 0, 0.0, "0"},
      {Json::Value(7), true, 7, 7.0, "7"},
      {Json::Value(0), false, 0, 0.0, "0"},
      {Json::Value(2.5), true, 2, 2.5, "2.5"},
      {Json::Value(0.1), true, 0, 0.1, "0.1"},
      {Json::Value("YES"), true, 0, 0.0, "YES"},
      {Json::Value("true"), true, 0, 0.0, "true"},
      {Json::Value("no"), false, 0, 0.0, "no"},
      {Json::Value(" 12abc"), true, 12, 12.0, " 12abc"},
      {Json::Value("-0.0"), false, 0, -0.0, "-0.0"},
      {Json::Value("003"), true, 3, 3.0, "003"},
      {Json::Value("0x1A"), false, 0, 0.0, "0x1A"},
      {Json::Value("1e3"), true, 1, 1000.0, "1e3"},
      {Json::Value(Json::arrayValue), false, 0, 0.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStyledString());
    defaults().setObject(c.stored, "k");
    EXPECT_EQ(defaults().boolForKey("k"), c.asBool);
    EXPECT_EQ(defaults().integerForKey("k"), c.asInteger);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("k"), c.asDouble);
    EXPECT_EQ(defaults().stringForKey("k"), c.asString);
  }
  defaults().setObject(Json::Value(), "k");  // setting nil removes
  EXPECT_TRUE(defaults().objectForKey("k").isNull());
}

TEST_F(UserDefaultsTest, ValuesSurviveARestartAndTheFileIsOwnerOnlyJson) {
  Json::Value params;
  params["bSupportHVCloud"] = 1;
  params["alarmTime0SE"] = "08:00-20:59";
  defaults().setObject(params, "DeviceParamInfo-0-A12345");
  defaults().setBool(true, "UserLoginStatus");
  defaults().setObject("zh-Hans", "languages");
  ASSERT_TRUE(defaults().synchronize());

  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  foundation().restart();
  EXPECT_TRUE(defaults().boolForKey("UserLoginStatus"));
  EXPECT_EQ(defaults().stringForKey("languages"), "zh-Hans");
  EXPECT_EQ(defaults().dictionaryForKey("DeviceParamInfo-0-A12345")["alarmTime0SE"].asString(), "08:00-20:59");
}

TEST_F(UserDefaultsTest, ChangesSurviveARealProcessExitWithoutSynchronize) {
  // A fresh process (the test program started again) writes without synchronising and exits normally.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // (The child runs this test from its start again: it must not replace the parent's folder.)
  ::setenv("TOLLIVANE_TEST_PARENT_HOME", foundation().home().c_str(), 0);
  EXPECT_EXIT(
      {
        std::string ownScratch = std::filesystem::path(foundation().home()).parent_path().string();
        tv::Environment::setSandboxRoot(std::getenv("TOLLIVANE_TEST_PARENT_HOME"));
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::standardUserDefaults().setObject("written by the child", "languages");
        NSUserDefaults::standardUserDefaults().setBool(true, "UserLoginStatus");
        std::error_code ec;
        std::filesystem::remove_all(ownScratch, ec);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("TOLLIVANE_TEST_PARENT_HOME");
  foundation().restart();
  EXPECT_EQ(defaults().stringForKey("languages"), "written by the child");
  EXPECT_TRUE(defaults().boolForKey("UserLoginStatus"));
}

TEST_F(UserDefaultsTest, ChangesWithoutSynchronizeAreWrittenSoonAfter) {
  defaults().setObject("host.example", "deviceService");  // the screens often skip synchronize
  // The write happens on a background queue; wait for it without sleeping on time-outs.
  ASSERT_TRUE(runUntil([&] {
    auto text = tv::readFile(file());
    return text && text->find("host.example") != std::string::npos;
  }));
  foundation().restart();
  EXPECT_EQ(defaults().stringForKey("deviceService"), "host.example");
}

TEST_F(UserDefaultsTest, SynchronizeOnTheMainThreadHasTheFileInPlaceWhenItReturns) {
  tv::RunLoop::main().runUntilIdle();  // this thread is the main loop's
  ASSERT_TRUE(tv::RunLoop::main().isMainThread());
  defaults().setObject("host.example", "deviceService");
  ASSERT_TRUE(defaults().synchronize());
  auto text = tv::readFile(file());
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("host.example"), std::string::npos);
}

TEST_F(UserDefaultsTest, ADamagedFileIsMovedAsideReportedAndTheNextWriteIsKept) {
  // Past the reader's own nesting limit (where it throws) and past the file's size bound, a settings file is
  // damaged too: the start goes on.
  std::string deep = "{\"languages\":";
  for (int i = 0; i < 1001; ++i) deep += "[";
  deep += std::string(1001, ']') + "}";
  const std::string huge =
      "{\"languages\":\"en\",\"cache\":\"" + std::string(NSUserDefaults::kMaxFileBytes, 'x') + "\"}";
  const std::string damaged[] = {"{\"languages\": \"en\", ", "[1,2,3]", "\xff\xfe garbage", "{} trailing", deep, huge};
  for (const auto& text : damaged) {
    SCOPED_TRACE(text.substr(0, 40));
    foundation().restart();
    writeRaw(text);
    for (const auto& name : NSFileManager::defaultManager().contentsOfDirectoryAtPath(tv::sandbox::preferences()))
      if (name != "user-defaults.json")
        NSFileManager::defaultManager().removeItemAtPath(tv::sandbox::preferences() + "/" + name);
    foundation().restart();

    testing::internal::CaptureStderr();
    EXPECT_TRUE(defaults().objectForKey("languages").isNull());  // the start goes on with an empty store
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("damaged settings file moved to"), std::string::npos) << log;

    auto names = NSFileManager::defaultManager().contentsOfDirectoryAtPath(tv::sandbox::preferences());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("user-defaults.json.damaged-", 0), 0u) << names[0];
    EXPECT_TRUE(*tv::readFile(tv::sandbox::preferences() + "/" + names[0]) == text) << "kept for inspection";

    defaults().setObject("zh-Hant", "languages");
    ASSERT_TRUE(defaults().synchronize());
    foundation().restart();
    EXPECT_EQ(defaults().stringForKey("languages"), "zh-Hant");
  }
}

// Damaged files set aside in one millisecond (the test's clock stands still) each keep a name of their own: none
// takes another's name and replaces the copy kept there.
TEST_F(UserDefaultsTest, FilesSetAsideInTheSameMillisecondAreAllKept) {
  const int64_t ms = clock().nowMs();
  std::multiset<std::string> damaged;
  for (int i = 0; i < 12; ++i) {
    const std::string text = "{\"copy\": " + std::to_string(i) + ", ";
    damaged.insert(text);
    foundation().restart();
    writeRaw(text);
    foundation().restart();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(defaults().objectForKey("copy").isNull());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("damaged settings file moved to"), std::string::npos) << log;
  }
  ASSERT_EQ(clock().nowMs(), ms);
  std::multiset<std::string> kept;
  for (const auto& name : NSFileManager::defaultManager().contentsOfDirectoryAtPath(tv::sandbox::preferences()))
    if (name.rfind("user-defaults.json.damaged-", 0) == 0)
      kept.insert(tv::readFile(tv::sandbox::preferences() + "/" + name).value_or(""));
  EXPECT_EQ(kept, damaged);
}

// A write never makes the file larger than the next start reads: the value that would is not stored, the store
// and its file keep what they had, and the next start reads them all.
TEST_F(UserDefaultsTest, AValueThatWouldMakeTheFileTooLargeIsNotStored) {
  defaults().setObject("u1", "user");
  const std::string half(NSUserDefaults::kMaxFileBytes / 2, 'x');
  defaults().setObject(half, "cacheA");
  testing::internal::CaptureStderr();
  defaults().setObject(half, "cacheB");  // with cacheA, a few bytes past the bound
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("not stored: the settings file would pass"), std::string::npos) << log;
  EXPECT_TRUE(defaults().objectForKey("cacheB").isNull());
  // Replacing a value counts what it replaces: a smaller one in cacheA's place fits, then cacheB does.
  defaults().setObject("small", "cacheA");
  defaults().setObject(half, "cacheB");
  EXPECT_EQ(defaults().stringForKey("cacheB").size(), half.size());
  // Removed values make room too.
  defaults().removeObjectForKey("cacheB");
  defaults().setObject(half, "cacheC");
  ASSERT_TRUE(defaults().synchronize());
  EXPECT_LE(std::filesystem::file_size(file()), NSUserDefaults::kMaxFileBytes);
  foundation().restart();
  testing::internal::CaptureStderr();
  EXPECT_EQ(defaults().stringForKey("user"), "u1");
  EXPECT_EQ(defaults().stringForKey("cacheC").size(), half.size());
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
}

// The keys the application keeps through a damaged file (its login) come back when the file is set aside, whether
// it was cut short or grew past the size the start reads; the next write puts them in a good file.
TEST_F(UserDefaultsTest, AFileSetAsideKeepsTheKeysAskedToBeKept) {
  const std::string cut = "{\"user\":\"u1\",\"UserLoginStatus\":tr";
  const std::string oversized =
      "{\"user\":\"u1\",\"cache\":\"" + std::string(NSUserDefaults::kMaxFileBytes, 'x') + "\"}";
  for (const auto& damage : {cut, oversized}) {
    SCOPED_TRACE(damage.substr(0, 40));
    foundation().restart();
    defaults().keepThroughDamage({"user", "UserLoginStatus", "UserToken"});
    defaults().setObject("u1", "user");
    defaults().setBool(true, "UserLoginStatus");
    defaults().setObject("tok", "UserToken");
    defaults().setObject("en", "languages");  // not kept
    ASSERT_TRUE(defaults().synchronize());
    foundation().restart();
    writeRaw(damage);
    testing::internal::CaptureStderr();
    EXPECT_EQ(defaults().stringForKey("user"), "u1");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("damaged settings file moved to"), std::string::npos) << log;
    EXPECT_NE(log.find("3 kept settings taken back"), std::string::npos) << log;
    EXPECT_TRUE(defaults().boolForKey("UserLoginStatus"));
    EXPECT_EQ(defaults().stringForKey("UserToken"), "tok");
    EXPECT_TRUE(defaults().objectForKey("languages").isNull()) << "only the kept keys come back";
    ASSERT_TRUE(defaults().synchronize());
    foundation().restart();
    EXPECT_EQ(defaults().stringForKey("user"), "u1") << "written to a good file";
    const std::string onDisk = *tv::readFile(file());
    EXPECT_NE(onDisk.find("\"UserToken\""), std::string::npos);
  }
}

// A folder or a FIFO in the settings file's place is set aside as a damaged file is: the start goes on at once (a
// FIFO's open would wait for a writer for good), the kept keys come back, and the next write lands in a good file.
TEST_F(UserDefaultsTest, AFolderOrAFifoInTheFilesPlaceIsSetAsideKeepingTheKeptKeys) {
  for (const bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    foundation().restart();
    defaults().keepThroughDamage({"user"});
    defaults().setObject("u1", "user");
    defaults().setObject("en", "languages");  // not kept
    ASSERT_TRUE(defaults().synchronize());
    foundation().restart();
    ASSERT_EQ(::unlink(file().c_str()), 0);
    ASSERT_EQ(fifo ? ::mkfifo(file().c_str(), 0600) : ::mkdir(file().c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    // The start reads on a thread of its own, so one that waits on the FIFO fails the test (and is let go) instead
    // of holding it.
    std::promise<std::string> user;
    std::future<std::string> read = user.get_future();
    std::thread start([&] { user.set_value(defaults().stringForKey("user")); });
    const bool went = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!went) {
      const int writer = ::open(file().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    start.join();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(went) << "the start waited on what stands in the settings file's place";
    EXPECT_EQ(read.get(), "u1") << log;
    EXPECT_NE(log.find("damaged settings file moved to"), std::string::npos) << log;
    EXPECT_TRUE(defaults().objectForKey("languages").isNull()) << "only the kept keys come back";
    bool setAside = false;
    for (const auto& name : NSFileManager::defaultManager().contentsOfDirectoryAtPath(tv::sandbox::preferences()))
      setAside = setAside || name.rfind("user-defaults.json.damaged-", 0) == 0;
    EXPECT_TRUE(setAside) << "kept for inspection";
    ASSERT_TRUE(defaults().synchronize());
    foundation().restart();
    EXPECT_EQ(defaults().stringForKey("user"), "u1") << "written to a good file";
    EXPECT_NE(tv::readFile(file()).value_or("").find("\"u1\""), std::string::npos);
  }
}

TEST_F(UserDefaultsTest, AFailedWriteIsReportedAndRetriedNotLost) {
  defaults().setObject("v1", "k");
  ASSERT_TRUE(defaults().synchronize());
  // Put a file where the folder was: the write fails, says so, and the change stays pending.
  std::string prefs = tv::sandbox::preferences();
  ASSERT_EQ(::rename(prefs.c_str(), (prefs + ".away").c_str()), 0);
  ASSERT_TRUE(tv::writeFileAtomically(prefs, "not a folder"));
  defaults().setObject("v2", "k");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(defaults().synchronize());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("cannot write"), std::string::npos);
  EXPECT_EQ(defaults().stringForKey("k"), "v2");
  ASSERT_EQ(::unlink(prefs.c_str()), 0);
  ASSERT_EQ(::rename((prefs + ".away").c_str(), prefs.c_str()), 0);
  EXPECT_TRUE(defaults().synchronize());
  foundation().restart();
  EXPECT_EQ(defaults().stringForKey("k"), "v2");
}

TEST_F(UserDefaultsTest, AValueSetOverOneThatComparesEqualButIsWrittenDifferentlyReachesTheFile) {
  // A value set as it is stored is not written again; these pairs compare equal in jsoncpp's own sense or read
  // alike, yet the file must hold the second.
  auto parse = [](const std::string& text) { return safe::parse(text).value_or(Json::Value()); };
  auto written = [](const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"0.0", "-0.0"},
      {"-0.0", "0.0"},
      {"1", "1.0"},
      {"1.0", "1"},
      {"true", "1"},
      {"1", "true"},
      {"\"1\"", "1"},
      {"[]", "{}"},
      {"{\"a\":0.0}", "{\"a\":-0.0}"},
      {"[[1, 0.0]]", "[[1, -0.0]]"},
      {"{\"a\":[1]}", "{\"a\":[1.0]}"},
  };
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(first + " then " + second);
    const std::string key = "k" + first;  // a key of its own, so no case starts from the one before
    defaults().setObject(parse(first), key);
    ASSERT_TRUE(defaults().synchronize());
    defaults().setObject(parse(second), key);
    ASSERT_TRUE(defaults().synchronize());
    foundation().restart();
    EXPECT_EQ(written(defaults().objectForKey(key)), written(parse(second)));
  }
}

TEST_F(UserDefaultsTest, EachTestStartsWithAnEmptyStoreInItsOwnSandbox) {
  EXPECT_EQ(defaults().filePath().rfind(foundation().home(), 0), 0u);
  EXPECT_TRUE(defaults().dictionaryRepresentation().empty());
}

}  // namespace
