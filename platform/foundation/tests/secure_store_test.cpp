#include "platform/foundation/secure_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
}

TEST_F(SecureStoreTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([t] {
      for (int i = 0; i < 5; i++)
        SecureStore::setPassword("p" + std::to_string(t * 10 + i), "app", "acct" + std::to_string(t * 10 + i));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(SecureStore::accountsForService("app").size(), 40u);
  EXPECT_EQ(SecureStore::passwordForService("app", "acct74"), "p74");
}

}  // namespace
