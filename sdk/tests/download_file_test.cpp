// The facade-owned download file: appended to while a download runs, closed (or removed) at its end.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/foundation/sandbox.h"
#include "sdk/tests/facade_rig.h"

namespace {

using DownloadFile = ftest::FacadeTest;

std::string contentOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST_F(DownloadFile, BytesAppendToTheSavePathUntilTheHandleCloses) {
  ASSERT_TRUE(open(10, "ABC92"));
  sdk().openDownFileHandle("zz", 2);  // no download yet: nothing written anywhere
  const std::string save = tv::sandbox::tmp() + "/download.sv5";
  std::filesystem::remove(save);
  sdk().RemoteDownloadFile(10, "/rec/a.sv5", save);
  sdk().openDownFileHandle("abc", 3);
  sdk().openDownFileHandle("def", 3);
  std::string got = contentOf(save);
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got.substr(got.size() - 6), "abcdef");
  sdk().closeDownloadHandle(34);
  auto told = screen->named("remoteDownLoadCallBack");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, save);
  EXPECT_TRUE(std::filesystem::exists(save));
  sdk().openDownFileHandle("ghi", 3);  // the path was forgotten with the file
  EXPECT_EQ(contentOf(save), got);

  // A cancelled download removes its file.
  sdk().RemoteDownloadFile(10, "/rec/a.sv5", save);
  sdk().openDownFileHandle("x", 1);
  sdk().closeDownloadHandle(36);
  EXPECT_FALSE(std::filesystem::exists(save));
}

}  // namespace
