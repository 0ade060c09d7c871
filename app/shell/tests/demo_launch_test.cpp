// The demo program, run as `scripts/run` runs it (headless, briefly): it starts the application against its
// loopback world and leaves the first screen as a PNG the size of the screen in pixels.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/uikit/golden.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

uint32_t bigEndian32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

TEST(DemoLaunch, HeadlessRunWritesTheFirstScreenAsAScreenSizedPng) {
  tk::TempDir dir;
  const std::string png = dir.file("first.png");
  const std::string out = dir.file("out.txt");
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directories(tmp);
  // Bounded by `timeout`: a launch that hangs fails the test instead of holding ctest.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TMPDIR='") + tmp +
                              "' timeout 120 '" + TOLLIVANE_DEMO_PROGRAM +
                              "' --headless --seconds 1.5 --first-screen '" + png + "' > '" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream outFile(out);
  const std::string printed((std::istreambuf_iterator<char>(outFile)), std::istreambuf_iterator<char>());
  ASSERT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("first screen    " + png), std::string::npos) << printed;
  // The screens went elsewhere: the folder the run made for its world goes with it.
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << std::filesystem::directory_iterator(tmp)->path();
  // The libraries' own lines are in the log beside the screens, not on the terminal.
  for (const char* noise : {"Platform is Other.", "QNL [File:", "ADK: ", "[QLKNimbrelSDK]"})
    EXPECT_EQ(printed.find(noise), std::string::npos) << noise << " in\n" << printed;
  std::ifstream logFile(dir.file("library.log"));
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Platform is Other."), std::string::npos) << log;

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
      {"--window", "unknown option --window"},       {"--out /tmp/x", "--out goes with --steps"},
      {"--steps", "--steps needs a value"},          {"--hostile", "--hostile needs a value"},
      {"--hostile x1", "--hostile wants a seed"},    {"--hostile -3", "--hostile wants a seed"},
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

