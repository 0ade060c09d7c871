// The hostile world's filter over every reply of the fakes: one value of each JSON reply replaced in turn, the same
// seed giving the same changes, anything that is no JSON dictionary or array passed as it is, and the capture of
// the replies as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testkit/core/reply_filter.h"
#include "testkit/core/temp_dir.h"
#include "testkit/fuzz/json_hostile.h"
#include "testkit/world/world_hostile.h"

namespace {

std::vector<std::string> run(uint64_t seed, std::vector<std::string>* log = nullptr) {
  tk::world::startHostile(seed, [log](const std::string& line) {
    if (log) log->push_back(line);
  });
  std::vector<std::string> out;
  const std::string reply = R"({"root":{"result":"true","data":[{"id":"a","n":1},{"id":"b","n":2}]}})";
  for (int i = 0; i < 8; ++i) out.push_back(tk::filterReply("http /list.do", reply));
  out.push_back(tk::filterReply("push 0", R"({"atype":"1","nbr":"AB1"})"));
  tk::world::stopReplyFilter();
  return out;
}

TEST(HostileWorld, EachReplyHasOneValueReplacedInTurnAndTheSeedReplaysIt) {
  std::vector<std::string> log;
  const auto first = run(7, &log);
  EXPECT_EQ(first, run(7));
  EXPECT_NE(first, run(8));
  ASSERT_EQ(log.size(), first.size());
  // Successive replies on one channel change successive values, each reply one of them.
  std::vector<std::string> paths;
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(log[i].rfind("hostile: http /list.do #" + std::to_string(i) + " /", 0), 0u) << log[i];
    paths.push_back(log[i].substr(0, log[i].find(" = ")).substr(log[i].find(" /root") + 1));
    Json::Value v;
    EXPECT_TRUE(tk::fuzz::parseJson(first[i], v)) << first[i];
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_GT(std::unique(paths.begin(), paths.end()) - paths.begin(), 4);
  EXPECT_EQ(log[8].rfind("hostile: push 0 #0 ", 0), 0u) << log[8];
}

TEST(HostileWorld, OtherRepliesPassUnchangedAndTheCaptureKeepsTheOriginals) {
  tk::TempDir dir;
  tk::world::startHostile(1, nullptr, dir.path());
  for (const std::string text : {"<root><retcode>0</retcode></root>", "a=1;b=2;", "12", "\"text\"", "", "{broken"})
    EXPECT_EQ(tk::filterReply("http /x", text), text);
  const std::string reply = R"({"errorcode":0,"list":[1,2]})";
  EXPECT_NE(tk::filterReply("device relay", reply), reply);
  tk::world::stopReplyFilter();
  EXPECT_EQ(tk::filterReply("device relay", reply), reply);
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) kept.push_back(e.path().filename().string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].rfind("device_relay-", 0), 0u) << kept[0];
  std::ifstream f(dir.path() + "/" + kept[0]);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), reply);
}

}  // namespace
