// Byte layouts: the body cursor, the old engine's messages, the device file, the cat-eye login block and
// search answers, pinned by golden vectors written out by hand.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_interface.h"
#include "connectlib/hvplayer/cateye.h"
#include "connectlib/hvplayer/cateye_search.h"
#include "connectlib/hvplayer/hv_msg.h"
#include "connectlib/hvplayer/net_engine.h"
#include "testkit/core/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

void append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

TEST(HvBuf, BoundsAndPositionsOfEveryRefusal) {
  uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  hvbuf b;
  uint16_t v16 = 0;
  hvbuf_init(&b, d, 2);
  EXPECT_EQ(hvbuf_get_u16(&b, &v16), 0);
  EXPECT_EQ(v16, 0x0201);
  EXPECT_EQ(b.pos, 2);
  hvbuf_init(&b, d, 1);
  EXPECT_EQ(hvbuf_get_u16(&b, &v16), -1);
  EXPECT_EQ(b.pos, 0);

  // A text of length 5 with 3 bytes left: -2, and the length has been read.
  uint8_t t[5] = {5, 0, 'a', 'b', 'c'};
  std::string s;
  hvbuf_init(&b, t, 5);
  EXPECT_EQ(hvbuf_get_string(&b, &s), -2);
  EXPECT_EQ(b.pos, 2);

  // Into a 20-byte buffer: 19 is the longest accepted, 20 gives -3.
  for (int len : {19, 20}) {
    std::vector<uint8_t> m(2 + len, 'x');
    m[0] = static_cast<uint8_t>(len);
    m[1] = 0;
    char out[20];
    hvbuf_init(&b, m.data(), static_cast<int>(m.size()));
    EXPECT_EQ(hvbuf_get_cstr(&b, out, 20), len == 19 ? 0 : -3) << len;
    if (len == 19) {
      EXPECT_EQ(strlen(out), 19u);
    }
  }

  uint8_t w[4] = {9, 9, 9, 9};
  hvbuf_init(&b, w, 4);
  EXPECT_EQ(hvbuf_put_cstr(&b, ""), 0);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(b.pos, 2);
  EXPECT_EQ(hvbuf_put_u32(&b, 1), -1);
  EXPECT_EQ(b.pos, 2);
}

TEST(HvBuf, HelpersOnTheirEdgeCases) {
  EXPECT_EQ(hv_str_hash("abc"), 1677554u);
  EXPECT_EQ(hv_str_hash(""), 0u);
  EXPECT_EQ(hv_str_hash("\x80"), static_cast<uint32_t>(-128));

  std::string num;
  int ch = -1;
  EXPECT_EQ(hv_split_channel("HV123456_07", &num, &ch), 0);
  EXPECT_EQ(num, "HV123456");
  EXPECT_EQ(ch, 7);
  EXPECT_EQ(hv_split_channel("HV123456_64", &num, &ch), -1);
  EXPECT_EQ(hv_split_channel("HV123456", &num, &ch), -1);

  std::string v;
  EXPECT_EQ(hv_get_field("a=1;tnt=;dct=12;", "tnt=", &v), -1);
  EXPECT_EQ(hv_get_field("a=1;tnt=;dct=12;", "dct=", &v), 0);
  EXPECT_EQ(v, "12");
  EXPECT_EQ(hv_get_field("dct=12", "dct=", &v), -1);

  struct {
    const char* ip;
    int priv;
  } ips[] = {{"172.31.255.255", 1}, {"172.32.0.1", 0}, {"100.127.0.1", 1}, {"100.128.0.1", 0},
             {"10.1.2.3", 1},       {"8.8.8.8", 0},    {"224.0.0.1", 1},   {"192.0.2.5", 1}};
  for (auto& c : ips) EXPECT_EQ(hv_is_private_ip(inet_addr(c.ip)), c.priv) << c.ip;

  char host[64];
  uint16_t port = 0;
  EXPECT_EQ(hv_parse_media_svr_addr("127.0.0.1:8000", host, sizeof host, &port), 0);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_EQ(port, 8000);
  EXPECT_EQ(hv_parse_media_svr_addr("1.2:80", host, sizeof host, &port), -1);
  EXPECT_EQ(hv_parse_media_svr_addr("127.0.0.1:0", host, sizeof host, &port), -1);
  EXPECT_EQ(hv_parse_media_svr_addr("127.0.0.1", host, sizeof host, &port), -1);
  EXPECT_EQ(hv_make_uuid().size(), 36u);
}

