// The card's file items: the entry layout read by position, the remote paths derived for a day, and entries
// whose text would reach a local file name refused.
#include <gtest/gtest.h>

#include "app/devices/CatStorageItem.h"
#include "app/devices/IPCStorageItem.h"

// Builds storage items from entry strings and JSON objects and compares their fields with literal
// values. An entry holds no day, so the path tests pass one to a reset method, which turns the
// parsed fields into disk, dateStr and thumbDisk. Refused input must yield no item, so a factory's
// result is checked before it is used.
TEST(IPCStorageItem, StringEntryGivesTheRemotePathAndThumbnailOfItsDay) {
  auto item = IPCStorageItem::initWithString("AVN010830150012");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->catImgType, "A");
  EXPECT_EQ(item->catResType, "V");
  EXPECT_EQ(item->Type, "N");
  EXPECT_EQ(item->remoteChannel, 1);
  EXPECT_EQ(item->time, "08:30:15");
  // The length overlaps the time: characters 9 to 14, counted from zero, are 150012, so its first
  // pair is also the seconds of 08:30:15.
  EXPECT_EQ(item->timeLength, "15:00:12");
  item->resetIPCStreamDownloadPath(2024, 3, 5);
  EXPECT_EQ(item->dateStr, "2024-03-05");
  EXPECT_EQ(item->disk, "/progs/rec/00/20240305/N01083015.mp4");
  EXPECT_EQ(item->thumbDisk, "/progs/rec/00/20240305/AVN01083015.jpg");

  auto picture = IPCStorageItem::initWithString("APN01083015");
  ASSERT_TRUE(picture);
  picture->resetDownloadPath(2024, 3, 5);
  EXPECT_EQ(picture->disk, "/progs/rec/00/20240305/N01083015.jpg");
}

TEST(IPCStorageItem, ChannelsAndTimesInBothPathForms) {
  struct Case {
    int64_t channel;
    const char* time;
    bool stream;
    // Channel 1 is padded to 01, while 123 keeps its three digits. For 08:30:15:99 the plain form
    // keeps the fourth part, giving 08301599; the stream form stops at 083015.
    const char* disk;
  } cases[] = {
      {1, "08:30:15", false, "disk1/20240305/N01083015.mp4"},
      {12, "08:30:15", true, "disk1/20240305/N12083015.mp4"},
      {123, "08:30:15", false, "disk1/20240305/N123083015.mp4"},
      {123, "08:30:15:99", false,
       "disk1/20240305/N1230830159"
       "9.mp4"},
      {123, "08:30:15:99", true, "disk1/20240305/N123083015.mp4"},
  };
  for (const auto& c : cases) {
    Json::Value d(Json::objectValue);
    d["disk"] = "disk1/";
    d["time"] = c.time;
    d["Type"] = "N";
    d["remoteChannel"] = std::to_string(c.channel);
    auto item = IPCStorageItem::initWithDictionary(d);
    ASSERT_TRUE(item) << c.disk;
    if (c.stream)
      item->resetIPCStreamDownloadPath(2024, 3, 5);
    else
      item->resetDownloadPath(2024, 3, 5);
    EXPECT_EQ(item->disk, c.disk);
  }
  // An empty disk leaves every path field as it was.
  IPCStorageItem empty;
  empty.dateStr = "kept";
  empty.resetDownloadPath(2024, 3, 5);
  EXPECT_EQ(empty.dateStr, "kept");
  EXPECT_TRUE(empty.disk.empty());
  EXPECT_TRUE(empty.thumbDisk.empty());
}

TEST(IPCStorageItem, EntriesThatWouldReachAFileNameUncheckedAreRefused) {
  // AVN0108301 is one character short of the eleven in AVN01083015; AVN01../../ has all eleven but
  // no digits where the time belongs.
  for (const char* bad : {"", "AVN0108301", "AV/01083015", "AVN0x083015", "AVN01../../", "A.N01083015"})
    EXPECT_FALSE(IPCStorageItem::initWithString(bad)) << bad;
  Json::Value d(Json::objectValue);
  d["time"] = "../../x";
  EXPECT_FALSE(IPCStorageItem::initWithDictionary(d));
  d["time"] = "08:30:15";
  // The time is valid by now, so only the slash can cause the refusal.
  d["catResType"] = "V/";
  EXPECT_FALSE(IPCStorageItem::initWithDictionary(d));
  EXPECT_FALSE(IPCStorageItem::initWithDictionary(Json::Value("AVN01083015")));

  auto cat = CatStorageItem::initWithString("AVN01083015");
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->time, "083015");
  EXPECT_EQ(cat->disk, "/mnt/misc/");
  // The first eleven characters are accepted on their own above, so the text after them must be
  // checked too.
  EXPECT_FALSE(CatStorageItem::initWithString("AVN01083015/../x"));
}
