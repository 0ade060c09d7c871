// The explorer's own parts: its options, what its network trap says of a packet, the trap itself, and the
// shortening of a failing walk, and the map a walk learns.
#include "app/shell/launch/explore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "platform/foundation/run_loop.h"
#include "testkit/core/temp_dir.h"

namespace {

using explore::Request;

TEST(ExploreRequest, TakesItsOwnOptionsAndLeavesTheDemosOwn) {
  std::vector<std::string> args = {"--debug", "--explore",      "42", "--explore-steps",   "300", "--out",
                                   "/tmp/x",  "--explore-jobs", "3",  "--explore-shorten", "0",   "--verbose"};
  Request r;
  std::string error;
  ASSERT_TRUE(explore::takeRequest(args, r, error)) << error;
  EXPECT_EQ(r.mode, Request::Mode::Supervise);
  EXPECT_EQ(r.seed, 42u);
  EXPECT_EQ(r.steps, 300);
  EXPECT_EQ(r.out, "/tmp/x");
  EXPECT_EQ(r.jobs, 3);
  EXPECT_EQ(r.shortenRuns, 0);
  EXPECT_TRUE(r.debug);
  EXPECT_EQ(args, (std::vector<std::string>{"--debug", "--verbose"})) << "the demo keeps its own";

  tk::TempDir dir;
  std::ofstream(dir.file("f.steps")) << "# a replay\n\nwait 1\n";
  std::ofstream(dir.file("empty.steps")) << "# nothing but a comment\n\n";
  args = {"--explore-replay", dir.file("f.steps"), "--explore-expect", "bars@DEMOHomeViewController"};
  r = Request();
  ASSERT_TRUE(explore::takeRequest(args, r, error)) << error;
  EXPECT_EQ(r.mode, Request::Mode::Replay);
  EXPECT_EQ(r.replayFile, dir.file("f.steps"));
  EXPECT_EQ(r.expect, "bars@DEMOHomeViewController");
  EXPECT_TRUE(args.empty());

  // Without the explorer the demo keeps --out for its steps.
  args = {"--steps", "a.steps", "--out", "/tmp/y"};
  r = Request();
  ASSERT_TRUE(explore::takeRequest(args, r, error)) << error;
  EXPECT_EQ(r.mode, Request::Mode::None);
  EXPECT_EQ(args, (std::vector<std::string>{"--steps", "a.steps", "--out", "/tmp/y"}));

  const struct {
    std::vector<std::string> args;
    std::string error;
  } bad[] = {
      {{"--explore"}, "--explore needs a value"},
      {{"--explore", "-3"}, "--explore wants a seed (a whole number), not \"-3\""},
      {{"--explore", "1", "--explore-steps", "0"}, "--explore-steps wants a number from 1 to 100000"},
      {{"--explore", "1", "--explore-jobs", "65"}, "--explore-jobs wants a number from 1 to 64"},
      {{"--explore-steps", "5"}, "--explore-steps goes with --explore"},
      // The replay's file is read before anything starts: a folder in its place once ended the program in an
      // uncaught exception after the world stood, and a missing file as one that "holds no steps".
      {{"--explore-replay", dir.path()},
       "--explore-replay wants a steps file: cannot read " + dir.path() + ": it is a folder"},
      {{"--explore-replay", dir.file("missing.steps")},
       "--explore-replay wants a steps file: cannot read " + dir.file("missing.steps") + ": No such file or directory"},
      {{"--explore-replay", dir.file("empty.steps")},
       "--explore-replay: " + dir.file("empty.steps") + " holds no steps"},
  };
  for (auto c : bad) {
    Request q;
    EXPECT_FALSE(explore::takeRequest(c.args, q, error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

std::vector<uint8_t> ipv4(uint8_t protocol, const char* to, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p(20, 0);
  p[0] = 0x45;
  p[9] = protocol;
  inet_pton(AF_INET, to, &p[16]);
  p.insert(p.end(), payload.begin(), payload.end());
  return p;
}

TEST(ExploreTrap, APacketReadsAsWhereItWentAndTheKernelsOwnTalkIsLeftOut) {
  // A name server question for "group" to port 53.
  const std::vector<uint8_t> dns = {0x9c, 0x41, 0x00, 0x35, 0x00, 0x1d, 0x00, 0x00,  // the datagram's head
                                    0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    5,    'g',  'r',  'o',  'u',  'p',  0,    0x00, 0x01, 0x00, 0x01};
  auto udp = ipv4(17, "10.255.255.53", dns);
  EXPECT_EQ(explore::describePacket(udp.data(), udp.size()), "UDP 10.255.255.53:53 asking for group");
  auto tcp = ipv4(6, "93.184.216.34", {0xc0, 0x01, 0x01, 0xbb, 0, 0, 0, 0});
  EXPECT_EQ(explore::describePacket(tcp.data(), tcp.size()), "TCP 93.184.216.34:443");
  auto broadcast = ipv4(17, "255.255.255.255", {0x22, 0xb8, 0x75, 0x2f, 0, 8, 0, 0});
  EXPECT_EQ(explore::describePacket(broadcast.data(), broadcast.size()), "UDP 255.255.255.255:29999");
  // IPv6: the application's datagram counts, the kernel's neighbour solicitation does not.
  std::vector<uint8_t> six(40, 0);
  six[0] = 0x60;
  six[6] = 17;
  inet_pton(AF_INET6, "2001:db8::1", &six[24]);
  six.insert(six.end(), {0x14, 0xe9, 0x14, 0xe9, 0, 8, 0, 0});
  EXPECT_EQ(explore::describePacket(six.data(), six.size()), "UDP [2001:db8::1]:5353");
  std::vector<uint8_t> nd(40, 0);
  nd[0] = 0x60;
  nd[6] = 58;
  nd.push_back(135);
  EXPECT_EQ(explore::describePacket(nd.data(), nd.size()), "");
  // Cut and lying bytes read as nothing, or as far as they go.
  const uint8_t cut[] = {0x45, 0, 0};
  EXPECT_EQ(explore::describePacket(cut, sizeof cut), "");
  auto lying = ipv4(17, "10.0.0.1", {0, 53, 0, 53, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 60, 'a'});
  EXPECT_EQ(explore::describePacket(lying.data(), lying.size()), "UDP 10.0.0.1:53");
  lying[0] = 0x4F;  // a header longer than the packet
  EXPECT_EQ(explore::describePacket(lying.data(), lying.size()), "UDP 10.0.0.1");
}

// The trap, on a thread of its own (a network namespace belongs to the thread that makes it): what goes past
// loopback lands in it and is told, loopback itself still works.
TEST(ExploreTrap, WhatTriesToLeaveLoopbackIsCaughtAndLoopbackStillWorks) {
  std::string skip, caught;
  bool loopback = false;
  std::thread([&] {
    explore::Fence fence = explore::fenceNetwork();
    if (!fence.on) {
      skip = fence.why;
      return;
    }
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in away{};
    away.sin_family = AF_INET;
    away.sin_port = htons(9);
    inet_pton(AF_INET, "198.51.100.7", &away.sin_addr);
    sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&away), sizeof away);
    // Loopback: a datagram to our own socket arrives.
    sockaddr_in here{};
    here.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &here.sin_addr);
    const int r = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bind(r, reinterpret_cast<sockaddr*>(&here), sizeof here);
    socklen_t len = sizeof here;
    getsockname(r, reinterpret_cast<sockaddr*>(&here), &len);
    sendto(s, "y", 1, 0, reinterpret_cast<sockaddr*>(&here), sizeof here);
    char got = 0;
    timeval wait{2, 0};
    setsockopt(r, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    loopback = recv(r, &got, 1, 0) == 1 && got == 'y';
    for (int i = 0; i < 50 && caught.empty(); ++i) {
      for (const auto& p : explore::drainFence(fence)) caught += p + "\n";
      if (caught.empty()) usleep(20000);
    }
    close(r);
    close(s);
    close(fence.trap);
  }).join();
  if (!skip.empty()) GTEST_SKIP() << "no network of its own here: " << skip;
  EXPECT_TRUE(loopback);
  EXPECT_EQ(caught, "UDP 198.51.100.7:9\n");
}

// A page reached under its namespaced class counts as its registry name, once however many classes bear it; pages
// outside the registry count for nothing.
TEST(ExplorePages, ANamespacedClassCountsAsItsRegistryName) {
  Json::Value pages(Json::objectValue);
  pages["DEMOHomeViewController"] = 0;
  pages["gwlegacy::HVAddGateWayViewController"] = 340;
  pages["other::HVAddGateWayViewController"] = 120;
  pages["UIAlertController"] = 480;
  const auto got = explore::registryPagesReached(
      pages, {"DEMOHomeViewController", "HVAddGateWayViewController", "HVLoginViewController"});
  EXPECT_EQ(got.reached, 2);
  EXPECT_EQ(got.lastNew, 120);
}

// Shortening keeps the first line (the wait for home) and the failing last one, and cuts what the failure does
// not need, trying a round's candidates together and never more than its runs.
// A failure's text goes into its steps file's header: a line break in it (a label's "demo\n") stays a comment.
TEST(ExploreWalkMap, AUsedUpPageKnowsHowFarTheNearestUntappedControlIs) {
  explore::WalkMap map;
  map.led("Home", "tap \"Me\"", "Me");
  map.led("Me", "tap \"About\"", "About");
  map.led("About", "back", "Me");
  map.led("Me", "back", "Home");
  map.led("Home", "pull", "Home");  // a road to the same page leads nowhere nearer
  map.led("Lost", "back", "Home");
  map.untapped("Home", 0);
  map.untapped("Me", 0);
  map.untapped("About", 2);
  map.untapped("Lost", 0);
  EXPECT_EQ(map.stepsToUntapped(), (std::map<std::string, int>{{"About", 0}, {"Me", 1}, {"Home", 2}, {"Lost", 3}}));
  // The roads a used-up page offers that go the shortest known way: not a road taken nowhere, not a longer one,
  // not one to the page itself.
  map.led("Home", "tab 2", "Me");
  map.led("Home", "tap \"Lost\"", "Lost");
  EXPECT_EQ(map.roadsNearer("Home", {"pull", "tap \"Me\"", "tap \"Lost\"", "tap \"New\"", "tab 2"}),
            (std::vector<std::string>{"tap \"Me\"", "tab 2"}));
  EXPECT_EQ(map.roadsNearer("Me", {"back", "tap \"About\""}), std::vector<std::string>{"tap \"About\""});
  EXPECT_TRUE(map.roadsNearer("About", {"back"}).empty());  // it has something untapped itself

  // The road last taken is the one known; once About is used up, nothing known leads to anything untapped.
  map.led("Me", "tap \"About\"", "Help");
  EXPECT_EQ(map.destination("Me", "tap \"About\""), "Help");
  EXPECT_EQ(map.destination("Me", "tap \"Share\""), "");
  map.untapped("About", 0);
  EXPECT_TRUE(map.stepsToUntapped().empty());
}

// Each long road is a run of steps lines a replay reads back as they stand (a line that may fail once its mark is
// off), that starts on the home list and ends where it was going: its progress shown, its video or download under
// way. The ring the walk sends at its end is no line of the road.
TEST(ExploreRoads, EachLongRoadReadsAsStepsLines) {
  ASSERT_GE(explore::longRoads().size(), 3u);
  std::set<std::string> names;
  for (const auto& road : explore::longRoads()) {
    SCOPED_TRACE(road.name);
    EXPECT_TRUE(names.insert(road.name).second) << "a name of its own";
    ASSERT_FALSE(road.lines.empty());
    for (const auto& line : road.lines) {
      std::vector<steps::Step> parsed;
      std::string error;
      EXPECT_TRUE(steps::parseSteps(line[0] == '?' ? line.substr(1) : line, parsed, error)) << line << ": " << error;
      EXPECT_EQ(parsed.size(), 1u) << line;
      EXPECT_EQ(line.rfind("push", 0), std::string::npos) << line;
    }
    EXPECT_NE(road.lines.back()[0], '?') << "its end must be reached";
  }
}

TEST(ExploreReplayFile, ACheckTextWithLineBreaksStaysAComment) {
  EXPECT_EQ(explore::commentOf("Check cutLabel failed: the label \"demo\n\" cuts"),
            "# Check cutLabel failed: the label \"demo\n# \" cuts\n");
  EXPECT_EQ(explore::commentOf("one line"), "# one line\n");
  EXPECT_EQ(explore::commentOf("a\r\nb"), "# a\n# b\n");
}

// A file the drive writes on the main loop while the disk is slow: a pipe no one reads for a second stands for it.
// The watch counts the wait of a plain write against the main loop, and not that of the drive's own.
TEST(ExploreLoopWatch, TheDrivesOwnSlowWriteIsNotTheMainLoopsDelay) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::function<void(explore::LoopWatch&, const std::string&)> write;
    bool counted;
  } cases[] = {
      {"a write of the page's own",
       [](explore::LoopWatch&, const std::string& path) { std::ofstream(path, std::ios::binary) << "step\n"; }, true},
      {"the drive's own write",
       [](explore::LoopWatch& watch, const std::string& path) { explore::writeOwnFile(watch, path, "step\n"); }, false},
  };
  auto& loop = tv::RunLoop::main();
  for (const auto& c : cases) {
    tk::TempDir dir;
    const std::string pipe = dir.file("slow");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    double waited = 0;
    {
      explore::LoopWatch watch(dir.file("hang.txt"));
      // The watch's first ping answered, the next one posted and waiting.
      std::this_thread::sleep_for(250ms);
      loop.runUntilIdle();
      watch.takeLongest();
      std::this_thread::sleep_for(150ms);
      std::thread reader([&] {
        std::this_thread::sleep_for(1s);
        const int fd = open(pipe.c_str(), O_RDONLY);
        char buf[64];
        while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
        }
        if (fd >= 0) close(fd);
      });
      c.write(watch, pipe);
      reader.join();
      loop.runUntilIdle();
      waited = watch.takeLongest();
    }
    loop.runUntilIdle();  // a ping the watch left behind
    if (c.counted)
      EXPECT_GT(waited, 0.9) << c.name;
    else
      EXPECT_LT(waited, 0.6) << c.name;
  }
}

