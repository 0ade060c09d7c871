// The record lists of the remote playback page and the texts it sends to devices: the classic record search and
// day list requests, the accurate play and seek commands, relay-service file lists turned into record entries
// (with their end worked out from the duration), the alarm list, lookups of a time of day and the time texts of
// progress reports and of the time axis.
//
// Record times are the device's wall-clock times as text; nothing here applies a time zone.
// Threads: pure functions, any thread.
#pragma once

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

namespace playback {

// What a record or a page parameter says as text: a text as it is, an integral number exactly (past 64 bits
// too), true "1" and false "0"; anything else (a fraction, an array, a dictionary, null) is no text. Reading
// never throws, whatever type a device sent.
std::string textOf(const Json::Value& v);
// The member `key` of a dictionary as text; empty when it is missing or no dictionary.
std::string textOf(const Json::Value& dictionary, std::string_view key);
// The leading integer of that text (" 77abc" is 77); 0 when there is none or it does not fit a long.
long intOf(const Json::Value& v);
long intOf(const Json::Value& dictionary, std::string_view key);
// Whether a page parameter is JSON true (a text or a number is no flag).
bool flagOf(const Json::Value& dictionary, std::string_view key);
// The local channel a page is opened on: an integral 1-16, else 1.
int channelOf(const Json::Value& dictionary, std::string_view key);
// Whether a device's stored parameters say it plays its records by time ("bReplayByTime" true, "1" or "true").
bool replaysByTime(const Json::Value& deviceParams);

// Compact JSON: the object written without any space or line break.
std::string compactJson(const Json::Value& v);

// The classic text record search of a day: "YYYYMMDD000000YYYYMMDD000000" in a zero-filled 29-byte buffer.
std::string recordSearchText(int year, int month, int day);
// {"method":"remoteSearchRecord","year":..,"month":..,"day":..,"type":0}
std::string remoteSearchRecordJson(int year, int month, int day);
// {"method":"remoteRecordDate","year":..,"month":..}
std::string remoteRecordDateJson(int year, int month);
// "remotePlay" carries `chn` 0, "remoteSeek" does not.
std::string accurateCommandJson(bool play, int year, int month, int day, int hour, int minute, int second);
// The relay-service day texts: "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd 23:59:59".
std::string relayDayStart(int year, int month, int day);
std::string relayDayEnd(int year, int month, int day);

// "0%d" below 10, else "%d".
std::string changeLowTen(int n);
// The end "HHmmss" of a relay file starting at "HH:MM:SS" and lasting `durationMs`; past midnight it wraps to
// "00<minutes>00", earlier than its start. Empty when the start is not of that form.
std::string relayEnd(const std::string& startTime, long long durationMs);

struct RelayFile {
  std::string startTime;   // "HH:MM:SS"
  long long duration = 0;  // ms
  int recType = 0;
  std::string filePath;
};
// Record entries of a relay file list, in the device's order; `onlyDate` is "yyyy-MM-dd". Files whose start is
// not a time of day are left out.
std::vector<Json::Value> relayEntries(const std::vector<RelayFile>& files, const std::string& onlyDate);

// Record entries of a classic reply: objects only, "start" taken from the file name when absent (N01083000.mp4
// gives 083000; a name too short for it leaves the entry out), a file's six-digit "time" written "HH:mm:ss",
// sorted by "start" (accurate) or "time".
std::vector<Json::Value> classicEntries(const Json::Value& reply, bool accurate);
// Whether a classic reply is a day list (its last element is the marker text); `days` gets the day texts.
bool isDayListReply(const Json::Value& reply, std::vector<std::string>* days);

// The text a list row shows for a record type letter: the letter's own ("video_type_" and the letter) where the
// tables have one, else an ordinary recording's ("video_type_N"), as every type but the alarm ones is.
std::string recordTypeText(const std::string& letter);

bool isAlarmType(const Json::Value& entry);
// The alarm entries of a record list, in its order, "isRead" and "isPlaying" "0".
std::vector<Json::Value> alarmList(const std::vector<Json::Value>& entries, bool classic);

// "HH:mm:ss" -> HHmmss as a number, -1 when it is not a time of day.
long hhmmssOf(const std::string& time);
// The leading integer of an entry's value ("start", "end"), 0 when there is none.
long entryInt(const Json::Value& entry, const char* key);
// Index of the first entry holding the time (start <= t <= end), 1000 when none does.
int containFileListTime(const std::vector<Json::Value>& entries, const std::string& time);
// The "file" of that entry, empty when none.
std::string fileNameAt(const std::vector<Json::Value>& entries, const std::string& time);

// A progress number HHmmss (left-padded to six digits) as "HH:mm:ss"; values past 23:59:59 stay as the digits
// say, a number of more than six digits is read from its first six.
std::string progressText(long long n);
// A file-mode entry's "time" as "HH:mm:ss": devices list it as six digits "HHmmss", some as "HH:mm:ss" already;
// empty when it is neither.
std::string entryTime(const Json::Value& entry);
// "HHmmss" -> "HH:mm:ss" and "yyyyMMdd" -> "yyyy-MM-dd"; empty when malformed.
std::string timeOfStart(const std::string& hhmmss);
std::string dayOfDate(const std::string& yyyymmdd);
// The time of day at `seconds` since midnight, "HH:mm:ss" (wraps into the next day).
std::string timeOfSeconds(long long seconds);
// Seconds since midnight of "HH:mm:ss", -1 when malformed.
long secondsOf(const std::string& time);
// The time under the centre of the time axis at `offset` of a scroll range `range`; past 1000 points a
// time that wraps to "00:00" reads as the end of the day's first instant, "00:00:00".
std::string axisTimeAt(double offset, double range);

// A start "HHmmss" (as a number) moved on by `seconds`, carrying into minutes and hours, and stopped at `end`
// when the end lies after the start (095950 + 50 gives 100040, never 09:59:100).
long addSeconds(long start, long seconds, long end);

}  // namespace playback
