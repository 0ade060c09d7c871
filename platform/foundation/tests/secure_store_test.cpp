#include "platform/foundation/secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/crypto.h"
#include "testkit/core/process_stats.h"
#include "testkit/foundation/fake_secret_service.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

using tv::SecureStore;
namespace fs = std::filesystem;

class SecureStoreTest : public tk::FoundationTest {};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(SecureStoreTest, ItemsRoundTripByServiceAndAccount) {
  EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
  ASSERT_TRUE(SecureStore::setPassword("s3cret", "app", "password"));
  ASSERT_TRUE(SecureStore::setPassword("家里的WiFi密码", "app", "HomeNet_WiFiName"));
  ASSERT_TRUE(SecureStore::setPassword("other", "other.service", "password"));
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "s3cret");
  EXPECT_EQ(SecureStore::passwordForService("app", "HomeNet_WiFiName"), "家里的WiFi密码");
  EXPECT_EQ(SecureStore::passwordForService("other.service", "password"), "other");

  ASSERT_TRUE(SecureStore::setPassword("changed", "app", "password"));  // replaces, keeps the order
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "changed");
  EXPECT_EQ(SecureStore::accountsForService("app"), (std::vector<std::string>{"password", "HomeNet_WiFiName"}));

  const std::vector<uint8_t> key = {0x00, 0xFF, 0x10, 0x00, 0x80};
  ASSERT_TRUE(SecureStore::setPasswordData(key, "app", "dbKey"));
  EXPECT_EQ(SecureStore::passwordDataForService("app", "dbKey"), key);
  EXPECT_FALSE(SecureStore::passwordForService("app", "dbKey"));  // not text

  EXPECT_TRUE(SecureStore::deletePasswordForService("app", "password"));
  EXPECT_FALSE(SecureStore::deletePasswordForService("app", "password"));
  EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
  EXPECT_EQ(SecureStore::passwordForService("app", "HomeNet_WiFiName"), "家里的WiFi密码");

  foundation().restart();
  EXPECT_EQ(SecureStore::passwordForService("app", "HomeNet_WiFiName"), "家里的WiFi密码");
}

TEST_F(SecureStoreTest, FileIsOwnerOnlyAndNothingElseHoldsTheSecret) {
  mode_t old = umask(0);  // even a permissive umask must not widen the store
  ASSERT_TRUE(SecureStore::setPassword("hunter2-unique-secret", "app", "password"));
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(SecureStore::storePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(fs::path(SecureStore::storePath()).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(SecureStore::storePath().rfind(foundation().home(), 0) == 0);
  // The secret sits in no file as plain text: not in the store, and not in the defaults or anywhere else.
  for (const auto& e : fs::recursive_directory_iterator(foundation().home())) {
    if (e.is_regular_file()) {
      EXPECT_EQ(slurp(e.path()).find("hunter2-unique-secret"), std::string::npos) << e.path();
    }
  }
}

TEST_F(SecureStoreTest, DamagedFileIsMovedAsideAndTheNextWriteHolds) {
  fs::create_directories(fs::path(SecureStore::storePath()).parent_path());
  std::ofstream(SecureStore::storePath()) << "{ not json";
  EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
  bool aside = false;
  for (const auto& e : fs::directory_iterator(fs::path(SecureStore::storePath()).parent_path()))
    if (e.path().filename().string().find("keychain.json.damaged-") == 0) aside = true;
  EXPECT_TRUE(aside);
  ASSERT_TRUE(SecureStore::setPassword("fresh", "app", "password"));
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "fresh");

  std::ofstream(SecureStore::storePath()) << R"({"items":[{"service":1}]})";  // valid JSON, not a store
  EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
  ASSERT_TRUE(SecureStore::setPassword("again", "app", "password"));
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "again");

  // Nested past the JSON reader's own limit (where it throws), or larger than any store: no store either.
  std::string deep = R"({"items":[)";
  for (int i = 0; i < 1001; ++i) deep += "[";
  deep += std::string(1001, ']') + "]}";
  const std::string huge =
      R"({"items":[{"service":"app","account":"password","data":")" + std::string(2 << 20, 'A') + R"("}]})";
  for (const std::string& bad : {deep, huge}) {
    std::ofstream(SecureStore::storePath(), std::ios::trunc) << bad;
    EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
    ASSERT_TRUE(SecureStore::setPassword("third", "app", "password"));
    EXPECT_EQ(SecureStore::passwordForService("app", "password"), "third");
  }
  // Each damaged store keeps a copy of its own, though all four were set aside within the same second.
  size_t copies = 0;
  for (const auto& e : fs::directory_iterator(fs::path(SecureStore::storePath()).parent_path()))
    copies += e.path().filename().string().find("keychain.json.damaged-") == 0;
  EXPECT_EQ(copies, 4u);
}