TEST(ExploreShorten, KeepsTheFewestStepsThatStillFail) {
  const std::vector<std::string> lines = {"home", "a", "b", "c", "d", "e", "f", "g", "h", "fail"};
  int tried = 0, rounds = 0;
  const auto needsBAndE = [&](const std::vector<std::vector<std::string>>& candidates) {
    ++rounds;
    std::vector<bool> out;
    for (const auto& c : candidates) {
      ++tried;
      EXPECT_EQ(c.front(), "home");
      EXPECT_EQ(c.back(), "fail");
      const bool b = std::find(c.begin(), c.end(), "b") != c.end();
      const bool e = std::find(c.begin(), c.end(), "e") != c.end();
      out.push_back(b && e);
    }
    return out;
  };
  EXPECT_EQ(explore::shorten(lines, needsBAndE, 100), (std::vector<std::string>{"home", "b", "e", "fail"}));
  EXPECT_LE(tried, 100);
  EXPECT_LT(rounds, tried) << "candidates of a round go together";
  tried = 0;
  const auto shortened = explore::shorten(lines, needsBAndE, 6);
  EXPECT_LE(tried, 6);
  EXPECT_LT(shortened.size(), lines.size());
  const auto never = [](const std::vector<std::vector<std::string>>& c) { return std::vector<bool>(c.size(), false); };
  EXPECT_EQ(explore::shorten(lines, never, 100), lines);
  EXPECT_EQ(explore::shorten(lines, needsBAndE, 0), lines);
}

}  // namespace

