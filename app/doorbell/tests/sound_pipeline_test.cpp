// The reply messages' recording pipeline: the WAV file's bytes from the header layout, every captured chunk in
// order (those still queued at the stop included), and the client's report of the file.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/doorbell/SoundTouchClient.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class SoundPipeline : public ::testing::Test {
 protected:
  tk::FoundationScope foundation;
};

TEST_F(SoundPipeline, TheFileIsTheHeaderThenEveryCapturedChunkInOrderQueuedOnesIncluded) {
  struct Case {
    std::vector<size_t> taken;   // chunks the task takes before the stop
    std::vector<size_t> queued;  // chunks still queued when it sees the stop
  };
  for (const Case& c : {Case{{}, {}}, Case{{640, 640, 320}, {}}, Case{{640}, {640, 100}}, Case{{}, {640, 640}}}) {
    auto queue = std::make_shared<BellChunkQueue>();
    std::vector<uint8_t> want;
    uint8_t next = 1;
    auto chunk = [&](size_t n) {
      std::vector<uint8_t> b(n);
      for (auto& x : b) x = next++;
      want.insert(want.end(), b.begin(), b.end());
      queue->append(b);
    };
    for (size_t n : c.taken) chunk(n);
    for (size_t n : c.queued) chunk(n);
    SoundTouchOperation op(queue, {});
    op.setToStopped = true;
    op.main();
    ASSERT_FALSE(op.path().empty());
    const auto file = readAll(op.path());
    const size_t n = want.size();
    ASSERT_EQ(file.size(), n + 44);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(le32(file, 4), n + 36);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(file, 16), 16u);
    EXPECT_EQ(file[20] | file[21] << 8, 1);  // PCM
    EXPECT_EQ(file[22] | file[23] << 8, 1);  // one channel
    EXPECT_EQ(le32(file, 24), 8000u);
    EXPECT_EQ(le32(file, 28), 16000u);
    EXPECT_EQ(file[32] | file[33] << 8, 2);
    EXPECT_EQ(file[34] | file[35] << 8, 16);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(le32(file, 40), n);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + 44));
    std::filesystem::remove(op.path());
  }
}

class Catcher : public SoundTouchClientDelegate {
 public:
  void saveFileSuccessTempPath(const std::string& p) override {
    std::lock_guard<std::mutex> g(mu);
    path = p;
    cv.notify_all();
  }
  std::mutex mu;
  std::condition_variable cv;
  std::string path;  // guarded by mu
};

TEST_F(SoundPipeline, AClientStoppedBeforeAnyBufferReportsAHeaderOnlyFileAndASecondStopDoesNothing) {
  auto catcher = std::make_shared<Catcher>();
  auto client = SoundTouchClient::init();
  client->delegate = catcher;
  client->start();
  client->stop();
  client->stop();
  std::unique_lock<std::mutex> lk(catcher->mu);
  ASSERT_TRUE(catcher->cv.wait_for(lk, std::chrono::seconds(10), [&] { return !catcher->path.empty(); }));
  const auto file = readAll(catcher->path);
  lk.unlock();
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(le32(file, 4), 36u);
  EXPECT_EQ(le32(file, 40), 0u);
  client.reset();
  std::filesystem::remove(catcher->path);
}

// The owner lets the client go from inside the delegate call, while the worker still holds it for that call:
// the client then ends on its own worker, which must not try to join itself.
TEST_F(SoundPipeline, AClientReleasedByItsOwnerDuringTheDelegateCallEndsCleanly) {
  struct Owner : SoundTouchClientDelegate {
    void saveFileSuccessTempPath(const std::string& p) override {
      std::shared_ptr<SoundTouchClient> last;
      {
        std::lock_guard<std::mutex> g(mu);
        path = p;
        last = std::move(client);
      }
      cv.notify_all();
      last.reset();
    }
    std::mutex mu;
    std::condition_variable cv;
    std::string path;                          // guarded by mu
    std::shared_ptr<SoundTouchClient> client;  // guarded by mu
  };
  auto owner = std::make_shared<Owner>();
  auto client = SoundTouchClient::init();
  client->delegate = owner;
  std::weak_ptr<SoundTouchClient> watch = client;
  client->start();
  client->stop();
  {
    std::lock_guard<std::mutex> g(owner->mu);
    owner->client = std::move(client);
  }
  std::unique_lock<std::mutex> lk(owner->mu);
  ASSERT_TRUE(owner->cv.wait_for(lk, std::chrono::seconds(10), [&] { return !owner->path.empty(); }));
  const std::string path = owner->path;
  lk.unlock();
  for (int i = 0; i < 200 && !watch.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(watch.expired());
  std::filesystem::remove(path);
}

}  // namespace
