// The demo program, run as `scripts/run` runs it (headless, briefly): it starts the application against its
// loopback world and leaves the first screen as a PNG the size of the screen in pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/uikit/screen.h"
#include "testkit/core/temp_dir.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

uint32_t bigEndian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

TEST(DemoLaunch, HeadlessRunWritesTheFirstScreenAsAScreenSizedPng) {
  tk::TempDir dir;
  const std::string png = dir.file("first.png");
  const std::string out = dir.file("out.txt");
  // Bounded by `timeout`: a launch that hangs fails the test instead of holding ctest.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 120 '") +
                              TOLLIVANE_DEMO_PROGRAM + "' --headless --seconds 1.5 --first-screen '" + png + "' > '" +
                              out + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream outFile(out);
  const std::string printed((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("first screen    " + png), std::string::npos) << printed;

  std::ifstream f(png, std::ios::binary);
  ASSERT_TRUE(f) << printed;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Signature, then the IHDR chunk (length 13) with width and height.
  const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(bytes.size(), 33u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), signature);
  EXPECT_EQ(bigEndian32(bytes, 8), 13u);
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  const auto& screen = UIScreen::mainScreen();
  EXPECT_EQ(bigEndian32(bytes, 16), uint32_t(screen.bounds().size.width * screen.scale()));
  EXPECT_EQ(bigEndian32(bytes, 20), uint32_t(screen.bounds().size.height * screen.scale()));
  // The picture ends with its IEND chunk: the file is whole.
  EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "IEND");
}

// Options it cannot use stop it before anything starts, with the reason.
TEST(DemoLaunch, BadOptionsAreRefusedWithTheReason) {
  const struct {
    const char* args;
    const char* reason;
  } cases[] = {
      {"--seconds abc", "--seconds wants a number"}, {"--seconds 0", "--seconds wants a number"},
      {"--seconds", "--seconds needs a value"},      {"--first-screen", "--first-screen needs a value"},
      {"--window", "unknown option --window"},
  };
  tk::TempDir dir;
  const std::string out = dir.file("out.txt");
  for (const auto& c : cases) {
    const std::string command =
        std::string("timeout 60 '") + TOLLIVANE_DEMO_PROGRAM + "' " + c.args + " > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream outFile(out);
    const std::string printed((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << c.args << ": " << printed;
    EXPECT_NE(printed.find(c.reason), std::string::npos) << c.args << ": " << printed;
    EXPECT_EQ(printed.find("account server"), std::string::npos) << c.args << ": " << printed;
  }
}

}  // namespace
#endif
