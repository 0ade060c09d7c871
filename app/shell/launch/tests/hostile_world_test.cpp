// The hostile world's filter over every reply of the fakes: one damage to each JSON reply in turn (values replaced,
// members missing, added or twice, bytes that are no UTF-8, long values, deep nesting, a cut, and on the web
// services' way a late, lost or failed reply), the same seed giving the same damage, anything that is no JSON
// dictionary or array passed as it is, and the capture of the replies as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/safe_json.h"
#include "testkit/core/reply_filter.h"
#include "testkit/core/temp_dir.h"
#include "testkit/fuzz/json_hostile.h"
#include "testkit/world/world_hostile.h"

namespace {

std::vector<tk::FilteredReply> run(uint64_t seed, std::vector<std::string>* log = nullptr) {
  tk::world::startHostile(seed, [log](const std::string& line) {
    if (log) log->push_back(line);
  });
  std::vector<tk::FilteredReply> out;
  const std::string reply = R"({"root":{"result":"true","data":[{"id":"a","n":1},{"id":"b","n":2}]}})";
  for (int i = 0; i < 8; ++i) out.push_back(tk::filterReplyOnItsWay("http /list.do", reply));
  out.push_back(tk::filterReplyOnItsWay("push 0", R"({"atype":"1","nbr":"AB1"})"));
  tk::world::stopReplyFilter();
  return out;
}

bool same(const std::vector<tk::FilteredReply>& a, const std::vector<tk::FilteredReply>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].body != b[i].body || a[i].delayMs != b[i].delayMs || a[i].never != b[i].never ||
        a[i].status != b[i].status)
      return false;
  return true;
}

TEST(HostileWorld, EachReplyIsDamagedInTurnAndTheSeedReplaysIt) {
  std::vector<std::string> log;
  const auto first = run(7, &log);
  EXPECT_TRUE(same(first, run(7)));
  EXPECT_FALSE(same(first, run(8)));
  // Each reply takes a damage, logged; the next reply on the channel takes another.
  std::vector<std::set<std::string>> changes(first.size());
  for (const auto& line : log) {
    const std::string head = "hostile: http /list.do #";
    if (line.rfind(head, 0) != 0) continue;
    const size_t turn = std::stoul(line.substr(head.size()));
    ASSERT_LT(turn, 8u) << line;
    changes[turn].insert(line.substr(line.find(' ', head.size()) + 1));
  }
  for (size_t i = 0; i < 8; ++i) EXPECT_FALSE(changes[i].empty()) << "reply " << i;
  EXPECT_NE(changes[0], changes[1]);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("hostile: push 0 #0 ", 0) == 0; }),
            1);
}

