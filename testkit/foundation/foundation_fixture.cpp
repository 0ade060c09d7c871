/*
 * Points the process-wide state of the foundation layer at one test and puts it back afterwards.
 * The constructor hands the environment, the secure store, the default clock and the main loop
 * values and members of the scope, and the destructor undoes this while those members still exist.
 * Both go through restart(), which drops what the singletons hold in memory. Because that state is
 * shared by the whole process, two scopes must not overlap.
 */
#include "testkit/foundation/foundation_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/base/clock.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date.h"
#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pasteboard.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"

namespace tk {

namespace {

// Lets work a test left on the global queues finish before the next test starts (bounded, real time).
void settleExternalWork() {
  // Measured on the steady clock, as this wait does not advance the virtual clock the loop may be
  // on.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (tv::RunLoop::main().externalWork() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

std::string sourceResources() { return std::string(TOLLIVANE_SOURCE_DIR) + "/resources"; }

FoundationScope::FoundationScope() {
  home_ = dir_.path() + "/home";
  ::mkdir(home_.c_str(), 0700);
  tv::Environment::reset();
  tv::Environment::setSandboxRoot(home_);
  tv::Environment::setLanguage(kLanguage);
  tv::Environment::setTimeZoneName(kTimeZone);
  tv::Environment::setLocaleIdentifier(kLocale);
  tv::Environment::setBundlePath(sourceResources());
  // The secure store never reaches the user's keyring or key folder from a test: its file and key are the test's.
  tv::SecureStore::setSecretServiceAllowed(false);
  tv::SecureStore::setKeyFolder(dir_.path() + "/keys");
  tv::setDefaultClock(&clock_);
  tv::RunLoop& l = tv::RunLoop::main();
  l.reset();
  l.setVirtualClock(&clock_, [this](int64_t us) { clock_.advanceUs(us); });
  l.bindToCurrentThread();
  // Comes last, so the singletons start again from the sandbox, bundle and time zone set above.
  restart();
}

FoundationScope::~FoundationScope() {
  settleExternalWork();
  tv::RunLoop& l = tv::RunLoop::main();
  l.reset();
  restart();  // pending defaults go to this test's sandbox before it is removed
  settleExternalWork();
  // The loop and the default clock were given the address of clock_, a member that goes once this
  // body ends.
  l.setClock(nullptr);
  tv::setDefaultClock(nullptr);
  tv::Environment::reset();
  tv::SecureStore::setKeyFolder(std::nullopt);
  tv::SecureStore::setSecretServiceAllowed(std::nullopt);
}

std::string FoundationScope::scratch(const std::string& name) const {
  // A name asked for again gives the same folder, with what it already holds.
  std::string p = dir_.path() + "/" + name;
  ::mkdir(p.c_str(), 0700);
  return p;
}

void FoundationScope::setLanguage(const std::string& language) { tv::Environment::setLanguage(language); }
void FoundationScope::usePhoneLanguage(const std::string& language) {
  setLanguage(language);
  // "zh-Hans" gives zh_CN and "zh-Hant" gives zh_TW; any other language falls back to en_US.
  setLocale(language == "zh-Hans" ? "zh_CN" : language == "zh-Hant" ? "zh_TW" : kLocale);
  NSUserDefaults::standardUserDefaults().setObject(language, "languages");
}
void FoundationScope::setTimeZone(const std::string& name) {
  tv::Environment::setTimeZoneName(name);
  NSTimeZone::resetSystemTimeZone();
}
void FoundationScope::setLocale(const std::string& identifier) { tv::Environment::setLocaleIdentifier(identifier); }

std::string FoundationScope::useScratchBundle() {
  // The folder is made once per scope, so later calls keep the files written so far.
  if (bundle_.empty()) bundle_ = scratch("bundle");
  tv::Environment::setBundlePath(bundle_);
  NSBundle::mainBundle().reset();
  return bundle_;
}

void FoundationScope::writeBundleFile(const std::string& relativePath, const std::string& contents) {
  std::string root = useScratchBundle();
  std::string path = root + "/" + relativePath;
  // The slash joined in above means one is always found: for "a/b.txt" the folder made is "a"
  // under the bundle.
  auto slash = path.rfind('/');
  NSFileManager::defaultManager().createDirectoryAtPath(path.substr(0, slash), true);
  if (!tv::writeFileAtomically(path, contents)) ADD_FAILURE() << "cannot write " << path;
  // Needed although useScratchBundle() has just reset the bundle, since that was before this file
  // was written.
  NSBundle::mainBundle().reset();
}

void FoundationScope::restart() {
  NSUserDefaults::resetStandardUserDefaults();
  NSNotificationCenter::defaultCenter().removeAllObservers();
  NSBundle::mainBundle().reset();
  UIPasteboard::generalPasteboard().reset();
  NSTimeZone::setDefaultTimeZone(nullptr);
  NSTimeZone::resetSystemTimeZone();
}

}  // namespace tk
