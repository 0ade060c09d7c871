// The application's end, run by the demo program in the simulated world: scripts/steps/exit.steps leaves the
// application with alarms pushed, a cat-eye call behind it, a grid of windows playing and recording, a ring
// screen up and pushes of hostile values (wrong types, unknown devices, overlong and out-of-range fields) just
// taken, and the run ends there. Everything the application and its libraries started is joined before main
// returns: the program exits 0 and its last line names no thread still running.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/core/temp_dir.h"
#include "testkit/uikit/demo_steps.h"
#include "testkit/uikit/shot_checks.h"

#ifdef TOLLIVANE_DEMO_PROGRAM
namespace {

TEST(ExitSteps, TheRunningApplicationEndsWithExitZeroAndNoThreadLeft) {
  tk::TempDir dir;
  const tk::DemoRun run =
      tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, TOLLIVANE_SOURCE_DIR "/scripts/steps/exit.steps", dir.path(), "", 240);
  const std::string log = tk::readFileText(run.shots + "/library.log");
  // A sanitizer's report lies anywhere in the log, often well before its last lines: it is shown first.
  std::string report;
  for (const char* mark : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "runtime error:"})
    if (const size_t at = log.find(mark); at != std::string::npos && report.empty()) report = log.substr(at, 12000);
  EXPECT_EQ(run.exitCode, 0) << run.printed << report << "\n...\n"
                             << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
  EXPECT_TRUE(run.held()) << run.printed;
  EXPECT_NE(run.printed.find("threads at exit none"), std::string::npos) << run.printed;
  // Every audio queue had been stopped by its owner before the platform's own end looked.
  EXPECT_EQ(log.find("audio queues were still running"), std::string::npos);
}

// The run ends the moment a web page opens (the help page, its page still loading, the chat over it): the page and its
// view go with the run, so the web engine's end finds no view holding its context, and every thread that serves the
// context is gone before main returns (the explorer's end-of-run check).
TEST(ExitSteps, TheRunEndingOnAWebPageLeavesNoThreadOfTheWebEngine) {
  tk::TempDir dir;
  const std::string steps = dir.path() + "/help-last.steps";
  std::ofstream(steps) << "until \"AB100001(Front door)\" 30\nwait 3\ntap \"Me\"\ntap \"Help\"\n";
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, steps, dir.path(), "", 240);
  EXPECT_TRUE(run.held()) << run.printed;
  std::string failures;
  for (const auto& f : tk::checks::processEnd(run.exitCode, run.printed)) failures += f.detail + "\n";
  EXPECT_EQ(failures, "") << run.printed;
}

// Two web pages one after the other (the about page's privacy policy, then its website): the engine closes what
// served them only some ten seconds after its context is released, and that is waited for, so no engine thread
// outlives the application either.
TEST(ExitSteps, AfterTwoWebPagesTheWebEnginesThreadsEndBeforeTheExit) {
  tk::TempDir dir;
  const std::string steps = dir.file("web.steps");
  std::ofstream(steps) << "until \"MyDevice\" 60\ntap \"Me\"\ntap \"About\"\ntap \"Privacy Policy\"\nwait 3\n"
                          "tapid BackClick\ntap \"Website\"\nwait 3\ntapid BackClick\nwait 2\n";
  std::filesystem::create_directories(dir.file("run"));
  const tk::DemoRun run = tk::runDemoSteps(TOLLIVANE_DEMO_PROGRAM, steps, dir.file("run"), "", 240);
  EXPECT_EQ(run.exitCode, 0) << run.printed;
  EXPECT_TRUE(run.held()) << run.printed;
  const size_t at = run.printed.find("threads at exit ");
  ASSERT_NE(at, std::string::npos) << run.printed;
  const std::string line = run.printed.substr(at, run.printed.find('\n', at) - at);
  for (const char* engine : {"tv-web", "ReceiveQueue", "ebsiteDataStore", "WebsiteDataStor", "HashSaltStorage"})
    EXPECT_EQ(line.find(engine), std::string::npos) << line;
}

}  // namespace
#endif
