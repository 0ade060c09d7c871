/*
 * Exercises the object download code from its signing and parsing helpers up to whole transfers
 * against a fake store on the local machine. The plain tests call the helpers directly with fixed
 * input. The StoreFixture tests run getObj2File against the fake, then check three things: the
 * result code, the file on disk, and the requests and connections the fake has recorded. Because
 * those records add up within a test, the expected counts depend on the order of the downloads
 * before them.
 */
#include "libObss/src/obss.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "testkit/cloud/cloud_fakes.h"
#include "testkit/cloud/hls_fixture.h"
#include "testkit/cloud/tls_front.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"

using tk::cloud::ObjectStore;

namespace {

const char* kId = "test-id";
const char* kSecret = "test-secret-for-the-fake";  // test credential only

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

// Builds a message as if its bytes had just arrived; parseData is left to the test so that its
// result can be checked.
OBSS_HttpPDU pduOf(const std::string& s) {
  OBSS_HttpPDU p;
  p.appendData(s.data(), static_cast<long>(s.size()));
  return p;
}

// Members are destroyed in reverse order, so op goes before the client it points to, and the store
// goes last.
struct StoreFixture : ::testing::Test {
  ObjectStore store{kId, kSecret, "bk"};
  tk::TempDir dir;
  OBSS_Client client;
  OBSS_Operation op;
  // The defaults give a plain client with a valid key, no token and one connection per request.
  // Tests that change the store's behaviour or secret call this themselves, so it is not done in
  // SetUp.
  void init(int type = OBSS_OSS, const char* token = nullptr, bool keepAlive = false, const char* secret = kSecret) {
    ASSERT_EQ(client.init(type, "127.0.0.1", kId, secret, token, store.port(), "OBSS-Client"), OBSS_E_OK);
    ASSERT_EQ(op.init(&client, keepAlive, 10), OBSS_E_OK);
  }
  // Returns the raw result code, so that a test can expect a failure as well as a success. The
  // file name is relative to the temporary directory.
  int get(const std::string& object, const std::string& file, size_t length = 0, size_t offset = 0) {
    return op.getObj2File("bk", object.c_str(), dir.file(file).c_str(), length, offset);
  }
};

}  // namespace

TEST(ObssAuth, StringToSignWithAndWithoutToken) {
  const char* date = "Thu, 17 Dec 2026 10:00:00 GMT";
  char sig[64];
  // The signed text is the verb, an empty checksum line, the content type, the date and the
  // resource, joined by line feeds. The empty header argument adds no line of its own.
  ASSERT_EQ(FormSignature(sig, kSecret, "GET", "", "application/octet-stream", date, "", "/bk/a/b.ts"), 0);
  EXPECT_EQ(std::string(sig), tk::cloud::storeSignature(
                                  kSecret, std::string("GET\n\napplication/octet-stream\n") + date + "\n/bk/a/b.ts"));
  // A 20-byte digest takes 28 characters in Base64: seven groups of four, the last one padded.
  EXPECT_EQ(std::strlen(sig), 28u);
  // The token header forms its own line between the date and the resource.
  ASSERT_EQ(
      FormSignature(sig, kSecret, "GET", "", "application/octet-stream", date, "x-oss-security-token:T", "/bk/a/b.ts"),
      0);
  EXPECT_EQ(std::string(sig), tk::cloud::storeSignature(kSecret, std::string("GET\n\napplication/octet-stream\n") +
                                                                     date + "\nx-oss-security-token:T\n/bk/a/b.ts"));

  // A resource that is too long must be refused, not cut, because a signature over a shortened
  // name would match nothing. A null output buffer is refused as well.
  std::string long3072(3072, 'r');
  EXPECT_EQ(FormSignature(sig, kSecret, "GET", "", "", "", "", long3072.c_str()), -1);
  EXPECT_EQ(FormSignature(nullptr, kSecret, "GET", "", "", "", "", "/"), -1);
}

