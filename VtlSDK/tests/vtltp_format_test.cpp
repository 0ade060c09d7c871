// Byte formats of the transport and its ciphers, pinned with golden vectors written from the byte tables.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_crypt.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"
#include "testkit/vtldev/fake_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const char* h) {
  Bytes b;
  for (size_t i = 0; h[i] && h[i + 1]; i += 2) {
    while (h[i] == ' ') ++i;
    b.push_back(uint8_t(std::stoi(std::string(h + i, 2), nullptr, 16)));
  }
  return b;
}

TEST(VtltpFormat, TrunkAndForwardHeadsMatchTheByteTables) {
  uint8_t h[8];
  ASSERT_EQ(vtl_vtltp_write_trunk_head(h, 8, 0x0203, 1, 0x123456), 8);
  EXPECT_EQ(Bytes(h, h + 8), hex("01080203 01123456"));
  // The fake device's own writer agrees byte for byte.
  std::string fake = tk::vtldev::trunkHead(0x0203, true, 0x123456);
  EXPECT_EQ(Bytes(fake.begin(), fake.end()), Bytes(h, h + 8));
  EXPECT_EQ(vtl_vtltp_write_trunk_head(h, 8, 1, 0, 0x1000000), -1);  // beyond the 3-byte length
  EXPECT_EQ(vtl_vtltp_write_trunk_head(h, 7, 1, 0, 100), -1);

  uint8_t f[12];
  ASSERT_EQ(vtl_vtltp_write_forward_head(f, 12, 0x20, 0xA1B2C3D4), 12);
  EXPECT_EQ(Bytes(f, f + 12), hex("01090100 00000024 A1B2C3D4"));
}

TEST(VtltpFormat, TrunkHeadReaderCases) {
  struct Case {
    const char* bytes;
    int result;
    int trunk;
  } cases[] = {
      {"01", 0, 0},                          // fewer than two bytes: wait
      {"0108000100", 0, 0},                  // fewer than the head length: wait
      {"0107000100000010", -1, 0},           // head length 7
      {"0108000100000007", -1, 0},           // trunk shorter than its head
      {"0108000100000008", 8, 8},            // empty body
      {"010C000100000020000000", 0, 0},      // head of 12 not yet complete
      {"010C000100000020AAAAAAAA", 12, 32},  // longer head: its extra bytes are skipped
      {"FF08000100000010", 8, 16},           // the version is not compared
  };
  for (const auto& c : cases) {
    Bytes b = hex(c.bytes);
    vtl_vtltp_trunk_head h{};
    EXPECT_EQ(vtl_vtltp_read_trunk_head(b.data(), int(b.size()), &h), c.result) << c.bytes;
    if (c.result > 0) {
      EXPECT_EQ(h.trunkSize, c.trunk) << c.bytes;
    }
  }
}

TEST(VtltpFormat, StreamMessageFramingAndQueueChunks) {
  vtl_vtltp_send_queue q;
  ASSERT_EQ(vtl_vtltp_send_queue_init(&q, 7), 0);
  std::vector<uint8_t> data(32768, 0x5A);
  vtl_vtltp_queue_item big{0, 5, 4, data.data(), int(data.size()), 0, nullptr};
  uint8_t small[3] = {1, 2, 3};
  vtl_vtltp_queue_item first{0, 3, 9, small, 3, 0, nullptr};
  ASSERT_EQ(vtl_vtltp_send_queue_add(&q, 6, &big), 0);
  ASSERT_EQ(vtl_vtltp_send_queue_add(&q, 4, &first), 0);

  // Slot 4 goes first although it was queued second; its one chunk is header + data.
  vtl_vtltp_chunk c{};
  ASSERT_EQ(vtl_vtltp_send_queue_next(&q, 32768, &c), 2);
  EXPECT_EQ(c.streamId, 3);
  Bytes head(static_cast<const uint8_t*>(c.part[0].data), static_cast<const uint8_t*>(c.part[0].data) + c.part[0].len);
  EXPECT_EQ(head, hex("00000004 0809 1003"));  // u32 length, service_id 9, playload 3
  EXPECT_EQ(c.part[1].len, 3);
  int stream = 0, service = 0;
  EXPECT_EQ(vtl_vtltp_send_queue_done(&q, 1, &stream, &service, nullptr), 1);
  EXPECT_EQ(service, 9);

  // 32768 bytes need two chunks: 32744 minus the header part, then the rest.
  ASSERT_EQ(vtl_vtltp_send_queue_next(&q, 32768, &c), 2);
  int headerLen = c.part[0].len;
  EXPECT_EQ(c.part[1].len, 32744 - headerLen);
  EXPECT_EQ(vtl_vtltp_send_queue_done(&q, 0, nullptr, nullptr, nullptr), 0);  // not sent: same chunk again
  ASSERT_EQ(vtl_vtltp_send_queue_next(&q, 32768, &c), 2);
  EXPECT_EQ(c.part[1].len, 32744 - headerLen);
  EXPECT_EQ(vtl_vtltp_send_queue_done(&q, 1, nullptr, nullptr, nullptr), 0);
  // A newly queued slot-4 item waits until the slot-6 item in progress is finished.
  ASSERT_EQ(vtl_vtltp_send_queue_add(&q, 4, &first), 0);
  ASSERT_EQ(vtl_vtltp_send_queue_next(&q, 32768, &c), 1);
  EXPECT_EQ(c.streamId, 5);
  EXPECT_EQ(c.part[0].len, 32768 - (32744 - headerLen));
  EXPECT_EQ(vtl_vtltp_send_queue_done(&q, 1, &stream, nullptr, nullptr), 1);
  EXPECT_EQ(stream, 5);
  ASSERT_EQ(vtl_vtltp_send_queue_next(&q, 32768, &c), 2);
  EXPECT_EQ(c.streamId, 3);
  vtl_vtltp_send_queue_destroy(&q);
}

