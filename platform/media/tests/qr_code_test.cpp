#include "platform/media/qr_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/image.h"
#include "testkit/core/process_stats.h"

namespace {

std::string wifiRecord() {
  // A Wi-Fi provisioning record of 300 characters: the network, its password and padding the device ignores.
  std::string s = "WIFI:T:WPA;S:Home-Net-5G;P:" + std::string(40, 'p') + ";D:";
  while (s.size() < 298) s += char('a' + s.size() % 26);
  return s + ";;";
}

struct Text {
  const char* label;
  std::string text;
};

const std::vector<Text> kTexts = {
    {"ascii", "QLK-DEVICE-0123456789"},
    {"chinese", "客厅摄像头 设备分享"},
    {"wifi-300", wifiRecord()},
};

TEST(QRCodeTest, GeneratedImagesReadBackToTheSameTextAtEveryLevel) {
  ASSERT_EQ(kTexts[2].text.size(), 300u);
  for (const auto& t : kTexts) {
    for (const char* level : {"L", "M", "H"}) {
      auto image = tv::media::qrImage(t.text, 400, level);
      ASSERT_TRUE(image) << t.label;
      EXPECT_LE(image->pixelWidth(), 400) << t.label;
      auto found = tv::media::detectQRCodes(image);
      ASSERT_EQ(found.size(), 1u) << t.label << " " << level;
      EXPECT_EQ(found[0].messageString, t.text) << t.label;
    }
  }
}

TEST(QRCodeTest, CodeInsideALargerPictureIsFoundAndPlainPicturesGiveNothing) {
  auto m = tv::media::encodeQR(kTexts[1].text);
  ASSERT_GT(m.width, 0);
  // A 640x480 grey picture with the code (4 pixels a module) off centre on a mid-grey background.
  const int w = 640, h = 480, scale = 4, ox = 300, oy = 150;
  std::vector<uint8_t> grey(size_t(w) * h, 128);
  for (int y = -4 * scale; y < (m.width + 4) * scale; ++y)
    for (int x = -4 * scale; x < (m.width + 4) * scale; ++x) {
      bool dark = x >= 0 && y >= 0 && x < m.width * scale && y < m.width * scale &&
                  m.modules[size_t(y / scale) * m.width + x / scale];
      grey[size_t(oy + y) * w + ox + x] = dark ? 10 : 240;
    }
  auto found = tv::media::detectQRCodes(grey.data(), w, h, w);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].messageString, kTexts[1].text);

  std::vector<uint8_t> plain(size_t(w) * h, 200);
  EXPECT_TRUE(tv::media::detectQRCodes(plain.data(), w, h, w).empty());
  EXPECT_TRUE(tv::media::detectQRCodes(nullptr).empty());
  EXPECT_TRUE(tv::media::detectQRCodes(grey.data(), 0, h, w).empty());
  EXPECT_TRUE(tv::media::detectQRCodes(grey.data(), w, h, w - 1).empty());
}

TEST(QRCodeTest, TextsThatCannotBeCodesGiveNil) {
  EXPECT_FALSE(tv::media::qrImage("", 200));
  EXPECT_FALSE(tv::media::qrImage(std::string(4000, 'x'), 200, "H"));  // beyond the largest code
  // A tiny side still gives a readable code of one pixel a module.
  auto image = tv::media::qrImage("x", 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 21 + 8);
}

// The library that makes codes opens with the first code made, the one that reads them with the first picture read,
// each on its own. Run in a process of its own: once open, they stay for the process.
TEST(QRCodeDeathTest, EachLibraryOpensWithItsFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto state = [] {
          return std::to_string(tk::libraryMapped("libqrencode.so")) + std::to_string(tv::media::qrEncoderLoaded()) +
                 std::to_string(tk::libraryMapped("libzbar.so")) + std::to_string(tv::media::qrReaderLoaded());
        };
        std::string seen = state();
        auto image = tv::media::qrImage(kTexts[0].text, 200);
        seen += " " + state();
        const auto found = tv::media::detectQRCodes(image);
        seen += " " + state();
        const bool read = found.size() == 1 && found[0].messageString == kTexts[0].text;
        std::fprintf(stderr, "open: %s read %d\n", seen.c_str(), int(read));
        std::_Exit(seen == "0000 1100 1111" && read ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "open: 0000 1100 1111 read 1");
}

}  // namespace