// A query is signed only if it names a sub-resource: acl and uploadId=3 stay in the signed text,
// while x=1 is removed together with its question mark.
TEST(ObssAuth, SubResourcesDecideWhatIsSigned) {
  struct Case {
    const char* resource;
    const char* signedAs;
  } cases[] = {{"/bk/obj?acl", "/bk/obj?acl"},
               {"/bk/obj?x=1", "/bk/obj"},
               {"/bk/obj?uploadId=3", "/bk/obj?uploadId=3"},
               {"/bk/obj", "/bk/obj"}};
  for (const Case& c : cases) {
    char line[256];
    ASSERT_EQ(FormAuthLine(line, "id", "key", "GET", "", "t", "d", "", c.resource), 0);
    EXPECT_EQ(std::string(line), "id:" + tk::cloud::storeSignature("key", std::string("GET\n\nt\nd\n") + c.signedAs))
        << c.resource;
  }
  // FormAuthLine refuses this resource of 1024 characters although the output buffer is the same
  // as above.
  std::string tooLong(1024, 'r');
  char line[256];
  EXPECT_EQ(FormAuthLine(line, "id", "key", "GET", "", "t", "d", "", tooLong.c_str()), -1);
}

TEST(ObssHttp, HeaderParsing) {
  auto ka = pduOf("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nETag: \"abc\"\r\nContent-Length: 5\r\n\r\nhello");
  ASSERT_EQ(ka.parseData(), 0);
  EXPECT_EQ(ka.getResult(), 200);
  EXPECT_TRUE(ka.isKeepalive());
  // The quotes around the ETag value are not part of what getHeader returns.
  EXPECT_STREQ(ka.getHeader("ETag"), "abc");
  EXPECT_EQ(std::string(ka.body(), ka.bodyLength()), "hello");
  auto closed = pduOf("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(closed.parseData(), 0);
  EXPECT_FALSE(closed.isKeepalive());
  // With nothing after the empty line the body is null, so callers must test it before use.
  EXPECT_EQ(closed.body(), nullptr);
  auto none = pduOf("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n");
  ASSERT_EQ(none.parseData(), 0);
  // Without a Connection header the connection counts as not reusable, even for HTTP/1.1.
  EXPECT_FALSE(none.isKeepalive());
  EXPECT_EQ(none.getHeader("Content-Length"), nullptr);
  auto old = pduOf("HTTP/1.0 200 OK\r\n\r\n");
  ASSERT_EQ(old.parseData(), 0);
  // An HTTP/1.0 header parses, but its status is reported as -1, which getObj2File turns into
  // OBSS_E_RESULT.
  EXPECT_EQ(old.getResult(), -1);
  // The empty line that ends a header is absent here, so there is nothing complete to parse.
  auto cut = pduOf("HTTP/1.1 200 OK\r\nContent-Le");
  EXPECT_EQ(cut.parseData(), -1);
  EXPECT_EQ(cut.getResult(), -1);
  OBSS_HttpPDU empty;
  EXPECT_EQ(empty.parseData(), -1);
  EXPECT_EQ(empty.appendData("x", 0), OBSS_E_ARG);
  // The close notice is in the body, not in the header. __initHttpTrans asks for this too before
  // it reuses a connection.
  auto bodyClose = pduOf("HTTP/1.1 400 Bad\r\n\r\n<a>Connection: close</a>");
  ASSERT_EQ(bodyClose.parseData(), 0);
  EXPECT_TRUE(bodyClose.isBodyClose());
}

TEST(ObssHttp, BufferGrowsByDoublingAndStaysZeroTerminated) {
  OBSS_AutoBuffer b;
  EXPECT_EQ(b.__checkData(0), OBSS_E_ARG);
  std::string chunk(100, 'x');
  // Thirty pieces of 100 bytes make 3000. A capacity of 2048 would be too small, so the next
  // doubling gives 4096, with space for the closing zero.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(b.appendData(chunk.data(), 100), 100);
  EXPECT_EQ(b.dataLength(), 3000u);
  EXPECT_EQ(b.capacity(), 4096u);
  EXPECT_EQ(std::strlen(b.data()), 3000u);
}

TEST(ObssOperation, ErrorBodiesAreRefined) {
  // The cases cover a known pair, space around the element and its text, an unlisted text, a
  // missing body and a body without tags. In the sixth, Code inside an attribute value must not
  // hide the real element. In the seventh, the empty first Code decides, so the later one is not
  // read.
  struct Case {
    int status;
    const char* body;
    int result;
  } cases[] = {
      {404, "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>", 4042},
      {403, "<Error>\n <Code>SignatureDoesNotMatch</Code></Error>", 4031},
      {403, "<Error><Code>SomethingElse</Code></Error>", 403},
      {404, nullptr, 404},
      {404, "not xml", 404},
      {400, "<Error a='<Code>'><Code>InvalidBucketName  </Code></Error>", 4003},
      {409, "<Error><Code/><Code>ObjectNotAppendable</Code></Error>", 409},
      {500, "<Error><Code>NoSuchKey</Code></Error>", 500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OBSS_Operation::__parseErrorCode(c.status, c.body, c.body ? std::strlen(c.body) : 0), c.result)
        << (c.body ? c.body : "(none)");
  }
}

TEST(ObssClient, InitChecksInOrder) {
  OBSS_Client c;
  EXPECT_EQ(c.init(1, nullptr, "i", "k", nullptr, 80, "ua"), OBSS_E_ARG);
  EXPECT_EQ(c.init(1, "h", "i", "k", nullptr, 0, "ua"), OBSS_E_ARG);
  EXPECT_EQ(c.init(0, "h", "i", "k", nullptr, 80, "ua"), OBSS_E_ARG);
  std::string longHost(300, 'h');
  // A long host name is accepted but shortened: of 300 characters 127 remain.
  ASSERT_EQ(c.init(1, longHost.c_str(), "i", "k", nullptr, 80, "ua"), OBSS_E_OK);
  EXPECT_EQ(std::strlen(c.getRemoteHost()), 127u);
  EXPECT_FALSE(c.hasSecurityToken());
  EXPECT_EQ(c.getSecurityToken(), nullptr);
  OBSS_Operation op;
  EXPECT_EQ(op.init(nullptr, false, 10), OBSS_E_ARG);
  // Both refused calls return before anything is stored, so the client pointer is still null for
  // the download below.
  EXPECT_EQ(op.init(&c, false, 0), OBSS_E_ARG);
  EXPECT_EQ(op.getObj2File("bk", "o", "/tmp/x", 0, 0), OBSS_E_ARG);  // not initialised
}

TEST_F(StoreFixture, DownloadsWholeAndRanged) {
  std::string data(3000, 0);
  // Multiplying by 7 runs through all 256 byte values before repeating, so zeros and line breaks
  // are in the content, and a range taken from a slightly wrong offset would differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  store.put("rec/a.ts", data);
  init();
  ASSERT_EQ(get("rec/a.ts", "a.ts"), OBSS_E_OK);
  EXPECT_EQ(tk::cloud::readFile(dir.file("a.ts")), data);
  // The request is for 100 bytes from offset 1000, so the last byte asked for is 1099.
  ASSERT_EQ(get("rec/a.ts", "part", 100, 1000), OBSS_E_OK);
  EXPECT_EQ(tk::cloud::readFile(dir.file("part")), data.substr(1000, 100));
  auto reqs = store.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(reqs[0].signatureOk);
  // The bucket is put in front of the host in the header only; the connection itself goes to the
  // plain address.
  EXPECT_EQ(reqs[0].host, "bk.127.0.0.1");
  EXPECT_EQ(reqs[0].authorization.substr(0, 4), "OSS ");
  EXPECT_EQ(reqs[1].range, "bytes=1000-1099");
  EXPECT_EQ(store.connections(), 2);  // keep-alive off: a connection per request
  EXPECT_FALSE(exists(dir.file("a.ts.part")));
}

TEST_F(StoreFixture, ErrorRepliesGiveRefinedCodesAndNoFile) {
  store.put("rec/a.ts", "data");
  // The store knows another secret, so it answers 403 with SignatureDoesNotMatch, which becomes
  // 4031.
  init(OBSS_OSS, nullptr, false, "wrong-secret");
  EXPECT_EQ(get("rec/a.ts", "a.ts"), 4031);
  EXPECT_FALSE(exists(dir.file("a.ts")));
  OBSS_Client good;
  ASSERT_EQ(good.init(OBSS_OSS, "127.0.0.1", kId, kSecret, nullptr, store.port(), "OBSS-Client"), 0);
  OBSS_Operation op2;
  ASSERT_EQ(op2.init(&good, false, 10), 0);
  // A missing object and a missing bucket both come with status 404; only the error text separates
  // 4042 from 4041.
  EXPECT_EQ(op2.getObj2File("bk", "rec/missing.ts", dir.file("m.ts").c_str(), 0, 0), 4042);
  EXPECT_EQ(op2.getObj2File("other", "rec/a.ts", dir.file("m.ts").c_str(), 0, 0), 4041);
  EXPECT_FALSE(exists(dir.file("m.ts")));
  EXPECT_FALSE(exists(dir.file("m.ts.part")));
}

TEST_F(StoreFixture, TokenAndAwsWords) {
  store.put("o", "x");
  store.setToken("tok-123");
  OBSS_Client aws;
  // The client type changes the word before the signature. The request is otherwise formed in the
  // same way, with the token that the store expects.
  ASSERT_EQ(aws.init(OBSS_AWS, "127.0.0.1", kId, kSecret, "tok-123", store.port(), "ua"), 0);
  OBSS_Operation awsOp;
  ASSERT_EQ(awsOp.init(&aws, false, 10), 0);
  EXPECT_EQ(awsOp.getObj2File("bk", "o", dir.file("o").c_str(), 0, 0), 4031);  // the fake speaks OSS words only
  EXPECT_EQ(store.requests().back().authorization.substr(0, 4), "AWS ");
  init(OBSS_OSS, "tok-123");
  EXPECT_EQ(get("o", "o"), OBSS_E_OK);
  EXPECT_EQ(store.requests().back().token, "tok-123");
  EXPECT_TRUE(store.requests().back().signatureOk);
}

TEST_F(StoreFixture, ObjectNamesAreEncodedAndControlCharactersRefused) {
  store.put("rec/a b%.ts", "spaced");
  init();
  ASSERT_EQ(get("rec/a b%.ts", "s"), OBSS_E_OK);
  // The slash stays as a path separator, while the space and the percent sign are encoded. The
  // signature covers the plain name, so the store has to decode the path to agree.
  EXPECT_EQ(store.requests().back().target, "/rec/a%20b%25.ts");
  EXPECT_EQ(get("rec/a\r\nX-Evil: 1", "e"), OBSS_E_ARG);
  EXPECT_EQ(op.getObj2File("b\nk", "o", dir.file("e").c_str(), 0, 0), OBSS_E_ARG);
  // Only the first download reached the store; both names with control characters were refused
  // before connecting.
  EXPECT_EQ(store.requests().size(), 1u);
}

TEST_F(StoreFixture, KeepAliveReusesOneConnection) {
  store.put("a", "1111");
  store.put("b", "2222");
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.keepAlive = true; }));
  init(OBSS_OSS, nullptr, true);
  ASSERT_EQ(get("a", "a"), OBSS_E_OK);
  ASSERT_EQ(get("b", "b"), OBSS_E_OK);
  EXPECT_EQ(store.connections(), 1);
  EXPECT_EQ(tk::cloud::readFile(dir.file("b")), "2222");
  // A server that answers "close" (on the reused connection) turns keep-alive off for good: each later
  // request opens its own connection even when the server would keep it.
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.keepAlive = false; }));
  // This request still travels on the first connection. The close notice is in its answer, so it
  // takes effect from the next request on.
  ASSERT_EQ(get("a", "a2"), OBSS_E_OK);
  EXPECT_EQ(store.connections(), 1);
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.keepAlive = true; }));
  ASSERT_EQ(get("b", "b2"), OBSS_E_OK);
  ASSERT_EQ(get("a", "a3"), OBSS_E_OK);
  // One shared connection served the first three downloads, and the last two opened one each.
  EXPECT_EQ(store.connections(), 3);
}

