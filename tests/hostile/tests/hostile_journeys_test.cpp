// Each listed journey in the hostile world: the web services, pushes and devices answer with one value of each JSON
// reply replaced by another type or an extreme number. The journey may fail its checks; the demo program must still
// end with the steps driver's own verdict (all held, or the step that did not), never by a signal (a crash, a
// sanitizer's report, an uncaught exception's abort) or by the time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"

namespace {

struct Journey {
  std::string name;  // the steps file's name without ".steps"
  std::string args;  // the demo options its "scripts/run" line gives, --headless and the steps aside
};

// Printed as its name in the test list.
void PrintTo(const Journey& j, std::ostream* os) { *os << j.name; }

// A journey's world, from the run line each steps file carries in its head ("scripts/run --headless --wifi-road
// --steps ..."): the options between "scripts/run" and "--steps".
std::string worldOptions(const std::string& stepsFile) {
  std::ifstream f(stepsFile);
  std::string line;
  while (std::getline(f, line)) {
    const size_t run = line.find("scripts/run ");
    if (run == std::string::npos) continue;
    std::istringstream words(line.substr(run + 12));
    std::string word, args;
    while (words >> word && word != "--steps")
      if (word != "--headless") args += (args.empty() ? "" : " ") + word;
    return args;
  }
  return "";
}

// The names scripts/hostile_journeys.txt gives (a steps file's name without ".steps"; "#" starts a comment).
std::set<std::string> listedNames() {
  std::set<std::string> names;
  std::ifstream f(TOLLIVANE_SOURCE_DIR "/scripts/hostile_journeys.txt");
  for (std::string line; std::getline(f, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    for (std::string w; words >> w;) names.insert(w);
  }
  return names;
}

// The journeys switched on: the list file's names, or those TOLLIVANE_HOSTILE_JOURNEYS names (comma or blank
// separated; "all": every journey).
std::vector<Journey> switchedOn() {
  std::set<std::string> names;
  bool all = false;
  if (const char* env = std::getenv("TOLLIVANE_HOSTILE_JOURNEYS"); env && *env) {
    std::string list(env);
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream words(list);
    for (std::string w; words >> w;) {
      if (w == "all")
        all = true;
      else
        names.insert(w);
    }
  } else {
    names = listedNames();
  }
  std::vector<Journey> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(TOLLIVANE_SOURCE_DIR "/scripts/steps", ec)) {
    if (e.path().extension() != ".steps") continue;
    const std::string name = e.path().stem().string();
    if (all || names.count(name)) out.push_back({name, worldOptions(e.path().string())});
  }
  std::sort(out.begin(), out.end(), [](const Journey& a, const Journey& b) { return a.name < b.name; });
  return out;
}

// TOLLIVANE_HOSTILE_SEED, else the day's date (yyyymmdd, UTC): one seed a day, printed, so a failure replays.
unsigned long long seed() {
  if (const char* env = std::getenv("TOLLIVANE_HOSTILE_SEED"); env && *env) return std::strtoull(env, nullptr, 10);
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return (utc.tm_year + 1900) * 10000ULL + (utc.tm_mon + 1) * 100ULL + utc.tm_mday;
}

// The world's seed for one journey: the day's seed mixed with the journey's name, so that the journeys of one day
// meet different values (they all ask for the same replies first) and a journey still replays from the day's seed.
unsigned long long journeySeed(unsigned long long day, const std::string& name) {
  unsigned long long h = 1469598103934665603ull ^ day;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return h % 1000000000000ull;
}

// The lines of the program's log that tell why it ended: sanitizer reports, uncaught exceptions, and the last
// hostile changes before them.
std::string whyItEnded(const std::string& log) {
  std::istringstream in(log);
  std::vector<std::string> hostile;
  std::string reports, line;
  while (std::getline(in, line)) {
    if (line.rfind("hostile: ", 0) == 0) {
      hostile.push_back(line);
      if (hostile.size() > 12) hostile.erase(hostile.begin());
    } else if (line.find("ERROR: AddressSanitizer") != std::string::npos ||
               line.find("runtime error:") != std::string::npos || line.find("terminate called") != std::string::npos ||
               line.find("what():") != std::string::npos || line.find("    #") == 0) {
      if (reports.size() < 6000) reports += line + "\n";
    }
  }
  std::string out = "last hostile changes:\n";
  for (const auto& h : hostile) out += "  " + h + "\n";
  return out + reports;
}

// While it lives, the sanitizer's options of the programs started also print the stack of an abort (the throw site of
// an uncaught exception); the test's own options come back after.
class AbortStacks {
 public:
  AbortStacks() {
    const char* was = std::getenv("ASAN_OPTIONS");
    had_ = was != nullptr;
    if (had_) was_ = was;
    const std::string now = had_ && *was ? was_ + ":handle_abort=1" : "handle_abort=1";
    setenv("ASAN_OPTIONS", now.c_str(), 1);
  }
  ~AbortStacks() {
    if (had_)
      setenv("ASAN_OPTIONS", was_.c_str(), 1);
    else
      unsetenv("ASAN_OPTIONS");
  }
  AbortStacks(const AbortStacks&) = delete;
  AbortStacks& operator=(const AbortStacks&) = delete;

 private:
  bool had_ = false;
  std::string was_;
};

// A listed name that names no journey would switch nothing on and pass unseen.
TEST(HostileList, EveryListedNameIsAJourney) {
  for (const auto& name : listedNames())
    EXPECT_TRUE(std::filesystem::is_regular_file(TOLLIVANE_SOURCE_DIR "/scripts/steps/" + name + ".steps"))
        << "scripts/hostile_journeys.txt lists \"" << name << "\", which is no scripts/steps/NAME.steps";
}

class HostileJourney : public testing::TestWithParam<Journey> {};

TEST_P(HostileJourney, EndsWithTheStepsDriversOwnVerdict) {
  TK_SKIP_SLOW_JOURNEY();
  const Journey& j = GetParam();
  const unsigned long long day = seed(), s = journeySeed(day, j.name);
  std::printf(
      "hostile journey %s, world seed %llu (replay: TOLLIVANE_HOSTILE_JOURNEYS=%s TOLLIVANE_HOSTILE_SEED=%llu)\n",
      j.name.c_str(), s, j.name.c_str(), day);
  tk::TempDir dir;
  AbortStacks stacks;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/" + j.name + ".steps", dir.path(),
                       j.args + (j.args.empty() ? "" : " ") + "--hostile " + std::to_string(s), 300);
  const bool verdict = (run.exitCode == 0 && run.held()) || (run.exitCode == 1 && run.stopped());
  EXPECT_TRUE(verdict) << j.name << " with world seed " << s << " (day seed " << day << ") ended with status "
                       << run.exitCode << " and no verdict of the steps driver\n"
                       << run.printed << whyItEnded(tk::readFileText(run.shots + "/library.log"));
}

INSTANTIATE_TEST_SUITE_P(Steps, HostileJourney, testing::ValuesIn(switchedOn()),
                         [](const testing::TestParamInfo<Journey>& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(HostileJourney);

}  // namespace
