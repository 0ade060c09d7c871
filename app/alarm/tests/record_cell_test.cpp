// The alarm record filled from reply objects, and its row: the title by type, the read style, the thumbnail
// from the cache, the selection button and what it reports.
#include <gtest/gtest.h>
#include <json/reader.h>

#include <filesystem>

#include "app/alarm/HVAlarmInfoTableViewCell.h"
#include "app/devices/HVAlarmModel.h"
#include "app/uikit/AlarmLayout.h"
#include "platform/foundation/sandbox.h"
#include "platform/uikit/image.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Records are parsed from text so that 101, "101", true and null reach them as the different JSON
// types a reply can hold.
Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string err;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &err);
  return v;
}

TEST(AlarmRecord, FillsByKeyAndReadsItsTypeAndTime) {
  // An unknown key is passed over, a null leaves its field empty, and a missing isread counts as
  // 0. The time is split at its space into date and clock.
  auto r = HVAlarmModel::fromDictionary(parse(R"({"aguid":"g","atss":"2024-01-02 03:04:05","zzz":1,"avd":null})"));
  EXPECT_EQ(r->aguid, "g");
  EXPECT_EQ(r->isread, 0);
  EXPECT_EQ(r->avd, "");
  EXPECT_EQ(r->dateText(), "2024-01-02");
  EXPECT_EQ(r->clockText(), "03:04:05");
  // Numbers and numbers in text give the same result, and true counts as 1. Text that is no
  // number, or an array, gives type 0 instead of failing. Of the types here, 101 and 310 are cloud
  // alarms; 0, 5 and 200 are not.
  struct Case {
    const char* json;
    long atype;
    bool cloud;
    long isread;
  } cases[] = {
      {R"({"atype":101,"isread":1})", 101, true, 1},   {R"({"atype":"101","isread":"1"})", 101, true, 1},
      {R"({"atype":"x","isread":true})", 0, false, 1}, {R"({"atype":"310"})", 310, true, 0},
      {R"({"atype":5,"isread":0})", 5, false, 0},      {R"({"atype":[1]})", 0, false, 0},
      {R"({"atype":"200"})", 200, false, 0},
  };
  for (const auto& c : cases) {
    auto m = HVAlarmModel::fromDictionary(parse(c.json));
    EXPECT_EQ(m->atypeValue(), c.atype) << c.json;
    EXPECT_EQ(m->isCloudAlarm(), c.cloud) << c.json;
    EXPECT_EQ(m->isread, c.isread) << c.json;
  }
  // With no space in the time there is no clock part, and the result is empty.
  EXPECT_EQ(HVAlarmModel::fromDictionary(parse(R"({"atss":"nodate"})"))->clockText(), "");
}

TEST(AlarmRow, TitlesByType) {
  HVAlarmModel r;
  struct Case {
    // Several types share a title: 62721 takes that of 62738, and 13 and 200 fall back to the one
    // of 61700. Types 185 and 195 map onto the plain titles 12 and 22. "nope" reads as 0 and so
    // gets the title of type 0.
    const char* atype;
    const char* key;
  } cases[] = {{"0", "home_alarm_0"},
               {"10", "home_alarm_10"},
               {"17", "send_wechatVideo"},
               {"101", "home_alarm_100"},
               {"185", "home_alarm_12"},
               {"195", "home_alarm_22"},
               {"203", "lock_alarm_203"},
               {"202", "lock_alarm_list_202"},
               {"62738", "sensor_alarm_info_list_62738"},
               {"62721", "sensor_alarm_info_list_62738"},
               {"62737", "sensor_alarm_info_list_61700"},
               {"61697", "sensor_alarm_info_list_61713"},
               {"65049", "sensor_alarm_info_list_65049"},
               {"13", "sensor_alarm_info_list_61700"},
               {"200", "sensor_alarm_info_list_61700"},
               {"nope", "home_alarm_0"}};
  for (const auto& c : cases) {
    r.atype = c.atype;
    EXPECT_EQ(HVAlarmInfoTableViewCell::titleKeyFor(r.atypeValue()), c.key) << c.atype;
  }
  r.atype = "16";
  r.other = "35";
  // The record has no dname yet, so the name passed in is used. Type 16 adds the level from other
  // in brackets.
  EXPECT_EQ(HVAlarmInfoTableViewCell::titleFor(r, "Cam", false),
            "Cam" + alarms::text("occur") + alarms::text("home_alarm_16") + "(35%)");
  // The level "35" is still in the record, but type 11 must not print it. The record's own dname
  // now goes before the name passed in.
  r.atype = "11";
  r.dname = "Door";
  EXPECT_EQ(HVAlarmInfoTableViewCell::titleFor(r, "Cam", false),
            "Door" + alarms::text("occur") + alarms::text("home_alarm_11"));
  // A message from the service names the alarm, except in a gateway's list.
  r.amsg = "Package left";
  EXPECT_EQ(HVAlarmInfoTableViewCell::titleFor(r, "Cam", false), "Package left");
  EXPECT_NE(HVAlarmInfoTableViewCell::titleFor(r, "Cam", true), "Package left");
}

