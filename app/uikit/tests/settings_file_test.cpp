// The servers settings file as a feature reads it: no file keeps the built-in values; a file that is no JSON
// object, is nested past the JSON reader's own limit or is larger than any settings file is refused with its path.
#include "app/uikit/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testkit/core/temp_dir.h"

namespace {

TEST(SettingsFile, AFileThatCannotBeOneObjectIsRefusedWithItsPathAndNothingEndsTheRead) {
  tk::TempDir dir;
  Json::Value root;
  std::string error;
  EXPECT_TRUE(tv::uikit::readSettingsFile(dir.file("none.json"), root, error));
  EXPECT_TRUE(root.isNull());
  EXPECT_TRUE(tv::uikit::readSettingsFile("", root, error));

  const std::string path = dir.file("servers.json");
  std::ofstream(path) << R"({"cloudHost": "127.0.0.9"})";
  ASSERT_TRUE(tv::uikit::readSettingsFile(path, root, error));
  EXPECT_EQ(root["cloudHost"].asString(), "127.0.0.9");

  const struct {
    std::string name, text, error;
  } cases[] = {
      {"an array", "[1]", "not a JSON object"},
      {"cut short", R"({"cloudHost": "127.)", "not a JSON object"},
      {"1001 deep", R"({"cloudHost": )" + std::string(1001, '[') + std::string(1001, ']') + "}", "not a JSON object"},
      {"past 1 MB", R"({"cloudHost": ")" + std::string(1 << 20, 'x') + "\"}", "larger than 1 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::trunc) << c.text;
    error.clear();
    EXPECT_FALSE(tv::uikit::readSettingsFile(path, root, error));
    EXPECT_EQ(error, path + ": " + c.error);
    EXPECT_TRUE(root.isNull());
  }
}

}  // namespace