TEST(HvMsg, HeadKeepsTheFlagByteAndTheLow20Bits) {
  Bytes m = B({71, 100, 0, 0, 0, 5, 0, 0xF0, 1, 'h', 'e', 'l', 'l', 'o'});
  hvmsg h = hvmsg_peek_head(m.data());
  EXPECT_EQ(h.type, 71);
  EXPECT_EQ(h.headWord, 100u);
  EXPECT_EQ(h.flag, 1);
  EXPECT_EQ(h.bodyLen, 5u);  // bits 20-23 ignored
}

TEST(HvMsg, GoldenBodiesOfWhatThePhoneSends) {
  hvbytes out;
  ASSERT_EQ(hvmsg_pack_heartbeat(7, &out), 0);
  EXPECT_EQ(out, B({105, 100, 0, 0, 0, 1, 0, 0, 0, 7}));

  hv_request_body r{"c", "u", "HV12345", 2000001, 1, "ad", "pw"};
  ASSERT_EQ(hvmsg_pack_request(r, &out), 0);
  Bytes want = B({107, 100, 0, 0, 0, 28, 0, 0, 0, 1, 0, 'c', 1, 0, 'u', 7, 0});
  append(want, "HV12345");
  for (int x : std::initializer_list<int>{0x81, 0x84, 0x1E, 0x00, 1, 2, 0, 'a', 'd', 2, 0, 'p', 'w'})
    want.push_back(static_cast<uint8_t>(x));
  EXPECT_EQ(out, want);

  hv_cancel_body c{"c", "u", "HV12345", 2000001};
  ASSERT_EQ(hvmsg_pack_cancel(MT_CANCEL, c, &out), 0);
  want = B({109, 100, 0, 0, 0, 19, 0, 0, 0, 1, 0, 'c', 1, 0, 'u', 7, 0});
  append(want, "HV12345");
  for (int x : std::initializer_list<int>{0x81, 0x84, 0x1E, 0x00}) want.push_back(static_cast<uint8_t>(x));
  EXPECT_EQ(out, want);

  hv_listen_body l{"u", "HV12345", inet_addr("127.0.0.1"), 0x1234};
  ASSERT_EQ(hvmsg_pack_listen_addr(l, &out), 0);
  want = B({111, 100, 0, 0, 0, 18, 0, 0, 0, 1, 0, 'u', 7, 0});
  append(want, "HV12345");
  for (int x : std::initializer_list<int>{127, 0, 0, 1, 0x34, 0x12}) want.push_back(static_cast<uint8_t>(x));
  EXPECT_EQ(out, want);

  uint8_t audio[3] = {0xA1, 0xA2, 0xA3};
  ASSERT_EQ(hvmsg_pack_audio(0, audio, 3, 100, &out), 0);
  EXPECT_EQ(out, B({70, 100, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA1, 0xA2, 0xA3}));
  ASSERT_EQ(hvmsg_pack_normal(audio, 3, 100, &out), 0);
  EXPECT_EQ(out, B({71, 100, 0, 0, 0, 3, 0, 0, 0, 0xA1, 0xA2, 0xA3}));

  hv_transmit_body t{"c", "u", "HV12345", "ad", "pw", 9, {0xEE}};
  ASSERT_EQ(hvmsg_pack_transmit(MT_DIRECT_TRANSMIT, t, &out), 0);
  want = B({117, 1, 0, 0, 0, 28, 0, 0, 0, 1, 0, 'c', 1, 0, 'u', 7, 0});
  append(want, "HV12345");
  for (int x : std::initializer_list<int>{2, 0, 'a', 'd', 2, 0, 'p', 'w', 9, 0, 0, 0, 0xEE})
    want.push_back(static_cast<uint8_t>(x));
  EXPECT_EQ(out, want);

  ASSERT_EQ(hvmsg_pack_addr_request("u", {"HV12345", "HV12346"}, &out), 0);
  want = B({3, 1, 0, 0, 0, 22, 0, 0, 0, 1, 0, 'u', 2, 7, 0});
  append(want, "HV12345");
  want.push_back(7);
  want.push_back(0);
  append(want, "HV12346");
  EXPECT_EQ(out, want);
  std::vector<std::string> many(256, "HV12345");
  EXPECT_EQ(hvmsg_pack_addr_request("u", many, &out), -1);  // one count byte: callers split the list

  ASSERT_EQ(hvmsg_pack_report({"u", "HV12345", "1, 2"}, &out), 0);
  want = B({123, 100, 0, 0, 0, 22, 0, 0, 0, 1, 0, 'u', 7, 0});
  append(want, "HV12345");
  for (int x : std::initializer_list<int>{1, 0, 0, 0, 4, 0, '1', ',', ' ', '2'})
    want.push_back(static_cast<uint8_t>(x));
  EXPECT_EQ(out, want);

  ASSERT_EQ(hvmsg_pack_recv_notice(77, 110000, &out), 0);
  EXPECT_EQ(out, B({34, 77, 0, 0, 0, 7, 0, 0, 0, 74, 0xB0, 0xAD, 0x01, 0x00, 0, 0}));
}