TEST(AlarmRow, CachedPictureNamesStayInTheirFolder) {
  const std::string dev = tv::sandbox::documents() + "/NimbrelLifeAlarmImage/";
  // The name is the device, the alarm and the time run together. The last argument picks the
  // folder: 0 here, 1 for the cloud one below.
  EXPECT_EQ(HVAlarmInfoTableViewCell::cachedPicturePath("A1", "g7", "2024-01-02 03:04:05", 0),
            dev + "A1g72024-01-02 03:04:05.jpg");
  // A slash inside an id becomes an underscore, so it cannot start a subfolder: "x/y" turns into
  // "x_y".
  EXPECT_EQ(HVAlarmInfoTableViewCell::cachedPicturePath("A1", "x/y", "t", 1),
            tv::sandbox::documents() + "/NimbrelLifeCloudAlarmImage/A1x_yt.jpg");
  // An id that climbs to a parent folder is not rewritten but refused, with an empty path as the
  // answer.
  EXPECT_EQ(HVAlarmInfoTableViewCell::cachedPicturePath("A1", "/../../etc", "t", 0), "");
}

class AlarmRowView : public tk::UIKitTest {};

// Writes a report as the alarm's id with + for selected and - for not, so one comparison checks
// both content and order.
class SelectionLog : public HVDeleteAlarmInfoDelegate {
 public:
  void deleteAlarmInfoAguid(const std::string& aguid, bool status) override {
    log.push_back(aguid + (status ? "+" : "-"));
  }
  std::vector<std::string> log;
};

// A long title beside the thumbnail wraps short of it: no word of it runs under the picture.
TEST_F(AlarmRowView, ALongTitleStopsShortOfTheThumbnail) {
  auto cell = std::make_shared<HVAlarmInfoTableViewCell>("cellIndentifiy");
  auto r = std::make_shared<HVAlarmModel>();
  r->aguid = "g1";
  r->dguid = "A1";
  r->atss = "2024-01-02 03:04:05";
  r->atype = "16";
  r->amsg = "Front door battery level is low (35%), charge it soon";
  cell->initCell();
  cell->setMessage(r, 375, 94, "Front door", 0, 0, false, true, 0);
  // A hidden thumbnail would leave the title the full width, and the comparison below would prove
  // nothing.
  ASSERT_FALSE(cell->iconImage->isHidden());
  EXPECT_LE(CGRectGetMaxX(cell->alarmTitleLabel->frame()), cell->iconImage->frame().origin.x);
  // Ending short of the picture is not enough: the whole text must still be there, wrapped and not
  // cut.
  EXPECT_FALSE(cell->alarmTitleLabel->currentLayout().truncated());
}

