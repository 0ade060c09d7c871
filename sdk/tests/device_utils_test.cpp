// The device helper's small utilities: whole-text patterns, times of day, temporary paths and the
// device-number log.
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/foundation/sandbox.h"
#include "sdk/QLKNimbrelNetworkGeneralHelper.h"
#include "sdk/tests/facade_rig.h"

namespace {

QLKNimbrelNetworkGeneralHelper& helper() {
  return QLKNimbrelNetworkGeneralHelper::shareQLKNimbrelNetworkGeneralHelper();
}

TEST(DeviceUtils, PatternsMatchTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Case c : {Case{"^[a-zA-Z0-9]+$", "Ab12", true}, Case{"^[a-zA-Z0-9]+$", "Ab 12", false},
                       Case{"[1-9][0-9]{0,9}", "361", true}, Case{"[1-9][0-9]{0,9}", "0361", false},
                       Case{"[0-9]", "a1", false}, Case{"(", "(", false}})
    EXPECT_EQ(helper().judgeLegalWithPredicateString(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(DeviceUtils, TimesOfDayAndTemporaryPaths) {
  ftest::prepareProcess();  // the time zone is pinned
  auto d = helper().strHoursConvertDateHours("08:30");
  ASSERT_TRUE(d);
  EXPECT_EQ(helper().DateHoursConvertStrHours(*d), "08:30");
  EXPECT_FALSE(helper().strHoursConvertDateHours("25:00"));
  EXPECT_FALSE(helper().strHoursConvertDateHours("8h30"));
  EXPECT_EQ(helper().getAppTempPath(), tv::sandbox::tmp());
  const std::string video = helper().getRandomVideoTempLocalPath();
  EXPECT_EQ(video.rfind(tv::sandbox::tmp() + "/", 0), 0u);
  EXPECT_EQ(video.substr(video.size() - 4), ".mp4");
  EXPECT_EQ(helper().getDocumentpathAtFileName("a.txt"), tv::sandbox::documents() + "/a.txt");
}

TEST(DeviceUtils, TheNumberLogListsEachNumberOnceWhileTheLogWriterHasItOpen) {
  ftest::prepareProcess();
  const std::string log = tv::sandbox::documents() + "/nbrnumber.md";
  std::filesystem::create_directories(tv::sandbox::documents());
  std::filesystem::remove(log);
  EXPECT_EQ(helper().nbrNumberWithLog(), "");
  helper().writeNbrNumberHandleDataToFile("A361", 4);  // no log open: nothing written
  EXPECT_FALSE(std::filesystem::exists(log));

  ASSERT_TRUE(QLKNimbrelNetworkGeneralHelper::openNbrNumberLog());
  helper().writeNbrNumberHandleDataToFile("A361", 4);
  helper().writeNbrNumberHandleDataToFile("a361", 4);   // listed, letter case aside
  helper().writeNbrNumberHandleDataToFile("A36", 4);    // a prefix of a listed number is another number
  helper().writeNbrNumberHandleDataToFile("B1|C2", 4);  // would write two entries
  helper().writeDataToFile("XYZ9", 4);                  // handed to a background queue
  helper().writeDataToFile("Q1", 2);                    // no log of that type here
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!helper().checkNbrNumberIsInNbrNumbers("xyz9") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  QLKNimbrelNetworkGeneralHelper::closeNbrNumberLog();
  EXPECT_EQ(helper().nbrNumberWithLog(), "A361|A36|XYZ9|");
  EXPECT_TRUE(helper().checkNbrNumberIsInNbrNumbers("A36"));
  EXPECT_FALSE(helper().checkNbrNumberIsInNbrNumbers("A3"));
  EXPECT_FALSE(helper().checkNbrNumberIsInNbrNumbers(""));
  std::filesystem::remove(log);
}

}  // namespace
