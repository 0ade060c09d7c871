// The call screen's snapshots and recordings, its landscape layout and the rest of its reply panel (previews, the
// list's return, wide dynamic range), on the virtual clock with the facade's calls recorded.
#include <cstdio>
#include <thread>

#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/doorbell/tests/call_fixture.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "platform/base/clock.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/screen.h"
#include "testkit/media/media.h"

namespace {

using namespace calltest;

// Whether the picture carries paint and all of it is white: the back arrow drawn for the dark call screen.
bool paintedWhite(const std::shared_ptr<UIImage>& image) {
  // No image counts as a failure, so a back button left without a picture fails the check instead
  // of passing it.
  if (!image) return false;
  int painted = 0;
  for (int y = 0; y < image->pixelHeight(); ++y)
    for (int x = 0; x < image->pixelWidth(); ++x) {
      // Red is read from the top byte and alpha from the lowest. Pixels less than half opaque are
      // skipped, so faint edge pixels don't decide the result: 0xFFFFFF40 is ignored, 0xF0F0F0FF
      // passes and 0x000000FF fails at once.
      const uint32_t p = image->pixelRGBA(x, y);
      if ((p & 0xFF) < 0x80) continue;
      ++painted;
      if ((p >> 24) < 0xF0 || ((p >> 16) & 0xFF) < 0xF0 || ((p >> 8) & 0xFF) < 0xF0) return false;
    }
  // A fully transparent picture has no pixel to fail on, so it must be refused here.
  return painted > 0;
}

// Opaque dark red, 64 by 48, with rows of 256 bytes. The buffer starts at zero, so only red and
// alpha need setting.
std::shared_ptr<UIImage> picture() {
  std::vector<uint8_t> px(64 * 48 * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 3] = 255;
  return UIImage::imageWithRGBA(px.data(), 64, 48, 64 * 4);
}

// A short MP4 whose first frames can be read, padded with a "free" box up to `bytes` when asked.
std::string clipOf(const std::string& name, uint64_t bytes = 0) {
  // Encoded once per process. A failed run is remembered as well, as an empty path, and each later
  // call then returns "".
  static const std::string base = [] {
    const std::string out = tk::mediaDir() + "/bell-call-clip.mp4";
    const std::string codec = tk::ffmpegHasEncoder("libx264") ? "libx264" : "mpeg4";
    const int rc =
        tk::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                        "-c:v", codec, "-pix_fmt", "yuv420p", out});
    return rc == 0 ? out : std::string();
  }();
  if (base.empty()) return "";
  const std::string out = tk::mediaDir() + "/" + name;
  // Each caller gets its own copy, because the screen may delete the file it is handed. The base
  // clip stays intact for the next call.
  std::filesystem::copy_file(base, out, std::filesystem::copy_options::overwrite_existing);
  const uint64_t have = std::filesystem::file_size(out);
  // The box header alone takes 8 bytes, so smaller gaps are left unpadded, as is the default of 0.
  // The size written covers header and padding together, high byte first: a 20,000-byte clip
  // raised to 30 MiB gets a box of 31,437,280 bytes, which ends exactly at the end of the file.
  if (bytes > have + 8) {
    const uint64_t pad = bytes - have;
    std::FILE* f = std::fopen(out.c_str(), "ab");
    const uint8_t head[8] = {
        uint8_t(pad >> 24), uint8_t(pad >> 16), uint8_t(pad >> 8), uint8_t(pad), 'f', 'r', 'e', 'e'};
    std::fwrite(head, 1, 8, f);
    std::fclose(f);
    // Done after the close, so the 8 buffered header bytes are already in the file. The resize
    // then fills the rest with zeros.
    std::filesystem::resize_file(out, bytes);
  }
  return out;
}

