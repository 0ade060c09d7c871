// Cat-eye record lists (device texts with command 18) and download progress reports to the relay-style
// progress screen.
#include <json/json.h>

#include <string>

#include "QLKPlayerSDK/HVPlayer.h"
#include "platform/foundation/environment.h"
#include "sdk/tests/facade_rig.h"

namespace {

using ftest::FacadeTest;

void deviceText(QLKNimbrelSDK& sdk, int player, const Json::Value& reply) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  const std::string text = Json::writeString(w, reply);
  sdk.normalData(17, player, 0, reinterpret_cast<const uint8_t*>(text.c_str()), int(text.size()));
}

Json::Value reply(int p, const std::string& data, int result) {
  Json::Value r;
  r["nCmd"] = 18;
  r["nPacketType"] = p;
  r["data"] = data;
  r["result"] = result;
  return r;
}

TEST_F(FacadeTest, CatEyeRecordListsReachTheCatPlaybackScreen) {
  auto h = open(9, "C12");
  const int id = h->playerID;
  struct Case {
    const char* name;
    Json::Value reply;
    int type, result;
    std::vector<std::string> list;
  } cases[] = {
      {"dates: each entry's date, then the method",
       reply(16, R"({"method":"remoteRecordDate","list":[{"date":"20240101"},{"date":"20240102"}]})", 1),
       1,
       1,
       {"20240101", "20240102", "remoteRecordDate"}},
      {"first list form, ending with ;", reply(1, "a.mp4;b.mp4;", 0), 1, 0, {"a.mp4", "b.mp4"}},
      {"second list form", reply(2, "x.sv5;", 1), 0, 1, {"x.sv5"}},
      {"empty text gives an empty list", reply(2, "", 1), 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->clear();
    deviceText(sdk(), id, c.reply);
    auto got = screen->named("remoteCatplaybackSearchFileListInfoCallBack");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ints, (std::vector<long long>{c.type, c.result}));
    std::vector<std::string> list;
    for (const auto& e : got[0].payload) list.push_back(e.asString());
    EXPECT_EQ(list, c.list);
    EXPECT_TRUE(screen->named("turnNetWorkHelpTextChatCallBack").empty());  // no text-data delivery
  }

  // A file list by method: the list as it stands.
  screen->clear();
  deviceText(sdk(), id, reply(16, R"({"method":"remoteRecordFile","list":[{"name":"r1","size":5}]})", 1));
  auto files = screen->named("remoteCatplaybackSearchFileListInfoCallBack");
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(files[0].payload.size(), 1u);
  EXPECT_EQ(files[0].payload[0]["name"].asString(), "r1");

  // Hostile or unknown forms: nothing reaches the screen, nothing breaks.
  screen->clear();
  deviceText(sdk(), id, reply(16, "not json", 1));
  deviceText(sdk(), id, reply(16, R"({"method":"remoteRecordDate","list":"x"})", 1));
  deviceText(sdk(), id, reply(7, "a;b;", 1));
  auto hostile = screen->named("remoteCatplaybackSearchFileListInfoCallBack");
  ASSERT_EQ(hostile.size(), 1u);  // a date list that is no array has no dates, only the method
  EXPECT_EQ(hostile[0].payload.size(), 1u);
}