TEST(HvMsg, LoginOfTenFifteenAndThirtyCharactersIsEightyBytes) {
  hv_login_body b{std::string(10, 'u'), std::string(15, 'n'), std::string(30, 'l'), inet_addr("127.0.0.1"), 1, 2, 0};
  hvbytes out;
  ASSERT_EQ(hvmsg_pack_login(MT_LOGIN, b, &out), 0);
  EXPECT_EQ(out.size(), 80u);
  EXPECT_EQ(hvmsg_peek_head(out.data()).bodyLen, 71u);
  Bytes tail(out.end() - 10, out.end());
  EXPECT_EQ(tail, B({127, 0, 0, 1, 1, 0, 2, 0, 0, 0}));
}

TEST(HvMsg, ReceivedBodiesAreCheckedAgainstTheirLimits) {
  const uint8_t* p = nullptr;
  int n = 0;
  uint64_t ts = 0;
  // I frame: 12 body bytes fail, 13 give a one-byte payload.
  Bytes i12 = B({68, 100, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(hvmsg_unpack_frame(i12.data(), static_cast<int>(i12.size()), &ts, &p, &n), -1);
  Bytes i13 = B({68, 100, 0, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x42});
  ASSERT_EQ(hvmsg_unpack_frame(i13.data(), static_cast<int>(i13.size()), &ts, &p, &n), 0);
  EXPECT_EQ(ts, 2u);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(p[0], 0x42);
  // P frame under 9 bytes.
  Bytes p8 = B({69, 100, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(hvmsg_unpack_frame(p8.data(), static_cast<int>(p8.size()), &ts, &p, &n), -1);
  // A head announcing more than arrived.
  Bytes shortBody = B({69, 100, 0, 0, 0, 20, 0, 0, 0, 1, 2});
  EXPECT_EQ(hvmsg_unpack_frame(shortBody.data(), static_cast<int>(shortBody.size()), &ts, &p, &n), -1);

  // Relay list count 3: -2 and nothing changed.
  Bytes relay = B({78, 100, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3});
  std::string text;
  std::vector<hv_relay_entry> entries{{"keep", {}, {}, "a"}};
  EXPECT_EQ(hvmsg_unpack_new_relay(relay.data(), static_cast<int>(relay.size()), &text, &entries), -2);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].host, "keep");

  // Login (53) with a 21-character number fails.
  Bytes login = B({53, 100, 0, 0, 0, 0, 0, 0, 0});
  Bytes body = B({0, 0, 21, 0});
  append(body, std::string(21, 'N'));
  for (int x : std::initializer_list<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
    body.push_back(static_cast<uint8_t>(x));
  login[5] = static_cast<uint8_t>(body.size());
  login.insert(login.end(), body.begin(), body.end());
  hv_login_body lb;
  EXPECT_EQ(hvmsg_unpack_login(login.data(), static_cast<int>(login.size()), &lb), -1);

  // Look-up answer with two pairs.
  Bytes ans = B({3, 1, 0, 0, 0, 0, 0, 0, 0, 2, 7, 0});
  append(ans, "HV12345");
  ans.push_back(2);
  ans.push_back(0);
  append(ans, "<a");
  ans.push_back(7);
  ans.push_back(0);
  append(ans, "HV12346");
  ans.push_back(0);
  ans.push_back(0);
  ans[5] = static_cast<uint8_t>(ans.size() - 9);
  std::vector<std::string> nums, texts;
  ASSERT_EQ(hvmsg_unpack_addr_answer(ans.data(), static_cast<int>(ans.size()), &nums, &texts), 0);
  EXPECT_EQ(nums, (std::vector<std::string>{"HV12345", "HV12346"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"<a", ""}));
}

Bytes deviceFile() {
  Bytes f = B({3, 0, 0, 0, 2, 0, 8, 0});
  append(f, "AB123456");
  f.push_back(13);
  f.push_back(0);
  append(f, "16777343:5000");
  f.push_back(8);
  f.push_back(0);
  append(f, "AB123457");
  f.push_back(13);
  f.push_back(0);
  append(f, "16777343:5001");
  return f;
}

TEST(DeviceFile, TwoEntriesAreReadAndRewrittenByteIdentical) {
  std::map<std::string, hv_device_entry> map;
  Bytes f = deviceFile();
  EXPECT_EQ(hv_parse_device_info(f.data(), f.size(), &map), 1);  // regular end
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["AB123456"].type, 3u);
  EXPECT_EQ(map["AB123457"].relay, "16777343:5001");
  EXPECT_EQ(hv_build_device_info(map), f);
}

TEST(DeviceFile, FilesOfFiveAndOf20481BytesAreNotRead) {
  tk::TempDir dir;
  for (size_t size : {5u, 20481u}) {
    Bytes f = deviceFile();
    f.resize(size, 0);
    std::ofstream(dir.file("smconfig"), std::ios::binary).write(reinterpret_cast<const char*>(f.data()), size);
    std::map<std::string, hv_device_entry> map;
    EXPECT_EQ(hv_read_device_info(dir.file("smconfig"), &map), -1) << size;
    EXPECT_TRUE(map.empty());
  }
}

TEST(DeviceFile, FaultsKeepWhatWasReadBeforeThem) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    int rc;
    size_t kept;
  } cases[] = {
      {"count 1001", [](Bytes& f) { f[4] = 0xE9, f[5] = 0x03; }, 3, 0},
      {"relay of 9 bytes", [](Bytes& f) { f[16] = 9; }, 7, 0},
      {"second relay past the end", [](Bytes& f) { f.erase(f.end() - 3, f.end()); }, 9, 1},
      {"second relay of 64 bytes", [](Bytes& f) { f[41] = 64; }, 9, 1},
      {"number of 25 bytes", [](Bytes& f) { f[6] = 25; }, 5, 0},
      {"empty relay text is an entry",
       [](Bytes& f) {
         Bytes g = B({4, 0, 0, 0, 1, 0, 8, 0});
         append(g, "AB999999");
         g.push_back(0);
         g.push_back(0);
         f.insert(f.end(), g.begin(), g.end());
       },
       1, 3},
  };
  for (auto& c : cases) {
    Bytes f = deviceFile();
    c.edit(f);
    std::map<std::string, hv_device_entry> map;
    EXPECT_EQ(hv_parse_device_info(f.data(), f.size(), &map), c.rc) << c.what;
    EXPECT_EQ(map.size(), c.kept) << c.what;
  }
}