// Adds a signed-in user and an allowed photo library to the call screen's fixture. Both are
// process-wide state, set before a test shows its page.
class CallCapture : public CallScreen {
 protected:
  CallCapture() {
    NSUserDefaults::standardUserDefaults().setObject("u42", "userId");
    tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  }
  // Runs before the base destructor, while the screen, window and loop still exist. The screen is
  // turned upright first, then 3.5 s of virtual time lets the three-second pop-ups run out, so
  // that nothing of them reaches the next test.
  ~CallCapture() override {
    if (screen && screen->isLand) screen->gotoLandscape(false);
    TwinkleView::sharedInstance()->hide();
    runForMs(3500);
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    // The error code keeps a failing removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(tv::sandbox::documents() + "/u42", ec);
  }
  // Brings the page to a playing state: show() pushes it, then connected() reports the connection
  // and a first video frame.
  void live() {
    show(true);
    connected();
  }
  // Searches the whole key window, so text outside the screen's own view is found too.
  bool shows(const std::string& text) {
    return tk::findByText(UIApplication::sharedApplication().keyWindow(), text) != nullptr;
  }
};

TEST_F(CallCapture, ASnapshotIsAJpegInTheDaysCaptureFolderShownForThreeSeconds) {
  show(true);
  facade->clear();
  // The recorder writes a call as "op channel type command" and count() compares the whole string.
  // Nothing is cleared between the three taps, so the final count of 1 also proves that the first
  // two sent nothing.
  tap(screen->captureBtn);
  EXPECT_EQ(facade->count("op 1 1 -1"), 0u) << "no video, no snapshot";
  connected();
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  tap(screen->captureBtn);
  EXPECT_EQ(facade->count("op 1 1 -1"), 0u) << "album refused";
  EXPECT_TRUE(shows("Allow the photo library in Settings to keep recordings and snapshots"));
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  tap(screen->captureBtn);
  ASSERT_EQ(facade->count("op 1 1 -1"), 1u);
  auto role = facade->captureRole();
  // The recorder holds the role weakly. The cast gives the screen's address as that base class,
  // the same type the role is compared by.
  ASSERT_EQ(role.get(), static_cast<QLKNimbrelSDKCaptureDelegate*>(screen.get()));
  // The picture comes on a facade thread.
  auto shot = picture();
  // The join makes sure the callback has returned before the loop is drained, so whatever it
  // posted to the main queue runs in the next line.
  std::thread([role, shot] { role->captureImageCallBack(shot); }).join();
  runUntilIdle();
  // The folder name is taken from the virtual clock, in seconds, because that is the time the
  // screen lives in; the machine's own date could name another day.
  const std::string day = tv::sandbox::documents() + "/u42/PELLIX_Capture/" +
                          HVPhotoOperationHelper::dayFolderName(double(tv::defaultClock().nowUs()) / 1e6);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(day)) files.push_back(e.path().filename().string());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".jpg");
  const auto bytes = tk::readFile(day + "/" + files[0]);
  ASSERT_GT(bytes.size(), 3u);
  // FF D8 opens every JPEG stream, so this checks the content and not just the file's extension.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  ASSERT_NE(screen->captureShareView, nullptr);
  EXPECT_TRUE(shows("Snapshot saved to My album"));
  runForMs(3100);
  EXPECT_EQ(screen->captureShareView, nullptr);
}