// The account password, a session id and a binary key at rest: sealed in the sandbox's store file under a key
// that lies outside the sandbox. No file of the sandbox holds any of them, in the open or in Base64, so a copy of
// the sandbox alone (a backup, a shared folder) gives none of them away; without its key the store does not open
// (it is moved aside) and a fresh one begins.
TEST_F(SecureStoreTest, TheSecretsAtRestAreSealedUnderAKeyOutsideTheSandbox) {
  const std::vector<uint8_t> deviceKey = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x42, 0x13, 0x37, 0x99, 0x10, 0x20, 0x30};
  ASSERT_TRUE(SecureStore::setPassword("hunter2-unique-secret", "app", "password"));
  ASSERT_TRUE(SecureStore::setPassword("sid-7f3a9c21-unique", "bizacc", "UserSession"));
  ASSERT_TRUE(SecureStore::setPasswordData(deviceKey, "app", "devicePasswordKey"));
  EXPECT_FALSE(SecureStore::usesSecretService());
  const std::vector<std::string> secrets = {
      "hunter2-unique-secret",
      "sid-7f3a9c21-unique",
      tv::base64Encode(deviceKey.data(), deviceKey.size()),
      tv::base64Encode(reinterpret_cast<const uint8_t*>("hunter2-unique-secret"), 21),
      tv::base64Encode(reinterpret_cast<const uint8_t*>("sid-7f3a9c21-unique"), 19),
      std::string(deviceKey.begin(), deviceKey.end())};
  for (const auto& e : fs::recursive_directory_iterator(foundation().home())) {
    if (!e.is_regular_file()) continue;
    for (const auto& secret : secrets) EXPECT_EQ(slurp(e.path()).find(secret), std::string::npos) << e.path();
  }

  const std::string key = SecureStore::keyPath();
  EXPECT_NE(key.rfind(foundation().home(), 0), 0u) << "the key lies in the sandbox: " << key;
  struct stat st {};
  ASSERT_EQ(stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(stat(fs::path(key).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // With its key, a restarted process reads every item back.
  foundation().restart();
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "hunter2-unique-secret");
  EXPECT_EQ(SecureStore::passwordDataForService("app", "devicePasswordKey"), deviceKey);
  EXPECT_EQ(SecureStore::accountsForService("app"), (std::vector<std::string>{"password", "devicePasswordKey"}));

  // The sandbox without its key: the store does not open, nothing of it is taken, and a new one begins.
  SecureStore::setKeyFolder(foundation().scratch("other-keys"));
  EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
  bool aside = false;
  for (const auto& e : fs::directory_iterator(fs::path(SecureStore::storePath()).parent_path()))
    if (e.path().filename().string().find("keychain.json.damaged-") == 0) aside = true;
  EXPECT_TRUE(aside);
  ASSERT_TRUE(SecureStore::setPassword("fresh", "app", "password"));
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "fresh");
}