TEST_F(FacadeTest, DownloadReportsAlsoReachTheProgressScreenWhileNotCancelled) {
  auto h = open(10, "ABC12");
  const int id = h->playerID;
  auto event = [&](int param, const std::string& text) {
    sdk().frameText(9, id, param, reinterpret_cast<const uint8_t*>(text.c_str()), int(text.size()));
  };
  sdk().downloadCancelled = false;
  struct Case {
    int param;
    std::string text;
    std::vector<long long> status;    // status, size, file size, SV7
    std::vector<long long> progress;  // status, current, total, SV7 (empty: no call)
  } cases[] = {
      {33, R"({"size":100,"length":1000,"pos":100,"file_size":1000})", {33, 100, 1000, 0}, {33, 100, 1000, 0}},
      {34, "{}", {34, 0, 0, 0}, {34, 0, 0, 0}},
      {118, "{}", {118, 0, 0, 0}, {118, 0, 0, 0}},
      {41, R"({"curFrame":5,"totalFrames":50})", {41, 5, 50, 1}, {41, 5, 50, 1}},
      {38, R"({"curFrame":5})", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    screen->clear();
    event(c.param, c.text);
    auto status = screen->named("remoteDownLoadCallBackStatus");
    auto progress = screen->named("VTLGetDeviceRecDownloadProgressCallBack");
    if (c.status.empty()) {
      EXPECT_TRUE(status.empty());
      EXPECT_TRUE(progress.empty());
      continue;
    }
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].ints, c.status);
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].ints[0], c.progress[0]);
    EXPECT_EQ(progress[0].ints[3], c.progress[3]);  // the facade's SV7 word, not the model's guess
  }

  // A cancelled download reports nothing to either screen.
  sdk().downloadCancelled = true;
  screen->clear();
  event(33, R"({"size":1,"length":2})");
  EXPECT_TRUE(screen->named("remoteDownLoadCallBackStatus").empty());
  EXPECT_TRUE(screen->named("VTLGetDeviceRecDownloadProgressCallBack").empty());
  sdk().downloadCancelled = false;
}

// A connect-library download (a cat-eye's photo or clip, a camera's card recording) reports its length, its pieces
// and the device's result; its close tells the download's own end: finished only for the device's success, failed
// otherwise, to both the close and the status.
TEST_F(FacadeTest, AConnectLibraryDownloadIsFinishedOnlyWhenItsDeviceSaysSo) {
  auto h = open(12, "C100006");
  const int id = h->playerID;
  // As the connect library hands them over: zero-terminated JSON with a length of 0.
  auto event = [&](int param, const std::string& text) {
    sdk().frameText(9, id, param, reinterpret_cast<const uint8_t*>(text.c_str()), 0);
  };
  struct Case {
    int result;
    int end;
  } cases[] = {{1, 34}, {2, 35}, {0, 35}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    screen->clear();
    event(6, R"({"file_length":1000})");
    event(7, R"({"data_len":400})");
    event(8, R"({"result":)" + std::to_string(c.result) + "}");
    std::vector<std::vector<long long>> statuses;
    for (const auto& s : screen->named("remoteDownLoadCallBackStatus")) statuses.push_back(s.ints);
    EXPECT_EQ(statuses, (std::vector<std::vector<long long>>{{33, 0, 1000, 0}, {33, 400, 1000, 0}, {c.end, 0, 0, 0}}));
    auto closed = screen->named("remoteDownLoadCallBack");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].ints.at(0), c.end);
  }
}

// A cat-eye download that cannot start is told as failed at once: with no channel, or with the channel's player
// already ended by a disconnect still under way, no request reaches the device and no answer would ever come.
TEST_F(FacadeTest, ACatEyeDownloadThatCannotStartIsToldAsFailed) {
  auto h = open(11, "C100005");
  const std::string save = tv::Environment::sandboxRoot() + "/cat-download.jpg";
  struct Case {
    const char* name;
    int channel;
    bool endPlayer;
    bool failed;
  } cases[] = {
      {"a playing channel waits for the device", 11, false, false},
      {"no channel", 12, false, true},
      {"the channel's player already ended", 11, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen->clear();
    if (c.endPlayer) {  // as a disconnect does, before it lets go of the channel
      HVPlayer_End(h->playerID);
      HVPlayer_Destory(h->playerID);
    }
    sdk().RemoteCatDownloadFile(c.channel, "/mnt/photo/1012.jpg", save);
    auto status = screen->named("remoteDownLoadCallBackStatus");
    if (!c.failed) {
      EXPECT_TRUE(status.empty());
      continue;
    }
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].ints, (std::vector<long long>{35, 0, 0, 0}));
  }
}

}  // namespace
