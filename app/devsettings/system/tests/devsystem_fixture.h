// What the time, firmware and login tests share: the settings pages' fixture with its recording facade port,
// plus a recording stand-in of the time operations' port.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/devsettings/system/DevSystemSdk.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "platform/uikit/alert.h"
#include "testkit/core/call_log.h"

namespace systemtest {

using settingstest::json;

// Turns every command into one line of text in the call log, so a test can compare whole strings
// such as "dev_gtime 1" or count them by prefix. Commands get no answer from here; a test delivers
// the device's reply itself. The text delegate role is kept in the settings recorder, and this
// class only reads or clears it there.
class RecordingSystemSdk : public DevSystemSdk, public tk::CallLog {
 public:
  explicit RecordingSystemSdk(std::shared_ptr<settingstest::RecordingSdk> settings) : settings_(std::move(settings)) {}

  long count(const std::string& prefix) { return countPrefix(prefix); }

  void RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text) override {
    log("text " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
  }
  // The last two strings are left out of the line. A time set on channel 1 reads "opText 1 1036
  // 2024-03-01 14:05:00 1 C1000001".
  void QLKSendOperationText(int ch, int type, const std::string& text, int ct, const std::string& n, const std::string&,
                            const std::string&) override {
    log("opText " + std::to_string(ch) + " " + std::to_string(type) + " " + text + " " + std::to_string(ct) + " " + n);
  }
  // The line is logged before the owner is checked, so the count tells how often a release was
  // asked for, not how often the role was given up. A later holder keeps the role.
  void clearNbrNWTDDelegateIfHeldBy(const void* owner) override {
    log("clearTextRole");
    auto held = settings_->textData.lock();
    // Compares bare addresses, so the owner must be passed as the address of its delegate base;
    // under multiple inheritance the address of the whole object can differ and would not match.
    if (held && static_cast<const void*>(held.get()) == owner) settings_->textData.reset();
  }
  // Not logged, so asking leaves the exact call lists of the tests unchanged.
  bool holdsNbrNWTDDelegate(const void* owner) override {
    auto held = settings_->textData.lock();
    return held && static_cast<const void*>(held.get()) == owner;
  }
  void VTLGetTime(int ch, const std::string&, const std::string&) override { log("dev_gtime " + std::to_string(ch)); }
  void VTLSetTime(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    log("dev_stime " + std::to_string(ch) + " " + json(p));
  }
  void VTLGetTiming(int ch, const std::string&, const std::string&) override {
    log("dev_ntp_get " + std::to_string(ch));
  }
  void VTLSetTiming(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    log("dev_ntp_set " + std::to_string(ch) + " " + json(p));
  }
  void VTLGetOSD(int ch, const std::string&, const std::string&) override {
    log("chnosd_get_param " + std::to_string(ch));
  }
  void VTLSetOSD(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    log("chnosd_set_param " + std::to_string(ch) + " " + json(p));
  }

 private:
  // The same object as the fixture's sdk, so both ports see one holder of the text role.
  std::shared_ptr<settingstest::RecordingSdk> settings_;
};

class SystemTest : public settingstest::SettingsTest {
 protected:
  // The base fixture is built first, so sdk already exists here and can be shared.
  SystemTest() {
    sys = std::make_shared<RecordingSystemSdk>(sdk);
    DevSystemSdk::install(sys);
  }
  ~SystemTest() override { DevSystemSdk::install(nullptr); }

  static void cache(const std::string& number, const Json::Value& params) { devsettings::storeParams(number, params); }

  // A person's taps on a version page pushed in front: its firmware row, then the offer's "Update".
  void tapVersionRowAndUpdate() {
    // A failed ASSERT leaves only this helper; the calling test runs on after it.
    tk::TouchInjector touch(window());
    auto row = tk::findByText(window(), NSLocalizedString("setting_version_device"));
    ASSERT_TRUE(row);
    touch.tap(row);
    // The offer may come some time after the tap, so this waits for an alert, at most five
    // seconds.
    ASSERT_TRUE(foundation().runUntil([&] { return !UIAlertView::visibleAlerts().empty(); }, 5000));
    runForMs(500);
    auto update = tk::findByText(window(), NSLocalizedString("newVersionUpdate"));
    ASSERT_TRUE(update);
    touch.tap(update);
    runUntilIdle();
  }

  std::shared_ptr<RecordingSystemSdk> sys;
};

}  // namespace systemtest
