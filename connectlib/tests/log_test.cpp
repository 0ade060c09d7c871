// The library log and the hop estimate built on the ping program (replaced here by a runner that prints
// what ping would).
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "connectlib/hv_log.h"
#include "testkit/core/temp_dir.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(HvLog, LevelsLineFormatAndTheLongestLine) {
  tk::TempDir dir;
  hv_log_init();
  std::string path = dir.file("dl.log");
  hv_log_open(path.c_str(), HV_LOG_TRACE);
  hv_log(HV_LOG_INFO, "dropped %d", 1);
  hv_log(HV_LOG_WARN, "kept %s", "line");
  hv_log(HV_LOG_TRACE, "%s", std::string(10000, 'x').c_str());
  std::string all = readAll(path);
  EXPECT_EQ(all.find("dropped"), std::string::npos);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back(), '\n');
  // The lines of this test, in order (an engine thread left by an earlier test may log a line between them).
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = all.substr(at, nl - at);
    if (line.find("[WARN] kept line") != std::string::npos || line.find("[TRACE] xxxx") != std::string::npos)
      lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 2u);
  const std::string& first = lines[0];
  EXPECT_EQ(first.substr(first.size() - 16), "[WARN] kept line");
  EXPECT_EQ(first[0], '[');
  EXPECT_EQ(first[24], ']');          // "[YYYY-MM-DD HH:MM:SS.mmm]"
  EXPECT_EQ(lines[1].size(), 4094u);  // the longest line, 4095 bytes with its line end
  hv_log_close();
  EXPECT_EQ(hv_log_level(), 0);
  hv_log(HV_LOG_WERROR, "after close");
  EXPECT_EQ(readAll(path).find("after close"), std::string::npos);
}

TEST(HvLog, HopEstimateFromTheTtlsPingPrints) {
  std::map<std::string, int> ttl;
  bool runnable = true;
  std::vector<std::vector<std::string>> commands;
  hv_set_program_runner([&](const std::vector<std::string>& argv, const std::function<bool(const std::string&)>& line) {
    commands.push_back(argv);
    if (!runnable) {
      errno = ENOENT;
      return -1;
    }
    line("PING " + argv.back() + " 56(84) bytes of data.\n");
    int t = ttl[argv.back()];
    if (t > 0) line("64 bytes from " + argv.back() + ": icmp_seq=1 ttl=" + std::to_string(t) + " time=0.1 ms\n");
    return 0;
  });
  struct Case {
    int remote, local, hops;
  } cases[] = {{60, 64, 5}, {54, 64, 11}, {122, 64, 7}, {251, 64, 5}, {255, 64, 5}, {0, 64, 5}, {64, 0, 5}};
  for (auto& c : cases) {
    ttl["192.0.2.1"] = c.remote;
    ttl["127.0.0.1"] = c.local;
    EXPECT_EQ(hv_guess_hops("192.0.2.1"), c.hops) << c.remote << "/" << c.local;
  }
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], (std::vector<std::string>{"ping", "-c", "3", "192.0.2.1"}));  // no shell
  runnable = false;
  EXPECT_EQ(hv_ping_ttl("192.0.2.1"), 0);
  EXPECT_EQ(hv_guess_hops("192.0.2.1"), 5);
  hv_set_program_runner(nullptr);
}

}  // namespace
