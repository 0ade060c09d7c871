// The record lists and request texts of the playback page: search requests, relay-service ends, classic
// entries and their order, alarm lists, lookups of a time and the time texts of progress and of the axis.
#include <gtest/gtest.h>

#include "app/playback/HVPlayBackRecords.h"

namespace {

Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errs)) << text;
  return v;
}

TEST(PlaybackRequests, TextSearchIsTheDayTwiceInAZeroFilledBuffer) {
  const std::string s = playback::recordSearchText(2024, 3, 5);
  ASSERT_EQ(s.size(), 29u);
  EXPECT_EQ(s.substr(0, 28),
            "20240305000000"
            "20240305000000");
  EXPECT_EQ(s[28], '\0');
}

TEST(PlaybackRequests, JsonRequestsAreCompactAndCarryTheirFields) {
  const std::string search = playback::remoteSearchRecordJson(2024, 3, 5);
  EXPECT_EQ(search.find(' '), std::string::npos);
  EXPECT_EQ(search.find('\n'), std::string::npos);
  EXPECT_EQ(parse(search), parse(R"({"method":"remoteSearchRecord","year":2024,"month":3,"day":5,"type":0})"));
  EXPECT_EQ(parse(playback::remoteRecordDateJson(2024, 3)),
            parse(R"({"method":"remoteRecordDate","year":2024,"month":3})"));
  EXPECT_EQ(parse(playback::accurateCommandJson(true, 2024, 3, 5, 9, 30, 15)),
            parse(R"({"method":"remotePlay","chn":0,"year":2024,"month":3,"day":5,"hour":9,"minute":30,"second":15})"));
  const Json::Value seek = parse(playback::accurateCommandJson(false, 2024, 3, 5, 9, 30, 15));
  EXPECT_EQ(seek["method"].asString(), "remoteSeek");
  EXPECT_FALSE(seek.isMember("chn"));
  EXPECT_EQ(playback::relayDayStart(2024, 3, 5), "2024-03-05 00:00:00");
  EXPECT_EQ(playback::relayDayEnd(2024, 3, 5), "2024-03-05 23:59:59");
}

TEST(PlaybackRecords, RelayEndAddsTheDurationWithCarries) {
  struct Case {
    const char* start;
    long long ms;
    const char* end;
  } cases[] = {
      {"23:59:30", 45000, "000000"},   {"10:59:50", 20000, "110010"}, {"08:30:00", 1999, "083001"},
      {"08:30:00", 0, "083000"},       {"08:30:05", 3000, "083008"},  {"08:59:59", 3600000, "095959"},
      {"23:30:00", 2700000, "001500"}, {"8:30:00", 1000, ""},         {"aa:bb:cc", 1000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(playback::relayEnd(c.start, c.ms), c.end) << c.start << " + " << c.ms;
}

TEST(PlaybackRecords, RelayEntriesKeepTheDeviceOrderAndTheirAlarms) {
  const auto entries = playback::relayEntries({{"10:00:00", 60000, 78, "/c/b.mp4"},
                                               {"08:30:00", 1999, 77, "/c/a.mp4"},
                                               {"09:00:00", 1000, 73, "/c/m.mp4"},
                                               {"bad", 1000, 77, "/c/x.mp4"}},
                                              "2024-03-05");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["start"].asString(), "100000");
  EXPECT_EQ(entries[0]["end"].asString(), "100100");
  EXPECT_EQ(entries[1]["date"].asString(), "20240305");
  EXPECT_EQ(entries[1]["type"].asString(), "77");
  EXPECT_EQ(entries[1]["file"].asString(), "/c/a.mp4");
  EXPECT_EQ(entries[1].size(), 5u);
  const auto alarms = playback::alarmList(entries, false);
  ASSERT_EQ(alarms.size(), 2u);  // 77 and 73 enter, 78 does not
  EXPECT_EQ(alarms[0]["file"].asString(), "/c/a.mp4");
  EXPECT_EQ(alarms[1]["file"].asString(), "/c/m.mp4");
  EXPECT_EQ(alarms[0]["isRead"].asString(), "0");
  EXPECT_EQ(alarms[0]["isPlaying"].asString(), "0");
  EXPECT_FALSE(alarms[0].isMember("disk"));
}

TEST(PlaybackRecords, ClassicEntriesTakeTheirStartFromTheFileAndSort) {
  const Json::Value reply = parse(R"([
    {"date":"20240305","start":"120000","end":"121000","type":77,"file":"N01120000.mp4","disk":"disk1"},
    {"date":"20240305","end":"235959","type":78,"file":"N01235959.mp4"},
    {"date":"20240305","start":"","end":"083500","type":73,"file":"N01083000.mp4"},
    {"date":"20240305","end":"010000","type":78,"file":"N.mp4"},
    "stray"
  ])");
  const auto entries = playback::classicEntries(reply, true);
  ASSERT_EQ(entries.size(), 3u);  // the name too short to hold a time cannot be placed
  EXPECT_EQ(entries[0]["start"].asString(), "083000");
  EXPECT_EQ(entries[1]["start"].asString(), "120000");
  EXPECT_EQ(entries[2]["start"].asString(), "235959");
  const auto alarms = playback::alarmList(entries, true);
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[1]["disk"].asString(), "disk1");

  const Json::Value files = parse(R"([{"time":"10:00:00","Type":"N"},{"time":"08:00:00","Type":"M"}])");
  const auto byTime = playback::classicEntries(files, false);
  ASSERT_EQ(byTime.size(), 2u);
  EXPECT_EQ(byTime[0]["time"].asString(), "08:00:00");
  EXPECT_TRUE(playback::alarmList(byTime, true).empty());  // file-mode entries carry no type
}