TEST_F(StoreFixture, KeepAliveEndsAfterFiftyIdleSeconds) {
  tk::FakeClock clock;
  // Declared after the clock, so the default is put back before the fake clock is destroyed.
  tv::ScopedDefaultClock useClock(clock);
  store.put("a", "1111");
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.keepAlive = true; }));
  init(OBSS_OSS, nullptr, true);
  ASSERT_EQ(get("a", "a1"), OBSS_E_OK);
  // The limit is exact: after 49999 ms without use the connection is still taken, after 50000 ms a
  // second one is opened.
  clock.advanceMs(49999);
  ASSERT_EQ(get("a", "a2"), OBSS_E_OK);
  EXPECT_EQ(store.connections(), 1);
  clock.advanceMs(50000);
  ASSERT_EQ(get("a", "a3"), OBSS_E_OK);
  EXPECT_EQ(store.connections(), 2);
  // The date signed and sent is the clock's.
  EXPECT_EQ(store.requests().front().date, "Thu, 01 Jan 2026 00:00:00 GMT");
}

TEST_F(StoreFixture, SplitHeaderCutBodyAndExtraBytes) {
  std::string data(5000, 'd');
  store.put("big", data);
  init();
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.splitHeader = true; }));
  ASSERT_EQ(get("big", "split"), OBSS_E_OK);
  EXPECT_EQ(tk::cloud::readFile(dir.file("split")), data);
  // The peer closes before the whole content: no file, not even a partial one.
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.cutBodyAfter = 1200; }));
  EXPECT_EQ(get("big", "cut"), OBSS_E_RECV_CONTENT);
  EXPECT_FALSE(exists(dir.file("cut")));
  EXPECT_FALSE(exists(dir.file("cut.part")));
  // Bytes past Content-Length are not content.
  store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.extraAfterBody = 700; }));
  ASSERT_EQ(get("big", "extra"), OBSS_E_OK);
  EXPECT_EQ(tk::cloud::readFile(dir.file("extra")), data);
}

