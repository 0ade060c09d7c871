// The RTMP client on a socket pair: URLs it takes, the connect command's bytes, redirects and hostile
// lengths.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtmp/rtmp_client_internal.h"

namespace {

TEST(RtmpClient, TakesOnlyUrlsWithHostApplicationAndStream) {
  // The last URL has a query, which parseUrl leaves in the stream name.
  for (const char* ok : {"rtmp://h/live/cam", "rtmp://h:1935/live/cam", "rtmp://127.0.0.1:22010/cam/cam?t=1"}) {
    rtmp_t r = rtmp_create(ok);
    EXPECT_NE(r, nullptr) << ok;
    rtmp_destroy(r);
  }
  // In order: no scheme, another scheme, no application, an empty stream, a port that is not a
  // number, a port above 65535 and an empty host.
  for (const char* bad : {"", "http://h/live/cam", "rtmp://h/cam", "rtmp://h/live/", "rtmp://h:x/live/cam",
                          "rtmp://h:70000/live/cam", "rtmp:///live/cam"})
    EXPECT_EQ(rtmp_create(bad), nullptr) << bad;
}

// Takes ints so that byte lists can mix numbers and characters without casts.
std::vector<uint8_t> be(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& v) { to.insert(to.end(), v.begin(), v.end()); }

// For "app" and "live" this gives 0, 3, the name, 2, 0, 4 and the value, the same bytes
// AmfOut::key and AmfOut::str write together.
std::vector<uint8_t> amfKeyString(const std::string& k, const std::string& v) {
  // The key's length and the key, the string marker, the value's length and the value, laid out at its size.
  std::vector<uint8_t> b(2 + k.size() + 3 + v.size());
  b[0] = uint8_t(k.size() >> 8);
  b[1] = uint8_t(k.size());
  std::copy(k.begin(), k.end(), b.begin() + 2);
  auto at = b.begin() + 2 + long(k.size());
  at[0] = 2;
  at[1] = uint8_t(v.size() >> 8);
  at[2] = uint8_t(v.size());
  std::copy(v.begin(), v.end(), at + 3);
  return b;
}

bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The body of the first message in `wire` (a 12-byte header, then 128-byte chunks behind 1-byte headers).
std::vector<uint8_t> firstBody(const std::vector<uint8_t>& wire) {
  if (wire.size() < 12) return {};
  // The three length bytes follow the one-byte basic header and the three-byte timestamp.
  size_t len = size_t(wire[4]) << 16 | size_t(wire[5]) << 8 | wire[6];
  std::vector<uint8_t> body;
  size_t at = 12;
  while (body.size() < len && at < wire.size()) {
    // The client's outgoing size is 128 until a connect succeeds. The third bound keeps the copy
    // inside a capture that ends early.
    size_t k = std::min<size_t>({128, len - body.size(), wire.size() - at});
    body.insert(body.end(), wire.begin() + long(at), wire.begin() + long(at + k));
    at += k + 1;  // skip the next chunk's 1-byte header
  }
  return body;
}

std::vector<uint8_t> readAll(int fd) {
  std::vector<uint8_t> out(65536);
  // A single read, which would block on an empty socket, so call it after the client has sent its
  // command.
  ssize_t n = read(fd, out.data(), out.size());
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

// The answer is written before the client asks. The socket pair buffers it, so the test needs no
// second thread.
TEST(RtmpClient, ConnectCarriesThePhonePropertiesAndFollowsARedirect) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  rtmp_set_timeout_ms(2000);
  rtmp_t r = rtmp_create_on_socket("rtmp://127.0.0.1:1935/live/cam", sv[0]);
  // "_error", 1, null, {code: "NetConnection.Connect.Rejected", ex: {code: 302, redirect: URL}}
  std::vector<uint8_t> amf = {2, 0, 6, '_', 'e', 'r', 'r', 'o', 'r', 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 5, 3};
  append(amf, amfKeyString("code", "NetConnection.Connect.Rejected"));
  // Opens "ex" with marker 3 and gives it a "code" of 302, which is 0x4072E00000000000 as a
  // double.
  append(amf, be({0, 2, 'e', 'x', 3, 0, 4, 'c', 'o', 'd', 'e', 0, 0x40, 0x72, 0xE0, 0, 0, 0, 0, 0}));
  append(amf, amfKeyString("redirect", "rtmp://127.0.0.9:1936/live"));
  // Two end markers, one for "ex" and one for the object around it.
  append(amf, be({0, 0, 9, 0, 0, 9}));
  // A format 0 header on chunk stream 3 with type 20. The length goes into its lowest byte alone,
  // so the body must stay below 256 bytes.
  std::vector<uint8_t> reply = {3, 0, 0, 0, 0, 0, uint8_t(amf.size()), 20, 0, 0, 0, 0};
  // The body is longer than the default 128-byte chunk: split it with a type-3 header.
  for (size_t at = 0; at < amf.size(); at += 128) {
    if (at > 0) reply.push_back(0xC3);
    reply.insert(reply.end(), amf.begin() + long(at), amf.begin() + long(std::min(amf.size(), at + 128)));
  }
  ASSERT_EQ(write(sv[1], reply.data(), reply.size()), ssize_t(reply.size()));
  char redirect[kRtmpRedirectSize] = {0};
  EXPECT_EQ(rtmp_connect_app(r, redirect, "13800138000", "4.5"), kRtmpRedirect);
  EXPECT_STREQ(redirect, "rtmp://127.0.0.9:1936/live");
  std::vector<uint8_t> sent = firstBody(readAll(sv[1]));
  EXPECT_TRUE(contains(sent, amfKeyString("phoneno", "13800138000")));
  EXPECT_TRUE(contains(sent, amfKeyString("phone_version_no", "4.5")));
  // The name's length 15, the name, the number marker 0 and the double 2, whose first byte is 0x40
  // and the rest 0.
  EXPECT_TRUE(contains(sent, be({0,   15,  'z', 'e', 'r', 'v',  'i', 'a', 'k', 'i', 'd', 'I', 'p',
                                 'h', 'o', 'n', 'e', 0,   0x40, 0,   0,   0,   0,   0,   0,   0})));  // the number 2
  EXPECT_TRUE(contains(sent, amfKeyString("app", "live")));
  EXPECT_TRUE(contains(sent, amfKeyString("tcUrl", "rtmp://127.0.0.1:1935/live")));
  // Also closes sv[0], so the test closes just its own end.
  rtmp_destroy(r);
  close(sv[1]);
}

TEST(RtmpClient, HostileLengthsAndChunkSizesEndTheStream) {
  const std::vector<std::vector<uint8_t>> hostile = {
      // A 16 MiB video message.
      {0x06, 0, 0, 0, 0xFF, 0xFF, 0xFF, 9, 1, 0, 0, 0},
      // Chunk size 0.
      {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      // A continuation chunk on a stream that never had a header.
      {0xC9, 1, 2, 3},
  };
  for (const auto& bytes : hostile) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    rtmp_set_timeout_ms(2000);
    rtmp_t r = rtmp_create_on_socket("rtmp://127.0.0.1/live/cam", sv[0]);
    // sv[1] stays open until after the read, so a closed connection cannot be what makes the
    // client stop.
    ASSERT_EQ(write(sv[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    char redirect[kRtmpRedirectSize], type;
    uint32_t ts;
    char* body = nullptr;
    int n = 0;
    EXPECT_NE(rtmp_read_packet(r, redirect, &type, &ts, &body, &n), 0);
    // Shows that a failed read leaves the caller's pointer alone, with nothing to free.
    EXPECT_EQ(body, nullptr);
    rtmp_destroy(r);
    close(sv[1]);
  }
}

TEST(RtmpClient, UnfinishedMessagesOnManyChunkStreamsHoldABoundedSum) {
  // 6 MiB chunks starting 8 MiB messages on three chunk streams: the third would hold 18 MiB unfinished.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  rtmp_set_timeout_ms(2000);
  rtmp_t r = rtmp_create_on_socket("rtmp://127.0.0.1/live/cam", sv[0]);
  // 0x00600000 is 6 MiB, within the limit handleControl sets, so each 6 MiB part below is one
  // chunk.
  std::vector<uint8_t> wire = {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0x00, 0x60, 0x00, 0x00};  // chunk size 6 MiB
  for (uint8_t csid : {4, 5, 6}) {
    // 0x800000 is exactly kRtmpMaxMessage, so the length check passes and the sum has to stop the
    // client: 6 and 12 MiB fit under the 16 MiB bound, 18 do not.
    std::vector<uint8_t> h = {csid, 0, 0, 0, 0x80, 0x00, 0x00, 9, 1, 0, 0, 0};  // 8 MiB video message
    wire.insert(wire.end(), h.begin(), h.end());
    wire.resize(wire.size() + (6u << 20), 0x55);
  }
  // A complete message after the unfinished ones. If the third were accepted, the client would go
  // on to this one and return 0, and the test would fail.
  std::vector<uint8_t> small = {7, 0, 0, 0, 0, 0, 3, 9, 1, 0, 0, 0, 'a', 'b', 'c'};
  wire.insert(wire.end(), small.begin(), small.end());
  // More than 18 MiB does not fit the socket buffers, so writing has to run beside the reading.
  // The client must be destroyed before the join, or a writer blocked in send would never return.
  std::thread writer([&] {
    size_t at = 0;
    while (at < wire.size()) {
      ssize_t k = send(sv[1], wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
      if (k <= 0) break;
      at += size_t(k);
    }
  });
  char redirect[kRtmpRedirectSize], type;
  uint32_t ts;
  char* body = nullptr;
  int n = 0;
  EXPECT_NE(rtmp_read_packet(r, redirect, &type, &ts, &body, &n), 0) << "the third chunk stream is refused";
  delete[] body;
  rtmp_destroy(r);  // closes our end, so the writer stops
  writer.join();
  close(sv[1]);
}

TEST(RtmpClient, MediaAcrossChunksWithDeltaStampsIsReassembled) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  rtmp_t r = rtmp_create_on_socket("rtmp://127.0.0.1/live/cam", sv[0]);
  std::vector<uint8_t> body(300);
  // The values wrap at 256, so the 128-byte pieces differ from each other and a swapped or
  // repeated piece shows up in the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i);
  std::vector<uint8_t> s = {0x06, 0, 0, 100, 0, 0x01, 0x2C, 9, 1, 0, 0, 0};  // stamp 100, 300 bytes
  s.insert(s.end(), body.begin(), body.begin() + 128);
  // Format 3 on chunk stream 6. The 300 bytes come as 128, 128 and 44, and these continuation
  // headers must leave the stamp at 100.
  s.push_back(0xC6);
  s.insert(s.end(), body.begin() + 128, body.begin() + 256);
  s.push_back(0xC6);
  s.insert(s.end(), body.begin() + 256, body.end());
  // Brings no length or type, so the client must have kept 300 and 9 from the first header; the
  // stamp becomes 100 + 40 = 140.
  append(s, be({0x86, 0, 0, 40}));  // format 2: same length and type, stamp + 40
  s.insert(s.end(), body.begin(), body.begin() + 128);
  s.push_back(0xC6);
  s.insert(s.end(), body.begin() + 128, body.begin() + 256);
  s.push_back(0xC6);
  s.insert(s.end(), body.begin() + 256, body.end());
  ASSERT_EQ(write(sv[1], s.data(), s.size()), ssize_t(s.size()));
  // Both messages are already in the socket, so the second read also checks that the first stopped
  // exactly at its end and left nothing behind in the chunk state.
  for (uint32_t want : {100u, 140u}) {
    char redirect[kRtmpRedirectSize], type = 0;
    uint32_t ts = 0;
    char* data = nullptr;
    int n = 0;
    ASSERT_EQ(rtmp_read_packet(r, redirect, &type, &ts, &data, &n), 0);
    EXPECT_EQ(type, 9);
    EXPECT_EQ(ts, want);
    ASSERT_EQ(n, 300);
    EXPECT_EQ(std::vector<uint8_t>(data, data + n), body);
    delete[] data;
  }
  rtmp_destroy(r);
  close(sv[1]);
}

}  // namespace