TEST(DeviceFile, WriterLeavesOutWhatTheFileOrABlockCannotHold) {
  struct Case {
    const char* what;
    std::string relay;
    size_t kept;
  } cases[] = {
      {"20480 bytes hold 818 entries of 25 bytes", "16777343:5000", 818},
      {"a block holds 1000 entries", "", 1000},
  };
  for (auto& c : cases) {
    std::map<std::string, hv_device_entry> map;
    for (int i = 0; i < 1200; ++i) map["NB" + std::to_string(100000 + i)] = {3, c.relay};
    map["OLD1234"] = {1, ""};  // the old engine's types are not cached
    Bytes out = hv_build_device_info(map);
    EXPECT_LE(out.size(), 20480u) << c.what;
    std::map<std::string, hv_device_entry> back;
    EXPECT_EQ(hv_parse_device_info(out.data(), out.size(), &back), 1) << c.what;
    EXPECT_EQ(back.size(), c.kept) << c.what;
  }
}

TEST(CatEye, LoginBlockGolden) {
  Bytes b = cateye_login_block("C1234567890123456789", 1, "uid", "admin", "pw");
  ASSERT_EQ(b.size(), 210u);
  Bytes head = B({1, 0, 0, 0, 202, 0, 0, 0, 53});
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 9), head);
  EXPECT_EQ(std::string(b.begin() + 9, b.begin() + 29), "C1234567890123456789");  // no terminator
  uint32_t hash = 0;
  for (char c : std::string("C1234567890123456789")) hash = hash * 131 + static_cast<uint32_t>(static_cast<int8_t>(c));
  EXPECT_EQ(Bytes(b.begin() + 29, b.begin() + 33),
            B({static_cast<int>(hash & 0xFF), static_cast<int>((hash >> 8) & 0xFF),
               static_cast<int>((hash >> 16) & 0xFF), static_cast<int>(hash >> 24)}));
  EXPECT_EQ(Bytes(b.begin() + 33, b.begin() + 41), B({1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 41)), "uid");
  EXPECT_EQ(b[81], 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 82)), "admin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 146)), "pw");
  EXPECT_EQ(b[209], 0);
}

