// The hostile world's filter over every reply of the fakes: one value of each JSON reply replaced in turn, the same
// seed giving the same changes, anything that is no JSON dictionary or array passed as it is, and the capture of
// the replies as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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

TEST(HostileWorld, ValuesOfEachReplyAreReplacedInTurnAndTheSeedReplaysThem) {
  std::vector<std::string> log;
  const auto first = run(7, &log);
  EXPECT_EQ(first, run(7));
  EXPECT_NE(first, run(8));
  // Each reply has values changed (and is JSON still); the next reply on the channel changes others.
  std::vector<std::set<std::string>> paths(first.size());
  for (const auto& line : log) {
    const std::string head = "hostile: http /list.do #";
    if (line.rfind(head, 0) != 0) continue;
    const size_t turn = std::stoul(line.substr(head.size()));
    ASSERT_LT(turn, 8u) << line;
    paths[turn].insert(
        line.substr(line.find(" /", head.size()) + 1, line.find(" = ") - line.find(" /", head.size()) - 1));
  }
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_FALSE(paths[i].empty()) << "reply " << i;
    Json::Value v;
    EXPECT_TRUE(tk::fuzz::parseJson(first[i], v)) << first[i];
  }
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("hostile: push 0 #0 /", 0) == 0; }),
            1);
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
