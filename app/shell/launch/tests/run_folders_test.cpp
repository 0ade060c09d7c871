// The explorer's runs without --out take a fresh folder each in TMPDIR: two replays at once, or two supervisors of
// one seed, never share one, and a replay leaves no other folder behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "testkit/core/temp_dir.h"

#if defined(TOLLIVANE_DEMO_PROGRAM)
namespace {

namespace fs = std::filesystem;

std::string readText(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The folder a printed line names: the path after `lead` and before `tail` on that line.
std::string folderIn(const std::string& printed, const std::string& lead, const std::string& tail) {
  const size_t at = printed.find(lead);
  if (at == std::string::npos) return "";
  const size_t from = printed.find_first_not_of(' ', at + lead.size());
  const size_t end = printed.find_first_of(" \n", from);
  std::string path = printed.substr(from, end == std::string::npos ? std::string::npos : end - from);
  if (!tail.empty() && path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
    path.resize(path.size() - tail.size());
  return path;
}

TEST(ExploreFolders, ReplaysAndWalksWithoutOutTakeAFreshFolderEach) {
  tk::TempDir dir;
  const std::string tmp = dir.file("tmp");
  fs::create_directories(tmp);
  std::ofstream(dir.file("wait.steps")) << "wait 1\n";
  // Two replays and two one-step walks of one seed, all at once, none with --out.
  const std::string demo = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TMPDIR='" + tmp +
                           "' TZ=UTC timeout 300 '" + TOLLIVANE_DEMO_PROGRAM + "' ";
  const std::string replay = demo + "--explore-replay '" + dir.file("wait.steps") + "'";
  const std::string walk = demo + "--explore 3 --explore-steps 1 --explore-shorten 0";
  const std::string command = "cd '" + dir.path() + "' && { (" + replay + " > r1.txt 2>&1; echo $? > r1.status) & (" +
                              replay + " > r2.txt 2>&1; echo $? > r2.status) & (" + walk +
                              " > w1.txt 2>&1; echo $? > w1.status) & (" + walk +
                              " > w2.txt 2>&1; echo $? > w2.status) & wait; }";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::set<std::string> folders;
  for (const char* run : {"r1", "r2"}) {
    const std::string printed = readText(dir.file(std::string(run) + ".txt"));
    EXPECT_EQ(readText(dir.file(std::string(run) + ".status")), "0\n") << printed;
    const std::string folder = folderIn(printed, "first screen", "/first_screen.png");
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp)) << printed;
    EXPECT_EQ(fs::path(folder).filename().string().rfind("tollivane-explore-", 0), 0u) << printed;
    folders.insert(folder);
  }
  for (const char* run : {"w1", "w2"}) {
    const std::string printed = readText(dir.file(std::string(run) + ".txt"));
    const std::string folder = folderIn(printed, "run folder", "");
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp)) << printed;
    EXPECT_EQ(fs::path(folder).filename().string().rfind("tollivane-explore-3-", 0), 0u) << printed;
    folders.insert(folder);
  }
  EXPECT_EQ(folders.size(), 4u) << "two runs at once shared a folder";
  // Nothing else is left in TMPDIR: no folder the replays' worlds were made in.
  for (const auto& e : fs::directory_iterator(tmp))
    EXPECT_TRUE(folders.count(e.path().string())) << e.path() << " was left behind";
}

}  // namespace
#endif
