// The old engine's messages: a 9-byte head (type, head word, body length with a flag byte on top) and the
// bodies the phone sends and reads, written with the body cursor.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "connectlib/hv_buf.h"

inline constexpr int HVMSG_HEAD = 9;
inline constexpr uint32_t HVMSG_MAX_BODY = 524288;

enum : uint8_t {
  MT_DEVICE_ADDR = 3,
  MT_EXTERNAL_ADDR = 27,
  MT_NP2P = 29,
  MT_SWITCH_CONN_2 = 32,
  MT_RECV_DATA_NOTICE = 34,
  MT_SWITCH_CONN_1 = 35,
  MT_FUNCTION_PROPERTY = 36,
  MT_DEVICE_LOGIN_CLIENT = 53,
  MT_DEVICE_LOGIN_CLIENT_RES = 54,
  MT_DEVICE_HEARTBEAT = 55,
  MT_DEVICE_HEARTBEAT_RES = 56,
  MT_EXEC_RES = 64,
  MT_ORDER_MEDIA = 65,
  MT_UNORDER_MEDIA = 66,
  MT_O_FRAME = 67,
  MT_I_FRAME = 68,
  MT_P_FRAME = 69,
  MT_A_FRAME = 70,
  MT_NORMAL_DATA = 71,
  MT_RECORD_DATA = 72,
  MT_FILE_HEAD = 73,
  MT_FILE_DATA = 74,
  MT_FILE_TAIL = 75,
  MT_REFUSED = 76,
  MT_NEW_RELAY = 78,
  MT_UPNP_ADDR = 80,
  MT_LOGIN = 101,
  MT_LOGIN_RES = 102,
  MT_LOCAL_LOGIN = 103,
  MT_LOCAL_LOGIN_RES = 104,
  MT_HEARTBEAT = 105,
  MT_HEARTBEAT_RES = 106,
  MT_REQUEST = 107,
  MT_REQUEST_RES = 108,
  MT_CANCEL = 109,
  MT_LISTEN_ADDR = 111,
  MT_OFFLINE = 113,
  MT_DIRECT_TRANSMIT = 117,
  MT_DIRECT_TRANSMIT_RES = 118,
  MT_REPORT_RES = 120,
  MT_AP_WIFI = 121,
  MT_AP_WIFI_RES = 122,
  MT_REPORT = 123,
};

struct hvmsg {
  uint8_t type = 0;
  uint32_t headWord = 0;
  uint32_t bodyLen = 0;
  uint8_t flag = 0;
};

int hvmsg_pack_head(const hvmsg* m, hvbuf* b);
int hvmsg_unpack_head(hvmsg* m, hvbuf* b);
// Reads the head of a message of at least 9 bytes.
hvmsg hvmsg_peek_head(const uint8_t* d);

using hvbytes = std::vector<uint8_t>;

// Copies the first queued block into `buffer` (control before normal data before media) and sets
// `length`; leaves `length` alone when every queue is empty.
void hvmsg_take_next(std::deque<hvbytes>& control, std::deque<hvbytes>& normal, std::deque<hvbytes>& media,
                     uint8_t* buffer, int* length);

// Walks the complete messages at the front of a link's bytes. `handle` gets each message (head
// included) and answers 0 to go on, 1 to stop there, -1 to end the link. Returns the bytes of the
// messages walked, or -1 (a head announcing more than HVMSG_MAX_BODY is logged for `connectId`).
int hvmsg_split(const uint8_t* data, int length, uint32_t connectId,
                const std::function<int(const hvmsg& head, const uint8_t* msg, int total)>& handle);