TEST(CatEye, SearchAnswersOfBothForms) {
  struct Case {
    const char* what;
    Bytes d;
    int kind;
    const char* nbrno;
    const char* info;
  };
  auto f1 = [](int n, const std::string& num, int m, const std::string& info, const std::string& pre = "") {
    Bytes b;
    append(b, pre + "10000001");
    b.push_back(static_cast<uint8_t>(n));
    append(b, num);
    b.push_back(static_cast<uint8_t>(m));
    append(b, info);
    return b;
  };
  auto f2 = [](const std::string& n, const std::string& num, const std::string& m, const std::string& info) {
    Bytes b;
    append(b, "10000021" + n + num + m + info);
    return b;
  };
  Case cases[] = {
      {"form 1, 6 characters", f1(6, "C12345", 3, "abc"), 1, "C12345", "abc"},
      {"form 1, 19 characters after other bytes", f1(19, std::string(19, '9'), 0, "", "xx"), 1, "9999999999999999999",
       ""},
      {"form 1, 5 characters", f1(5, "C1234", 3, "abc"), 0, "", ""},
      {"form 1, 20 characters", f1(20, std::string(20, '9'), 0, ""), 0, "", ""},
      {"form 1, information cut short", f1(6, "C12345", 10, "abc"), 0, "", ""},
      {"form 1, information of 64 bytes", f1(6, "C12345", 64, std::string(64, 'i')), 0, "", ""},
      {"form 1, no information length", Bytes{'1', '0', '0', '0', '0', '0', '0', '1', 6, 'C', '1', '2', '3', '4', '5'},
       0, "", ""},
      {"form 2, two digits", f2("12", "C12345678901", "2", "ok"), 2, "C12345678901", "ok"},
      {"form 2, one digit", f2("9", "C12345678", "0", ""), 2, "C12345678", ""},
      {"form 2, number cut short", f2("12", "C123", "0", ""), 0, "", ""},
  };
  for (auto& c : cases) {
    std::string n, i;
    EXPECT_EQ(cateye_parse_answer(c.d.data(), static_cast<int>(c.d.size()), &n, &i), c.kind) << c.what;
    if (c.kind != 0) {
      EXPECT_EQ(n, c.nbrno) << c.what;
      EXPECT_EQ(i, c.info) << c.what;
    }
  }
  // Both tags in one datagram: form 1 wins.
  Bytes both = f2("6", "C22222", "0", "");
  Bytes one = f1(6, "C11111", 0, "");
  both.insert(both.end(), one.begin(), one.end());
  std::string n, i;
  EXPECT_EQ(cateye_parse_answer(both.data(), static_cast<int>(both.size()), &n, &i), 1);
  EXPECT_EQ(n, "C11111");
}

TEST(NetEngine, DatagramValidators) {
  // Punch probe of 74 bytes, n = 1, 6-character number: accepted; with 5 characters it is not.
  Bytes probe(74, 0);
  memcpy(probe.data(), std::string(36, 's').data(), 36);
  probe[40] = 153;
  memcpy(probe.data() + 41, "HV1234", 6);
  probe[61] = 2;
  probe[69] = 1;
  std::string session, nbrno;
  uint32_t kind = 0, value = 0;
  EXPECT_TRUE(ne_parse_punch_probe(probe.data(), 74, &session, &nbrno, &kind, &value));
  EXPECT_EQ(nbrno, "HV1234");
  EXPECT_EQ(kind, 2u);
  probe[46] = 0;
  EXPECT_FALSE(ne_parse_punch_probe(probe.data(), 74, &session, &nbrno, &kind, &value));

  Bytes ans(52, 0);
  memcpy(ans.data(), std::string(36, 's').data(), 36);
  ans[40] = 152;
  ans[41] = 127, ans[44] = 1;
  ans[45] = 0x88, ans[46] = 0x13;
  uint32_t ip = 0;
  uint16_t port = 0;
  EXPECT_TRUE(ne_parse_addr_answer(ans.data(), 52, &session, &ip, &port));
  EXPECT_EQ(ip, inet_addr("127.0.0.1"));
  EXPECT_EQ(port, 5000);
  EXPECT_FALSE(ne_parse_addr_answer(ans.data(), 48, &session, &ip, &port));

  // Device-search answers are exactly 91 bytes.
  Bytes s(91, 0);
  memcpy(s.data(), "10000004", 8);
  memcpy(s.data() + 10, "HV123456", 8);
  memcpy(s.data() + 30, "id", 2);
  std::string id;
  EXPECT_EQ(ne_parse_search_answer(s.data(), 91, &nbrno, &id), 4);
  EXPECT_EQ(ne_parse_search_answer(s.data(), 90, &nbrno, &id), 0);
  memset(s.data() + 30, 'x', 60);
  EXPECT_EQ(ne_parse_search_answer(s.data(), 91, &nbrno, &id), -2);
}

}  // namespace