// Over many replies every damage comes, and each is what its log line says; a push or a device reply is never held
// back or given a status (their fakes have no such way), and their long values stay within their small frames. A
// reply whose damage replaces values has few of them replaced: one in 48, at least one.
TEST(HostileWorld, EveryDamageComesAndIsWhatItsLogSays) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 20; ++i) {
    Json::Value d;
    d["deviceGuid"] = "AB10000" + std::to_string(i);
    d["deviceName"] = "Camera " + std::to_string(i);
    d["online"] = "1";
    d["channels"] = i;
    list.append(d);
  }
  Json::Value envelope;
  envelope["root"]["result"] = "true";
  envelope["root"]["data"] = list;
  const std::string reply = tk::fuzz::compactJson(envelope);
  std::vector<std::string> log;
  tk::world::startHostile(20250101, [&log](const std::string& line) { log.push_back(line); });
  std::map<std::string, int> seen;
  for (int turn = 0; turn < 1500; ++turn) {
    log.clear();
    const tk::FilteredReply r = tk::filterReplyOnItsWay("http /deviceManage/deviceListData.do", reply);
    ASSERT_FALSE(log.empty()) << turn;
    const std::string& what = log.front();
    SCOPED_TRACE(what);
    safe::ParseFailure failure = safe::ParseFailure::NotJson;
    safe::ParseRules large;
    large.maxBytes = 16 << 20;
    const std::optional<Json::Value> v = safe::parse(r.body, large, &failure);
    const bool transport = r.delayMs || r.never || r.status;
    auto has = [&](const char* words) { return what.find(words) != std::string::npos; };
    std::string kind;
    if (has(" = a text of ")) {
      kind = "long text";
      EXPECT_GT(r.body.size(), 300000u);
      EXPECT_TRUE(v);
    } else if (has(" = an array of 20000 elements")) {
      kind = "long array";
      EXPECT_TRUE(v);
    } else if (has(" nested 1001 deep")) {
      kind = "deep";
      EXPECT_FALSE(v);
      EXPECT_EQ(failure, safe::ParseFailure::TooDeep);
    } else if (has(" cut short after ")) {
      kind = "cut";
      EXPECT_FALSE(v);
      EXPECT_EQ(reply.compare(0, r.body.size(), r.body), 0) << "a cut reply is the reply's beginning";
      EXPECT_LT(r.body.size(), reply.size());
    } else if (has(" holds bytes that are no UTF-8")) {
      kind = "bad UTF-8";
      safe::ParseRules strict = large;
      strict.refuseInvalidUtf8 = true;
      EXPECT_TRUE(v);
      EXPECT_FALSE(safe::parse(r.body, strict));
    } else if (has(" twice, the hostile one ")) {
      kind = "duplicate";
      safe::ParseRules unique = large;
      unique.rejectDuplicateKeys = true;
      EXPECT_TRUE(v);
      EXPECT_FALSE(safe::parse(r.body, unique));
    } else if (has(" removed")) {
      kind = "missing";
      EXPECT_TRUE(v);
      EXPECT_LT(r.body.size(), reply.size());
    } else if (has("/hostile_extra added = ")) {
      kind = "extra";
      EXPECT_NE(r.body.find("\"hostile_extra\""), std::string::npos);
    } else if (has(" ms late")) {
      kind = "slow";
      EXPECT_GE(r.delayMs, 1500);
      EXPECT_LT(r.delayMs, 6000);
      EXPECT_EQ(r.body, reply);
    } else if (has(" never sent")) {
      kind = "never";
      EXPECT_TRUE(r.never);
      EXPECT_EQ(r.body, reply);
    } else if (has(" sent with status ")) {
      kind = "status";
      EXPECT_GE(r.status, 204);
      EXPECT_EQ(r.body, reply);
    } else {
      kind = "replace";
      EXPECT_TRUE(v);
      EXPECT_GE(log.size(), 1u);
      EXPECT_LE(log.size(), 3u);  // one in 48 of the 101 values below the envelope
      for (const auto& line : log) EXPECT_NE(line.find(" = "), std::string::npos) << line;
    }
    if (kind != "slow" && kind != "never" && kind != "status") {
      EXPECT_FALSE(transport);
    }
    if (kind != "replace") {
      EXPECT_EQ(log.size(), 1u);
    }
    ++seen[kind];
  }
  for (const char* kind : {"replace", "missing", "extra", "duplicate", "bad UTF-8", "long text", "long array", "deep",
                           "cut", "slow", "never", "status"})
    EXPECT_GT(seen[kind], 0) << kind << " never came in 1500 replies";
  EXPECT_GT(seen["replace"], 900);

  // A push: no way of its own, and short values.
  for (int turn = 0; turn < 400; ++turn) {
    log.clear();
    const tk::FilteredReply r = tk::filterReplyOnItsWay("push 0", R"({"atype":"14","nbr":"AB1","aguid":"g1"})");
    EXPECT_FALSE(r.delayMs || r.never || r.status) << log.front();
    EXPECT_LT(r.body.size(), 4096u) << log.front();
  }
  tk::world::stopReplyFilter();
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