TEST(VtltpFormat, MessagesPackAsTheCatalogueSays) {
  VtlVtltpStreamStartResponse empty = VTL_VTLTP_STREAM_START_RESPONSE__INIT;
  EXPECT_EQ(protobuf_c_message_get_packed_size(&empty.base), 0u);
  auto* back = VTL_PB_UNPACK(vtl_vtltp_stream_start_response, "", 0);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->has_err_code);
  VTL_PB_FREE(vtl_vtltp_stream_start_response, back);

  // The AES key is field 7 (there is no field 6): tag 0x3A.
  VtlVtltpRpcConnectParam p = VTL_VTLTP_RPC_CONNECT_PARAM__INIT;
  uint8_t key[2] = {0xAB, 0xCD};
  p.has_aes_key = 1;
  p.aes_key.data = key;
  p.aes_key.len = 2;
  uint8_t out[16];
  size_t n = protobuf_c_message_pack(&p.base, out);
  EXPECT_EQ(Bytes(out, out + n), hex("3A02ABCD"));

  // Unknown fields are skipped; listed ones still unpack. A command message with no member unpacks.
  Bytes withUnknown = hex("F8010108 2A");  // field 31 varint 1, then field 1 (service_id) = 42
  auto* h = VTL_PB_UNPACK(vtl_vtltp_message_header, withUnknown.data(), withUnknown.size());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->service_id, 42u);
  VTL_PB_FREE(vtl_vtltp_message_header, h);
  auto* none = VTL_PB_UNPACK(vtl_vtltp_cmd_msg, "", 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->msg_case, VTL_VTLTP_CMD_MSG__MSG__NOT_SET);
  VTL_PB_FREE(vtl_vtltp_cmd_msg, none);
}

TEST(VtltpFormat, CompactAndLegacyAddresses) {
  sockaddr_in6 a6{};
  a6.sin6_family = AF_INET6;
  a6.sin6_port = htons(0x1234);
  inet_pton(AF_INET6, "2001:db8::1", &a6.sin6_addr);
  uint8_t buf[20];
  ASSERT_EQ(vtl_sockaddr_encode(reinterpret_cast<sockaddr*>(&a6), buf, 20), 20);
  EXPECT_EQ(Bytes(buf, buf + 4), hex("00171234"));
  sockaddr_storage out{};
  EXPECT_EQ(vtl_sockaddr_decode(buf, 20, reinterpret_cast<sockaddr*>(&out), sizeof out), -1);  // 23 is not read
  buf[1] = 0x1E;
  ASSERT_EQ(vtl_sockaddr_decode(buf, 20, reinterpret_cast<sockaddr*>(&out), sizeof out), 20);
  EXPECT_EQ(memcmp(&reinterpret_cast<sockaddr_in6*>(&out)->sin6_addr, &a6.sin6_addr, 16), 0);
  EXPECT_EQ(vtl_sockaddr_decode(buf, 19, reinterpret_cast<sockaddr*>(&out), sizeof out), 0);
  EXPECT_EQ(vtl_sockaddr_decode(buf, 20, reinterpret_cast<sockaddr*>(&out), 16), -1);

  sockaddr_in a4{};
  a4.sin_family = AF_INET;
  a4.sin_port = htons(30001);
  inet_pton(AF_INET, "10.1.2.3", &a4.sin_addr);
  ASSERT_EQ(vtl_sockaddr_encode(reinterpret_cast<sockaddr*>(&a4), buf, 8), 8);
  EXPECT_EQ(Bytes(buf, buf + 8), hex("00027531 0A010203"));
  uint8_t legacy[16];
  vtl_sockaddr_encode_legacy(&a4, legacy);
  EXPECT_EQ(Bytes(legacy, legacy + 16), hex("02007531 0A010203 00000000 00000000"));
}

