/*
 * Loads pictures into image views from a local HTTP server and checks the placeholder, the memory
 * and disk caches, failures and replaced requests. A load finishes only while the run loop turns,
 * so a test first looks at the view right after the call and then runs the loop until a completion
 * or a picture shows the end. The cache is shared by the process, so it is emptied before each
 * test.
 */
#include "platform/uikit/web_image.h"

#include <gtest/gtest.h>

#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class WebImageTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    tv::WebImageCache::shared().clearMemory();
    tv::WebImageCache::shared().clearDisk();
    uint8_t px[4 * 4 * 4];
    for (size_t i = 0; i < sizeof px; i += 4) px[i] = 200, px[i + 1] = 10, px[i + 2] = 10, px[i + 3] = 255;
    // One row is 4 pixels of 4 bytes, hence the stride of 16.
    auto png = UIImagePNGRepresentation(UIImage::imageWithRGBA(px, 4, 4, 16));
    server_.route("GET", "/a.png", {200, {{"Content-Type", "image/png"}}, std::string(png.begin(), png.end())});
    server_.route("GET", "/b.png", {200, {}, std::string(png.begin(), png.end()), 200});
    // The answer succeeds but cannot be decoded, which makes the failure come from the picture and
    // not from the request.
    server_.route("GET", "/junk.png", {200, {}, "not a picture"});
  }
  tk::HttpServer server_;
  std::shared_ptr<UIImage> placeholder_ = UIImage::imageNamed("placeholder");
};

TEST_F(WebImageTest, PlaceholderFirstThenTheDownloadWhichMemoryAndDiskKeep) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 40, 40));
  // Success is reported as an empty string, so a different start value is needed to tell "done"
  // from "not yet".
  std::string error = "none yet";
  tv::setWebImage(view, server_.url("/a.png"), placeholder_,
                  [&](const std::shared_ptr<UIImage>&, const std::string& e) { error = e; });
  EXPECT_EQ(view->image(), placeholder_);
  ASSERT_TRUE(foundation().runUntil([&] { return error != "none yet"; }));
  EXPECT_EQ(error, "");
  ASSERT_NE(view->image(), placeholder_);
  EXPECT_EQ(view->image()->pixelWidth(), 4);

  // Again from memory, then from disk: no more downloads.
  auto second = std::make_shared<UIImageView>();
  tv::setWebImage(second, server_.url("/a.png"), placeholder_);
  // Checked without running the loop: a cached picture is set during the call itself, from disk as
  // well as from memory.
  EXPECT_NE(second->image(), placeholder_);
  tv::WebImageCache::shared().clearMemory();
  tv::setWebImage(second, server_.url("/a.png"), placeholder_);
  EXPECT_NE(second->image(), placeholder_);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(WebImageTest, FailuresKeepThePlaceholderAndALaterURLWins) {
  allowMissingPictures();  // asks for names no bundle has, on purpose
  // A path without a route, bytes that are no picture, and two schemes that are not HTTP: each
  // must end in the completion with an error and no picture.
  for (const std::string& url : {server_.url("/missing.png"), server_.url("/junk.png"),
                                 std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x.png")}) {
    auto view = std::make_shared<UIImageView>();
    std::string error = "none yet";
    tv::setWebImage(view, url, placeholder_, [&](const std::shared_ptr<UIImage>& i, const std::string& e) {
      EXPECT_EQ(i, nullptr);
      error = e;
    });
    ASSERT_TRUE(foundation().runUntil([&] { return error != "none yet"; })) << url;
    EXPECT_FALSE(error.empty()) << url;
    EXPECT_EQ(view->image(), placeholder_) << url;
  }
  // A slow picture asked first, then a quick one: the view ends with the quick one only, and two views
  // asking for one URL share its download.
  auto view = std::make_shared<UIImageView>();
  auto other = std::make_shared<UIImageView>();
  int firstDone = 0;
  tv::setWebImage(view, server_.url("/b.png"), placeholder_,
                  [&](const std::shared_ptr<UIImage>&, const std::string&) { ++firstDone; });
  tv::setWebImage(other, server_.url("/b.png"), placeholder_);
  // Taken after both requests for /b.png, so the one download added later is that of /a.png.
  long before = tv::WebImageCache::shared().downloads();
  tv::setWebImage(view, server_.url("/a.png"), nullptr);
  ASSERT_TRUE(foundation().runUntil([&] { return other->image() != placeholder_; }));
  EXPECT_EQ(tv::WebImageCache::shared().downloads(), before + 1);
  EXPECT_EQ(firstDone, 0);  // the replaced request was dropped with its completion
  ASSERT_NE(view->image(), nullptr);
  // Compares the objects themselves. That the view has some picture would not show which request
  // won.
  EXPECT_EQ(tv::WebImageCache::shared().imageFromMemory(server_.url("/a.png")), view->image());
}

}  // namespace
