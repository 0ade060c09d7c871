#include "QLKPlayerSDK/cloud/qhls_download.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "testkit/cloud/cloud_fakes.h"
#include "testkit/cloud/hls_fixture.h"
#include "testkit/cloud/tls_front.h"
#include "testkit/core/temp_dir.h"

using tk::cloud::CloudEndpoint;
using tk::cloud::ObjectStore;
using tk::cloud::readFile;

namespace {

const char* kSalt = "test-salt-1";  // test setting only
const char* kSecret = "store-secret";

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

struct Cloud : ::testing::Test {
  ObjectStore store{"kid", kSecret, "bk"};
  CloudEndpoint endpoint{kSalt, {"127.0.0.1", "kid", kSecret, "bk", "tok"}};
  tk::TempDir local;
  tk::TempDir made;

  void SetUp() override {
    store.setToken("tok");
    QhlsCloudSettings s;
    s.signSalt = kSalt;
    s.storePort = store.port();
    QhlsDownload::setSettings(s);
  }
  void TearDown() override { QhlsDownload::setSettings({}); }

  // An ffmpeg recording of three one-second segments, uploaded under dev/rec.
  void upload() {
    ASSERT_TRUE(tk::cloud::makeHlsRecording(made.path(), "rec", 3));
    store.put("dev/rec.m3u8", readFile(made.file("rec.m3u8")));
    for (const char* s : {"seg0.ts", "seg1.ts", "seg2.ts"}) store.put(std::string("dev/") + s, readFile(made.file(s)));
  }
  std::unique_ptr<QhlsDownload> open() {
    auto d = std::make_unique<QhlsDownload>(local.path().c_str(), "dev", "rec");
    EXPECT_TRUE(d->getCloudInfo("A123", 2, endpoint.url().c_str()));
    return d;
  }
};

}  // namespace

TEST_F(Cloud, QueryIsSignedFormAndFillsCredentials) {
  QhlsDownload d(local.path().c_str(), "dev", "rec");
  ASSERT_TRUE(d.getCloudInfo("A123", 2, endpoint.url().c_str()));
  auto reqs = endpoint.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].body, "deviceGuid=A123&type=2&sign=" + QhlsDownload::signText(kSalt, "A123", 2));
  EXPECT_EQ(QhlsDownload::signText(kSalt, "A123", 2).size(), 32u);
  EXPECT_EQ(d.m_accessHost, "127.0.0.1");
  EXPECT_EQ(d.m_accessID, "kid");
  EXPECT_EQ(d.m_accessKey, kSecret);
  EXPECT_EQ(d.m_accessBucket, "bk");
  EXPECT_EQ(d.m_accessToken, "tok");
  // Form values are encoded, so a value cannot add fields; the fake checks the signature of the raw value.
  ASSERT_TRUE(d.getCloudInfo("A1&type=9", 2, endpoint.url().c_str()));
  EXPECT_EQ(endpoint.requests().back().body.substr(0, 26), "deviceGuid=A1%26type%3D9&t");
}

TEST_F(Cloud, QueryFailures) {
  QhlsDownload d(local.path().c_str(), "dev", "rec");
  EXPECT_FALSE(d.getCloudInfo("A\n123", 2, endpoint.url().c_str()));
  EXPECT_FALSE(d.getCloudInfo(nullptr, 2, endpoint.url().c_str()));
  EXPECT_TRUE(endpoint.requests().empty());
  // Nested past the JSON reader's own limit (where it throws) and cut short, too.
  const std::string deep = "{\"result\":\"true\",\"data\":" + std::string(1001, '[') + std::string(1001, ']') + "}";
  for (const std::string& reply :
       {std::string("not json"), std::string("{\"result\":\"false\"}"), std::string("{\"result\":true}"),
        std::string("[1,2]"), std::string("{\"result\":{}}"), deep,
        std::string("{\"result\":\"true\",\"data\":{\"endpoint\":\"h")}) {
    endpoint.setRawReply(reply);
    EXPECT_FALSE(d.getCloudInfo("A123", 2, endpoint.url().c_str())) << reply.substr(0, 60);
  }
  endpoint.setRawReply("{\"result\":\"true\",\"data\":{\"endpoint\":5,\"keyId\":[1]}}");
  EXPECT_TRUE(d.getCloudInfo("A123", 2, endpoint.url().c_str()));
  EXPECT_EQ(d.m_accessHost, "");
  EXPECT_EQ(d.downloadFile(), -2);  // empty credentials: the playlist cannot be fetched

  QhlsCloudSettings wrong = QhlsDownload::settings();
  wrong.signSalt = "another-salt";
  QhlsDownload::setSettings(wrong);
  endpoint.setRawReply("");
  QhlsDownload w(local.path().c_str(), "dev", "rec");
  EXPECT_FALSE(w.getCloudInfo("A123", 2, endpoint.url().c_str()));
  QhlsDownload::setSettings({});
  QhlsDownload unset(local.path().c_str(), "dev", "rec");
  EXPECT_FALSE(unset.getCloudInfo("A123", 2, endpoint.url().c_str()));
}