// A battery alarm's title keeps its level with the words before it, in every table and for names of any length:
// the level in brackets never stands alone on the title's last line.
TEST_F(AlarmRowView, ABatteryTitleNeverLeavesItsLevelAlone) {
  auto r = std::make_shared<HVAlarmModel>();
  r->aguid = "g1";
  r->dguid = "A1";
  r->atss = "2024-01-02 03:04:05";
  r->atype = "16";
  r->other = "35";
  auto cell = std::make_shared<HVAlarmInfoTableViewCell>("cellIndentifiy");
  // Words and widths differ by language, so the line breaks fall in different places. The language
  // is set before the cell is filled, since the title is put together from the table then in use.
  for (const char* language : {"en", "zh-Hans", "zh-Hant"}) {
    foundation().usePhoneLanguage(language);
    for (const char* name : {"Hall", "Front door", "Front door left", "The garden shed", "Camera by the back gate",
                             "前门", "客厅摄像头", "车库后门摄像机"}) {
      cell->initCell();
      cell->setMessage(r, 375, 94, name, 0, 0, false, true, 0);
      const auto lines = cell->alarmTitleLabel->currentLayout().lineTexts();
      ASSERT_FALSE(lines.empty());
      // rfind with position 0 tests just the start of the line. A last line "low (35%)" passes,
      // one that begins with "(35%)" fails, and a title on a single line has nothing to split.
      EXPECT_TRUE(lines.size() == 1 || lines.back().rfind("(35%)", 0) != 0)
          << language << " " << cell->alarmTitleLabel->text() << ": " << lines.back();
    }
  }
}

TEST_F(AlarmRowView, ReadStyleThumbnailAndSelection) {
  auto cell = std::make_shared<HVAlarmInfoTableViewCell>("cellIndentifiy");
  auto r = std::make_shared<HVAlarmModel>();
  r->aguid = "g1";
  r->dguid = "A1";
  r->atss = "2024-01-02 03:04:05";
  r->atype = "0";
  cell->initCell();
  cell->setMessage(r, 375, 80, "", 0, 0, false, true, 0);
  EXPECT_EQ(cell->readView->image()->name, "AccuratePlayback_alarm_pb_no_read");
  // No name was passed, so the label falls back to the device's id.
  EXPECT_EQ(cell->devLabel->text(), "A1");
  EXPECT_EQ(cell->timeLabel->text(), "03:04:05");
  EXPECT_EQ(cell->iconImage->image()->name, "pic-alarmCell");
  // Row 0 draws the line from the dot down only.
  EXPECT_GT(cell->lineView->frame().origin.y, 0);
  // Shared with the user: drawn read, whatever the record says.
  cell->initCell();
  // The sixth argument marks the device as shared and the last is the row. The record is still
  // unread, so the read picture comes from sharing alone, and row 3 draws its line from the top.
  cell->setMessage(r, 375, 80, "Garden", 0, 1, false, true, 3);
  EXPECT_EQ(cell->readView->image()->name, "AccuratePlayback_alarm_pb_read");
  EXPECT_EQ(cell->devLabel->text(), "Garden");
  EXPECT_EQ(cell->lineView->frame().origin.y, 0);
  // A cached picture becomes the thumbnail.
  const std::string path = HVAlarmInfoTableViewCell::cachedPicturePath(*r, 0);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Four opaque pixels, two by two: 2 pixels of 4 bytes make the 8 bytes a row passed below.
  const uint8_t px[] = {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255};
  auto png = UIImagePNGRepresentation(UIImage::imageWithRGBA(px, 2, 2, 8));
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(png.data(), 1, png.size(), f);
  // The file has to be closed before setMessage looks for it, or it might be read half written.
  std::fclose(f);
  cell->initCell();
  cell->setMessage(r, 375, 80, "", 0, 0, false, true, 0);
  EXPECT_NE(cell->iconImage->image()->name, "pic-alarmCell");
  // A file that cannot be loaded replaces even the cached thumbnail with the picture for a failed
  // load.
  cell->updateAlarmImage("/no/such/file.jpg");
  EXPECT_EQ(cell->iconImage->image()->name, "alarm_image_Icon_small_new");
  // Other tests use the same device, alarm id and time, and expect the placeholder. A file left
  // here would give them a thumbnail.
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  // Edit look and the selection report.
  auto log = std::make_shared<SelectionLog>();
  cell->deleteDelegate = log;
  cell->updateBtnStatus(true);
  EXPECT_TRUE(cell->readView->isHidden());
  EXPECT_FALSE(cell->select->isHidden());
  // Both ways of changing the selection report to the delegate: the tap selects and gives "g1+",
  // and the call that clears it gives "g1-".
  cell->selectClick();
  cell->updateBtnSelectStatus(false);
  EXPECT_EQ(log->log, (std::vector<std::string>{"g1+", "g1-"}));
  cell->updateBtnStatus(false);
  EXPECT_FALSE(cell->readView->isHidden());
}

