#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/QLKImageHelper.h"
#include "platform/foundation/sandbox.h"
#include "testkit/foundation/foundation_fixture.h"

namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> png(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::vector<uint8_t> out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* c, const unsigned char* d, unsigned int n) {
        static_cast<std::vector<uint8_t>*>(c)->insert(static_cast<std::vector<uint8_t>*>(c)->end(), d, d + n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

std::pair<int, int> sizeOf(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  std::pair<int, int> r{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) r = {0, 0};
  cairo_surface_destroy(s);
  return r;
}

class ImageStoreTest : public tk::FoundationTest {
 protected:
  QLKImageHelper& store() { return QLKImageHelper::shareQlkImageHelper(); }
  std::string folder() { return tv::sandbox::documents() + "/imageFold"; }
};
}  // namespace

TEST_F(ImageStoreTest, StoresPicturesAsPngAtTheirOwnOrAGivenSize) {
  EXPECT_EQ(store().writeImageToLocal(png(4, 3), "AB123"), 1);
  EXPECT_EQ(store().getImagePahtFromFold("AB123"), folder() + "/AB123");
  EXPECT_EQ(sizeOf(folder() + "/AB123"), std::make_pair(4, 3));
  EXPECT_EQ(store().saveImageDate(png(2, 2), "adImage0", 16, 9), 1);
  EXPECT_EQ(sizeOf(folder() + "/adImage0"), std::make_pair(16, 9));
  // Not a picture: a blank picture of the size asked for.
  EXPECT_EQ(store().saveImageDate({1, 2, 3}, "blank", 8, 4.5), 1);
  EXPECT_EQ(sizeOf(folder() + "/blank"), std::make_pair(8, 4));
  auto data = store().getSaveDefaultImage("AB123");
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)[1], 'P');
  EXPECT_TRUE(store().deleteLocalImageFromFold("AB123"));
  EXPECT_FALSE(store().deleteLocalImageFromFold("AB123"));
  EXPECT_FALSE(store().getSaveDefaultImage("AB123").has_value());
}

TEST_F(ImageStoreTest, EmptyDataOrNoSizeRemovesThePictureAndOnlyBadDataKeepsIt) {
  struct Case {
    const char* what;
    std::function<int()> write;
    int result;
    bool kept;
  } cases[] = {
      {"empty data", [&] { return store().writeImageToLocal({}, "AB123"); }, 1, false},
      {"zero width", [&] { return store().saveImageDate(png(2, 2), "AB123", 0, 9); }, 1, false},
      {"zero height", [&] { return store().saveImageDate(png(2, 2), "AB123", 16, 0); }, 1, false},
      {"not a picture",
       [&] {
         return store().writeImageToLocal({'n', 'o'}, "AB123");
       },
       0, true},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(store().writeImageToLocal(png(4, 3), "AB123"), 1);
    EXPECT_EQ(c.write(), c.result) << c.what;
    EXPECT_EQ(fs::exists(folder() + "/AB123"), c.kept) << c.what;
  }
  // Without its picture the name no longer reads as a stored one (the default picture answers instead).
  store().writeImageToLocal({}, "AB123");
  EXPECT_NE(store().getImagePahtFromFold("AB123"), folder() + "/AB123");
}

TEST_F(ImageStoreTest, NamesCannotLeaveTheFolder) {
  for (const char* name : {"../escape", "a/b", "..", "", "x/../../y"}) {
    EXPECT_EQ(store().writeImageToLocal(png(2, 2), name), 0) << name;
    EXPECT_EQ(store().saveImageDate(png(2, 2), name, 4, 4), 0) << name;
    EXPECT_FALSE(store().deleteLocalImageFromFold(name)) << name;
    EXPECT_FALSE(store().getSaveDefaultImage(name).has_value()) << name;
  }
  EXPECT_FALSE(fs::exists(tv::sandbox::documents() + "/escape"));
}

TEST_F(ImageStoreTest, DefaultPictureAndAFileInTheFoldersPlace) {
  foundation().useScratchBundle();
  foundation().writeBundleFile("dev_device_default_icon.png", "x");
  EXPECT_NE(store().getImagePahtFromFold("never").find("dev_device_default_icon.png"), std::string::npos);
  tv::sandbox::prepare();
  std::ofstream(folder()) << "in the way";
  EXPECT_EQ(store().writeImageToLocal(png(2, 2), "AB1"), 1);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(QLKImageHelper::alloc(), nullptr);
}
