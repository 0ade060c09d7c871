// The bench kit's bundle check: a bench draws only from a bundle whose picture table and English strings can be
// read, and knows when a page asked for a picture the bundle lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/environment.h"
#include "platform/uikit/image.h"
#include "platform/uikit/pictures.h"
#include "testkit/uikit/bench_pictures.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class BenchBundleTest : public tk::UIKitTest {};

TEST_F(BenchBundleTest, UsableOnlyWhenItsPictureTableAndStringsCanBeRead) {
  const std::string table = "pictures.table", strings = "en.lproj/Localizable.strings";
  struct Case {
    const char* what;
    bool folder;
    std::vector<std::pair<std::string, std::string>> files;  // path in the bundle, contents
    bool usable;
  };
  const Case cases[] = {
      {"no folder", false, {}, false},
      {"an empty folder", true, {}, false},
      {"picture table only", true, {{table, "dot 4x4 circle\n"}}, false},
      {"strings only", true, {{strings, "\"k\" = \"v\";\n"}}, false},
      {"both, the table empty", true, {{table, ""}, {strings, "\"k\" = \"v\";\n"}}, false},
      {"both", true, {{table, "dot 4x4 circle\n"}, {strings, "\"k\" = \"v\";\n"}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string bundle = foundation().scratch("case-" + std::to_string(n++)) + "/bundle";
    if (c.folder) std::filesystem::create_directories(bundle + "/en.lproj");
    for (const auto& [path, contents] : c.files) std::ofstream(bundle + "/" + path, std::ios::binary) << contents;
    EXPECT_EQ(tk::useBenchBundle(bundle), c.usable) << c.what;
  }
  EXPECT_TRUE(tk::useBenchBundle()) << "the source tree's bundle";
}

TEST_F(BenchBundleTest, APictureTheBundleLacksIsReported) {
  allowMissingPictures();  // asks for a name no bundle has, on purpose
  ASSERT_TRUE(tk::useBenchBundle());
  const auto names = tv::tablePictureNames();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(UIImage::imageNamed(names.front()));
  EXPECT_TRUE(tk::benchPicturesFound());
  EXPECT_FALSE(UIImage::imageNamed("no_such_picture"));
  EXPECT_FALSE(tk::benchPicturesFound());
}

}  // namespace