// A low battery has no picture: its row shows a battery's, not the one that stands for a picture still to come,
// before and after a picture asked for fails; a picture the service did keep for it still shows. Other rows keep
// theirs.
TEST_F(AlarmRowView, ABatteryAlarmShowsABatteryWhereOthersWaitForTheirPicture) {
  // Rows differ in id and type alone, so a different picture can only come from the type. The id
  // also keeps their cached files apart.
  auto row = [](const char* aguid, const char* atype) {
    auto r = std::make_shared<HVAlarmModel>();
    r->aguid = aguid;
    r->dguid = "A1";
    r->atss = "2024-01-02 03:04:05";
    r->atype = atype;
    r->other = "35";
    return r;
  };
  // Room for exactly two rows of 94.
  auto table = std::make_shared<UIView>(CGRectMake(0, 0, 375, 188));
  table->setBackgroundColor(UIColor::whiteColor());
  window()->addSubview(table);
  const struct {
    const char* atype;
    const char* picture;
  } cases[] = {{"16", "alarm_battery_low_small"}, {"0", "pic-alarmCell"}};
  double y = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atype);
    auto cell = std::make_shared<HVAlarmInfoTableViewCell>("cellIndentifiy");
    cell->setFrame(CGRectMake(0, y, 375, 94));
    cell->initCell();
    cell->setMessage(row("g1", c.atype), 375, 94, "Front door", 0, 0, false, true, 0);
    cell->updateBtnStatus(false);
    ASSERT_FALSE(cell->iconImage->isHidden());
    EXPECT_EQ(cell->iconImage->image()->name, c.picture);
    table->addSubview(cell);
    y += 94;
  }
  window()->layoutIfNeeded();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(table), "alarm_row_battery"));
  // The picture asked for does not come.
  auto battery = std::make_shared<HVAlarmInfoTableViewCell>("cellIndentifiy");
  battery->initCell();
  battery->setMessage(row("g2", "16"), 375, 94, "Front door", 0, 0, false, true, 0);
  // The failed load must respect the record's type: a battery row keeps its battery, where the row
  // in the test above changed to the failed picture.
  battery->updateAlarmImage("/no/such/file.jpg");
  EXPECT_EQ(battery->iconImage->image()->name, "alarm_battery_low_small");
  // A picture kept for it.
  auto kept = row("g3", "16");
  // The id g3 gives this record a file of its own, so the earlier rows could not have found it.
  const std::string path = HVAlarmInfoTableViewCell::cachedPicturePath(*kept, 0);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const uint8_t px[] = {1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255};
  const auto png = UIImagePNGRepresentation(UIImage::imageWithRGBA(px, 2, 2, 8));
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  // The same cell is filled again without initCell, as the battery picture from g2 still shows. A
  // file in the cache goes before the battery.
  battery->setMessage(kept, 375, 94, "Front door", 0, 0, false, true, 0);
  EXPECT_NE(battery->iconImage->image()->name, "alarm_battery_low_small");
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  table->removeFromSuperview();
}

}  // namespace