namespace {

// A second cause of one check on one page is told in the same walk, each cause once, its kind's first sight
// under the kind's own name; the numbers that change between sights do not make a cause of their own.
TEST(ExploreTally, EveryDistinctFailureIsToldOnce) {
  explore::FailureTally tally;
  const tk::checks::Failure cutTitle{"cutLabel", "the label \"Title\" (UILabel) cuts its text short on Page"};
  const tk::checks::Failure cutName{"cutLabel", "the label \"Name\" (UILabel) cuts its text short on Page"};
  const tk::checks::Failure busy16{"busy", "a busy indicator LSProgressHUD kept touches for 16.0 s on Page"};
  const tk::checks::Failure busy18{"busy", "a busy indicator LSProgressHUD kept touches for 18.5 s on Page"};
  auto first = tally.tell({cutTitle, busy16}, "Page");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].signature, "cutLabel@Page");
  EXPECT_EQ(first[1].signature, "busy@Page");
  EXPECT_TRUE(tally.tell({cutTitle, busy18}, "Page").empty()) << "the same causes again";
  auto second = tally.tell({cutTitle, cutName}, "Page");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].signature, "cutLabel@Page#" + explore::causeOf(cutName.detail));
  EXPECT_EQ(second[0].failure.detail.rfind(cutName.detail, 0), 0u)
      << "the new cause first: " << second[0].failure.detail;
  EXPECT_EQ(second[0].causes.size(), 2u);
  EXPECT_TRUE(tally.tell({cutName}, "Page").empty());
  EXPECT_EQ(tally.tell({cutName}, "Other").size(), 1u) << "another page is another kind";
  EXPECT_EQ(explore::causeOf(busy16.detail), explore::causeOf(busy18.detail));
}

}  // namespace