TEST(VtlCrypt, AesEcbPaddingEdges) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(i);
  uint8_t out[64], back[64];
  ASSERT_EQ(vtl_crypt_aes_ecb_encrypt(key, 32, nullptr, 0, out, 64), 16);
  ASSERT_EQ(vtl_crypt_aes_ecb_decrypt(key, 32, out, 16, back, 64), 0);
  // The padding of an empty input is one block of sixteen 0x10 bytes.
  uint8_t pad[16];
  memset(pad, 0x10, 16);
  uint8_t padEnc[32];
  ASSERT_EQ(vtl_crypt_aes_ecb_encrypt(key, 32, pad, 16, padEnc, 32), 32);
  EXPECT_EQ(memcmp(padEnc, out, 16), 0);
  uint8_t in16[16] = {};
  EXPECT_EQ(vtl_crypt_aes_ecb_encrypt(key, 32, in16, 16, out, 64), 32);
  EXPECT_EQ(vtl_crypt_aes_ecb_encrypt(key, 32, in16, 16, out, 31), -1);
  EXPECT_EQ(vtl_crypt_aes_ecb_decrypt(key, 32, out, 17, back, 64), -1);
  EXPECT_EQ(vtl_crypt_aes_ecb_decrypt(key, 32, out, 0, back, 64), -1);
  // A last plain byte of 0 gives the whole length.
  uint8_t zero[32] = {};
  uint8_t enc[48];
  ASSERT_EQ(vtl_crypt_aes_ecb_encrypt(key, 32, zero, 32, enc, 48), 48);
  EXPECT_EQ(vtl_crypt_aes_ecb_decrypt(key, 32, enc, 32, back, 64), 32);
}

TEST(VtlCrypt, RsaChunksDecryptAtTheDevice) {
  tk::vtldev::FakeDevice dev;
  const std::string& blob = dev.publicKeyBlob();
  std::vector<uint8_t> in(300);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
  std::vector<uint8_t> out(512);
  auto* key = reinterpret_cast<const uint8_t*>(blob.data());
  EXPECT_EQ(vtl_crypt_rsa_pub_encrypt(key, int(blob.size()), in.data(), 300, out.data(), 511), -1);
  ASSERT_EQ(vtl_crypt_rsa_pub_encrypt(key, int(blob.size()), in.data(), 300, out.data(), 512), 512);
  std::string plain;
  ASSERT_TRUE(dev.rsaDecrypt(std::string(out.begin(), out.end()), plain));
  EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.end()), in);
  EXPECT_EQ(vtl_crypt_rsa_pub_encrypt(key, int(blob.size()), in.data(), 0, out.data(), 512), 0);
  std::vector<uint8_t> lying(blob.begin(), blob.end());
  lying[3] = 0xFF;  // modulus length runs past the blob
  EXPECT_EQ(vtl_crypt_rsa_pub_encrypt(lying.data(), int(lying.size()), in.data(), 10, out.data(), 512), -1);
  EXPECT_EQ(vtl_crypt_decrypt(VTL_CRYPT_RSA, key, int(blob.size()), out.data(), 256, in.data(), 300), -1);
}

TEST(VtlCrypt, Base64) {
  char text[16];
  uint8_t raw[3] = {0xFB, 0xFF, 0x01};
  ASSERT_EQ(vtl_base64_encode(text, 16, raw, 3), 4);
  EXPECT_STREQ(text, "+/8B");
  EXPECT_EQ(vtl_base64_encode(text, 4, raw, 3), -1);
  uint8_t back[8];
  EXPECT_EQ(vtl_base64_decode(back, 8, "+w==", 4), 1);
  EXPECT_EQ(back[0], 0xFB);
  EXPECT_EQ(vtl_base64_decode(back, 8, "+w==A", 5), -1);
  EXPECT_EQ(vtl_base64_decode(back, 8, "+/8B", -1), 3);
  EXPECT_EQ(vtl_base64_decode(back, 2, "+/8B", -1), -1);
}