TEST_F(Cloud, DownloadsPlaylistAndSegmentsOnceOnly) {
  upload();
  {
    auto d = open();
    ASSERT_EQ(d->downloadFile(), 1);
    EXPECT_EQ(d->getVersion(), 3);
    EXPECT_EQ(d->m_tsFileList, (std::vector<std::string>{"seg0.ts", "seg1.ts", "seg2.ts"}));
    for (const char* f : {"rec.m3u8", "seg0.ts", "seg1.ts", "seg2.ts"}) {
      EXPECT_EQ(readFile(local.file(f)), readFile(made.file(f))) << f;
    }
  }
  EXPECT_EQ(store.requests().size(), 4u);
  for (const auto& r : store.requests()) EXPECT_TRUE(r.signatureOk);
  auto again = open();
  ASSERT_EQ(again->downloadFile(), 1);
  EXPECT_EQ(store.requests().size(), 4u);
  EXPECT_EQ(endpoint.requests().size(), 2u);
}

TEST_F(Cloud, CutSegmentLeavesNoFileAndKeepsTheOthers) {
  upload();
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) {
    b.cutBodyAfter = 2000;
    b.cutKey = "dev/seg2.ts";
  }));
  auto d = open();
  EXPECT_EQ(d->downloadFile(), -4);
  EXPECT_TRUE(exists(local.file("seg0.ts")));
  EXPECT_TRUE(exists(local.file("seg1.ts")));
  EXPECT_FALSE(exists(local.file("seg2.ts")));
  EXPECT_FALSE(exists(local.file("seg2.ts.part")));
}

TEST_F(Cloud, PlaylistFailures) {
  auto d = open();
  EXPECT_EQ(d->downloadFile(), -2);  // no such key
  EXPECT_FALSE(exists(local.file("rec.m3u8")));

  store.put("dev/rec.m3u8", "#EXTM3U\n#EXTINF:1,\nseg0.ts\n#EXTINF:1,\n../escape.ts\n");
  auto e = open();
  EXPECT_EQ(e->downloadFile(), -3);
  EXPECT_FALSE(exists(local.path() + "/../escape.ts"));
  EXPECT_EQ(store.requests().back().target, "/dev/rec.m3u8");

  tk::TempDir other;
  std::ofstream(other.file("rec.m3u8")).close();
  QhlsDownload empty(other.path().c_str(), "dev", "rec");
  ASSERT_TRUE(empty.getCloudInfo("A123", 2, endpoint.url().c_str()));
  EXPECT_EQ(empty.downloadFile(), -3);
  EXPECT_EQ(empty.setTSFileList(), -2);
  // Only the first 128 KiB less one byte of a playlist are read.
  std::string big = "#EXTINF:1,\nseg0.ts\n#" + std::string(131071 - 21, 'x') + "\n#EXTINF:1,\nlate.ts\n";
  std::ofstream(other.file("big.m3u8"), std::ios::binary) << big;
  QhlsDownload capped(other.path().c_str(), "dev", "big");
  EXPECT_EQ(capped.setTSFileList(), 1);
  EXPECT_EQ(capped.m_tsFileList, std::vector<std::string>{"seg0.ts"});
  QhlsDownload missing(other.path().c_str(), "dev", "none");
  EXPECT_EQ(missing.setTSFileList(), -1);
}

TEST_F(Cloud, HttpsStoreBySetting) {
  upload();
  tk::TempDir certs;
  ASSERT_TRUE(tk::cloud::makeTestCertificate(certs.path(), "localhost"));
  tk::cloud::TlsFront front(store.port(), certs.file("cert.pem"), certs.file("key.pem"));
  ASSERT_TRUE(front.ok());
  QhlsCloudSettings s = QhlsDownload::settings();
  s.storeHttps = true;
  s.storePort = front.port();
  s.storeCaFile = certs.file("cert.pem");
  QhlsDownload::setSettings(s);
  CloudEndpoint tlsEndpoint{kSalt, {"localhost", "kid", kSecret, "bk", "tok"}};
  QhlsDownload d(local.path().c_str(), "dev", "rec");
  ASSERT_TRUE(d.getCloudInfo("A123", 2, tlsEndpoint.url().c_str()));
  ASSERT_EQ(d.downloadFile(), 1);
  EXPECT_EQ(readFile(local.file("seg2.ts")), readFile(made.file("seg2.ts")));
  EXPECT_EQ(store.requests().size(), 4u);
}

TEST(CloudNames, PlainFileNamesOnly) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"seg0.ts", true},  {"a b.ts", true},  {"", false},        {".", false},      {"..", false},
               {"../x.ts", false}, {"d/x.ts", false}, {"d\\x.ts", false}, {"x\r.ts", false}, {"...", true}};
  for (const Case& c : cases) EXPECT_EQ(QhlsDownload::isPlainFileName(c.name), c.ok) << c.name;
}
