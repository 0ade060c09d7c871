// The demo-steps kit's video checks on a run folder laid out as the demo leaves it: two devices' clips in the
// world folder, and shots whose video view pictures are frames of them (stretched to a view's size, as drawn).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/world/world_media.h"

namespace {

class ShotChecks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tk::TempDir;
    std::filesystem::create_directories(dir_->path() + "/shots/world");
    made_ = tk::world::makeClip(clip("AB100001"), "Front door", false) &&
            tk::world::makeClip(clip("AB100002"), "Back yard", false);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!made_) GTEST_SKIP() << "ffmpeg could not make the clips";
    run.shots = dir_->path() + "/shots";
  }
  static std::string clip(const std::string& number) { return dir_->path() + "/shots/world/" + number + ".h264"; }

  // Shot `name` with one video view whose picture is frame `frame` of `number`'s clip (-1: a black picture).
  void shot(const std::string& name, const std::string& number, int frame) {
    const std::string png = name + ".video0.png";
    const std::string source = frame < 0 ? "-f lavfi -i color=black:size=375x254" : "-f h264 -i '" + clip(number) + "'";
    const std::string command = "ffmpeg -nostdin -v error -y " + source + " -vf \"select=eq(n\\," +
                                std::to_string(frame < 0 ? 0 : frame) + "),scale=375:254\" -frames:v 1 '" + run.shots +
                                "/" + png + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ofstream(run.shots + "/" + name + ".json")
        << R"({"windows": [{"class": "UIWindow", "subviews": [{"class": "MyUIView", "video": true, "picture": ")" << png
        << R"("}]}]})";
  }

  tk::DemoRun run;
  static tk::TempDir* dir_;
  static bool made_;
};
tk::TempDir* ShotChecks::dir_ = nullptr;
bool ShotChecks::made_ = false;

TEST_F(ShotChecks, AMovingPictureOfTheDevicesClipHolds) {
  shot("a", "AB100001", 10);
  shot("b", "AB100001", 60);
  EXPECT_EQ(tk::videoMovesWithClip(run, "a", "b", "AB100001"), "");
  EXPECT_EQ(tk::shotVideoPictures(run.shots + "/a.json"), std::vector<std::string>{run.shots + "/a.video0.png"});
}

TEST_F(ShotChecks, AFrozenWrongBlackOrMissingPictureIsTold) {
  shot("still", "AB100001", 10);
  shot("other", "AB100002", 10);
  shot("other_later", "AB100002", 60);
  shot("black", "", -1);
  std::ofstream(run.shots + "/none.json") << R"({"windows": [{"class": "UIWindow"}]})";
  const struct {
    const char *first, *later, *number, *said;
  } cases[] = {
      {"still", "still", "AB100001", "did not move"},           {"other", "other_later", "AB100001", "is closer to"},
      {"black", "still", "AB100001", "from the closest frame"}, {"none", "still", "AB100001", "shows 0 video views"},
      {"still", "still", "AB100009", "no clip for AB100009"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.later);
    const std::string why = tk::videoMovesWithClip(run, c.first, c.later, c.number);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
}

}  // namespace
