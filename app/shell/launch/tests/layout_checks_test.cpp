// The layout checks of the steps kit on laid-out view trees: one page that shows each defect, and the same page
// mended, which holds.
#include "testkit/uikit/layout_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/foundation/bundle.h"
#include "testkit/core/temp_dir.h"

namespace {

namespace ck = tk::checks;

ck::Shot shotOf(const std::string& views, const std::string& page = "PageVC") {
  const std::string json =
      R"({"screen": {"width": 375, "height": 667}, "orientation": "portrait", "page": {"controller": ")" + page +
      R"(", "view": 10})" +
      R"(, "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [
           {"class": "UIView", "id": 10, "filled": true, "frame": [0, 64, 375, 603], "subviews": [)" +
      views + "]}]}]}";
  tk::TempDir dir;
  std::ofstream(dir.file("s.json")) << json;
  ck::Shot s = ck::loadShot(dir.path(), "s");
  EXPECT_FALSE(s.tree.isNull()) << json;
  return s;
}

std::string checksOf(const ck::Failures& failures) {
  std::string out;
  for (const auto& f : failures) out += f.check + ": " + f.detail + "\n";
  return out;
}

// A settings row: its title and explanation on the left, its value on the right, and a switch row below.
std::string row(double explanationWidth, double valueX) {
  return R"({"class": "UITableViewCell", "id": 20, "tappable": true, "filled": true, "frame": [0, 64, 375, 70],
             "subviews": [
    {"class": "UILabel", "id": 21, "frame": [20, 74, 120, 19], "text": "Record mode", "textFrame": [20, 74, 95, 18]},
    {"class": "UILabel", "id": 22, "frame": [20, 98, 300, 15], "text": "When the device records to the card",
     "textFrame": [20, 98, )" +
         std::to_string(explanationWidth) + R"(, 14]},
    {"class": "UILabel", "id": 23, "frame": [)" +
         std::to_string(valueX) + R"(, 90, 100, 16], "text": "Alarm recording", "textFrame": [)" +
         std::to_string(valueX) + R"(, 90, 95, 16]}]},
  {"class": "UILabel", "id": 30, "frame": [20, 150, 200, 20], "text": "Sound", "textFrame": [20, 150, 44, 18]},
  {"class": "UISwitch", "id": 31, "tappable": true, "frame": [304, 145, 51, 31]})";
}

// A field under its caption; the field at `fieldX`.
std::string field(double fieldX) {
  return R"(,{"class": "UILabel", "id": 40, "frame": [20, 200, 200, 20], "text": "Wi-Fi name", "textFrame": [20, 200, 80, 18]},
  {"class": "UITextField", "id": 41, "tappable": true, "frame": [)" +
         std::to_string(fieldX) + R"(, 230, 300, 40], "text": "Home", "textFrame": [)" + std::to_string(fieldX + 4) +
         R"(, 240, 40, 18]},
  {"class": "UIButton", "id": 42, "tappable": true, "frame": [20, 300, 335, 44], "text": "Next", "textFrame": [170, 312, 35, 18]})";
}

// A dialog on its backdrop (a card with a text and a button, or a progress bar), and a toast's box at `toastY`
// over it.
std::string dialogAndToast(double toastY, bool progress = false, const std::string& words = "Firmware updated") {
  return R"(]}, {"class": "UIView", "id": 50, "filled": true, "frame": [0, 0, 375, 667], "subviews": [
    {"class": "UIView", "id": 51, "filled": true, "frame": [57, 273, 260, 120], "subviews": [
      {"class": "UILabel", "id": 52, "frame": [67, 283, 240, 40], "text": "Updated; the device restarts",
       "textFrame": [85, 294, 203, 18]},
      )" +
         std::string(progress ? R"({"class": "UIProgressView", "id": 53, "frame": [77, 333, 220, 4], "progress": 1})"
                              : R"({"class": "UIButton", "id": 53, "tappable": true, "frame": [67, 343, 240, 40],
                                      "text": "OK", "textFrame": [180, 353, 20, 18]})") +
         R"(]}]},
  {"busy": {"blocksTouches": false, "bound": 3}, "class": "ProgressHUDView", "id": 60, "frame": [0, 0, 375, 667], "subviews": [
    {"class": "ProgressHUDBezel", "id": 61, "filled": true, "frame": [114, )" +
         std::to_string(toastY) + R"(, 146, 55]},
    {"class": "UILabel", "id": 62, "frame": [134, )" +
         std::to_string(toastY + 20) + R"(, 106, 15], "text": ")" + words + R"(", "textFrame": [134, )" +
         std::to_string(toastY + 20) +
         R"(, 106, 15]}]}, {"class": "UIView", "id": 99, "frame": [0, 0, 1, 1], "subviews": [)";
}

TEST(LayoutChecks, APageThatShowsEachDefectIsToldAndTheMendedPageHolds) {
  // The explanation runs under the value; the field touches the left edge where the page keeps 20 points; the
  // toast covers the dialog's words.
  const ck::Shot bad = shotOf(row(240, 220) + field(0));
  const ck::Shot badToast = shotOf(row(180, 250) + field(20) + dialogAndToast(280));
  EXPECT_EQ(checksOf(ck::textsIntoViews(bad)),
            "textIntoView: the text \"When the device records to the card\" (UILabel) at (20, 98, 240 x 14) runs "
            "into the text \"Alarm recording\" (UILabel) at (220, 90, 95 x 16) on PageVC\n");
  EXPECT_EQ(checksOf(ck::controlsKeepMargin(bad)),
            "edgeMargin: \"Home\" (UITextField) at (0, 230, 300 x 40) touches the screen's left edge where the page "
            "keeps a margin on PageVC\n");
  EXPECT_EQ(checksOf(ck::toastsOverDialogs(badToast)),
            "toastOverDialog: the toast ProgressHUDView \"Firmware updated\" lies over \"Updated; the device "
            "restarts\" (UILabel) of the dialog UIView on PageVC\n");
  EXPECT_EQ(ck::layoutFailures(bad).size(), 2u);
  EXPECT_EQ(ck::layoutFailures(badToast).size(), 1u);

  // Mended: the explanation stops short of the value, the field keeps the margin, the toast waits below the card.
  const ck::Shot good = shotOf(row(180, 250) + field(20) + dialogAndToast(420));
  EXPECT_EQ(checksOf(ck::layoutFailures(good)), "");
}

TEST(LayoutChecks, WhatLiesSoByDesignIsNotTold) {
  // A title on its own button, a label on a row that holds it, a text over another with a card between them, a
  // switch with its label inside a row, a full-width row and a busy panel's own words over the page.
  const ck::Shot shot = shotOf(R"(
    {"class": "UIButton", "id": 20, "tappable": true, "frame": [0, 100, 120, 44], "text": "Back", "textFrame": [40, 112, 40, 18]},
    {"class": "UITableViewCell", "id": 21, "tappable": true, "frame": [0, 150, 375, 44], "subviews": [
      {"class": "UILabel", "id": 22, "frame": [20, 160, 200, 20], "text": "Night vision", "textFrame": [20, 160, 90, 18]},
      {"class": "UISwitch", "id": 23, "tappable": true, "frame": [304, 156, 51, 31]}]},
    {"class": "UILabel", "id": 24, "frame": [20, 300, 200, 20], "text": "Behind", "textFrame": [20, 300, 90, 18]},
    {"class": "UIView", "id": 25, "filled": true, "frame": [10, 290, 300, 60], "subviews": [
      {"class": "UILabel", "id": 26, "frame": [20, 300, 200, 20], "text": "In front", "textFrame": [20, 300, 90, 18]}]},
    {"class": "UILabel", "id": 27, "frame": [20, 400, 200, 20], "text": "Caption", "textFrame": [20, 400, 90, 18]},
    {"busy": {"blocksTouches": true, "bound": 15}, "class": "ProgressHUDView", "id": 28, "frame": [0, 64, 375, 603], "subviews": [
      {"class": "ProgressHUDBezel", "id": 29, "filled": true, "frame": [100, 380, 175, 60]},
      {"class": "UILabel", "id": 30, "frame": [110, 400, 150, 20], "text": "Loading...", "textFrame": [110, 400, 80, 18]}]})");
  EXPECT_EQ(checksOf(ck::layoutFailures(shot)), "");

  // A sheet's filled title bar over the ends of its two buttons lies on its own background.
  EXPECT_EQ(checksOf(ck::textsIntoViews(shotOf(R"(
    {"class": "UIButton", "id": 20, "tappable": true, "filled": true, "frame": [0, 522, 187, 45], "text": "Cancel", "textFrame": [20, 535, 49, 18]},
    {"class": "UIButton", "id": 21, "tappable": true, "filled": true, "frame": [187, 522, 188, 45], "text": "OK", "textFrame": [333, 535, 21, 18]},
    {"class": "UILabel", "id": 22, "filled": true, "frame": [93, 522, 188, 44], "text": "MTU", "textFrame": [169, 534, 36, 19]})"))),
            "");
  // The page a push leaves, still sliding out under the new page, is no dialog under the new page's indicator.
  {
    tk::TempDir dir;
    std::ofstream(dir.file("s.json"))
        << R"({"screen": {"width": 375, "height": 667}, "page": {"controller": "NewVC", "view": 20},
      "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [
        {"class": "UIView", "id": 10, "filled": true, "frame": [0, 64, 375, 603], "subviews": [
          {"class": "HVVideoView", "id": 11, "filled": true, "tappable": true, "frame": [0, 64, 375, 254]}]},
        {"class": "UIView", "id": 20, "filled": true, "frame": [0, 0, 375, 667], "subviews": [
          {"busy": {"blocksTouches": true, "bound": 15}, "class": "LSProgressHUD", "id": 21, "filled": true,
           "frame": [122, 102, 130, 130], "subviews": [
            {"class": "UILabel", "id": 22, "frame": [130, 200, 100, 15], "text": "Buffering...", "textFrame": [140, 200, 80, 15]}]}]}]}]})";
    EXPECT_EQ(checksOf(ck::toastsOverDialogs(ck::loadShot(dir.path(), "s"))), "");
  }

  // The call page's quick-reply list lies against the right edge, its rows as wide as the list, beside controls
  // that keep a margin; the same rows on another page are told.
  const std::string replyList = R"(
    {"class": "UIButton", "id": 20, "tappable": true, "frame": [20, 100, 44, 44], "text": "Back", "textFrame": [24, 112, 36, 18]},
    {"class": "UIButton", "id": 21, "tappable": true, "frame": [300, 100, 44, 44], "text": "More", "textFrame": [302, 112, 40, 18]},
    {"class": "UIButton", "id": 22, "tappable": true, "frame": [300, 500, 44, 44], "text": "Talk", "textFrame": [304, 512, 36, 18]},
    {"class": "UITableView", "id": 23, "accessibilityIdentifier": "replyTableView", "filled": true, "frame": [175, 64, 200, 603],
     "subviews": [
      {"class": "UITableViewCell", "id": 24, "tappable": true, "filled": true, "frame": [175, 64, 200, 56], "subviews": [
        {"class": "UILabel", "id": 25, "frame": [195, 64, 100, 56], "text": "Please wait", "textFrame": [195, 83, 80, 18]}]}]})";
  EXPECT_EQ(checksOf(ck::controlsKeepMargin(shotOf(replyList, "HVBellPushAlarmViewController"))), "");
  EXPECT_EQ(checksOf(ck::controlsKeepMargin(shotOf(replyList))),
            "edgeMargin: UITableViewCell at (175, 64, 200 x 56) touches the screen's right edge where the page keeps "
            "a margin on PageVC\n");

  // The live page's 16 windows lie edge to edge as the grid lays them, only the windows with a device or the add
  // sign taking a tap; a row with a gap in it keeps no such grid, and its window at the edge is told.
  const auto grid = [](bool gap) {
    std::string tiles;
    int id = 100;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        if (gap && r == 0 && c == 2) continue;
        const bool device = c == 0 || (c == 1 && r > 0), add = c == 1 && r == 0;
        char b[256];
        std::snprintf(b, sizeof b,
                      R"(%s{"class": "%s", "id": %d, "filled": true, %s"frame": [%.2f, %.2f, 93.75, 63.54]})",
                      tiles.empty() ? "" : ",", device ? "HVVideoView" : "EmptyVideoView", id++,
                      device || add ? R"("tappable": true, )" : "", 93.75 * c, 64 + 63.54 * r);
        tiles += b;
      }
    return R"({"class": "UIScrollView", "id": 20, "filled": true, "frame": [0, 64, 375, 254.16], "subviews": [)" +
           tiles + "]}";
  };
  EXPECT_EQ(checksOf(ck::controlsKeepMargin(shotOf(grid(false), "HVVideoViewController"))), "");
  EXPECT_EQ(checksOf(ck::controlsKeepMargin(shotOf(grid(true), "HVVideoViewController"))),
            "edgeMargin: HVVideoView at (0, 64, 94 x 64) touches the screen's left edge where the page keeps a margin "
            "on HVVideoViewController\n");

  // The alarm list's calendar, open under the toast that tells it must be closed before the list is edited; the
  // home list's device pop-up, under the toast of its own failed connection.
  {
    const auto openUnderToast = [](const std::string& page, const std::string& dialog) {
      tk::TempDir dir;
      std::ofstream(dir.file("s.json")) << R"({"screen": {"width": 375, "height": 667}, "page": {"controller": ")" +
                                               page + R"(", "view": 10}, "popups": [{"id": 20, "type": ")" + dialog +
                                               R"(", "inWindow": true}],
        "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [
          {"class": "UIView", "id": 10, "filled": true, "frame": [0, 0, 375, 667], "subviews": [
            {"class": "UIView", "type": ")" + dialog +
                                               R"(", "id": 20, "filled": true, "frame": [0, 64, 375, 419],
             "subviews": [
              {"class": "UIButton", "id": 21, "tappable": true, "frame": [110, 290, 50, 50], "text": "19",
               "textFrame": [126, 305, 18, 18]}]}]},
          {"busy": {"blocksTouches": false, "bound": 3}, "class": "ProgressHUDView", "id": 60,
           "frame": [0, 0, 375, 667], "subviews": [
            {"class": "ProgressHUDBezel", "id": 61, "filled": true, "frame": [100, 306, 175, 55]},
            {"class": "UILabel", "id": 62, "frame": [110, 326, 155, 15], "text": "Close the calendar first",
             "textFrame": [110, 326, 155, 15]}]}]}]})";
      return checksOf(ck::toastsOverDialogs(ck::loadShot(dir.path(), "s")));
    };
    for (const char* page : {"HVAlarmViewController", "HVPlayBackViewController", "HVIPCPlayBackViewController"})
      EXPECT_EQ(openUnderToast(page, "HVCalendarView"), "") << page;
    EXPECT_NE(openUnderToast("PageVC", "HVCalendarView"), "");
    EXPECT_EQ(openUnderToast("DEMOHomeViewController", "HVMoreBtnView"), "");
    EXPECT_NE(openUnderToast("DEMOHomeViewController", "HVCalendarView"), "");
  }

  // The relay firmware's end keeps its progress dialog up under the window's centred toast.
  EXPECT_EQ(checksOf(ck::layoutFailures(shotOf(dialogAndToast(280, true), "HVMemeryManagementViewController"))), "");
  EXPECT_NE(checksOf(ck::layoutFailures(shotOf(dialogAndToast(280, true), "PageVC"))), "");

  // The factory reset's late notice comes over whatever dialog is up on whatever page is in front; another toast
  // over the same dialog is told.
  const std::string resetting = NSLocalizedString("dev_opeartion_reBoot_sucess");
  EXPECT_EQ(checksOf(ck::layoutFailures(shotOf(dialogAndToast(280, false, resetting), "PageVC"))), "");
  EXPECT_NE(checksOf(ck::layoutFailures(shotOf(dialogAndToast(280, false, "Saved"), "PageVC"))), "");
}