TEST_F(StoreFixture, BadRepliesFailCleanly) {
  init();
  // The fake sends these replies as they stand, so no object named x has to be stored. A missing,
  // zero or negative Content-Length is a content failure, while a bad status line or text without
  // a header is a result failure. Status 206 is accepted even though no range was asked for.
  struct Case {
    std::string reply;
    int result;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", OBSS_E_RESULT},
      {"garbage without a header end", OBSS_E_RESULT},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", OBSS_E_RECV_CONTENT},
      {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc", OBSS_E_RECV_CONTENT},
      {"HTTP/1.1 200 OK\r\n\r\nno length", OBSS_E_RECV_CONTENT},
      {"HTTP/1.1 206 Partial\r\nContent-Length: 3\r\n\r\nabc", OBSS_E_OK},
      // A header longer than two receive blocks is read to its end.
      {"HTTP/1.1 200 OK\r\nX-Pad: " + std::string(2100, 'p') + "\r\nContent-Length: 3\r\n\r\nabc", OBSS_E_OK},
  };
  for (const Case& c : cases) {
    store.setBehaviour(ObjectStore::behaviour([&](ObjectStore::Behaviour& b) { b.rawReply = c.reply; }));
    EXPECT_EQ(get("x", "x"), c.result) << c.reply;
    // A file may exist only after success. It is removed after each case so that the next one
    // starts without it.
    EXPECT_EQ(exists(dir.file("x")), c.result == OBSS_E_OK) << c.reply;
    std::remove(dir.file("x").c_str());
  }
}

TEST(ObssNet, RefusedConnectFailsAtOnce) {
  // A port that was just closed refuses the connection.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port zero lets the system pick a free port, which getsockname then reads back.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  socklen_t len = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  uint16_t port = ntohs(a.sin_port);
  ::close(fd);
  EXPECT_EQ(tcp_Connect("127.0.0.1", port, 10), -1);
  EXPECT_EQ(tcp_Connect(nullptr, port, 10), -1);
  EXPECT_EQ(tcp_Connect("127.0.0.1", 0, 10), -1);
  OBSS_Client c;
  ASSERT_EQ(c.init(OBSS_OSS, "127.0.0.1", "i", "k", nullptr, port, "ua"), 0);
  OBSS_Operation op;
  ASSERT_EQ(op.init(&c, false, 10), 0);
  tk::TempDir dir;
  // The connection is tried before the temporary file is opened, so nothing is left on disk.
  EXPECT_EQ(op.getObj2File("bk", "o", dir.file("o").c_str(), 0, 0), OBSS_E_CONNECT);
  EXPECT_FALSE(exists(dir.file("o")));
  char ip[20];
  EXPECT_EQ(tcp_GetHostIp("localhost", ip, sizeof(ip)), 0);
  EXPECT_EQ(tcp_Send(-1, "x", 1, 1), -1);
}

TEST(ObssTls, HttpsSettingChecksTheServer) {
  ObjectStore store{kId, kSecret, "bk"};
  store.put("o", "over tls");
  tk::TempDir dir;
  ASSERT_TRUE(tk::cloud::makeTestCertificate(dir.path(), "localhost"));
  // The front ends the TLS connection and passes the request to the plain store behind it, so the
  // store's own records can still be checked.
  tk::cloud::TlsFront front(store.port(), dir.file("cert.pem"), dir.file("key.pem"));
  ASSERT_TRUE(front.ok());
  OBSS_Client client;
  // The name must be localhost, as in the certificate, because the client compares the two.
  ASSERT_EQ(client.init(OBSS_OSS, "localhost", kId, kSecret, nullptr, front.port(), "ua"), 0);
  // The server's own certificate serves as the CA file here, which makes the client accept it.
  client.setTls(true, dir.file("cert.pem").c_str());
  OBSS_Operation op;
  ASSERT_EQ(op.init(&client, false, 10), 0);
  ASSERT_EQ(op.getObj2File("bk", "o", dir.file("o").c_str(), 0, 0), OBSS_E_OK);
  EXPECT_EQ(tk::cloud::readFile(dir.file("o")), "over tls");
  EXPECT_TRUE(store.requests().back().signatureOk);
  // A server the CA bundle does not vouch for is not spoken to.
  OBSS_Client untrusted;
  ASSERT_EQ(untrusted.init(OBSS_OSS, "localhost", kId, kSecret, nullptr, front.port(), "ua"), 0);
  untrusted.setTls(true, nullptr);
  OBSS_Operation op2;
  ASSERT_EQ(op2.init(&untrusted, false, 10), 0);
  EXPECT_EQ(op2.getObj2File("bk", "o", dir.file("o2").c_str(), 0, 0), OBSS_E_CONNECT);
  EXPECT_FALSE(exists(dir.file("o2")));
  // The count stays at the one request of the first client, so the second client's request never
  // reached the store.
  EXPECT_EQ(store.requests().size(), 1u);
}
