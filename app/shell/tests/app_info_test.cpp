// The application's own information, which the build writes beside its programs: the about page and the
// feedback form read the version and build from it.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/bundle.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

class AppInfoTest : public tk::FoundationTest {};

TEST_F(AppInfoTest, VersionAndBuildComeFromTheBuild) {
  NSBundle& b = NSBundle::mainBundle();
  EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleShortVersionString").asString(), "1.0.0");
  const std::string build = b.objectForInfoDictionaryKey("CFBundleVersion").asString();
  ASSERT_FALSE(build.empty());
  EXPECT_EQ(build.find_first_not_of("0123456789"), std::string::npos) << build;
  EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleDisplayName").asString(), "Tollivane");
}

}  // namespace
