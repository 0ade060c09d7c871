// The look checks every journey's run is held to: each shot of a run folder (a view tree beside its screen
// picture) with a cut label or a text over another view's picture is told by name, once per failure.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/uikit/shot_checks.h"

namespace {

namespace ck = tk::checks;

std::string tree(const std::string& views) {
  return R"({"screen": {"width": 375, "height": 667}, "orientation": "portrait", "language": "en", "debug": false,
             "page": {"controller": "HVSettingViewController"},
             "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [)" +
         views + "]}]}";
}

std::string text(const std::string& t, const std::string& frame, const std::string& more = "") {
  return R"({"class": "UILabel", "id": 3, "frame": )" + frame + R"(, "text": ")" + t + R"(", "textFrame": )" + frame +
         more + "}";
}

std::string picture(const std::string& image, const std::string& frame) {
  return R"({"class": "UIImageView", "id": 2, "frame": )" + frame + R"(, "image": ")" + image +
         R"(", "draws": "image", "pictureFrame": )" + frame + "}";
}

// A shot as the steps driver leaves it: NAME.json and, unless `withPicture` is false, NAME.png.
void shoot(const tk::TempDir& dir, const std::string& name, const std::string& views, bool withPicture = true) {
  std::ofstream(dir.file(name + ".json")) << tree(views);
  if (!withPicture) return;
  ck::Picture screen;
  screen.width = 2;
  screen.height = 2;
  screen.rgb.assign(12, 255);
  ASSERT_TRUE(ck::writePNG(dir.file(name + ".png"), screen));
}

TEST(JourneyLook, EveryShotOfTheRunIsHeldToTheCutLabelAndTextOverPictureChecks) {
  tk::TempDir dir;
  shoot(dir, "b-clean", picture("icon", "[20, 100, 20, 20]") + "," + text("Settings", "[50, 100, 200, 20]"));
  shoot(dir, "c-over",
        picture("arrow_right", "[330, 100, 20, 20]") + "," + text("A very long device name", "[20, 100, 320, 20]"));
  shoot(dir, "a-cut", text("Enter a valid phone number", "[10, 100, 100, 20]", R"(, "truncated": true)"));
  // A JSON file with no screen picture is not a shot (the world's records lie beside the shots).
  shoot(dir, "d-record", text("Not a shot", "[10, 100, 100, 20]", R"(, "truncated": true)"), false);

  EXPECT_EQ(tk::shotLookFailures(dir.path()),
            "a-cut: cutLabel: the label \"Enter a valid phone number\" (UILabel) cuts its text short on "
            "HVSettingViewController\n"
            "c-over: textOverPicture: the text \"A very long device name\" (UILabel) at (20, 100, 320 x 20) lies over "
            "the picture of UIImageView showing arrow_right at (330, 100, 20 x 20) on HVSettingViewController\n");
}

TEST(JourneyLook, ARunThatLeftNoShotsHasNothingToTell) {
  tk::TempDir dir;
  EXPECT_EQ(tk::shotLookFailures(dir.path()), "");
  EXPECT_EQ(tk::shotLookFailures(dir.file("missing")), "");
}

}  // namespace