// ---- sent by the phone (each returns 0 and the whole message, or -1) ----
struct hv_login_body {
  std::string userId, nbrno, loginText;
  uint32_t ip = 0;
  uint16_t port1 = 0, port2 = 0, port3 = 0;
};
int hvmsg_pack_login(uint8_t type, const hv_login_body& b, hvbytes* out);  // 101, 103 (and 53 in tests)
int hvmsg_unpack_login(const uint8_t* msg, int len, hv_login_body* b);     // 53 (and 101/103)
int hvmsg_pack_result_text(uint8_t type, uint32_t result, const std::string& text, hvbytes* out);  // 54
int hvmsg_pack_heartbeat(uint8_t num, hvbytes* out);                                               // 105
int hvmsg_pack_heartbeat_res(uint8_t num, hvbytes* out);                                           // 56
struct hv_request_body {
  std::string clientId, userId, nbrno;
  uint32_t hplayer = 0;
  uint8_t needMedia = 0;
  std::string user, password;
};
int hvmsg_pack_request(const hv_request_body& b, hvbytes* out);  // 107
int hvmsg_unpack_request(const uint8_t* msg, int len, hv_request_body* b);
struct hv_cancel_body {
  std::string clientId, userId, nbrno;
  uint32_t hplayer = 0;
};
int hvmsg_pack_cancel(uint8_t type, const hv_cancel_body& b, hvbytes* out);  // 109 (111 for cat-eye stop)
int hvmsg_unpack_cancel(const uint8_t* msg, int len, hv_cancel_body* b);
struct hv_listen_body {
  std::string userId, nbrno;
  uint32_t ip = 0;
  uint16_t port = 0;
};
int hvmsg_pack_listen_addr(const hv_listen_body& b, hvbytes* out);  // 111
int hvmsg_unpack_listen_addr(const uint8_t* msg, int len, hv_listen_body* b);
int hvmsg_pack_byte(uint8_t type, uint8_t v, hvbytes* out);  // 65, 66
struct hv_transmit_body {
  std::string clientId, userId, nbrno, user, password;
  uint32_t id = 0;
  hvbytes data;
};
int hvmsg_pack_transmit(uint8_t type, const hv_transmit_body& b, hvbytes* out);  // 117, 121
int hvmsg_unpack_transmit(const uint8_t* msg, int len, hv_transmit_body* b);
int hvmsg_pack_audio(uint64_t ts, const uint8_t* data, int len, uint32_t headWord, hvbytes* out);  // 70
int hvmsg_pack_normal(const uint8_t* data, int len, uint32_t headWord, hvbytes* out);              // 71
int hvmsg_pack_recv_notice(uint32_t headWord, uint32_t bytes, hvbytes* out);                       // 34
int hvmsg_pack_switch1(hvbytes* out);                                                              // 35
struct hv_report_body {
  std::string userId, nbrno, text;
};
int hvmsg_pack_report(const hv_report_body& b, hvbytes* out);  // 123
int hvmsg_unpack_report(const uint8_t* msg, int len, hv_report_body* b);
int hvmsg_pack_addr_request(const std::string& userId, const std::vector<std::string>& numbers, hvbytes* out);  // 3
int hvmsg_unpack_addr_request(const uint8_t* msg, int len, std::string* userId, std::vector<std::string>* numbers);
struct hv_external_addr {
  uint8_t poleType = 2;
  std::string userId, nbrno;
  uint32_t ip = 0;  // as it stands in a socket address
  uint16_t port = 0;
  uint8_t pad = 0;
  std::string session;
  uint32_t conv = 0, extra = 0;
};
int hvmsg_pack_external_addr(const hv_external_addr& b, hvbytes* out);  // 27, sent form
// 27 as received: user id at most 63 characters, number at most 19, session id at most 39.
int hvmsg_unpack_external_addr(const uint8_t* msg, int len, hv_external_addr* b);
struct hv_np2p {
  uint32_t form = 0, natType = 0, ip = 0;
  uint16_t port1 = 0, port2 = 0;
  uint32_t conv = 0;
  std::string nbrno, session;
};
int hvmsg_pack_np2p(const hv_np2p& b, hvbytes* out);             // 29, forms 0 and 2
int hvmsg_unpack_np2p(const uint8_t* msg, int len, hv_np2p* b);  // 29 as received (form 1)

// ---- received by the phone ----
int hvmsg_unpack_result_text(const uint8_t* msg, int len, uint32_t* result, std::string* text);  // 102, 104, 54
struct hv_request_res {
  uint8_t result = 0, extra = 0;
  uint32_t hplayer = 0, extra2 = 0;
};
int hvmsg_unpack_request_res(const uint8_t* msg, int len, hv_request_res* r);  // 108
int hvmsg_pack_request_res(const hv_request_res& r, hvbytes* out);
int hvmsg_unpack_text(const uint8_t* msg, int len, std::string* text);  // 64, 120
// Frames 67, 69, 70: u64 stamp then bytes; 68: u32, u64 stamp, bytes. `payload` points into `msg`.
int hvmsg_unpack_frame(const uint8_t* msg, int len, uint64_t* ts, const uint8_t** payload, int* payloadLen);
int hvmsg_pack_frame(uint8_t type, uint64_t ts, const uint8_t* data, int len, hvbytes* out);
int hvmsg_unpack_record(const uint8_t* msg, int len, uint8_t* inner, uint64_t* ts, const uint8_t** payload,
                        int* payloadLen);
struct hv_file_head {
  std::string name;
  uint32_t length = 0, a = 0, b = 0;
};
int hvmsg_unpack_file_head(const uint8_t* msg, int len, hv_file_head* f);
int hvmsg_unpack_file_tail(const uint8_t* msg, int len, uint32_t* a, uint32_t* status);
struct hv_relay_entry {
  std::string host;
  std::vector<std::string> ports;
  std::vector<std::string> extra;
  std::string letter;
};
// -2 when the count is 0 or above 2.
int hvmsg_unpack_new_relay(const uint8_t* msg, int len, std::string* text, std::vector<hv_relay_entry>* entries);
struct hv_upnp_addr {
  std::string text;
  uint32_t ip = 0;
  uint16_t port = 0;
  uint8_t usable = 0;
};
int hvmsg_unpack_upnp(const uint8_t* msg, int len, hv_upnp_addr* u);
struct hv_transmit_res {
  std::string clientId, nbrno;
  uint32_t id = 0, result = 0;
  const uint8_t* payload = nullptr;
  int payloadLen = 0;
};
int hvmsg_unpack_transmit_res(const uint8_t* msg, int len, hv_transmit_res* r);  // 118, 122
struct hv_switch2 {
  uint8_t result = 0;
  uint32_t hplayer = 0;
  std::string text;
};
int hvmsg_unpack_switch2(const uint8_t* msg, int len, hv_switch2* s);
struct hv_function_property {
  uint32_t w[4] = {0, 0, 0, 0};
  std::string text;
};
int hvmsg_unpack_function_property(const uint8_t* msg, int len, hv_function_property* p);
// 3 from the look-up server: count pairs of (number, address text).
int hvmsg_unpack_addr_answer(const uint8_t* msg, int len, std::vector<std::string>* numbers,
                             std::vector<std::string>* texts);