// A toast is judged by what a person sees of the dialog under it: the 3 s toast that a recording was too short,
// whose box grazes the share sheet's top edge by 2 points with every text whole, hides nothing; the same toast over
// the sheet's text, or well over one of its buttons, still is told, and so is a toast over most of a button whose
// title it leaves whole.
TEST(LayoutChecks, AToastThatOnlyGrazesADialogsEdgeHidesNothingOfIt) {
  const auto sheetUnderToast = [](double toastY, double buttonY, bool sheetTaps = true) {
    tk::TempDir dir;
    std::ofstream(dir.file("s.json")) << R"({"screen": {"width": 375, "height": 667},
      "page": {"controller": "UIActivityViewController", "view": 10}, "popups": [{"id": 20, "inWindow": true}],
      "windows": [{"class": "UIWindow", "id": 1, "frame": [0, 0, 375, 667], "subviews": [
        {"class": "UIView", "id": 10, "filled": true, "tappable": true, "frame": [0, 0, 375, 667], "subviews": [
          {"class": "UIView", "id": 20, "filled": true, "tappable": )" +
                                             std::string(sheetTaps ? "true" : "false") +
                                             R"(, "frame": [0, 420, 375, 247], "subviews": [
            {"class": "UILabel", "id": 21, "frame": [20, 436, 200, 22], "text": "Share", "textFrame": [150, 438, 44, 18]},
            {"class": "UIButton", "id": 22, "tappable": true, "draws": "image", "frame": [200, )" +
                                             std::to_string(buttonY) + R"(, 60, 60]},
            {"class": "UIButton", "id": 23, "tappable": true, "frame": [20, 600, 335, 44], "text": "Cancel",
             "textFrame": [160, 613, 55, 18]}]}]},
        {"busy": {"blocksTouches": false, "bound": 3}, "class": "ProgressHUDView", "id": 60,
         "frame": [0, 0, 375, 667], "subviews": [
          {"class": "ProgressHUDBezel", "id": 61, "filled": true, "frame": [64, )" +
                                             std::to_string(toastY) + R"(, 247, 55]},
          {"class": "UILabel", "id": 62, "frame": [74, )" +
                                             std::to_string(toastY + 20) +
                                             R"(, 227, 15], "text": "The recording was too short and was not kept",
           "textFrame": [74, )" + std::to_string(toastY + 20) +
                                             R"(, 227, 15]}]}]}]})";
    return checksOf(ck::toastsOverDialogs(ck::loadShot(dir.path(), "s")));
  };
  EXPECT_EQ(sheetUnderToast(367, 480), "") << "a 2-point strip over the sheet's top edge";
  EXPECT_EQ(sheetUnderToast(369, 480), "") << "4 points of it";
  EXPECT_NE(sheetUnderToast(390, 480).find("of the dialog UIView"), std::string::npos) << "30 points of the sheet";
  EXPECT_NE(sheetUnderToast(450, 540, false).find("lies over \"Share\" (UILabel)"), std::string::npos)
      << "the bottom of its title";
  EXPECT_NE(sheetUnderToast(470, 480, false).find("lies over UIButton of"), std::string::npos)
      << "well over an icon button";
  EXPECT_EQ(sheetUnderToast(462, 514, false), "") << "grazing the button's top by 3 points";
  EXPECT_NE(sheetUnderToast(561, 480, false).find("lies over \"Cancel\""), std::string::npos)
      << "over the bottom button's title";
}

}  // namespace