TEST_F(CallCapture, AFinishedRecordingIsKeptByItsLengthAndSharedOnlyWhenSmallAndShort) {
  const std::string clip = clipOf("bell-small.mp4");
  ASSERT_FALSE(clip.empty());
  struct Case {
    const char* name;
    double seconds;
    uint64_t bytes;
    bool kept, popup, share;
  };
  // The cases sit on the limits. Exactly 4.0 s is dropped and 4.1 s kept; exactly 30 MiB
  // (31,457,280 bytes) or 300 s is kept but no longer shareable. The clip itself lasts one second,
  // so the length that counts is the time between the two taps.
  const Case cases[] = {
      {"4.0 s", 4.0, 0, false, false, false},
      {"4.1 s", 4.1, 0, true, true, true},
      {"30 MiB", 10, 30ull << 20, true, true, false},
      {"5 minutes", 300, 0, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = clipOf(std::string("bell-") + c.name + ".mp4", c.bytes);
    // Must be set before the second tap: the recorder reports this path from inside the stop call.
    facade->setRecordingFile(file);
    live();
    tap(screen->recordBtn);
    EXPECT_TRUE(screen->recordBtn->isSelected());
    EXPECT_EQ(facade->count("record on 1"), 1u);
    EXPECT_TRUE(TwinkleView::sharedInstance()->isAnimating()) << "the start is confirmed on the main queue";
    runForMs(int64_t(c.seconds * 1000));
    tap(screen->recordBtn);
    EXPECT_FALSE(screen->recordBtn->isSelected());
    // The stop is reported before the call returns, so the file's fate and the pop-up can be
    // checked straight after the tap.
    EXPECT_EQ(std::filesystem::exists(file), c.kept);
    ASSERT_EQ(screen->captureShareView != nullptr, c.popup);
    if (c.popup) {
      EXPECT_EQ(screen->captureShareView->videoPath, file);
      EXPECT_EQ(!screen->captureShareView->shareButton->isHidden(), c.share);
    }
    // The page goes and its timed views run out before the next case. Clearing the recorder lets
    // that case expect exactly one start again.
    screen.reset();
    nav.reset();
    runForMs(3100);
    facade->clear();
  }
}

TEST_F(CallCapture, ARecordingEndedByTheScreenOnlyToastsAndLeavingWithoutOneStopsNothing) {
  facade->setRecordingFile(clipOf("bell-failure.mp4"));
  live();
  tap(screen->recordBtn);
  // Six seconds is beyond the four-second minimum, so the missing pop-up comes from who ended the
  // recording and not from its length.
  runForMs(6000);
  // A connection report with another code than the 1 that connected() sends. The screen answers it
  // by stopping the recording itself.
  screen->ConnectMessageCallBackMath("", 1, 4);
  runUntilIdle();
  EXPECT_EQ(facade->count("record off 1"), 1u);
  EXPECT_EQ(screen->captureShareView, nullptr);
  EXPECT_TRUE(shows("Recording saved"));
  // Nothing records now: hanging up stops no recording, so no old file is reported again.
  facade->clear();
  tap(screen->backButton);
  EXPECT_EQ(facade->count("record off 1"), 0u);
}

TEST_F(CallCapture, AStreamChangeWhileRecordingEndsTheRecordingAndStartsItAgainTwoSecondsLater) {
  facade->setRecordingFile(clipOf("bell-stream.mp4"));
  live();
  // Makes sure that the quality 1 answered below is a real change of stream.
  ASSERT_EQ(screen->currentStream, 3);
  tap(screen->recordBtn);
  runForMs(5000);
  facade->clear();
  // Built by hand because reply() carries only a result, while this answer also needs the new
  // quality under "data".
  Json::Value params(Json::objectValue);
  params["result"] = 1;
  params["data"]["nMobileQuality"] = 1;
  screen->turnNetWorkHelpTextChatCallBack(1, 1001, params);
  runUntilIdle();
  EXPECT_EQ(facade->count("record off 1"), 1u);
  EXPECT_EQ(screen->captureShareView, nullptr) << "a recording the screen ended has no pop-up";
  EXPECT_FALSE(screen->recordBtn->isSelected());
  // The two waits bracket the delay: no start after 1.9 s, exactly one by 2.1 s. The virtual clock
  // makes so narrow a window dependable.
  runForMs(1900);
  EXPECT_EQ(facade->count("record on 1"), 0u);
  runForMs(200);
  EXPECT_EQ(facade->count("record on 1"), 1u);
  EXPECT_TRUE(screen->recordBtn->isSelected());
}

TEST_F(CallCapture, ARingNeverTurnsAndANotchedLiveViewLaysItsBarAlongTheBottom) {
  show(false);
  screen->gotoLandscape(true);
  runUntilIdle();
  EXPECT_FALSE(screen->isLand) << "the ring layout stays upright";
  // The first page must be gone before the profile changes, so that the second is built and laid
  // out for the notched phone from the start.
  screen.reset();
  nav.reset();
  runUntilIdle();

  ui().useProfile("iPhoneX");
  live();
  // The short and long sides of the upright screen; in landscape they swap roles, giving a height
  // of 375 and a width of 812.
  const double s = 375, l = 812;
  EXPECT_TRUE(paintedWhite(screen->backButton->imageForState(UIControlStateNormal)));
  tap(screen->changeLandBtn);
  ASSERT_TRUE(screen->isLand);
  const CGRect bar = screen->landToolBar->frame();
  EXPECT_FALSE(screen->landToolBar->isHidden());
  // 44 points are kept free at both ends, so the bar is 812 - 88 = 724 wide and starts at 375 - 90
  // = 285. The back button's 53 is the same inset plus 9.
  EXPECT_EQ(bar.origin.x, 44);
  EXPECT_EQ(bar.origin.y, s - 90);
  EXPECT_EQ(bar.size.width, l - 88);
  EXPECT_EQ(bar.size.height, 90);
  EXPECT_EQ(screen->backButton->frame().origin.x, 53);
  const CGRect video = screen->allConnectViewCManager->videosScrollView->frame();
  EXPECT_EQ(video.origin.x, 44);
  EXPECT_EQ(video.size.width, l - 88);
  // The video keeps the full height, so the bar lies over its lowest 90 points instead of
  // shrinking it.
  EXPECT_EQ(video.size.height, s);
  EXPECT_TRUE(screen->titleLabel->isHidden());
  // The back button turns it upright again and leaves nothing of landscape behind.
  tap(screen->backButton);
  EXPECT_FALSE(screen->isLand);
  // In landscape the back button only turns the page; it must not pop it as well.
  EXPECT_TRUE(onTop());
  EXPECT_TRUE(screen->landToolBar->isHidden());
  EXPECT_DOUBLE_EQ(screen->allConnectViewCManager->videosScrollView->frame().origin.y, s * 266 / 720);
  EXPECT_TRUE(paintedWhite(screen->backButton->imageForState(UIControlStateNormal)))
      << "upright again, the back arrow is white on the dark screen as before the turn";
}

TEST_F(CallCapture, TheTalkIndicatorFollowsTalkAndTheTurnsAndEachTurnResetsZoomPreviewAndSharePopup) {
  live();
  tap(screen->chatBtn);
  // Talk counts as on once the bell has answered, so the button is checked after this reply.
  reply(1100, 1);
  ASSERT_TRUE(screen->chatBtn->isSelected());
  // Zoom and pop-up are put in place by hand, so that the turn has something to reset.
  screen->showVideoView->videoBackView->setZoomScale(2.5);
  screen->captureShareView = HVCaptureShareView::initWithFrame(CGRectMake(0, 0, 100, 60));
  screen->gotoLandscape(true);
  runUntilIdle();
  ASSERT_NE(screen->landTalkView, nullptr) << "talk on while turning shows the indicator";
  const CGRect tile = screen->showVideoView->bounds(), ind = screen->landTalkView->frame();
  // The indicator is 100 by 40 and centred in the video tile as laid out after the turn.
  EXPECT_DOUBLE_EQ(ind.origin.x, (tile.size.width - 100) / 2);
  EXPECT_DOUBLE_EQ(ind.origin.y, (tile.size.height - 40) / 2);
  EXPECT_DOUBLE_EQ(screen->showVideoView->videoBackView->zoomScale(), 1);
  EXPECT_EQ(screen->captureShareView, nullptr);
  EXPECT_TRUE(screen->landToolBar->button(7)->isSelected());
  // The bar's talk button ends talk and the indicator with it.
  facade->clear();
  // The bar's handler is called directly, without a touch, so the button's selected state is set
  // first: off here to end talk, on further down to start it.
  screen->landToolBar->button(7)->setSelected(false);
  screen->HVRealVideoLandClick(7);
  runUntilIdle();
  EXPECT_EQ(screen->landTalkView, nullptr);
  EXPECT_EQ(facade->count("send 1 1101 2"), 1u);
  EXPECT_FALSE(screen->chatBtn->isSelected());
  // Talk again from the bar, then upright: the indicator goes, talk stays.
  screen->landToolBar->button(7)->setSelected(true);
  screen->HVRealVideoLandClick(7);
  reply(1100, 1);
  EXPECT_NE(screen->landTalkView, nullptr);
  EXPECT_TRUE(screen->chatBtn->isSelected());
  screen->gotoLandscape(false);
  runUntilIdle();
  EXPECT_EQ(screen->landTalkView, nullptr);
  // Turning upright removes the indicator alone; the talk session is not ended with it.
  EXPECT_TRUE(screen->chatBtn->isSelected());
}

TEST_F(CallCapture, ALandscapeSnapshotFliesToTheBarAndItsTapOpensThePictureUpright) {
  live();
  screen->gotoLandscape(true);
  runUntilIdle();
  screen->captureImageCallBack(picture());
  runUntilIdle();
  ASSERT_NE(screen->shareImageView, nullptr);
  EXPECT_EQ(screen->captureShareView, nullptr) << "no pop-up in landscape";
  // Lets the flight finish before the frame is read. The thumbnail then stands 65 wide at y = 375
  // - 75 - 45 = 255.
  runForMs(600);
  EXPECT_NEAR(screen->shareImageView->frame().size.width, 65, 1e-6);
  EXPECT_NEAR(screen->shareImageView->frame().origin.y, 375 - 75 - 45, 1e-6);
  screen->tapViewPiclicked();
  runUntilIdle();
  // The tap has to turn the screen back before the picture's page is on top, so both are checked.
  EXPECT_FALSE(screen->isLand);
  EXPECT_EQ(shellScreenName(nav->topViewController()), "HVCaptureDisplayViewController");
}

TEST_F(CallCapture, TheWdrSwitchWritesTheRecordThenTellsAPlayingBellAndFallsBackWithoutOne) {
  // Answers the switch's write. The page is then shown without connected(), so the first half of
  // the test runs with no video.
  web.route("GET", "/doorbell/modifyConfig", tk::webOk("{}"));
  show(true);
  // The record arrives over HTTP from another thread, so draining the main loop once is not
  // enough. The switch can be judged only after it is filled.
  ASSERT_TRUE(foundation().runUntil([&] { return !screen->configMuDic.empty(); }, 5000));
  EXPECT_FALSE(screen->wideSwitch->isOn()) << "the record's bEnableWdr 0";
  // No video: the write goes, no operation, the switch returns to off.
  screen->wideSwitch->changeState();
  ASSERT_TRUE(foundation().runUntil([&] { return !screen->wideSwitch->isOn(); }, 5000));
  // The switch and the request are separate events, so the server's log is polled until the write
  // turns up.
  ASSERT_TRUE(foundation().runUntil(
      [&] {
        for (const auto& r : web.requests())
          if (r.path == "/doorbell/modifyConfig" && r.query.find("bEnableWdr=1") != std::string::npos) return true;
        return false;
      },
      5000));
  EXPECT_EQ(facade->count("send 1 1067 1"), 0u);
  // Playing: the bell is told and its yes keeps the switch on.
  connected();
  screen->wideSwitch->changeState();
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("send 1 1067 1") == 1; }, 5000));
  // Sent only after the operation was seen to leave, as an answer to it. Result 1 lets the switch
  // stay on and the record keep the new value.
  reply(1067, 1);
  EXPECT_TRUE(screen->wideSwitch->isOn());
  EXPECT_TRUE(screen->configMuDic["bEnableWdr"].asBool());
}