std::string readText(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs the demo program headless with `args`; its exit status, standard output and error.
using DemoRun = tk::ProgramRun;
DemoRun runDemo(const tk::TempDir& dir, const std::string& args) {
  return tk::runWithoutDisplay(TOLLIVANE_DEMO_PROGRAM, "--headless " + args, dir.path(), 180);
}

// Every view entry of a shot's window tree, depth first.
void flatten(const Json::Value& v, std::vector<Json::Value>& out) {
  out.push_back(v);
  for (const auto& s : v["subviews"]) flatten(s, out);
}

// The example steps file signs in as far as today's screens go, shoots the main screen, takes a push and exits 0.
TEST(DemoSteps, TheExampleStepsFileSignsInAndShoots) {
  tk::TempDir dir;
  const std::string shots = dir.file("shots");
  const DemoRun r = runDemo(
      dir, std::string("--steps '") + TOLLIVANE_SOURCE_DIR + "/scripts/steps/sign-in.steps' --out '" + shots + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("login           \"demo\" signed in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("steps           all held"), std::string::npos) << r.out;
  for (const char* name : {"main", "center", "after-push"}) {
    EXPECT_GT(std::filesystem::file_size(shots + "/" + name + ".png"), 1000u) << name;
    Json::Value tree;
    Json::CharReaderBuilder b;
    std::string errs;
    std::ifstream f(shots + "/" + name + ".json");
    ASSERT_TRUE(Json::parseFromStream(b, f, &tree, &errs)) << name << ": " << errs;
    EXPECT_EQ(tree["name"].asString(), name);
    ASSERT_GE(tree["windows"].size(), 1u) << name;
    std::vector<Json::Value> views;
    for (const auto& w : tree["windows"]) flatten(w, views);
    bool tab = false;
    for (const auto& v : views) {
      tab = tab || v["text"].asString() == "My Devices";
      ASSERT_EQ(v["frame"].size(), 4u);
      EXPECT_TRUE(v["class"].isString() && v["tag"].isIntegral());
    }
    EXPECT_TRUE(tab) << name << ": the main screen's tab bar is not in the tree";
  }
}

bool showsText(const std::string& shotJson, const std::string& text) {
  Json::Value tree;
  Json::CharReaderBuilder b;
  std::string errs;
  std::ifstream f(shotJson);
  if (!Json::parseFromStream(b, f, &tree, &errs)) return false;
  std::vector<Json::Value> views;
  for (const auto& w : tree["windows"]) flatten(w, views);
  for (const auto& v : views)
    if (v["text"].asString() == text) return true;
  return false;
}

// A fresh ring push through the host's socket reaches the shell's push routing, which opens the call screen over
// the main screen.
TEST(DemoSteps, ARingPushReachesTheShellsPushRouting) {
  tk::TempDir dir;
  char now[32];
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
  std::ofstream(dir.file("ring.steps"))
      << "until \"My Devices\" 30\nshot before\n"
      << "push {\"atype\": 14, \"nbr\": \"AB100001\", \"aguid\": \"a1\", \"atime\": \"" << now
      << "\"}\nwait 2\nshot ring\n";
  const std::string shots = dir.file("shots");
  const DemoRun r = runDemo(dir, "--steps '" + dir.file("ring.steps") + "' --out '" + shots + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(showsText(shots + "/before.json", "My Devices"));
  EXPECT_FALSE(showsText(shots + "/ring.json", "My Devices")) << "the call screen did not open over the main screen";
}

// A step that does not hold ends the run with its line and the reason; a file with a mistake ends it before
// anything starts.
TEST(DemoSteps, AStepThatDoesNotHoldOrAMistakeEndsTheRunWithTheLine) {
  tk::TempDir dir;
  std::ofstream(dir.file("fail.steps")) << "# waits, then looks for what is not there\nwait 0.5\nuntil \"Nowhere\" 1\n";
  DemoRun r = runDemo(dir, "--steps '" + dir.file("fail.steps") + "' --out '" + dir.file("shots") + "'");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("line 3: no visible view showed \"Nowhere\" within 1 s"), std::string::npos) << r.err;
  std::ofstream(dir.file("bad.steps")) << "wait 1\nfly away\n";
  r = runDemo(dir, "--steps '" + dir.file("bad.steps") + "'");
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("line 2: unknown step \"fly\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("world"), std::string::npos) << "nothing starts: " << r.out;
}

// Two runs at once, each started from a folder of its own with relative paths: each world lives in a folder of
// its own run (two listings name two sets of clips, none in a fixed scratch folder), and a relative --out holds a
// world whose servers file the application takes (its catalogue's certificate is named by an absolute path).
TEST(DemoWorld, TwoRunsAtOnceKeepApartAndARelativeOutWorks) {
  tk::TempDir dir;
  std::ofstream(dir.file("home.steps")) << "until \"My Devices\" 30\nshot home\n";
  // The listings leave their clips in fresh folders of TMPDIR: the test's own.
  const std::string demo = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TMPDIR='") + dir.path() +
                           "' timeout 180 '" + TOLLIVANE_DEMO_PROGRAM + "' --headless ";
  const std::string command = "mkdir '" + dir.file("a") + "' '" + dir.file("b") + "'; (cd '" + dir.path() + "/a' && " +
                              demo + "--print-world > ../a.txt 2>&1; echo $? > ../a.status) & (cd '" + dir.path() +
                              "/b' && " + demo + "--steps ../home.steps --out rel > ../b.txt 2>&1; echo $? > " +
                              "../b.status) & (cd '" + dir.path() + "' && " + demo +
                              "--print-world > c.txt 2>&1; echo $? > c.status) & wait";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(readText(dir.file("b.status")), "0\n") << readText(dir.file("b.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("b/rel/home.png"))) << readText(dir.file("b.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir.file("b/rel/world/servers.json"))) << readText(dir.file("b.txt"));
  std::set<std::string> worlds;
  for (const char* run : {"a", "c"}) {
    const std::string name = run;
    EXPECT_EQ(readText(dir.file(name + ".status")), "0\n") << readText(dir.file(name + ".txt"));
    std::istringstream lines(readText(dir.file(name + ".txt")));
    std::string line;
    std::set<std::string> folders;
    while (std::getline(lines, line)) {
      Json::Value d;
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream in(line);
      ASSERT_TRUE(Json::parseFromStream(b, in, &d, &errs)) << name << ": not a JSON line: " << line;
      const std::string clip = d["clip"].asString();
      if (!clip.empty()) folders.insert(std::filesystem::path(clip).parent_path().string());
    }
    ASSERT_EQ(folders.size(), 1u) << name << ": the clips lie in more than one folder";
    EXPECT_EQ(folders.begin()->find("/tollivane-run/"), std::string::npos) << *folders.begin();
    worlds.insert(*folders.begin());
  }
  EXPECT_EQ(worlds.size(), 2u) << "two runs at once shared their world's folder";
}

// The first screen is the home list with the account's devices, as the run ends on it when nothing is touched
// (not the list's empty state of a moment before), and its line, like the login's, is printed when it is taken,
// long before the run ends.
TEST(DemoLaunch, TheFirstScreenIsTheLoadedHomeListAndItsLineComesAtOnce) {
  tk::TempDir dir;
  const std::string command =
      std::string("cd '") + dir.path() + "' && (env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 120 '" +
      TOLLIVANE_DEMO_PROGRAM + "' --headless --seconds 20 --first-screen first.png 2> err.txt; echo $? > status) | " +
      "while IFS= read -r l; do printf '%s %s\\n' \"$(date +%s.%N)\" \"$l\"; done > out.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string printed = readText(dir.file("out.txt"));
  ASSERT_EQ(readText(dir.file("status")), "0\n") << printed << readText(dir.file("err.txt"));
  // When each line came, in seconds of the clock.
  std::map<std::string, double> at;
  double last = 0;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    last = std::stod(line.substr(0, space));
    const std::string text = line.substr(space + 1);
    at.emplace(text.substr(0, text.find("  ")), last);
  }
  ASSERT_TRUE(at.count("first screen") && at.count("login")) << printed;
  EXPECT_EQ(printed.find("showed no device"), std::string::npos) << printed;
  // The run lasts 20 s after its launch: lines said at its end come within a second or two of the last one.
  EXPECT_LT(at["first screen"], last - 8) << printed;
  EXPECT_LT(at["login"], last - 8) << printed;
  auto first = UIImage::imageWithContentsOfFile(dir.file("first.png"));
  auto end = UIImage::imageWithContentsOfFile(dir.file("last_screen.png"));
  ASSERT_TRUE(first && end);
  EXPECT_LT(tk::differingShare(*first, *end, 8), 0.02) << "the first screen is not the loaded home list";
}

// The world lists every device it holds, each with its own name and number: one camera of each library, the
// cat-eye viewer, the door bell, the gateway and the devices behind it, printed as JSON lines and nothing else;
// each clip named is an Annex-B stream.
TEST(DemoWorld, PrintWorldListsEveryDeviceWithItsKindLibraryAndClip) {
  tk::TempDir dir;
  const DemoRun r = runDemo(dir, "--print-world --first-screen '" + dir.file("first.png") + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::set<std::string> names, numbers, families;
  int count = 0;
  while (std::getline(lines, line)) {
    Json::Value d;
    Json::CharReaderBuilder b;
    std::string errs;
    std::istringstream in(line);
    ASSERT_TRUE(Json::parseFromStream(b, in, &d, &errs)) << "not a JSON line: " << line;
    ++count;
    names.insert(d["name"].asString());
    numbers.insert(d["number"].asString());
    families.insert(d["kind"].asString() + "/" + d["library"].asString());
    EXPECT_FALSE(d["route"].asString().empty()) << line;
    const std::string clip = d["clip"].asString();
    if (clip.empty()) {
      EXPECT_FALSE(d["streams"].asBool()) << "a device that streams has a clip: " << line;
      continue;
    }
    ASSERT_TRUE(std::filesystem::exists(clip)) << line;
    const std::string head = readText(clip).substr(0, 4);
    EXPECT_EQ(head, std::string("\0\0\0\1", 4)) << clip << " is not an Annex-B stream";
  }
  EXPECT_EQ(numbers.size(), size_t(count)) << "a number twice:\n" << r.out;
  for (const char* number :
       {"AB100001", "13435GARAGEW", "HV100003", "PH100004", "C100005", "SB100006", "M100007", "R0001", "NW0001"})
    EXPECT_TRUE(numbers.count(number)) << number << " missing:\n" << r.out;
  for (const char* family :
       {"camera/classic", "camera/relay", "camera/connect-old", "camera/connect-new", "cateye/connect-old",
        "camera/second-brand", "doorbell/connect-old", "gateway/account-session", "door lock/zigbee", "switch/zigbee",
        "socket/zigbee", "sensor/zigbee", "fresh air/web-service"})
    EXPECT_TRUE(families.count(family)) << family << " missing:\n" << r.out;
}

}  // namespace
#endif