// A store of the older form (its items in Base64, in the open) is read as it is and sealed at once; a sealed store
// with one byte changed does not open and is moved aside.
TEST_F(SecureStoreTest, AnOpenStoreIsSealedWhenFirstReadAndAChangedOneDoesNotOpen) {
  fs::create_directories(fs::path(SecureStore::storePath()).parent_path());
  const std::string open = tv::base64Encode(reinterpret_cast<const uint8_t*>("old-open-secret"), 15);
  std::ofstream(SecureStore::storePath())
      << R"({"version":1,"items":[{"service":"app","account":"password","data":")" + open + R"("}]})";
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "old-open-secret");
  const std::string sealed = slurp(SecureStore::storePath());
  EXPECT_EQ(sealed.find(open), std::string::npos) << sealed;
  EXPECT_NE(sealed.find("\"version\":2"), std::string::npos) << sealed;
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "old-open-secret");

  std::string changed = sealed;
  const size_t at = changed.find("\"sealed\":\"") + 12;
  changed[at] = changed[at] == 'A' ? 'B' : 'A';
  std::ofstream(SecureStore::storePath(), std::ios::trunc) << changed;
  EXPECT_FALSE(SecureStore::passwordForService("app", "password"));
  EXPECT_FALSE(fs::exists(SecureStore::storePath()));
}

// With a Secret Service on the session's bus (the test kit's, on a private bus), the items live there under this
// sandbox's folder and in no file: what the sandbox kept in its file before moves in on first use, and the file
// and its key go. Items keep the order they were first stored in, a replaced one its place.
TEST_F(SecureStoreTest, WithASecretServiceTheItemsLiveThereAndTheFileMovesIn) {
  ASSERT_TRUE(SecureStore::setPassword("kept-in-the-file", "app", "password"));  // the service still off
  ASSERT_TRUE(fs::exists(SecureStore::storePath()));
  const std::string key = SecureStore::keyPath();
  ASSERT_TRUE(fs::exists(key));
  // The service's library is opened only once there is a service to ask (no other test here allows one).
  EXPECT_FALSE(tk::libraryMapped("libsecret"))
      << "the program links the Secret Service's library, or a test before asked it";
  tk::FakeSecretService service;
  if (!service.ok()) GTEST_SKIP() << service.why();
  SecureStore::setSecretServiceAllowed(true);
  ASSERT_TRUE(SecureStore::usesSecretService());
  EXPECT_TRUE(tk::libraryMapped("libsecret"));
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "kept-in-the-file");
  EXPECT_FALSE(fs::exists(SecureStore::storePath()));
  EXPECT_FALSE(fs::exists(key));

  const std::vector<uint8_t> dbKey = {0, 1, 2, 0xff};
  ASSERT_TRUE(SecureStore::setPassword("s3cret", "app", "second"));
  ASSERT_TRUE(SecureStore::setPasswordData(dbKey, "app", "dbKey"));
  ASSERT_TRUE(SecureStore::setPassword("other", "other.service", "password"));
  ASSERT_TRUE(SecureStore::setPassword("changed", "app", "password"));
  EXPECT_EQ(SecureStore::accountsForService("app"), (std::vector<std::string>{"password", "second", "dbKey"}));
  EXPECT_EQ(SecureStore::passwordForService("app", "password"), "changed");
  EXPECT_EQ(SecureStore::passwordDataForService("app", "dbKey"), dbKey);
  EXPECT_FALSE(SecureStore::passwordForService("app", "dbKey"));  // not text
  EXPECT_TRUE(SecureStore::deletePasswordForService("app", "second"));
  EXPECT_FALSE(SecureStore::deletePasswordForService("app", "second"));
  EXPECT_FALSE(SecureStore::passwordForService("app", "second"));

  const auto items = service.items();
  ASSERT_EQ(items.size(), 3u);
  for (const auto& i : items) EXPECT_EQ(i.attributes.at("sandbox"), foundation().home());
  EXPECT_EQ(std::string(items[0].secret.begin(), items[0].secret.end()), "changed");
  EXPECT_EQ(items[1].secret, dbKey);
  EXPECT_EQ(items[2].attributes.at("service"), "other.service");
  EXPECT_FALSE(fs::exists(SecureStore::storePath()));
  SecureStore::setSecretServiceAllowed(false);
}

TEST_F(SecureStoreTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 5; i++) {
        const std::string n = std::to_string(t * 10 + i);
        SecureStore::setPassword(std::string("p").append(n), "app", std::string("acct").append(n));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(SecureStore::accountsForService("app").size(), 40u);
  EXPECT_EQ(SecureStore::passwordForService("app", "acct74"), "p74");
}

}  // namespace