TEST(VtlEid, CheckTable) {
  struct Case {
    const char* eid;
    int result;
  } cases[] = {
      {"134351234564", 0},
      {"134351234565", VTL_EID_BAD_CHECK},
      {"13435123456", VTL_EID_BAD_LENGTH},
      {"234351234564", VTL_EID_BAD_TYPE},
      {"", VTL_EID_BAD_TYPE_VALUE},
      {"1343512345O4", VTL_EID_BAD_CHECK},
  };
  for (const auto& c : cases) EXPECT_EQ(vtl_eid_check(c.eid, int(strlen(c.eid))), c.result) << c.eid;
  vtl_eid_parts p{};
  ASSERT_EQ(vtl_eid_parse(&p, "134351234564", 12), 0);
  EXPECT_EQ(p.enterprise_code, 100);
  EXPECT_EQ(p.region_code, 101);
  EXPECT_EQ(p.serial_num, 35754150u);
  EXPECT_EQ(p.check_code, 4u);
  EXPECT_EQ(vtl_eid_check(nullptr, 0), VTL_EID_NO_TEXT);
  EXPECT_EQ(vtlc_verify_eid("134351234565"), -1);
  // Enterprise "1I" is 32: out of range once the check character matches.
  std::string e = "11I351234560";
  int check = vtl_eid_check_char(e.c_str(), 11);
  const char* alphabet = "I123456789ABCDEFGHJKLMNPQRTUVWXY";
  e[11] = alphabet[check];
  EXPECT_EQ(vtl_eid_check(e.c_str(), 12), VTL_EID_BAD_ENTERPRISE);
  // A region of two "I" characters (value 0) is valid.
  std::string r = "121II1234560";
  r[11] = alphabet[vtl_eid_check_char(r.c_str(), 11)];
  EXPECT_EQ(vtl_eid_check(r.c_str(), 12), 0);
}

TEST(VtlDateTime, UtcWhateverTheZone) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  vtlc_date_time t{2019, 12, 31, 13, 37, 13, 999};
  EXPECT_EQ(vtl_date_time_to_utc(&t), 1577799433);
  vtlc_date_time epoch{1970, 1, 1, 0, 0, 0, 0}, zero{};
  EXPECT_EQ(vtl_date_time_to_utc(&epoch), 0);
  EXPECT_EQ(vtl_date_time_to_utc(&zero), 0);
  vtlc_date_time back{};
  vtl_utc_to_date_time(1577799433, &back);
  EXPECT_EQ(back.year, 2019);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.millisecond, 0);
  unsetenv("TZ");
  tzset();
}

}  // namespace

namespace {

// A socket whose send buffer is full: the transport's send path must keep or refuse whole trunks.
TEST(VtltpSocket, ForcedTrunksWaitBehindPendingBytesAndGoOutWhenWritable) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  vtl_sock a{VTL_SOCK_SYSTEM, sv[0]};
  ASSERT_EQ(vtl_sock_set_blocking(&a, 1), 0);
  std::vector<uint8_t> fill(4096, 0xEE);
  size_t filled = 0;
  for (;;) {
    ssize_t n = send(sv[0], fill.data(), fill.size(), MSG_DONTWAIT);
    if (n <= 0) break;
    filled += size_t(n);
  }
  vtl_vtltp_socket s;
  ASSERT_EQ(vtl_vtltp_socket_init(&s, 1, 1, &a, 64, 64), 0);
  std::vector<uint8_t> trunk(1000);
  for (size_t i = 0; i < trunk.size(); ++i) trunk[i] = uint8_t(i);
  vtl_iovec v[1] = {{trunk.data(), 1000}};
  EXPECT_EQ(vtl_vtltp_socket_send(&s, v, nullptr, 1, 0), 0);  // not forced: refused whole
  EXPECT_FALSE(vtl_vtltp_socket_has_pending(&s));
  EXPECT_EQ(vtl_vtltp_socket_send(&s, v, nullptr, 1, 1), 1000);  // forced: kept
  EXPECT_TRUE(vtl_vtltp_socket_has_pending(&s));
  EXPECT_EQ(vtl_vtltp_socket_send(&s, v, nullptr, 1, 0), 0);  // behind pending bytes: refused

  // Once the peer reads, the pending bytes go out on a flush alone, in order, after the earlier ones.
  std::vector<uint8_t> got;
  uint8_t buf[8192];
  int flushed = 0;
  for (int i = 0; i < 1000 && got.size() < filled + 1000; ++i) {
    ssize_t n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) got.insert(got.end(), buf, buf + n);
    if (!flushed) flushed = vtl_vtltp_socket_flush(&s);
  }
  ASSERT_EQ(flushed, 1);
  ASSERT_EQ(got.size(), filled + 1000);
  EXPECT_EQ(std::vector<uint8_t>(got.begin() + long(filled), got.end()), trunk);
  vtl_vtltp_socket_destroy(&s);
  close(sv[0]);
  close(sv[1]);
}

}  // namespace