// A device's numbers of any size are read without ending the page: past 64 bits they are no time and no type.
TEST(PlaybackRecords, HugeNumbersInAReplyAreNoTimeAndNoAlarm) {
  const Json::Value reply = parse(R"([
    {"date":"20240305","start":18446744073709551615,"end":"090000","type":77,"file":"N01080000.mp4"},
    {"date":"20240305","end":"103000","type":18446744073709551615,"file":"M01101000.mp4"},
    {"date":"20240305","start":"110000","end":1e19,"type":-9223372036854775808,"file":18446744073709551615},
    {"date":"20240305","start":1.5e300,"end":"123000","type":73,"file":"N01120000.mp4"}])");
  const auto entries = playback::classicEntries(reply, true);
  ASSERT_EQ(entries.size(), 4u);
  const auto alarms = playback::alarmList(entries, false);
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(playback::containFileListTime(entries, "08:30:00"), 1000);
  EXPECT_EQ(playback::fileNameAt(entries, "10:20:00"), "M01101000.mp4");

  const Json::Value files = parse(R"([{"time":18446744073709551615},{"time":1e19},{"time":"080000"}])");
  EXPECT_EQ(playback::classicEntries(files, false).size(), 3u);
  std::vector<std::string> days;
  EXPECT_TRUE(
      playback::isDayListReply(parse(R"([{"date":18446744073709551615},"20240305","remoteRecordDate"])"), &days));
  EXPECT_EQ(days.size(), 2u);
}

TEST(PlaybackRecords, DayListRepliesEndWithTheirMarker) {
  std::vector<std::string> days;
  EXPECT_TRUE(playback::isDayListReply(parse(R"(["20240304","20240305","remoteRecordDate"])"), &days));
  EXPECT_EQ(days, (std::vector<std::string>{"20240304", "20240305"}));
  EXPECT_FALSE(playback::isDayListReply(parse(R"([{"start":"1"}])"), &days));
  EXPECT_FALSE(playback::isDayListReply(parse("[]"), &days));
}

TEST(PlaybackRecords, LookupsIncludeBothEnds) {
  const auto entries =
      playback::relayEntries({{"08:00:00", 600000, 0, "a"}, {"09:00:00", 600000, 77, "b"}}, "2024-03-05");
  struct Case {
    const char* time;
    int index;
    const char* file;
  } cases[] = {{"08:00:00", 0, "a"}, {"08:10:00", 0, "a"},   {"08:30:00", 1000, ""},
               {"09:05:00", 1, "b"}, {"07:59:59", 1000, ""}, {"xx", 1000, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(playback::containFileListTime(entries, c.time), c.index) << c.time;
    EXPECT_EQ(playback::fileNameAt(entries, c.time), c.file) << c.time;
  }
  EXPECT_EQ(playback::containFileListTime({}, "08:00:00"), 1000);
}

TEST(PlaybackRecords, TimeTexts) {
  EXPECT_EQ(playback::progressText(93015), "09:30:15");
  EXPECT_EQ(playback::progressText(5), "00:00:05");
  EXPECT_EQ(playback::progressText(235959), "23:59:59");
  EXPECT_EQ(playback::progressText(0), "00:00:00");
  // Offset 600 of a 1200-point line is noon; past 1000 points a wrap to 00:00 reads as 00:00:00.
  EXPECT_EQ(playback::axisTimeAt(600, 1200), "12:00:00");
  EXPECT_EQ(playback::axisTimeAt(0, 1200), "00:00:00");
  EXPECT_EQ(playback::axisTimeAt(1200, 1200), "00:00:00");
  EXPECT_EQ(playback::axisTimeAt(300, 0), "00:00:00");
  EXPECT_EQ(playback::timeOfStart("083000"), "08:30:00");
  EXPECT_EQ(playback::timeOfStart("0830"), "");
  EXPECT_EQ(playback::dayOfDate("20240305"), "2024-03-05");
  EXPECT_EQ(playback::hhmmssOf("09:30:15"), 93015);
  EXPECT_EQ(playback::hhmmssOf("25:00:00"), -1);
}

}  // namespace

namespace {

// The landscape slider's target: seconds carry into minutes and hours and stop at the record's end.
TEST(PlaybackRecords, AddSecondsCarriesAndStopsAtTheEnd) {
  struct Case {
    long start, seconds, end, want;
  } cases[] = {
      {100000, 30, 110000, 100030},   // plain digits, as before
      {95950, 50, 110000, 100040},    // never 09:59:100 or 10:00:99
      {95950, 5000, 100100, 100100},  // stopped at the end
      {233000, 99999, 1500, 235959},  // an end past midnight: the day's end
      {120000, -5, 130000, 120000},
  };
  for (const auto& c : cases) EXPECT_EQ(playback::addSeconds(c.start, c.seconds, c.end), c.want) << c.start;
}

}  // namespace