TEST_F(CallCapture, APreviewPlaysOnThePhoneAndTheListsReturnRestoresListening) {
  const std::string folder = tv::sandbox::documents() + "/BellAlarmRecordSound";
  std::filesystem::create_directories(folder);
  // One second of silence, a file the phone can play.
  std::vector<uint8_t> wav(44 + 16000, 0);
  const char* hdr = "RIFF";
  std::copy(hdr, hdr + 4, wav.begin());
  // The RIFF size leaves out its own first 8 bytes: 16,044 - 8 = 16,036. The data size is 8,000
  // samples of 2 bytes.
  const uint32_t riff = uint32_t(wav.size() - 8), data = 16000;
  // WAV numbers are stored low byte first: 16,036 is 0x3EA4 and becomes A4 3E 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + i] = uint8_t(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) { wav[at] = uint8_t(v), wav[at + 1] = uint8_t(v >> 8); };
  put32(4, riff);
  std::copy_n("WAVEfmt ", 8, wav.begin() + 8);
  // A 16-byte format block: PCM, one channel, 8,000 samples and 16,000 bytes a second, 2 bytes a
  // frame, 16 bits a sample. With these, zero bytes play as silence.
  put32(16, 16), put16(20, 1), put16(22, 1), put32(24, 8000), put32(28, 16000), put16(32, 2), put16(34, 16);
  std::copy_n("data", 4, wav.begin() + 36);
  put32(40, data);
  // Written before the page is shown, so the file is among the five names waited for below.
  tk::writeFile(folder + "/hello.wav", wav);
  show(false);
  tap(screen->rightBtn);
  connected();
  // The answer and the first picture turn the bell's sound on from a pooled worker: that call has gone out before
  // the record is cleared, or a loaded machine would count it as the preview's.
  ASSERT_TRUE(foundation().runUntil(
      [&] { return screen->soundNameMuArray.size() == 5u && foundation().loop().externalWork() == 0; }, 5000));
  runUntilIdle();
  facade->clear();
  screen->tableViewDidSelectRowAtIndexPath(*screen->replyTableView, NSIndexPath::indexPathForRow(0, 0));
  ASSERT_NE(screen->audioPlayer, nullptr);
  EXPECT_TRUE(screen->audioPlayer->isPlaying());
  EXPECT_TRUE(facade->calls().empty()) << "a preview sends nothing to the bell: "
                                       << ::testing::PrintToString(facade->calls());
  screen->hiddenReplyBackView();
  EXPECT_EQ(screen->audioPlayer, nullptr) << "closing the panel stops the preview";

  // The list: device sound goes off, and the list's back turns it on again while the listen button is on.
  ASSERT_TRUE(screen->listionBtn->isSelected());
  screen->addRecordSoundButton();
  runUntilIdle();
  EXPECT_EQ(facade->count("op 1 3 0"), 1u);
  auto list = std::dynamic_pointer_cast<HVBellAlarmRecordListViewController>(nav->topViewController());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(bool(list->OpenListionBlock));
  // Removed behind the screen's back, so the count can fall from five to four only if the folder
  // is really read again.
  std::filesystem::remove(folder + "/hello.wav");
  list->listBack();
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("op 1 3 1") == 1; }, 5000));
  // The folder is read again off the main thread: a loaded machine takes its time.
  EXPECT_TRUE(foundation().runUntil([&] { return screen->soundNameMuArray.size() == 4u; }, 5000))
      << "the names are read again: " << screen->soundNameMuArray.size();
  EXPECT_TRUE(onTop());
}

TEST_F(CallCapture, AScreenLeftByAnyRoadIsReleasedWithItsLandscapeBar) {
  live();
  // Taken while the screen is alive; weak pointers watch both objects without keeping them.
  std::weak_ptr<HVBellPushAlarmViewController> gone = screen;
  std::weak_ptr<HVBellLandToolView> bar = screen->landToolBar;
  // Dropped without its own buttons (the navigation stack goes): the bar holds its screen weakly.
  screen.reset();
  nav.reset();
  // The window's root is the navigation controller, so the screen would live on through it if just
  // the two fixture members were reset.
  window()->setRootViewController(nullptr);
  runForMs(100);
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(bar.expired());
}

TEST_F(CallCapture, TheLandscapeLivePageInEnglish) {
  live();
  screen->gotoLandscape(true);
  // Gives the turn time to settle before the page is compared with the stored picture. The text is
  // English because the base fixture sets the language before the page is made.
  runForMs(600);
  ASSERT_TRUE(screen->isLand);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_call_landscape"));
}

}  // namespace
